#pragma once

// A window's button that works on the drawing is a registered procedure
// ("HDcal.Command4_Click"): the window presses it through the session's
// command registry, whose one check tells the person, once, that no drawing
// is open before anything is asked, read, written or changed. While the
// procedure runs, its window is the pressing one: the procedure reads that
// window's boxes and fills them with what it found. Run by name with no
// window pressing (the command runner, a script), a procedure finds none.

#include <QApplication>
#include <QWidget>
#include <string>

namespace varnoth {

class Session;

// Runs `procedure` with `index` through the registry, `window` pressing.
void PressButton(QWidget *window, Session &session, const std::string &procedure, int index = 0);

// Whether `window` waits for the procedure of one of its buttons.
bool IsPressing(const QWidget *window);

// The window of kind W whose button runs now, or null.
template <class W>
W *PressingWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *window = dynamic_cast<W *>(w); window && IsPressing(window)) return window;
  return nullptr;
}

}  // namespace varnoth

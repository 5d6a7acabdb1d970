#pragma once

// Small widgets the game's windows build from.

class QFrame;
class QLabel;
class QPixmap;
class QWidget;

namespace varnoth::game {

// A sunken line across a window.
QFrame *Rule(QWidget *parent);
// A label of a picture's own size that shows it.
QLabel *PictureLabel(const QPixmap &pm, QWidget *parent);

}  // namespace varnoth::game

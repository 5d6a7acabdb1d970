#pragma once

// The splash window star: its load sequence runs the start-up version check
// (welcome message, version record, default settings), then it fades in and
// closes, and the main window opens.

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace varnoth {

class Session;

// Gives a window a constant opacity, 0 (transparent) to 255 (opaque).
void SetFormAlpha(QWidget *window, int alpha);

class star : public QWidget {
  Q_OBJECT

 public:
  explicit star(Session &session, QWidget *parent = nullptr);

  // The load sequence: texts, the version check, the timers.
  void Form_Load();
  // One fade step (the fade timer's tick).
  void Timer1_Timer();
  // Closes the splash and hands over to the main window (the close timer).
  void Timer2_Timer();

  int alpha() const { return alpha_; }
  bool fadingIn() const { return fadeIn_; }
  QLabel *Label1() const { return label1_; }
  QLabel *Label2() const { return label2_; }
  QTimer *Timer1() const { return timer1_; }
  QTimer *Timer2() const { return timer2_; }

 signals:
  // The splash has closed: the main window is to be shown.
  void finished();

 private:
  Session &session_;
  QLabel *label1_;
  QLabel *label2_;
  QTimer *timer1_;
  QTimer *timer2_;
  int alpha_ = 0;
  bool fadeIn_ = false;
  bool done_ = false;
};

}  // namespace varnoth

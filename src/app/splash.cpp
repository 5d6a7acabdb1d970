#include "app/splash.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <exception>

#include "app/main_window.h"
#include "app/pictures.h"
#include "cad/automation/session.h"
#include "common/guarded_connect.h"
#include "common/version.h"

namespace varnoth {

void SetFormAlpha(QWidget *window, int alpha) {
  if (!window) return;
  window->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

star::star(Session &session, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      session_(session) {
  setFixedSize(Px(6000), Px(2145));
  setWindowTitle("Varnoth");
  setWindowIcon(pictures::WindowIcon());
  auto *background = new QLabel(this);
  background->setGeometry(rect());
  background->setPixmap(pictures::Splash(size()));

  label1_ = new QLabel(this);
  label1_->move(Px(2265), Px(1590));
  label2_ = new QLabel(this);
  label2_->move(Px(2250), Px(1770));
  for (QLabel *l : {label1_, label2_}) {
    l->setStyleSheet("color:white;background:transparent;");
    l->setAttribute(Qt::WA_TranslucentBackground);
  }

  timer1_ = new QTimer(this);
  timer1_->setInterval(1);
  GuardedConnect(timer1_, &QTimer::timeout, this, &star::Timer1_Timer);
  timer2_ = new QTimer(this);
  // The close timer has the fade's interval: the splash closes at the
  // first tick after its load sequence, whatever alpha the fade reached.
  timer2_->setInterval(1);
  timer2_->setSingleShot(true);
  GuardedConnect(timer2_, &QTimer::timeout, this, &star::Timer2_Timer);

  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

void star::Form_Load() {
  label1_->setText("欢迎使用，请稍候...");
  label1_->adjustSize();
  label2_->setText(
      QString("更新于:") +
      QString::fromUtf8(kProgramVersion.data(), static_cast<int>(kProgramVersion.size())));
  label2_->adjustSize();
  label2_->move(label2_->x(), std::max(label2_->y(), label1_->y() + label1_->height()));
  timer2_->stop();

  // The version record and the defaults. Nothing here may refuse the
  // start: a settings file that cannot be read or written is reported and
  // the program goes on.
  try {
    RunStartupVersionCheck(session_.settings, session_.ui);
  } catch (const std::exception &e) {
    session_.ui.messageBox(std::string("设置文件无法读写：") + e.what(), "错误", MsgIcon::Stop);
  }

  timer2_->start();
  SetFormAlpha(this, 0);
  fadeIn_ = true;
  // The fade starts only now, so that no tick can come while the load
  // sequence's messages are open.
  timer1_->start();
}

void star::Timer1_Timer() {
  if (fadeIn_) {
    alpha_ += 3;
    if (alpha_ >= 255) {
      alpha_ = 255;
      timer1_->stop();
    }
    SetFormAlpha(this, alpha_);
  } else {
    alpha_ -= 2;
    if (alpha_ > 0) {
      SetFormAlpha(this, alpha_);
    } else {
      alpha_ = 0;
      Timer2_Timer();
    }
  }
}

void star::Timer2_Timer() {
  if (done_) return;
  done_ = true;
  timer1_->stop();
  timer2_->stop();
  hide();
  emit finished();
  close();
}

}  // namespace varnoth

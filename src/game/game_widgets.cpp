/*
 * Builds two small widgets the game windows lay out: a sunken horizontal rule, and a label sized
 * exactly to the picture it shows.
 */
#include "game/game_widgets.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

namespace varnoth::game {

QFrame *Rule(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel *PictureLabel(const QPixmap &pm, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setPixmap(pm);
  l->setFixedSize(pm.size());
  return l;
}

}  // namespace varnoth::game

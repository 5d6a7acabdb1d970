#pragma once

// The game's pictures, drawn with QPainter: the nine tiles (the editor's cat
// and trapped cat are drawn apart from the game's), the eight death frames,
// the life icon, the board's background and the editor's pointer.

#include <QCursor>
#include <QPixmap>

namespace varnoth::game {

// The 16 x 16 picture of tile code 0..8; any other code draws as floor.
QPixmap TilePicture(int code, bool editor = false);
// Frame 0..7 of the death animation (frames 0..6 the mouse dissolving, 7 floor).
QPixmap DieFramePicture(int frame);
// A life icon, 16 x 15.
QPixmap LifePicture();
// The board's picture before the first game, 368 x 368, with the game's
// title space left clear.
QPixmap BoardBackground();
// The level editor's pointer over the field: a small brush.
QCursor EditorPointer();

}  // namespace varnoth::game

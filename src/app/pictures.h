#pragma once

// The program's own pictures, drawn in code: the banner, the launcher tiles,
// the five icons (normal and highlighted), the hint panel, the splash and
// the window icon.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace varnoth::pictures {

QPixmap Banner(QSize size);
QPixmap Tile(QSize size, bool heading);
// Icon i (0 面积工具, 1 角度计算, 2 HELLO专题, 3 常用计算, 4 参数设定).
QPixmap LauncherIcon(int i, bool highlighted, QSize size);
QPixmap HintPanel(QSize size);
QPixmap Splash(QSize size);
QIcon WindowIcon();

}  // namespace varnoth::pictures

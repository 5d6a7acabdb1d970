#pragma once

// The commands and windows of the computing subsystems, as the menus, the
// launcher panel and the keys reach them.

namespace varnoth {

class CommandRegistry;

// The traverse editor (menu 导线 > 导线分析工具).
void RegisterTraverseCommands(CommandRegistry &registry);

// The geodetic windows: 投影计算 (HDcal), 角度计算 (zbfy), 常用计算 (tool) and
// 转换 > 坐标转换 (frmCoorTrans).
void RegisterGeodesyCommands(CommandRegistry &registry);

// The land-class boundaries and patches (工程内业 > 地类界线处理, 图斑面处理,
// 图层显示; floating-bar keys F, V, R, D, B, H).
void RegisterLandClassCommands(CommandRegistry &registry);

}  // namespace varnoth

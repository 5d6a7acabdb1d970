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

// Area statistics (工程内业 > 面积统计, 封闭线面积注记, key A, tile 面积工具).
void RegisterAreaCommands(CommandRegistry &registry);

}  // namespace varnoth

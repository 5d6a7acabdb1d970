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

// Map editing and annotation: the CASS feature tools, notes, elevations,
// coordinates, lengths, selections and boundaries (CASS编图, CASS开发 and
// AutoCAD辅助 menus, keys S, O and Q).
void RegisterMapEditCommands(CommandRegistry &registry);

}  // namespace varnoth

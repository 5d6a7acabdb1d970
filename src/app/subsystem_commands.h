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

// The game (关 于 > 游戏).
void RegisterGameCommands(CommandRegistry &registry);
// The map-sheet commands of CASS开发 and AutoCAD辅助: the junction-table dialog
// (添加图幅接合表数据), the junction tables on CASS frames, 公司定义图幅, the
// sheet outlines, sheet files, sheet marks and sheet labels.
void RegisterSheetsCommands(CommandRegistry &registry);
// The engineering frames and drawing output of 工程内业, AutoCAD辅助 and
// CASS开发: the frame and its template, sheet files, trimming, rotation and
// print frames, the batch insertion window insdwg (also the launcher's
// 批量插入CAD文件), the folder jobs and the output by layer.
void RegisterFrameCommands(CommandRegistry &registry);
// The parcel commands and windows: 宗地数据备份, 宗地预编号, the entry window
// CASSDJ (地籍数据录入, key Z, the floating bar), CASSCHECK and Ment_sz.
void RegisterParcelCommands(CommandRegistry &registry);
// The land-class boundaries and patches (工程内业 > 地类界线处理, 图斑面处理,
// 图层显示; floating-bar keys F, V, R, D, B, H).
void RegisterLandClassCommands(CommandRegistry &registry);
// Map editing and annotation: the CASS feature tools, notes, elevations,
// coordinates, lengths, selections and boundaries (CASS编图, CASS开发 and
// AutoCAD辅助 menus, keys S, O and Q).
void RegisterMapEditCommands(CommandRegistry &registry);
// Area statistics (工程内业 > 面积统计, 封闭线面积注记, key A, tile 面积工具).
void RegisterAreaCommands(CommandRegistry &registry);
// Map quality control: 图形质量控制 (the window MAPcheck) and its buttons'
// procedures "MAPcheck.Command1_Click" … "MAPcheck.Command8_Click".
void RegisterQcCommands(CommandRegistry &registry);
// The boundary points (获取pline线坐标, the launcher's 处理线坐标, the buttons of
// frmzb, 整饰 界址线, 生成界址点打印文件).
void RegisterBoundaryPointCommands(CommandRegistry &registry);

}  // namespace varnoth

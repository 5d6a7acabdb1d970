// The boundary-point commands: the buttons of the form frmzb (over the form's
// settings) and the menu items 整饰 界址线 and 生成界址点打印文件.

#pragma once

#include "cad/automation/session.h"
#include "parcels/boundary_points.h"

namespace varnoth::parcels {

// 输出坐标: numbers the vertices of a polyline, writes watch.txt, labels them.
// Fills the form's two lists (longer, shorter).
struct LineCoordinateLists {
  std::vector<std::string> longer, shorter;
};
LineCoordinateLists FrmzbCommand1(Session &s, const FrmzbValues &values);
// 输出图面注记及坐标: the number text found at each vertex of a numbered line.
void FrmzbCommand3(Session &s);
// 坐标连线: a polyline, labels and symbols from a coordinate file.
void FrmzbCommand4(Session &s);
// 输出报批地块数据: the land-approval file of one polyline.
void FrmzbCommand6(Session &s, const FrmzbValues &values);
// 绘界址点: labels outside the parcel and the point list.
void FrmzbCommand5(Session &s, const FrmzbValues &values);
// 自动生成界址模板: the table page template, saved in the work folder.
void Autosavejzmk_Click(Session &s);
// 绘界址点坐标表: the paged table from a comma coordinate file.
void jzdbgxxxxx_Click(Session &s);
// 整饰 界址线: trims the lines inside the selected circles.
void zhengshijiezhixian_Click(Session &s);
// 生成界址点打印文件: writes jzd.scr.
void jzdtoprints_Click(Session &s);

// The form's settings the registered procedures run over (the open form keeps
// them current).
FrmzbValues &FrmzbState();
LineCoordinateLists &FrmzbLists();

// Sets one control of the form's settings by its name ("Text1(1)", "Check1(0)"
// with 1 or 0, "Command2" for the caption, "Text2(0)", "Text3(1)"); false for
// a name the form does not have.
bool SetFrmzbValue(FrmzbValues &values, const std::string &name, const std::string &value);

}  // namespace varnoth::parcels

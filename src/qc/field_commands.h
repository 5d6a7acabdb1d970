#pragma once

// The field-check commands of the tools menu's "外业质检" submenu, as
// procedures over the session: each works on the drawing open in the drawing
// host and writes its report to the result file watch.txt.

namespace varnoth {
class Session;
class CommandRegistry;
}  // namespace varnoth

namespace varnoth::qc {

// 拾取图面点: walks the picked check line (a lightweight polyline) and inserts
// the map point the person picks behind each vertex.
void lwpolyinsertpoint_Click(Session &session);
// 统计平面精度: the plane distance of each pair of the picked line, in
// centimetres, against a typed tolerance; flags at the pairs that reach it.
void fangfano2_Click(Session &session);
// 两线比较: two selected polylines compared vertex by vertex.
void dadianshujijianche_Click(Session &session);

// 高程检查 > 自动: each check height on "gcd1" against the notes on "gcd"
// in a square around it.
void heightzhidong_Click(Session &session);
// 高程检查 > 手工: each check height against a note or a contour pair the
// person picks.
void heightshougong_Click(Session &session);

// The name of the group that holds the vertex labels of the last two-line
// comparison, erased by the next run.
inline constexpr const char *kTwoLineLabelGroup = "QC_TWOLINE_LABELS";

void RegisterFieldCheckCommands(CommandRegistry &registry);

}  // namespace varnoth::qc

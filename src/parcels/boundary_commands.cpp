#include "parcels/boundary_commands.h"

#include <chrono>
#include <ctime>

#include "cad/automation/acad_link.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/vberror.h"
#include "parcels/frmzb_window.h"

namespace varnoth::parcels {

namespace {

using cad::Document;
using cad::EntityRef;
using cad::Point3;

double BoxValue(std::string_view text) {
  try {
    return LeadingNumber(text);
  } catch (const VbError &) {
    return 0;
  }
}

// The vertices of a lightweight or old-style 2D polyline; nullopt for any
// other entity.
std::optional<std::vector<Vertex>> PolylineVertices(const EntityRef &e, bool lightweightOnly) {
  auto name = e.ObjectName();
  if (!name) return std::nullopt;
  const std::string kind = UpperAscii(name.value);
  int stride = 0;
  if (kind == "ACDBPOLYLINE") stride = 2;
  if (kind == "ACDB2DPOLYLINE" && !lightweightOnly) stride = 3;
  if (stride == 0) return std::nullopt;
  auto flat = e.Coordinates();
  if (!flat) return std::nullopt;
  std::vector<Vertex> v;
  for (std::size_t i = 0; i + 1 < flat.value.size(); i += stride)
    v.push_back({flat.value[i], flat.value[i + 1]});
  return v;
}

std::string Today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Writes the lines to the result file and opens it in the editor; a failed
// write is reported with its path.
void WriteResult(Session &s, const std::vector<std::string> &lines) {
  LineWriter out(s.paths.resultFile());
  for (const std::string &l : lines) out.line(l);
  try {
    out.commit();
  } catch (const FileError &e) {
    s.ui.messageBox(e.what(), "错误", MsgIcon::Stop);
    return;
  }
  s.ui.openInEditor(out.path().string());
}

void InsertSymbol(Document *doc, const FrmzbValues &values, const Vertex &v) {
  const std::string block = SymbolBlockName(values);
  if (!values.insertSymbol || block.empty()) return;
  doc->GetModelSpace().InsertBlock({v.x, v.y, 0}, block, 1, 1, 1, 0);
}

}  // namespace

FrmzbValues &FrmzbState() {
  static FrmzbValues values;
  return values;
}

LineCoordinateLists &FrmzbLists() {
  static LineCoordinateLists lists;
  return lists;
}

LineCoordinateLists FrmzbCommand1(Session &s, const FrmzbValues &values) {
  LineCoordinateLists lists;
  if (!cad::AttachAcad(s)) return lists;
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return lists;
  if (values.eraseTexts) {
    if (cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text")) {
      ss->Select(cad::SelectMode::All, {}, {}, {{0, std::string("text")}});
      ss->Erase();
    }
  }
  cad::ShowAcad(s);
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return lists;
  doc->GetUtility().Prompt("请选择一根据多义线：");
  ss->SelectOnScreen({});
  doc->GetUtility().Prompt("\n请稍候！");
  std::optional<std::vector<Vertex>> vertices;
  int polylines = 0;
  for (EntityRef &e : ss->Items()) {
    auto v = PolylineVertices(e, false);
    if (!v) continue;
    if (++polylines == 1) {
      vertices = v;
      e.SetColor(3);
    }
  }
  // Esc, an empty selection or no polyline: nothing is written or opened.
  if (!vertices) return lists;
  if (polylines > 1) doc->GetUtility().Prompt("\n只处理了所选的第一条多义线。");
  const LineCoordinateRows rows = LineCoordinates(*vertices, values);
  lists.longer = rows.longer;
  lists.shorter = rows.shorter;
  const double height = BoxValue(values.height);
  for (std::size_t i = 0; i < vertices->size(); ++i) {
    if (KeyIsDown(s)) return lists;
    const Vertex &v = (*vertices)[i];
    auto text = doc->GetModelSpace().AddText(rows.names[i], {v.x + 2, v.y, 0}, height);
    InsertSymbol(doc, values, v);
    if (text) text.value.SetColor(3);
  }
  doc->GetUtility().Prompt(
      "\n\n已完成工作！界址点的坐标记录在Watch.txt文件中。边长为*的行是有重点(除第一行外)。\n");
  WriteResult(s, rows.result);
  return lists;
}

void FrmzbCommand6(Session &s, const FrmzbValues &values) {
  if (!cad::AttachAcad(s)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("选择线:");
  if (!pick) return;
  auto vertices = PolylineVertices(pick.value.first, true);
  if (!vertices) return;
  auto area = pick.value.first.Area();
  WriteResult(s, LandApprovalFile(*vertices, area ? area.value : 0, values,
                                  s.settings.GetCsSet("zbxt="), Today()));
}

void FrmzbCommand5(Session &s, const FrmzbValues &values) {
  if (!cad::AttachAcad(s)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto pick = u.GetEntity("请选择范围线：");
  std::optional<std::vector<Vertex>> vertices;
  if (pick) vertices = PolylineVertices(pick.value.first, false);
  if (!vertices || vertices->empty()) {
    u.Prompt("选择错误!\r\n");
    return;
  }
  if (vertices->size() > 1 && vertices->back().x == vertices->front().x &&
      vertices->back().y == vertices->front().y) {
    s.ui.messageBox("线段首、尾点重合！", "检查", MsgIcon::Stop);
    vertices->pop_back();
  }
  const double h = BoxValue(values.height);
  const double d = h * BoxValue(values.offset);
  const double start = BoxValue(values.start);
  const std::vector<Vertex> labels = BoundaryLabelPoints(*vertices, d);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < vertices->size(); ++i) {
    if (KeyIsDown(s)) break;
    const Vertex &v = (*vertices)[i];
    const std::string name =
        BoundaryPointName(start + static_cast<double>(i), values.digits, values.prefix);
    if (h > 0) {
      const Point3 at{labels[i].x, labels[i].y, 0};
      if (auto t = doc->GetModelSpace().AddText(name, at, h)) {
        t.value.SetHorizontalAlignment(1);
        t.value.SetVerticalAlignment(2);
        t.value.SetTextAlignmentPoint(at);
      }
    }
    InsertSymbol(doc, values, v);
    lines.push_back(name + "," + NumberPattern(v.y, "0.000") + "," + NumberPattern(v.x, "0.000"));
  }
  if (lines.size() < vertices->size()) {
    // Esc: the lines so far are kept, the editor is not opened.
    LineWriter out(s.paths.resultFile());
    for (const std::string &l : lines) out.line(l);
    try {
      out.commit();
    } catch (const FileError &) {
    }
    return;
  }
  WriteResult(s, lines);
}

void zhengshijiezhixian_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "circle");
  if (!ss) return;
  ss->SelectOnScreen({{0, std::string("circle")}});
  for (EntityRef &e : ss->Items()) {
    auto box = e.GetBoundingBox();
    if (!box) continue;
    const double cx = (box.value.first.x + box.value.second.x) / 2;
    const double cy = (box.value.first.y + box.value.second.y) / 2;
    const double r = (box.value.second.x - box.value.first.x) / 2;
    const std::string fence = TrimFenceCommand(cx, cy, r);
    doc->SendCommand(fence);
    doc->SendCommand(fence);
  }
}

void jzdtoprints_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  cad::ShowAcad(s);
  Document *doc = cad::ActiveDocument(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto a = u.GetPoint(std::nullopt, "第一页左上角:");
  if (!a) return;
  auto b = u.GetPoint(std::nullopt, "最后页左上角:");
  if (!b) return;
  long copies = 1;
  for (;;) {
    auto c = u.GetInteger("打印份数<1>:");
    if (!c) break;
    if (c.value >= 1) {
      copies = c.value;
      break;
    }
  }
  bool backward = true;
  for (;;) {
    auto order = u.GetString(false, "是否顺序排列[Y/N]<Y>:");
    const std::string answer = order ? UpperAscii(TrimBlanks(order.value)) : "";
    if (answer.empty() || answer == "Y") break;
    if (answer == "N") {
      backward = false;
      break;
    }
  }
  const auto path = s.paths.ProgramFolder() / "jzd.scr";
  const std::string script = TablePlotScript({a.value.x, a.value.y}, {b.value.x, b.value.y},
                                             static_cast<int>(copies), backward);
  try {
    WriteBytes(path, script);
  } catch (const FileError &e) {
    s.ui.messageBox(e.what(), "错误", MsgIcon::Stop);
    return;
  }
  u.Prompt("已经生成文件(调用命令[Script])：" + path.string());
}

void RegisterBoundaryPointProcedures(CommandRegistry &registry) {
  RegisterFrmzb(registry);
  RegisterCommand(registry, "frmzb.Command1_Click",
                  [](Session &s, int) { FrmzbLists() = FrmzbCommand1(s, FrmzbState()); });
  RegisterCommand(registry, "frmzb.Command5_Click",
                  [](Session &s, int) { FrmzbCommand5(s, FrmzbState()); });
  RegisterCommand(registry, "frmzb.Command6_Click",
                  [](Session &s, int) { FrmzbCommand6(s, FrmzbState()); });
  RegisterCommand(registry, "zhengshijiezhixian_Click",
                  [](Session &s, int) { zhengshijiezhixian_Click(s); });
  RegisterCommand(registry, "jzdtoprints_Click", [](Session &s, int) { jzdtoprints_Click(s); });
}

}  // namespace varnoth::parcels

// The boundary commands of the menu 地类界线处理: the enhanced boundary, the
// closure, retrace and overlap checks, the merge and the break, arcs to
// chords and line to frame.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/automation/acad_link.h"
#include "cad/automation/selection.h"
#include "cad/automation/session.h"
#include "cad/commands/host_commands.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/geometry/spatial_index.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/parts.h"
#include "common/ui.h"
#include "landuse/landclass.h"
#include "landuse/landclass_commands.h"
#include "landuse/landclass_host.h"

namespace varnoth::landuse {

using cad::Document;
using cad::EntityRef;
using cad::Point3;

namespace {

constexpr std::string_view kEnd = "程序运行结束";

std::string Point2Text(double x, double y) { return PlainNumber(x) + "," + PlainNumber(y); }

// The clock now as 14:05:09.
std::string ClockText() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

// "Pedit", the polyline, join all, and the Enters that end it.
std::string JoinAllCommand(const EntityRef &from) {
  return "Pedit\r" + cad::axEnt2lspEnt(from) + "\rj\rall\r\r\r";
}

// The chord length: Enter alone gives 2; Esc: none (the command ends).
std::optional<int> AskChordLength(cad::Utility &u) {
  auto l = u.GetInteger("请输入指定长度<2米>:");
  if (l) return static_cast<int>(l.value);
  if (l.outcome == cad::InputOutcome::Enter) return 2;
  return std::nullopt;
}

// The arc in its own plane, where its angles are.
std::optional<ArcData> ArcOf(const EntityRef &arc) {
  auto sa = arc.StartAngle(), r = arc.Radius(), ta = arc.TotalAngle(), len = arc.ArcLength();
  auto s = arc.StartPoint(), e = arc.EndPoint(), c = arc.Center();
  if (!sa || !r || !ta || !len || !s || !e || !c) return std::nullopt;
  auto p = arc.WorldToPlane({s.value.x, s.value.y, e.value.x, e.value.y, c.value.x, c.value.y}, 2);
  if (!p) return std::nullopt;
  const std::vector<double> &v = p.value;
  return ArcData{sa.value, r.value, ta.value, len.value, v[0], v[1], v[2], v[3], v[4], v[5]};
}

// An arc longer than L replaced by its chords; the chord polyline, or none
// when the arc stays.
std::optional<EntityRef> Densify(Document &doc, EntityRef &arc, int chordLength) {
  auto data = ArcOf(arc);
  if (!data) return std::nullopt;
  const std::vector<double> chords = DensifyArc(*data, chordLength);
  if (chords.empty()) return std::nullopt;
  auto v = arc.PlaneToWorld(chords, 2).value;
  auto pl = doc.GetModelSpace().AddLightWeightPolyline(v);
  if (!pl) return std::nullopt;
  pl.value.Update();
  arc.Delete();
  return pl.value;
}

}  // namespace

// ---- enhanced boundary ---------------------------------------------------------

void BoundaryZQ_Click(Session &s) {
  Document *doc = AttachedShown(s, false);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto answer = u.GetString(true, "是否注记面积值？[Y/N]<N>:");
  const bool note = answer && (answer.value == "Y" || answer.value == "y");
  doc->SetVariable("osmode", cad::Variant(0L));
  cad::ModelSpace ms = doc->GetModelSpace();
  bool toldUnregistered = false;
  while (true) {
    const long before = ms.Count();
    auto p = u.GetPoint(std::nullopt, "指定图形内部点: ");
    if (!p) return;
    doc->SendCommand("_-Boundary\r" + Point2Text(p.value.x, p.value.y) + "\r\r");
    const long after = ms.Count();
    if (after <= before) {
      u.Prompt("\n未发现有效的边界。\n");
      continue;
    }
    // Every boundary of the pass (the outer one first, then its islands).
    for (long k = before; k < after; ++k) {
      auto b = ms.Item(k);
      if (!b || b.value.ObjectName().value != "AcDbPolyline") continue;
      b.value.SetColor(cad::kMarkGreen);
      auto written = b.value.SetXData({{1001, std::string("south")},
                                       {1000, std::string("310000")},
                                       {1000, std::string("112")}});
      if (!written && !toldUnregistered) {
        u.Prompt("\n图中未注册扩展数据应用程序 SOUTH，地物编码未能写入。\n");
        toldUnregistered = true;
      }
    }
    // The note gives the area of the region picked, its islands left out.
    auto region = cad::BoundaryRegionArea(ms, before, after);
    if (note && region) {
      const double a = region->area;
      std::string text =
          NumberPattern(a, "0.00") + "平方米(合" + NumberPattern(a * 0.0015, "0.000") + "亩)";
      auto t = ms.AddText(text, p.value, 2);
      if (t) {
        t.value.SetColor(cad::kMarkGreen);
        t.value.SetAlignment(10);
        t.value.SetTextAlignmentPoint(p.value);
      }
    }
  }
}

// ---- closure check -------------------------------------------------------------

void Xbhxjc_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = ScreenSelection(doc, "text", "LWPOLYLINE,polyline");
  if (!set) return;
  int n = 0;
  for (EntityRef e : set->Items()) {
    // Meshes have no closed flag: passed over.
    const std::string type = e.TypeName().value;
    if (type == "IAcadPolygonMesh" || type == "IAcadPolyfaceMesh") continue;
    auto closed = e.Closed();
    if (!closed || closed.value) continue;
    e.SetConstantWidth(10);
    e.SetColor(cad::kMarkRed);
    ++n;
  }
  if (n != 0) {
    s.ui.messageBox("共发现:" + StrNumber(n) + "条不封闭的线！", "Varnoth", MsgIcon::Stop);
  } else {
    s.ui.messageBox("没发现不封闭的线！", "Varnoth", MsgIcon::Exclamation);
  }
}

void JCDYX_Click(Session &s) { Xbhxjc_Click(s); }

// ---- retrace check -------------------------------------------------------------

void Jccfxd_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto pick = u.GetEntity("选择实体颜色后选择实体:");
  if (!pick) return;
  auto pieces = pick.value.first.Explode();
  if (!pieces) return;
  u.Prompt("程序处理可能需要较长时间,请稍候...");
  std::vector<BoundaryPiece> ends;
  ends.reserve(pieces.value.size());
  for (const EntityRef &p : pieces.value) {
    auto a = p.StartPoint(), b = p.EndPoint();
    BoundaryPiece bp;
    bp.line = p.ObjectName().value == "AcDbLine";
    if (a && b) {
      bp.sx = a.value.x, bp.sy = a.value.y, bp.ex = b.value.x, bp.ey = b.value.y;
    } else {
      bp.line = false;
    }
    ends.push_back(bp);
  }
  for (auto [i, j] : RetracePairs(ends)) {
    cad::FlagLine(*doc, RetraceCoordinate(ends[i].sx), RetraceCoordinate(ends[i].sy),
                  cad::FlagLineForm::kLightweight);
  }
  // Last first: the pieces sit at the end of model space, where taking one
  // out costs nothing.
  for (auto it = pieces.value.rbegin(); it != pieces.value.rend(); ++it) it->Delete();
  doc->Regen(0);
  u.Prompt(std::string(kEnd));
}

// ---- overlap check -------------------------------------------------------------

namespace {

using cad::geom::Point2;

// Whether a point lies inside a straight closed outline and farther than
// `tol` from it, as geom::locate finds it: the box and the crossing count
// settle almost every point, and locate runs only for a point near the
// outline, where its own measure of the distance decides.
class StrictlyInside {
 public:
  StrictlyInside(const std::vector<Point2> &outline, double tol)
      : path_(cad::geom::polygon_path(outline)), tol_(tol), near_(4 * tol + 1e-9) {
    for (const cad::geom::Edge &e : path_) {
      points_.push_back(e.a.xy());
      box_.add(e.a.xy());
    }
  }
  bool operator()(Point2 q) const {
    if (points_.empty() || q.x < box_.min.x - near_ || q.x > box_.max.x + near_ ||
        q.y < box_.min.y - near_ || q.y > box_.max.y + near_)
      return false;
    bool in = false;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0, n = points_.size(); i < n; ++i) {
      const Point2 a = points_[i], b = points_[(i + 1) % n];
      // The crossing count exactly as locate counts it.
      if ((a.y > q.y) != (b.y > q.y)) {
        double x = a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x > q.x) in = !in;
      }
      const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
      double t = len > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = q.x - (a.x + t * dx), ey = q.y - (a.y + t * dy);
      nearest = std::min(nearest, ex * ex + ey * ey);
    }
    if (!in) return false;  // outside, or on the outline
    if (nearest > near_ * near_) return true;
    return cad::geom::locate(path_, q, tol_) == cad::geom::Location::kInside;
  }

 private:
  cad::geom::Path path_;
  std::vector<Point2> points_;
  cad::geom::Box2 box_;
  double tol_, near_;
};

// The lightweight polylines of model space that the overlap check looks at
// (layers not frozen), numbered in drawing order, by place and with their
// vertices read once for the whole run. A large drawing is read in parts on
// several cores.
struct Patches {
  cad::SpatialIndex index;                           // by number
  std::unordered_map<std::uint64_t, size_t> number;  // handle -> number
  std::vector<Point2> points;                        // the vertices of all, one after another
  std::vector<size_t> start;                         // where each one's vertices start

  explicit Patches(const cad::Drawing &d) {
    const cad::EntityList &ms = d.modelSpace();
    const cad::SelectableTest selectable(d);
    struct Part {
      std::vector<std::uint64_t> handles;
      std::vector<Point2> points;
      std::vector<size_t> counts;
      cad::SpatialIndex::Batch shapes;  // by number within the part
    };
    const size_t parts = std::min<size_t>(WorkCores(), ms.size() / 20000 + 1);
    std::vector<Part> read(parts);
    RunInParts(parts, [&](size_t k) {
      Part &part = read[k];
      for (size_t i = ms.size() * k / parts, end = ms.size() * (k + 1) / parts; i < end; ++i) {
        const cad::Entity &e = ms.at(i);
        if (e.kind() != cad::EntityKind::LwPolyline || !selectable(e)) continue;
        const cad::geom::BulgePolyline p = *cad::worldPolylineOf(e);
        part.shapes.add(part.handles.size(), {cad::polylinePath(p), false});
        part.handles.push_back(e.handle());
        for (const cad::geom::PolyVertex &v : p.vertices) part.points.push_back(v.p.xy());
        part.counts.push_back(p.vertices.size());
      }
    });
    std::vector<cad::SpatialIndex::Batch> shapes;
    std::vector<cad::SpatialIndex::Id> offsets;
    size_t count = 0;
    for (const Part &part : read) count += part.handles.size();
    number.reserve(count);
    start.reserve(count + 1);
    for (Part &part : read) {
      offsets.push_back(start.size());
      size_t at = points.size();
      for (size_t j = 0; j < part.handles.size(); ++j) {
        number.emplace(part.handles[j], start.size());
        start.push_back(at);
        at += part.counts[j];
      }
      points.insert(points.end(), part.points.begin(), part.points.end());
      shapes.push_back(std::move(part.shapes));
    }
    start.push_back(points.size());
    index.rebuild(std::move(shapes), offsets);
  }
};

// What the check finds for one outline: how many patches cross it, and
// the vertices of those patches strictly inside it, each with the number
// of its patch among them.
struct Overlaps {
  size_t crossing = 0;
  std::vector<std::pair<size_t, Point2>> inside;
};

Overlaps FindOverlaps(const Patches &patches, const std::vector<Point2> &outline) {
  Overlaps out;
  const StrictlyInside inside(outline, cad::hostcmd::kPointTolerance);
  // The numbers come in ascending order: drawing order.
  const std::vector<cad::SpatialIndex::Id> crossing = patches.index.crossing_polygon(outline);
  out.crossing = crossing.size();
  for (size_t k = 0; k < crossing.size(); ++k) {
    const size_t i = crossing[k];
    for (size_t v = patches.start[i]; v < patches.start[i + 1]; ++v)
      if (inside(patches.points[v])) out.inside.emplace_back(k, patches.points[v]);
  }
  return out;
}

// FindOverlaps for each outline, on several cores; the answers do not
// depend on the order they are found in.
std::vector<Overlaps> FindAllOverlaps(const Patches &patches,
                                      const std::vector<std::vector<Point2>> &outlines) {
  std::vector<Overlaps> out(outlines.size());
  const size_t threads = std::min<size_t>(WorkCores(), outlines.size() / 64 + 1);
  constexpr size_t kChunk = 256;
  RunInParts((outlines.size() + kChunk - 1) / kChunk,
             [&](size_t c) {
               for (size_t i = c * kChunk; i < std::min((c + 1) * kChunk, outlines.size()); ++i)
                 if (!outlines[i].empty()) out[i] = FindOverlaps(patches, outlines[i]);
             },
             threads);
  return out;
}

}  // namespace

void Lwpolylinejiao_Click(Session &s) {
  if (!cad::AttachAcad(s)) return;
  // The warning comes before the drawing is brought to the front.
  s.ui.messageBox("根据选择多边形的多少,可能需要较长时间。\r操作前请将图面最大化。", "提示",
                  MsgIcon::Exclamation, MsgButtons::Ok);
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::SelectionSet *set = ScreenSelection(doc, "text", "LWPOLYLINE");
  if (!set) return;
  cad::Utility &u = doc->GetUtility();
  const std::string start = ClockText();
  const std::vector<EntityRef> polygons = set->Items();
  if (!polygons.empty()) {
    const Patches patches(doc->drawing());
    // The outlines in selection order (none for a polyline of fewer than
    // three vertices), found in blocks so that the findings held stay few.
    constexpr size_t kBlock = 16384;
    for (size_t b = 0; b < polygons.size(); b += kBlock) {
      std::vector<std::vector<Point2>> outlines;
      for (size_t i = b; i < std::min(b + kBlock, polygons.size()); ++i) {
        std::vector<Point2> &outline = outlines.emplace_back();
        if (auto it = patches.number.find(polygons[i].handleValue()); it != patches.number.end()) {
          // Its vertices as read for the index.
          const size_t from = patches.start[it->second], to = patches.start[it->second + 1];
          if (to - from >= 3)
            outline.assign(patches.points.begin() + from, patches.points.begin() + to);
          continue;
        }
        auto xy = polygons[i].WorldCoordinates();
        if (!xy || xy.value.size() < 6) continue;
        for (size_t k = 0; k + 1 < xy.value.size(); k += 2)
          outline.push_back({xy.value[k], xy.value[k + 1]});
      }
      for (const Overlaps &found : FindAllOverlaps(patches, outlines)) {
        auto flag = found.inside.begin();
        for (size_t k = 0; k < found.crossing; ++k) {
          u.Prompt("处理中...");
          for (; flag != found.inside.end() && flag->first == k; ++flag)
            cad::FlagLine(*doc, flag->second.x, flag->second.y, cad::FlagLineForm::kOldStyleUp);
        }
      }
    }
  }
  u.Prompt("程序运行结束.|开始:" + start + "  |结束:" + ClockText() + "\r");
}

// ---- merge and break -----------------------------------------------------------

void HB2FHX_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto pickPolyline = [&](const std::string &prompt) -> std::optional<EntityRef> {
    auto pick = u.GetEntity(prompt);
    if (!pick || pick.value.first.ObjectName().value != "AcDbPolyline") return std::nullopt;
    return pick.value.first;
  };
  while (true) {
    auto p1 = pickPolyline("拾取多义线1:");
    if (!p1) return;
    auto p2 = pickPolyline("拾取多义线2:");
    if (!p2) return;
    if (*p1 == *p2) {
      u.Prompt("\n两次拾取的是同一条多义线，不能合并。\n");
      continue;
    }
    std::vector<Segment2> kept =
        MergeKeptEdges(p1->WorldCoordinates().value, p2->WorldCoordinates().value);
    if (kept.empty()) {
      // Nothing would be left of the two: both stay.
      u.Prompt("\n两条多义线的边全部重合，没有可合并的边。\n");
      continue;
    }
    cad::ModelSpace ms = doc->GetModelSpace();
    std::optional<EntityRef> last;
    for (const Segment2 &g : kept) {
      if (auto seg = ms.AddLightWeightPolyline({g.x1, g.y1, g.x2, g.y2})) last = seg.value;
    }
    p1->Delete();
    p2->Delete();
    if (last) doc->SendCommand(JoinAllCommand(*last));
  }
}

void DKXD_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  while (true) {
    auto pick = u.GetEntity("请选择线:");
    if (!pick) return;
    EntityRef e = pick.value.first;
    if (e.ObjectName().value != "AcDbPolyline") continue;
    const bool closed = e.Closed().value;
    auto choice = ChooseBreakSegment(e.WorldCoordinates().value, closed, pick.value.second.x,
                                     pick.value.second.y);
    if (!choice) continue;
    if (choice->closing) {
      // The closing segment goes by opening the polyline.
      e.SetClosed(false);
      continue;
    }
    doc->SendCommand("Break\r" + cad::axEnt2lspEnt(e) + "\r" + Point2Text(choice->x1, choice->y1) +
                     "\r" + Point2Text(choice->x2, choice->y2) + "\r");
  }
}

// ---- arcs to chords, line to frame ---------------------------------------------

void HutoXD_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  cad::SelectionSet *set = ScreenSelection(doc, "AtSELECT", "ARC");
  if (!set) return;
  if (set->Count() == 0) {
    u.Prompt("没有选择弧段");
    return;
  }
  auto l = AskChordLength(u);
  if (!l) return;
  for (EntityRef arc : set->Items()) Densify(*doc, arc, *l);
  u.Prompt(std::string(kEnd));
}

void DhxdTOzxd_Click(Session &s) {
  Document *doc = AttachedShown(s);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto pick = u.GetEntity("选择实体颜色后选择实体:");
  if (!pick) return;
  auto l = AskChordLength(u);
  if (!l) return;
  EntityRef polyline = pick.value.first;
  auto pieces = polyline.Explode();
  if (!pieces) return;
  std::optional<EntityRef> last;
  for (EntityRef &piece : pieces.value) {
    if (piece.ObjectName().value != "AcDbArc") continue;
    if (auto chords = Densify(*doc, piece, *l)) {
      chords->SetColor(cad::kMarkBlue);
      last = chords;
    }
  }
  if (!last) {
    // No arc was replaced: the polyline stays as it was.
    for (EntityRef &piece : pieces.value) piece.Delete();
    u.Prompt(std::string(kEnd));
    return;
  }
  polyline.Delete();
  doc->SendCommand(JoinAllCommand(*last));
  u.Prompt(std::string(kEnd));
}

void xianzhuangzhuankuang_Click(Session &s) {
  Document *doc = AttachedShown(s, false);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  EntityRef e;
  Point3 at;
  std::string type;
  while (true) {
    auto pick = u.GetEntity("选择多段线：");
    if (!pick) return;
    type = pick.value.first.TypeName().value;
    if (type.starts_with("IAcad") && type.ends_with("Polyline")) {
      e = pick.value.first;
      at = pick.value.second;
      break;
    }
  }
  int dim = 2;
  if (type != "IAcadLWPolyline") {
    if (type != "IAcadPolyline" && type != "IAcad3DPolyline") return;
    if (e.Type().value != 0) return;  // fitted or splined
    dim = 3;
  }
  const std::vector<double> c = e.Coordinates().value;
  const size_t m = c.size() / static_cast<size_t>(dim);
  std::vector<double> bulges(m, 0.0);
  if (type != "IAcad3DPolyline") {
    for (size_t i = 0; i < m; ++i) bulges[i] = e.GetBulge(static_cast<int>(i)).value;
  }
  const double length = PolylineLength(c, dim, bulges, e.Closed().value);
  auto w = u.GetInteger("请输入线长度:");
  if (!w) return;
  auto side = FrameSide(static_cast<double>(w.value), length);
  if (!side) {
    u.Prompt("\n线长度不能为负数。\n");
    return;
  }
  auto square = doc->GetModelSpace().AddPolyline(FrameSquare(at.x, at.y, *side));
  if (square) square.value.SetClosed(true);
}

}  // namespace varnoth::landuse

// CASS attribute tools, balconies and feature redraw.

#include "mapedit/features.h"

#include "common/fields.h"
#include "mapedit/computations.h"
#include "mapedit/support.h"

namespace varnoth::mapedit {

namespace {
// Both balcony commands print this message when OffsetCopy returns no copy.
constexpr const char *kNoBalcony = "\r\n没有生成阳台：偏移没有得到一条与房边相应的线。";
}

// ---- attribute tools ---------------------------------------------------------

void addcassshuxing_Click(Session &s) {
  // The command reads colour, linetype, layer and extended data from the source once, then applies
  // them to each target picked until a pick fails; a source missing any of the four ends the
  // command before the first target is asked.
  Document *doc = Attach(s, false);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  auto src = u.GetEntity("请选择源目标:");
  if (!src) return;
  const EntityRef S = src.value.first;
  auto colour = S.Color();
  auto linetype = S.Linetype();
  auto layer = S.Layer();
  auto xdata = S.GetXData();
  if (!colour || !linetype || !layer || !xdata) return;
  while (true) {
    auto t = u.GetEntity("选择要更改的目标:");
    if (!t) return;
    EntityRef T = t.value.first;
    // The || chain stops at the first setter that fails, so the later setters are not tried for
    // that target and the command ends.
    if (!T.SetColor(colour.value) || !T.SetLinetype(linetype.value) || !T.SetLayer(layer.value))
      return;
    // A source without extended data has none to give.
    if (!xdata.value.empty() && !T.SetXData(xdata.value)) return;
    // Update comes after every property is set, so each target is redrawn once.
    T.Update();
  }
}

void mubiaoweidangqian_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  if (!doc) return;
  auto e = doc->GetUtility().GetEntity("只显示该图层:");
  std::string layer;
  // When the pick fails, layer stays empty and the command is still built and sent with that empty
  // name.
  if (e) layer = e.value.first.Layer().value;
  doc->SendCommand(LayerAloneCommand(layer));
}

void findxdataxtype_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Visible);
  if (!doc) return;
  // A failed pick leaves items empty, so it prints the same no-data message as an entity without
  // extended data.
  auto e = doc->GetUtility().GetEntity("提示");
  cad::XItems items;
  if (e) items = e.value.first.GetXData().value;
  Say(*doc, "\r\n");
  if (items.empty()) {
    Say(*doc, "无扩展数据!");
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // XDataListingLine returns none for point values; value_or then prints only the line break, so
    // every item still takes one output line.
    auto line = XDataListingLine(static_cast<int>(i), items[i].code, items[i].value);
    Say(*doc, line.value_or("") + "\r\n");
  }
}

void biaojiwushuxingdiwu_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::SelectionSet *ss = cad::ScratchSelectionSet(doc, "text");
  if (!ss) return;
  ss->SelectOnScreen();
  for (EntityRef e : ss->Items()) {
    // Names are compared in upper case, so any casing the host reports matches.
    const std::string name = UpperAscii(e.ObjectName().value);
    std::optional<Point3> mark;
    if (name == "ACDBPOLYLINE" || name == "ACDB2DPOLYLINE") {
      auto v = Vertices(e);
      if (!v.empty()) mark = v.front();
    } else if (name == "ACDBLINE") {
      if (auto p = e.StartPoint()) mark = p.value;
    } else if (auto box = e.GetBoundingBox()) {
      // For entities other than polylines and lines, the mark is the first corner the bounding box
      // returns.
      mark = box.value.first;
    }
    // An entity without a box (nothing drawn) gets no flag.
    if (mark) cad::FlagLine(*doc, mark->x, mark->y);
  }
}

// ---- balconies ---------------------------------------------------------------

namespace {

// The balcony polyline through the vertices, with its CASS look.
void AddBalcony(Document &doc, const std::vector<double> &xyz) {
  // If the polyline cannot be added, nothing else happens. CheckCassObjects runs before the
  // setters that use the x5 linetype, the JMD layer and the south application.
  auto b = doc.GetModelSpace().AddPolyline(xyz);
  if (!b) return;
  CheckCassObjects(doc, {{"linetype", "x5"}, {"layer", "JMD"}, {"app", "south"}});
  b.value.SetLinetype("x5");
  b.value.SetLayer("JMD");
  b.value.SetColor(256);
  b.value.SetXData(CassCode("south", "140001"));
  b.value.Update();
}

// Offsets the temporary wall through the command line; the copy when the
// command added exactly one polyline of the wall's vertex count.
std::optional<EntityRef> OffsetCopy(Document &doc, const EntityRef &wall, const std::string &how,
                                    const Point3 &q, std::size_t vertices) {
  cad::ModelSpace ms = doc.GetModelSpace();
  // The count taken before the command is the only test that _offset added something; the newest
  // item (Count - 1) is then taken to be the copy.
  const long before = ms.Count();
  // The command line is _offset, then how (a width or tHrough), the wall, the point, and two
  // returns to close the command.
  doc.SendCommand("_offset\r" + how + "\r" + cad::axEnt2lspEnt(wall) + "\r" +
                  cad::axPoint2lspPoint(q) + "\r\r");
  if (ms.Count() != before + 1) return std::nullopt;
  EntityRef copy = ms.Item(ms.Count() - 1).value;
  // A copy that is the wall itself or has a different vertex count is refused. Only a foreign
  // entity is deleted here; the wall is left for the caller to delete.
  if (copy == wall || Vertices(copy).size() != vertices) {
    if (!(copy == wall)) copy.Delete();
    return std::nullopt;
  }
  return copy;
}

// Lays points out as x, y, z triples for AddPolyline: {(1,2,0),(3,4,0)} gives {1,2,0,3,4,0}.
std::vector<double> Flat(const std::vector<Point3> &pts) {
  std::vector<double> out;
  for (const Point3 &p : pts) out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

}  // namespace

void breakpolytype2_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  std::vector<Point3> path;
  // Runs eleven rounds (i = 0 … 10). A failed first pick ends the command, kHrEFail ends the path,
  // and any other failure repeats the last point, which uses up one of the rounds.
  for (int i = 0; i <= 10; ++i) {
    auto p = u.GetPoint(std::nullopt, "选择通过房边的点:");
    if (p) {
      // z is set to 0 so the temporary wall lies flat, whatever the pick height.
      path.push_back({p.value.x, p.value.y, 0});
      continue;
    }
    if (path.empty()) return;
    if (p.hr == cad::kHrEFail) break;
    path.push_back(path.back());
  }
  if (path.size() < 2) {
    Say(*doc, "\r\n没有生成阳台：房边至少要两个点。");
    return;
  }
  auto wall = doc->GetModelSpace().AddPolyline(Flat(path));
  if (!wall) return;
  auto width = u.GetString(true, "请输入宽度(回车则选阳台通过的点):");
  // A cancelled width counts as empty text, which keeps the through-point offset.
  const std::string typed = width ? width.value : std::string();
  std::string how = "tHrough";
  std::string prompt = "阳台经过的点:";
  if (!TrimBlanks(typed).empty()) {
    auto w = BalconyWidth(typed);
    if (!w) {
      wall.value.Delete();
      Say(*doc, "\r\n宽度不是正数：" + typed + "，没有生成阳台。");
      return;
    }
    // A typed width replaces tHrough as the offset distance, and the next pick asks for the side.
    how = *w;
    prompt = "阳台方向:";
  }
  auto q = u.GetPoint(std::nullopt, prompt);
  if (!q) {
    wall.value.Delete();
    return;
  }
  // The copy must have path.size() vertices, repeated points included; the temporary wall is
  // deleted on every way out.
  auto copy = OffsetCopy(*doc, wall.value, how, q.value, path.size());
  wall.value.Delete();
  if (!copy) {
    Say(*doc, kNoBalcony);
    return;
  }
  // The balcony runs from the first pick along the offset copy to the last pick: wall A-B gives A,
  // A', B', B.
  std::vector<Point3> v{path.front()};
  for (const Point3 &p : Vertices(*copy)) v.push_back(p);
  v.push_back(path.back());
  copy->Delete();
  AddBalcony(*doc, Flat(v));
}

void danbianyangtai_Click(Session &s) {
  Document *doc = Attach(s, true);
  if (!doc) return;
  cad::Utility &u = doc->GetUtility();
  while (true) {
    auto h = u.GetEntity("选择房层边线(请用Nea捕捉):");
    if (!h) {
      if (h.hr == cad::kHrDispException) Say(*doc, "程序退出!");
      return;
    }
    const std::vector<Point3> ring = Vertices(h.value.first);
    if (ring.empty()) return;
    // The pick point from GetEntity (second) decides which edge of the outline ring is the wall.
    auto j = WallEdge(ring, h.value.second);
    if (!j) {
      Say(*doc, "未捕捉到房屋边线!");
      return;
    }
    const Point3 a{ring[*j].x, ring[*j].y, 0};
    // The modulo closes the ring: with four vertices and j = 3, b is vertex 0.
    const Point3 b{ring[(*j + 1) % ring.size()].x, ring[(*j + 1) % ring.size()].y, 0};
    auto wall = doc->GetModelSpace().AddPolyline({a.x, a.y, 0, b.x, b.y, 0});
    if (!wall) return;
    // The temporary edge is drawn in the marker colour, so the chosen wall shows before the
    // through point is asked.
    wall.value.SetColor(cad::kMarkBlue);
    wall.value.Update();
    auto q = u.GetPoint(std::nullopt, "阳台经过点:");
    if (!q) {
      wall.value.Delete();
      if (q.hr == cad::kHrDispException) Say(*doc, "程序退出!");
      return;
    }
    // Two vertices are expected, so o[0] and o[1] below always exist once a copy is returned.
    auto copy = OffsetCopy(*doc, wall.value, "tHrough", q.value, 2);
    wall.value.Delete();
    if (!copy) {
      Say(*doc, kNoBalcony);
      // A failed offset only reports and goes back to the next outline pick; it does not end the
      // loop.
      continue;
    }
    const std::vector<Point3> o = Vertices(*copy);
    copy->Delete();
    AddBalcony(*doc, {a.x, a.y, 0, o[0].x, o[0].y, 0, o[1].x, o[1].y, 0, b.x, b.y, 0});
  }
}

// ---- feature redraw ----------------------------------------------------------

void circlechange_Click(Session &s) {
  Document *doc = Attach(s, false);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("请选择目标:");
  if (!pick) return;
  EntityRef c = pick.value.first;
  // Radius and Center fail for entities other than circles, and the command then ends without
  // changes.
  auto radius = c.Radius();
  auto centre = c.Center();
  if (!radius || !centre) return;
  const int colour = c.Color().value;
  const std::string linetype = c.Linetype().value, layer = c.Layer().value;
  const cad::XItems xdata = c.GetXData().value;
  const auto v = ReversedCircle(centre.value, radius.value);
  auto p = doc->GetModelSpace().AddLightWeightPolyline(
      {v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, v[3].x, v[3].y});
  if (!p) return;
  EntityRef n = p.value;
  n.SetClosed(true);
  n.SetLinetypeGeneration(true);
  n.SetColor(colour);
  // Single & instead of && makes every setter run even after one fails, and held is true only when
  // all three succeed.
  const bool held = static_cast<bool>(n.SetLinetype(linetype)) &
                    static_cast<bool>(n.SetLayer(layer)) &
                    (xdata.empty() || static_cast<bool>(n.SetXData(xdata)));
  // The circle goes only once its replacement holds what it had.
  if (!held) {
    n.Delete();
    // The application name given to the check is the text of the first extended-data value.
    std::string app = xdata.empty() ? std::string() : cad::VariantText(xdata.front().value);
    if (CheckCassObjects(*doc, {{"linetype", linetype}, {"layer", layer}, {"app", app}}))
      Say(*doc, "\r\n圆没有反向：新的多段线不能取得圆的线型、图层或扩展属性。");
    return;
  }
  c.Delete();
  // The f option of _PEDIT is applied to the new polyline only after the circle is deleted.
  doc->SendCommand("_PEDIT\r" + cad::axEnt2lspEnt(n) + "\rf\r\r");
}

void sdcassobj_Click(Session &s) {
  Document *doc = Attach(s, false);
  if (!doc) return;
  auto pick = doc->GetUtility().GetEntity("请选择:");
  if (!pick) return;
  EntityRef src = pick.value.first;
  auto layer = src.Layer();
  auto linetype = src.Linetype();
  auto colour = src.Color();
  const std::vector<Point3> v = Vertices(src);
  // Only the first three vertices are used, and ParallelogramCorner supplies the fourth.
  if (!layer || !linetype || !colour || v.size() < 3) return;
  const Point3 p4 = ParallelogramCorner(v[0], v[1], v[2]);
  auto p = doc->GetModelSpace().AddLightWeightPolyline(
      {v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y, p4.x, p4.y});
  if (!p) return;
  p.value.SetClosed(true);
  if (!p.value.SetLayer(layer.value) || !p.value.SetLinetype(linetype.value) ||
      !p.value.SetColor(colour.value))
    return;
  // The source is deleted only when layer, linetype and colour have all been set on the new
  // polyline.
  src.Delete();
}

void weiqiangmen_Click(Session &s) {
  Document *doc = Attach(s, false, Show::Not);
  if (!doc) return;
  // OSMODE 1 (endpoint snap) is active for the picks; every exit from the loop is a break, so the
  // reset below always runs.
  doc->SetVariable("OSMODE", 1L);
  cad::Utility &u = doc->GetUtility();
  while (true) {
    auto p1 = u.GetPoint(std::nullopt, "插入点:");
    if (!p1) break;
    auto p2 = u.GetPoint(std::nullopt, "插入点:");
    if (!p2) break;
    auto g =
        doc->GetModelSpace().AddPolyline({p1.value.x, p1.value.y, 0, p2.value.x, p2.value.y, 0});
    if (!g) break;
    const Point3 m{(p1.value.x + p2.value.x) / 2, (p1.value.y + p2.value.y) / 2, 0};
    // Scaling by 3 about the midpoint keeps the centre: a 2-unit gap becomes a 6-unit line on the
    // same midpoint.
    g.value.ScaleEntity(m, 3.0);
    const bool coded = static_cast<bool>(g.value.SetXData(CassCode("south", "143601")));
    const bool layered = static_cast<bool>(g.value.SetLayer("JMD"));
    // A failed step stays pending: the command ends after this gate.
    if (!coded || !layered) {
      CheckCassObjects(*doc, {{"app", "south"}, {"layer", "JMD"}});
      break;
    }
  }
  doc->SetVariable("OSMODE", 0L);
}

}  // namespace varnoth::mapedit

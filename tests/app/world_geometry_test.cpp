// The host's commands and the Parts built on them answer on an entity where it is drawn and
// write back into its own plane: the same figure stored in the world's plane, in the mirrored
// one (normal (0, 0, −1)) and in a tilted one (normal (0.6, 0, 0.8)) gives, read back in the
// world, the same result placed as the plane places the figure; a move, a turn or a scale
// moves what is drawn by the world transform asked, whatever the plane.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/acis.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/entity.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "landuse/landclass_commands.h"
#include "mapedit/tools.h"
#include "parcels/boundary_commands.h"
#include "parcels/parcel_commands.h"
#include "qc/field_commands.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

struct Plane {
  const char *name;
  double nx, ny, nz;
  // Where a point of the plane (at height 0) stands in plan, by the arbitrary axis rule
  // worked out by hand for these normals.
  double (*wx)(double, double);
  double (*wy)(double, double);
};

const Plane kPlanes[] = {
    {"world", 0, 0, 1, [](double x, double) { return x; }, [](double, double y) { return y; }},
    {"mirrored", 0, 0, -1, [](double x, double) { return -x; }, [](double, double y) { return y; }},
    // Normal (0.6, 0, 0.8): object x along the world's y, object y along (-0.8, 0, 0.6).
    {"tilted", 0.6, 0, 0.8, [](double, double y) { return -0.8 * y; },
     [](double x, double) { return x; }},
};

void SetPlane(const cad::EntityRef &e, const Plane &p) {
  cad::Entity *m = e.get();
  m->setReal(210, p.nx);
  m->setReal(220, p.ny);
  m->setReal(230, p.nz);
}

// Points as x, y pairs.
using Places = std::vector<double>;

Places Moved(const Places &ref, const Plane &p) {
  Places out;
  for (std::size_t i = 0; i + 1 < ref.size(); i += 2)
    out.insert(out.end(), {p.wx(ref[i], ref[i + 1]), p.wy(ref[i], ref[i + 1])});
  return out;
}

Places operator+(Places a, const Places &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The points in one order (x, then y, rounded so that rounding noise does not reorder them).
Places Sorted(Places v) {
  std::vector<std::pair<double, double>> pts;
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) pts.push_back({v[i], v[i + 1]});
  auto key = [](double a) { return std::round(a * 1e5); };
  std::sort(pts.begin(), pts.end(), [&](const auto &a, const auto &b) {
    return key(a.first) != key(b.first) ? key(a.first) < key(b.first)
                                        : key(a.second) < key(b.second);
  });
  Places out;
  for (const auto &[x, y] : pts) out.insert(out.end(), {x, y});
  return out;
}

struct Host : test::SessionHost {
  const Plane &plane;
  explicit Host(const Plane &p) : SessionHost("world_geometry"), plane(p) {}
  cad::ModelSpace Ms() { return doc->GetModelSpace(); }
  void Answer(const std::string &line) {
    input.answers.push_back(*cad::ScriptedInput::Parse(line));
  }
  // The world point of a point of the figure's plane, as command text.
  std::string W(double x, double y) const {
    return std::to_string(plane.wx(x, y)) + "," + std::to_string(plane.wy(x, y));
  }
  static std::string H(const cad::EntityRef &e) { return cad::HandentText(e.Handle()); }
  // A light polyline of the figure's plane.
  cad::EntityRef Lw(const std::vector<double> &xy, bool closed) {
    cad::EntityRef e = Ms().AddLightWeightPolyline(xy).value;
    e.SetClosed(closed);
    SetPlane(e, plane);
    return e;
  }
  // The square of the figure: x 600…650, y 10…60 in its plane.
  cad::EntityRef Square() { return Lw({600, 10, 650, 10, 650, 60, 600, 60}, true); }
  // The square with its right side an arc bowing out (bulge 0.5).
  cad::EntityRef Bowed() {
    cad::EntityRef e = Square();
    e.SetBulge(1, 0.5);
    return e;
  }
  // The middle of each arc segment of a light polyline, where it is drawn.
  static Places ArcMiddles(const cad::EntityRef &e) {
    const std::vector<double> xy = e.Coordinates().value;
    const std::size_t n = xy.size() / 2;
    Places out;
    for (std::size_t i = 0; i < n; ++i) {
      const double b = e.GetBulge(static_cast<int>(i)).value;
      if (b == 0 || (i + 1 == n && !e.Closed().value)) continue;
      const double ax = xy[2 * i], ay = xy[2 * i + 1];
      const double bx = xy[2 * ((i + 1) % n)], by = xy[2 * ((i + 1) % n) + 1];
      // An arc of positive bulge turns left from a to b: its middle lies right of the chord,
      // the chord's half times the bulge away.
      const double dx = bx - ax, dy = by - ay;
      const cad::geom::Point3 w = cad::objectToWorld(
          *e.get(), {(ax + bx) / 2 + dy * b / 2, (ay + by) / 2 - dx * b / 2, e.Elevation().value});
      out.insert(out.end(), {w.x, w.y});
    }
    return out;
  }
  // A line of the world standing where the plane's points (x1, y1), (x2, y2) stand.
  cad::EntityRef Line(double x1, double y1, double x2, double y2) {
    return Ms()
        .AddLine({plane.wx(x1, y1), plane.wy(x1, y1), 0}, {plane.wx(x2, y2), plane.wy(x2, y2), 0})
        .value;
  }
  // The entities added from index `from` on, as the points where they are drawn.
  Places AddedSince(long from) {
    Places out;
    for (long i = from; i < Ms().Count(); ++i) {
      const Places w = Drawn(Ms().Item(i).value);
      out.insert(out.end(), w.begin(), w.end());
    }
    return out;
  }
  // The edges as drawn, in plan.
  static Places Outline(const cad::Entity &e) {
    Places out;
    for (const auto &edge : cad::entityShape(e).path)
      out.insert(out.end(), {edge.a.x, edge.a.y, edge.b.x, edge.b.y});
    return out;
  }
  static Places Drawn(const cad::EntityRef &e) {
    const std::string kind = e.EntityName().value;
    if (kind == "LINE") {
      const cad::Point3 a = e.StartPoint().value, b = e.EndPoint().value;
      return {a.x, a.y, b.x, b.y};
    }
    if (kind == "LWPOLYLINE") return e.WorldCoordinates().value;
    if (kind == "ARC") {
      const cad::Point3 a = e.StartPoint().value, b = e.EndPoint().value;
      return {a.x, a.y, b.x, b.y};
    }
    if (kind == "CIRCLE") {
      const cad::Point3 c = e.Center().value;
      return {c.x, c.y};
    }
    // Texts by the corners of their boxes, a reference of a block of lines by its lines, as
    // they are drawn.
    if (kind == "TEXT" || kind == "MTEXT" || kind == "INSERT" || kind == "HATCH")
      return Outline(*e.get());
    return {};
  }
  static Places Drawn(const std::vector<cad::EntityRef> &all) {
    Places out;
    for (const cad::EntityRef &e : all) out = out + Drawn(e);
    return out;
  }
  // A reference of the figure's plane at its point (600, 10), scaled 2 and turned 30°, to a
  // block of a line, an arc, a circle, a text, a multi-line text, a polyline with an arc and a
  // reference, turned 90°, of a block of one line.
  cad::EntityRef Reference() {
    doc->Blocks().Add("点");
    cad::ModelSpace(doc, "点").AddLine({0, 0, 0}, {1, 0, 0});
    doc->Blocks().Add("符号");
    cad::ModelSpace b(doc, "符号");
    b.AddLine({0, 0, 0}, {10, 0, 0});
    b.AddArc({5, 5, 0}, 3, 0, 1.5707963267948966);
    b.AddCircle({20, 0, 0}, 2);
    b.AddText("站3", {0, 10, 0}, 2);
    b.AddMText({0, 20, 0}, 10, "平潭");
    cad::EntityRef p = b.AddLightWeightPolyline({0, -5, 10, -5, 10, -10}).value;
    p.SetBulge(1, 0.5);
    b.InsertBlock({30, 0, 0}, "点", 1, 1, 1, 1.5707963267948966);
    cad::EntityRef r =
        Ms().InsertBlock({600, 10, 0}, "符号", 2, 2, 2, 30 * 3.14159265358979323846 / 180).value;
    SetPlane(r, plane);
    return r;
  }
};

struct Case {
  const char *what;
  // The points of the result where they are drawn.
  std::function<Places(Host &)> run;
  // Whether the tilted plane is taken too (a circle stands in plan as an ellipse there, which
  // the picks on it would have to follow).
  bool tilted = true;
};

TEST(WorldGeometry, CommandsAndPartsGiveTheSameResultInAnyPlane) {
  const std::vector<Case> cases = {
      {"BOUNDARY",
       [](Host &h) {
         h.Square();
         const long n = h.Ms().Count();
         h.doc->SendCommand("_-Boundary\r" + h.W(625, 35) + "\r\r");
         return h.AddedSince(n);
       }},
      {"BOUNDARY around an arc",
       [](Host &h) {
         const cad::EntityRef f = h.Bowed();
         const long n = h.Ms().Count();
         h.doc->SendCommand("_-Boundary\r" + h.W(625, 35) + "\r\r");
         // The boundary keeps the figure's arc and its area in its plane.
         if (h.Ms().Count() != n + 1 || std::abs(h.Last().Area().value - f.Area().value) > 1e-6)
           return Places{};
         return h.AddedSince(n) + h.ArcMiddles(h.Last());
       }},
      {"BoundaryZQ around an arc",
       [](Host &h) {
         h.Bowed();
         const long n = h.Ms().Count();
         h.Answer("string Y");
         h.Answer("point " + h.W(625, 35));
         h.Answer("esc");
         landuse::BoundaryZQ_Click(h.session);
         // The boundary, and its area noted (2500 and the arc's segment, 224.73, in its plane).
         if (h.Last().TextString().value != "2936.81平方米(合4.405亩)") return Places{};
         return h.Drawn(h.Ms().Item(n).value) + h.ArcMiddles(h.Ms().Item(n).value);
       }},
      {"addareaatboxboundary around an arc",
       [](Host &h) {
         h.Bowed();
         const long n = h.Ms().Count();
         h.Answer("string y");
         h.Answer("point " + h.W(625, 35));
         h.Answer("esc");
         mapedit::addareaatboxboundary_Click(h.session);
         if (h.Last().TextString().value != "2936.81平方米(合4.405亩)") return Places{};
         return h.Drawn(h.Ms().Item(n).value) + h.ArcMiddles(h.Ms().Item(n).value);
       }},
      {"INT at a point prompt",
       [](Host &h) {
         cad::EntityRef a = h.Ms().AddArc({625, 35, 0}, 20, 0, 3.14159265358979323846).value;
         SetPlane(a, h.plane);
         h.Lw({630, 0, 630, 70}, false);
         const long n = h.Ms().Count();
         // Picked near where the two cross in their plane, at (630, 35 + √375).
         h.Answer("string INT");
         h.Answer("pick " + h.W(630.2, 54.5));
         h.Answer("point 0,0");
         h.Answer("enter");
         h.doc->SendCommand("_line\r");
         return h.Ms().Count() == n + 1 ? h.Drawn(h.Last()) : Places{};
       }},
      {"BoundaryZQ",
       [](Host &h) {
         h.Square();
         const long n = h.Ms().Count();
         h.Answer("string N");
         h.Answer("point " + h.W(625, 35));
         h.Answer("esc");
         landuse::BoundaryZQ_Click(h.session);
         return h.AddedSince(n);
       }},
      {"addareaatboxboundary",
       [](Host &h) {
         h.Square();
         const long n = h.Ms().Count();
         h.Answer("string y");
         h.Answer("point " + h.W(625, 35));
         h.Answer("esc");
         mapedit::addareaatboxboundary_Click(h.session);
         // The boundary, standing in the square's plane, and the note of its area there.
         Places got = h.Drawn(h.Ms().Item(n).value);
         if (h.Last().TextString().value != "2500.00平方米(合3.750亩)") got.clear();
         return got;
       }},
      {"BREAK",
       [](Host &h) {
         cad::EntityRef sq = h.Square();
         h.doc->SendCommand("Break\r" + h.H(sq) + "\r" + h.W(620, 10) + "\r" + h.W(630, 10) + "\r");
         return sq.Closed().value ? Places{} : h.Drawn(sq);
       }},
      {"BREAK a circle",
       [](Host &h) {
         cad::EntityRef c = h.Ms().AddCircle({625, 35, 0}, 20).value;
         SetPlane(c, h.plane);
         const long n = h.Ms().Count();
         h.doc->SendCommand("Break\r" + h.H(c) + "\r" + h.W(645, 35) + "\r" + h.W(625, 55) + "\r");
         // The arc left: counter-clockwise in its plane from the second point to the first.
         return h.Ms().Count() == n ? h.Drawn(h.Last()) : Places{};
       }},
      {"BREAK an arc",
       [](Host &h) {
         cad::EntityRef a = h.Ms().AddArc({625, 35, 0}, 20, 0, 3.14159265358979323846).value;
         SetPlane(a, h.plane);
         // At 30° and 60° on the arc.
         h.doc->SendCommand("Break\r" + h.H(a) + "\r" + h.W(625 + 10 * std::sqrt(3.0), 45) + "\r" +
                            h.W(635, 35 + 10 * std::sqrt(3.0)) + "\r");
         return h.Drawn(a) + h.Drawn(h.Last());
       }},
      {"TRIM an arc",
       [](Host &h) {
         cad::EntityRef a = h.Ms().AddArc({625, 35, 0}, 20, 0, 3.14159265358979323846).value;
         SetPlane(a, h.plane);
         h.Lw({625, 0, 625, 70}, false);
         h.doc->SendCommand("_trim\r\rf\r" + h.W(635, 45) + "\r" + h.W(650, 50) + "\r\r\r");
         return a.valid() ? h.Drawn(a) : Places{};
       }},
      {"DKXD",
       [](Host &h) {
         cad::EntityRef sq = h.Square();
         h.Answer("entity " + sq.Handle() + " " + h.W(625, 10.2));
         h.Answer("esc");
         landuse::DKXD_Click(h.session);
         return sq.Closed().value ? Places{} : h.Drawn(sq);
       }},
      {"TRIM",
       [](Host &h) {
         cad::EntityRef sq = h.Square();
         h.Lw({625, 0, 625, 70}, false);
         h.doc->SendCommand("_trim\r\rf\r" + h.W(615, 5) + "\r" + h.W(615, 15) + "\r\r\r");
         return sq.valid() ? h.Drawn(sq) : Places{};
       }},
      {"OFFSET",
       [](Host &h) {
         cad::EntityRef sq = h.Square();
         const long n = h.Ms().Count();
         h.doc->SendCommand("_offset\r5\r" + h.H(sq) + "\r" + h.W(625, 35) + "\r\r");
         h.doc->SendCommand("_offset\rThrough\r" + h.H(sq) + "\r" + h.W(625, 5) + "\r\r");
         return h.AddedSince(n);
       }},
      {"EXPLODE",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 10, 650, 10, 650, 60}, false);
         p.SetBulge(1, 0.5);
         const long n = h.Ms().Count();
         h.doc->SendCommand("_explode\r" + h.H(p) + "\r\r");
         return h.AddedSince(n - 1);
       }},
      {"automation Explode",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 10, 650, 10, 650, 60}, false);
         p.SetBulge(1, 0.5);
         return h.Drawn(p.Explode().value);
       }},
      {"Jccfxd",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 15, 610, 15, 610, 25, 610, 15, 620, 15}, false);
         const long n = h.Ms().Count();
         h.Answer("entity " + p.Handle());
         landuse::Jccfxd_Click(h.session);
         // The locator's first point, at the vertex turned back at (its line runs down the
         // world's y).
         Places got = h.AddedSince(n);
         got.resize(std::min<std::size_t>(got.size(), 2));
         return got;
       }},
      {"DhxdTOzxd",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 10, 620, 10, 620, 20}, false);
         p.SetBulge(1, 0.5);
         h.Answer("entity " + p.Handle());
         h.Answer("string 2");
         landuse::DhxdTOzxd_Click(h.session);
         return h.Last().EntityName().value == "LWPOLYLINE" ? h.Drawn(h.Last()) : Places{};
       }},
      {"automation Offset", [](Host &h) { return h.Drawn(h.Square().Offset(-5).value); }},
      {"LIST",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 10, 650, 10, 650, 60}, false);
         h.doc->SendCommand("_list\r" + h.H(p) + "\r\r");
         // "于端点 X=…  Y=…  Z=…" for each vertex, where it is drawn.
         Places out;
         for (const std::string &line : h.input.commandLine) {
           const auto at = line.find("于端点 X=");
           if (at == std::string::npos) continue;
           const auto y = line.find("Y=", at);
           out.insert(out.end(), {std::stod(line.substr(at + std::string("于端点 X=").size())),
                                  std::stod(line.substr(y + 2))});
         }
         return out;
       }},
      {"EXPLODE a reference",
       [](Host &h) {
         cad::EntityRef r = h.Reference();
         const long n = h.Ms().Count();
         h.doc->SendCommand("_explode\r" + h.H(r) + "\r\r");
         return h.Ms().Count() == n + 6 ? h.AddedSince(n - 1) : Places{};
       }},
      {"automation Explode of a reference and of the reference in it",
       [](Host &h) {
         Places out;
         for (cad::EntityRef &e : h.Reference().Explode().value) {
           out = out + h.Drawn(e);
           if (e.EntityName().value == "INSERT") out = out + h.Drawn(e.Explode().value);
         }
         return out;
       }},
      {"PEDIT fit",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 10, 650, 10, 650, 60, 620, 50}, false);
         h.doc->SendCommand("Pedit\r" + h.H(p) + "\rf\r\r");
         return h.Drawn(p).size() > 8 ? h.Drawn(p) : Places{};
       }},
      {"a hatch following its boundary",
       [](Host &h) {
         cad::EntityRef sq = h.Square();
         cad::EntityRef fill = h.Ms().AddHatch(0, "SOLID", true).value;
         if (!fill.AppendOuterLoop({sq})) return Places{};
         h.doc->SendCommand("MOVE\r" + h.H(sq) + "\r\r" + h.W(0, 0) + "\r" + h.W(3, 4) + "\r");
         return h.Drawn(fill);
       }},
      {"CHONGxtbm, saved as R12",
       [](Host &h) {
         h.doc = h.app.GetDocuments().Open(test::fixture("cad/r12_gbk.dxf").string()).value;
         cad::EntityRef sq = h.Bowed();
         h.Answer("select " + sq.Handle());
         h.Answer("string N");
         landuse::CHONGxtbm_Click(h.session);
         const std::filesystem::path saved = h.root / "r12.dxf";
         if (h.Last().EntityName().value != "HATCH" || !h.doc->SaveAs(saved.string()))
           return Places{};
         // Read back (a copy: the saved drawing stays open), the fill is a reference of a
         // block of solids; its box where it is drawn.
         const std::filesystem::path copy = h.root / "r12_copy.dxf";
         std::filesystem::copy_file(saved, copy);
         cad::Document *back = h.app.GetDocuments().Open(copy.string()).value;
         if (!back) return Places{};
         cad::ModelSpace ms = back->GetModelSpace();
         for (long i = 0; i < ms.Count(); ++i) {
           const cad::EntityRef e = ms.Item(i).value;
           if (e.EntityName().value != "INSERT" || UpperAscii(e.Layer().value) != "HATCH") continue;
           const auto [lo, hi] = e.GetBoundingBox().value;
           return Places{lo.x, lo.y, lo.x, hi.y, hi.x, lo.y, hi.x, hi.y};
         }
         return Places{};
       }},
      {"规范宗地注记",
       [](Host &h) {
         h.doc->RegisteredApplications().Add("SOUTH");
         h.doc->GetLayers().Add("jzd");
         cad::EntityRef t = h.Ms().AddText("张三", {600, 10, 0}, 2).value;
         SetPlane(t, h.plane);
         t.SetLayer("jzd");
         t.SetXData({{1001, std::string("SOUTH")}, {1000, std::string("302004")}});
         h.Answer("select " + t.Handle());
         parcels::CheckWindowState state;
         parcels::RunCheckButton(h.session, state, "Command20");
         // Moved by the world's (−1.0, −0.9) and made 1.2 high: taken back by that move, the
         // note stands as it did, 1.2 high.
         if (t.Height().value != 1.2) return Places{};
         Places got = h.Drawn(t);
         for (std::size_t i = 0; i + 1 < got.size(); i += 2) {
           got[i] += 1.0;
           got[i + 1] += 0.9;
         }
         return got;
       }},
      {"PEDIT join",
       [](Host &h) {
         cad::EntityRef p = h.Lw({600, 10, 650, 10}, false);
         h.Line(650, 10, 650, 60);
         h.doc->SendCommand("Pedit\r" + h.H(p) + "\rj\rall\r\r\r");
         return h.Drawn(p).size() == 6 ? h.Drawn(p) : Places{};
       }},
  };
  // Every row is run, whichever fails.
  for (const Case &c : cases) {
    Places reference;
    for (const Plane &p : kPlanes) {
      if (!c.tilted && p.nx != 0) continue;
      Host h(p);
      const Places got = Sorted(c.run(h));
      if (&p == &kPlanes[0]) {
        reference = got;
        if (reference.empty()) {
          ADD_FAILURE() << c.what << ": nothing in the world plane";
          break;
        }
        continue;
      }
      const Places want = Sorted(Moved(reference, p));
      if (got.size() != want.size()) {
        ADD_FAILURE() << c.what << " in the " << p.name << " plane: " << got.size() / 2
                      << " points, not " << want.size() / 2;
        continue;
      }
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << c.what << " in the " << p.name << " plane, " << i;
    }
  }
}

// The point groups (code, code + 10, code + 20) of a record's own data, in order, as x, y pairs.
Places PointGroups(const cad::Entity &e, std::initializer_list<int> codes) {
  Places out;
  const cad::Pairs &p = e.pairs();
  for (std::size_t i = 0; i + 2 < p.size(); ++i)
    if (std::find(codes.begin(), codes.end(), p[i].code) != codes.end() &&
        p[i + 1].code == p[i].code + 10 && p[i + 2].code == p[i].code + 20)
      out.insert(out.end(), {std::stod(p[i].value), std::stod(p[i + 1].value)});
  return out;
}

// Appends groups to a record.
void Put(cad::Entity &e, const std::vector<std::pair<int, std::string>> &groups) {
  for (const auto &[code, value] : groups) e.pairs().push_back({code, value});
}

// A block of one record of each kind kept whole (a dimension, a table, a multileader, a body, a
// viewport), referenced in the figure's plane at (600, 10), scaled 2 and turned 30°, comes out
// of EXPLODE where the reference draws it: the points read back in the world (a dimension's
// text point in its own plane, a table's direction as the point one unit along it) stand where
// the plane puts the world plane's.
TEST(WorldGeometry, ReferencesExplodeRecordsWhereTheyAreDrawn) {
  struct Kind {
    const char *what;
    std::function<void(cad::Drawing &, cad::EntityList &)> make;
    std::function<Places(const cad::Entity &)> read;
  };
  const std::vector<Kind> kinds = {
      {"DIMENSION",
       [](cad::Drawing &d, cad::EntityList &b) {
         Put(d.add("DIMENSION", &b), {{100, "AcDbDimension"},
                                      {10, "5"},
                                      {20, "8"},
                                      {30, "0"},
                                      {11, "5"},
                                      {21, "9"},
                                      {31, "0"},
                                      {70, "32"},
                                      {100, "AcDbAlignedDimension"},
                                      {13, "0"},
                                      {23, "0"},
                                      {33, "0"},
                                      {14, "10"},
                                      {24, "0"},
                                      {34, "0"},
                                      {100, "AcDbRotatedDimension"},
                                      {50, "0"}});
       },
       [](const cad::Entity &e) {
         // The text's point is one of the dimension's plane.
         const Places own = PointGroups(e, {11});
         const cad::geom::Point3 t = cad::geom::ocs_to_world(
             cad::geom::ocs_axes(cad::extrusionOf(e)), {own.at(0), own.at(1), e.real(31)});
         return PointGroups(e, {10, 13, 14}) + Places{t.x, t.y};
       }},
      {"ACAD_TABLE",
       [](cad::Drawing &d, cad::EntityList &b) {
         Put(d.add("ACAD_TABLE", &b), {{100, "AcDbBlockReference"},
                                       {10, "4"},
                                       {20, "6"},
                                       {30, "0"},
                                       {100, "AcDbTable"},
                                       {11, "0.6"},
                                       {21, "0.8"},
                                       {31, "0"},
                                       {141, "5"},
                                       {142, "10"}});
       },
       [](const cad::Entity &e) {
         const Places at = PointGroups(e, {10}), dir = PointGroups(e, {11});
         return at + Places{at.at(0) + dir.at(0), at.at(1) + dir.at(1)};
       }},
      {"MULTILEADER",
       [](cad::Drawing &d, cad::EntityList &b) {
         Put(d.add("MULTILEADER", &b), {{100, "AcDbMLeader"},
                                        {300, "CONTEXT_DATA{"},
                                        {40, "1"},
                                        {10, "6"},
                                        {20, "4"},
                                        {30, "0"},
                                        {41, "2"},
                                        {12, "7"},
                                        {22, "5"},
                                        {32, "0"},
                                        {13, "1"},
                                        {23, "0"},
                                        {33, "0"},
                                        {110, "0"},
                                        {120, "0"},
                                        {130, "0"},
                                        {302, "LEADER{"},
                                        {10, "6"},
                                        {20, "4"},
                                        {30, "0"},
                                        {11, "1"},
                                        {21, "0"},
                                        {31, "0"},
                                        {304, "LEADER_LINE{"},
                                        {10, "1"},
                                        {20, "1"},
                                        {30, "0"},
                                        {305, "}"},
                                        {303, "}"},
                                        {301, "}"}});
       },
       [](const cad::Entity &e) {
         // The content's base, the text's place, the leader's last point and its line's vertex;
         // the text's direction as the point one unit along it from the text's place.
         const Places pts = PointGroups(e, {10, 12}), dir = PointGroups(e, {13});
         return pts + Places{pts.at(2) + dir.at(0), pts.at(3) + dir.at(1)};
       }},
      {"REGION",
       [](cad::Drawing &d, cad::EntityList &b) {
         cad::RegionCurve c;
         c.vertices = {{{0, 0, 0}, 0}, {{8, 0, 0}, 0}, {{8, 3, 0}, 0}, {{0, 3, 0}, 0}};
         cad::Entity &r = d.add("REGION", &b);
         Put(r, {{100, "AcDbModelerGeometry"}, {70, "1"}});
         for (const std::string &line : cad::RegionSat(c, "Wed Dec 16 10:00:00 2026"))
           r.pairs().push_back({1, cad::EncodeSatLine(line)});
       },
       [](const cad::Entity &e) { return Host::Outline(e); }},
      {"VIEWPORT",
       [](cad::Drawing &d, cad::EntityList &b) {
         Put(d.add("VIEWPORT", &b),
             {{100, "AcDbViewport"}, {10, "3"}, {20, "7"}, {30, "0"}, {40, "4"}, {41, "2"}});
       },
       [](const cad::Entity &e) { return PointGroups(e, {10}); }},
  };
  for (const Kind &k : kinds) {
    Places reference;
    for (const Plane &p : kPlanes) {
      Host h(p);
      h.doc->Blocks().Add("记录");
      cad::Drawing &d = h.doc->drawing();
      k.make(d, d.block("记录")->entities);
      cad::EntityRef r =
          h.Ms()
              .InsertBlock({600, 10, 0}, "记录", 2, 2, 2, 30 * 3.14159265358979323846 / 180)
              .value;
      SetPlane(r, p);
      const long n = h.Ms().Count();
      h.doc->SendCommand("_explode\r" + h.H(r) + "\r\r");
      ASSERT_EQ(h.Ms().Count(), n) << k.what << " in the " << p.name << " plane";
      const cad::Entity &piece = *h.Last().get();
      ASSERT_EQ(piece.type(), k.what);
      const Places got = Sorted(k.read(piece));
      if (&p == &kPlanes[0]) {
        reference = got;
        ASSERT_FALSE(reference.empty()) << k.what;
        continue;
      }
      const Places want = Sorted(Moved(reference, p));
      ASSERT_EQ(got.size(), want.size()) << k.what << " in the " << p.name << " plane";
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << k.what << " in the " << p.name << " plane, " << i;
      // The history says nothing of pieces left unplaced.
      for (const std::string &line : h.input.commandLine)
        EXPECT_EQ(line.find("无法"), std::string::npos) << k.what << ": " << line;
    }
  }
}

// A snap typed at a Part's point prompt takes the point where it is drawn on an entity of any
// plane: each vertex of the field check line pairs with a point picked with END, MID, INT,
// CEN, QUA or NEA on a square and an arc of the figure's plane, and goes into the line there
// (NEA on the arc itself, however the arc is drawn).
TEST(WorldGeometry, SnapsTypedAtAPartsPointPromptTakeTheWorldPoint) {
  struct Snap {
    const char *word;
    double pickX, pickY;  // in the figure's plane
    double x, y;          // the point of the figure's plane snapped to
    double tol = 1e-6;    // within the aperture of the pick, for a pick on a curve
  };
  const double top = 35 + std::sqrt(375.0);  // where x = 630 meets the arc
  // Each picked within the aperture (a hundredth of the view, zoomed to 2 units about the
  // check line's vertex) of the curve it snaps on.
  const Snap snaps[] = {
      {"END", 649.99, 10.01, 650, 10},
      {"MID", 640, 10.01, 625, 10},
      {"INT", 630.005, top - 0.005, 630, top},
      {"CEN", 610.858, 49.142, 625, 35},
      {"QUA", 625.01, 54.999, 625, 55},
      {"NEA", 603, 10.01, 603, 10},
      // On the arc itself at 45°, not on the chords it is drawn in.
      {"NEA", 625 + 10 * std::sqrt(2.0), 35 + 10 * std::sqrt(2.0), 625 + 10 * std::sqrt(2.0),
       35 + 10 * std::sqrt(2.0), 1e-5},
  };
  for (const Plane &p : kPlanes) {
    for (const Snap &c : snaps) {
      SCOPED_TRACE(std::string(c.word) + " in the " + p.name + " plane");
      Host h(p);
      h.Square();
      cad::EntityRef a = h.Ms().AddArc({625, 35, 0}, 20, 0, 3.14159265358979323846).value;
      SetPlane(a, p);
      h.Lw({630, 0, 630, 70}, false);
      // The check line, in the world's plane, far off.
      cad::EntityRef line = h.Ms().AddLightWeightPolyline({0, 0, 1, 0}).value;
      h.Answer("entity " + line.Handle());
      h.Answer("string " + std::string(c.word));
      h.Answer("pick " + h.W(c.pickX, c.pickY));
      h.Answer("esc");
      qc::lwpolyinsertpoint_Click(h.session);
      const std::vector<double> got = line.WorldCoordinates().value;
      ASSERT_EQ(got.size(), 6u);
      EXPECT_NEAR(got[2], p.wx(c.x, c.y), c.tol);
      EXPECT_NEAR(got[3], p.wy(c.x, c.y), c.tol);
    }
  }
}

// The boundary-point table drawn from a start point snapped with END onto a corner of the
// figure, in any plane, starts at that corner where it is drawn, its height too.
TEST(WorldGeometry, ATableStartedAtASnappedCornerStartsWhereTheCornerIsDrawn) {
  for (const Plane &p : kPlanes) {
    SCOPED_TRACE(p.name);
    Host h(p);
    parcels::Autosavejzmk_Click(h.session);
    h.Square();
    const long n = h.Ms().Count();
    const std::filesystem::path points = h.root / "points.txt";
    WriteLines(points, {"站3,1,5", "路,2,5", "平潭,3,5"});
    h.ui.fileAnswers.push_back({points.string()});
    h.Answer("string END");
    h.Answer("pick " + h.W(649.99, 10.01));
    h.Answer("string 1");
    parcels::jzdbgxxxxx_Click(h.session);
    ASSERT_GT(h.Ms().Count(), n);
    const cad::EntityRef page = h.Ms().Item(n).value;
    ASSERT_EQ(page.EntityName().value, "INSERT");
    // The corner (650, 10) of the plane at its height 0 stands 0.6 × 10 high in the tilted one.
    const cad::Point3 at = page.InsertionPoint().value;
    EXPECT_NEAR(at.x, p.wx(650, 10), 1e-9);
    EXPECT_NEAR(at.y, p.wy(650, 10), 1e-9);
    EXPECT_NEAR(at.z, p.nx * 10, 1e-9);
  }
}

// Curves in different planes meet where they meet in space: a line of the world's plane cuts a
// tilted circle where it passes through the circle, and one that passes over it in plan only,
// never.
TEST(WorldGeometry, CurvesInDifferentPlanesMeetWhereTheyTrulyMeet) {
  for (const double x : {0.0, 5.0}) {
    Host h(kPlanes[2]);
    // The circle of radius 10 about the origin of the plane (0.6, 0, 0.8): in the world's
    // plane (z 0) it stands only on the world's y axis, at y ±10.
    cad::EntityRef c = h.Ms().AddCircle({0, 0, 0}, 10).value;
    SetPlane(c, h.plane);
    h.Ms().AddLine({x, -20, 0}, {x, 20, 0});
    const long n = h.Ms().Count();
    h.doc->SendCommand("_trim\r\rf\r-9,-1\r-3,-1\r\r\r");
    if (x != 0) {
      EXPECT_TRUE(c.valid()) << "a line above the circle's plane cut it";
      EXPECT_EQ(h.Ms().Count(), n);
      continue;
    }
    // The half left of the world's y axis (x < 0 in plan) is taken: the arc from (0, 10, 0) to
    // (0, −10, 0) on the side x > 0 stays.
    ASSERT_EQ(h.Ms().Count(), n);
    const cad::EntityRef arc = h.Last();
    ASSERT_EQ(arc.EntityName().value, "ARC");
    Places ends = Sorted(h.Drawn(arc));
    const Places want = {0, -10, 0, 10};
    ASSERT_EQ(ends.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(ends[i], want[i], 1e-9) << i;
    EXPECT_NEAR(arc.Center().value.x, 0, 1e-9);
  }
}

// A move, a turn, a scale, a mirror and a copy move what is drawn by the world transform asked,
// in any plane: the host's commands and the automation's.
TEST(WorldGeometry, TransformsMoveWhatIsDrawnInAnyPlane) {
  const double turn = 30 * 3.14159265358979323846 / 180;
  auto rotated = [&](double x, double y) {
    return std::pair{x * std::cos(turn) - y * std::sin(turn),
                     x * std::sin(turn) + y * std::cos(turn)};
  };
  struct Transform {
    const char *what;
    std::function<cad::EntityRef(Host &, cad::EntityRef &)> run;  // gives the entity moved
    std::function<std::pair<double, double>(double, double)> map;
  };
  const std::vector<Transform> cases = {
      {"MOVE",
       [](Host &h, cad::EntityRef &e) {
         h.doc->SendCommand("MOVE\r" + h.H(e) + "\r\r0,0\r3,4\r");
         return e;
       },
       [](double x, double y) {
         return std::pair{x + 3, y + 4};
       }},
      {"COPY",
       [](Host &h, cad::EntityRef &e) {
         h.doc->SendCommand("COPY\r" + h.H(e) + "\r\r0,0\r0,50\r");
         return h.Last();
       },
       [](double x, double y) {
         return std::pair{x, y + 50};
       }},
      {"ROTATE",
       [](Host &h, cad::EntityRef &e) {
         h.doc->SendCommand("rotate\r" + h.H(e) + "\r\r0,0\r30\r");
         return e;
       },
       rotated},
      {"automation Move",
       [](Host &, cad::EntityRef &e) {
         e.Move({0, 0, 0}, {-1.0, -0.9, 0});
         return e;
       },
       [](double x, double y) {
         return std::pair{x - 1.0, y - 0.9};
       }},
      {"automation Rotate",
       [&](Host &, cad::EntityRef &e) {
         e.Rotate({0, 0, 0}, turn);
         return e;
       },
       rotated},
      {"automation ScaleEntity",
       [](Host &, cad::EntityRef &e) {
         e.ScaleEntity({10, 20, 0}, 2);
         return e;
       },
       [](double x, double y) {
         return std::pair{10 + 2 * (x - 10), 20 + 2 * (y - 20)};
       }},
      // No command mirrors yet: the host's own mirror, which one would call.
      {"mirror",
       [](Host &, cad::EntityRef &e) {
         cad::mirrorEntity(*e.get(), {10, 0}, {10, 1});
         return e;
       },
       [](double x, double y) {
         return std::pair{20 - x, y};
       }},
      {"automation Copy",
       [](Host &, cad::EntityRef &e) {
         cad::EntityRef c = e.Copy().value;
         c.Move({0, 0, 0}, {5, 0, 0});
         return c;
       },
       [](double x, double y) {
         return std::pair{x + 5, y};
       }},
  };
  for (const Transform &c : cases) {
    for (const Plane &p : kPlanes) {
      Host h(p);
      cad::EntityRef sq = h.Lw({600, 10, 650, 10, 650, 60}, false);
      sq.SetBulge(1, 0.5);
      const Places before = h.Drawn(sq);
      cad::EntityRef moved = c.run(h, sq);
      const Places after = h.Drawn(moved);
      ASSERT_EQ(after.size(), before.size()) << c.what << " in the " << p.name << " plane";
      for (std::size_t i = 0; i + 1 < before.size(); i += 2) {
        const auto [x, y] = c.map(before[i], before[i + 1]);
        EXPECT_NEAR(after[i], x, 1e-6) << c.what << " in the " << p.name << " plane, " << i;
        EXPECT_NEAR(after[i + 1], y, 1e-6) << c.what << " in the " << p.name << " plane, " << i;
      }
    }
  }
}

// A piece whose geometry the placing cannot move (a solid whose body the drawing does not hold,
// a kind not known) comes out as it stands in the block, and EXPLODE says so once;
// with a reference that places its block as it stands, nothing is said.
TEST(WorldGeometry, PiecesThePlacingCannotMoveAreNamed) {
  for (const Plane &p : kPlanes)
    for (const bool moved : {true, false}) {
      if (!moved && &p != &kPlanes[0]) continue;
      Host h(p);
      h.doc->Blocks().Add("体");
      cad::Drawing &d = h.doc->drawing();
      cad::EntityList &b = d.block("体")->entities;
      Put(d.add("3DSOLID", &b), {{100, "AcDbModelerGeometry"}, {70, "1"}});
      Put(d.add("HELIX", &b), {{100, "AcDbHelix"}});
      cad::EntityRef r = h.Ms().InsertBlock({moved ? 600.0 : 0.0, 0, 0}, "体", 1, 1, 1, 0).value;
      if (moved) SetPlane(r, p);
      h.doc->SendCommand("_explode\r" + h.H(r) + "\r\r");
      int said = 0;
      for (const std::string &line : h.input.commandLine)
        if (line.find("2 个块中对象无法随块参照放置") != std::string::npos) ++said;
      EXPECT_EQ(said, moved ? 1 : 0) << p.name << (moved ? " moved" : " in place");
      EXPECT_EQ(h.Ms().Count(), 2) << p.name;
    }
}

// Solids and traces keep their corners in their own plane, a 3-D face in the world (a normal
// written on one changes nothing): moved or turned in the plane, or exploded out of a reference
// of the plane, each stands where the world transform puts what was drawn.
TEST(WorldGeometry, FilledCornersMoveWhereTheyAreDrawn) {
  struct Step {
    const char *what;
    std::string send;  // after the handle
    std::function<std::pair<double, double>(double, double)> map;
  };
  const double turn = 30 * 3.14159265358979323846 / 180;
  const std::vector<Step> steps = {
      {"MOVE", "\r\r0,0\r3,4\r",
       [](double x, double y) {
         return std::pair{x + 3, y + 4};
       }},
      {"rotate", "\r\r0,0\r30\r",
       [&](double x, double y) {
         return std::pair{x * std::cos(turn) - y * std::sin(turn),
                          x * std::sin(turn) + y * std::cos(turn)};
       }},
      {"_explode", "\r\r",
       [](double x, double y) {
         return std::pair{x, y};
       }},
  };
  for (const char *kind : {"TRACE", "SOLID", "3DFACE"})
    for (const Step &step : steps)
      for (const Plane &p : kPlanes) {
        Host h(p);
        cad::Drawing &d = h.doc->drawing();
        const bool exploding = std::string(step.what) == "_explode";
        if (exploding) h.doc->Blocks().Add("角");
        auto &f = d.add<cad::Solid>(kind, exploding ? &d.block("角")->entities : nullptr);
        const double xy[] = {10, 20, 14, 20, 10, 23, 14, 23};
        for (int i = 0; i < 4; ++i) {
          f.setReal(10 + i, xy[2 * i]);
          f.setReal(20 + i, xy[2 * i + 1]);
          f.setReal(30 + i, 0);
        }
        // In a block, it stands in the block's plane, which the reference stands in the plane.
        if (!exploding) {
          f.setReal(210, p.nx);
          f.setReal(220, p.ny);
          f.setReal(230, p.nz);
        }
        cad::EntityRef e =
            exploding ? h.Ms().InsertBlock({600, 10, 0}, "角", 2, 2, 2, turn).value : h.Last();
        if (exploding) SetPlane(e, p);
        const Places before = Sorted(Host::Outline(*e.get()));
        h.doc->SendCommand(std::string(step.what) + "\r" + h.H(e) + step.send);
        const Places after = Sorted(Host::Outline(*h.Last().get()));
        const std::string where = std::string(kind) + " " + step.what + " in the " + p.name;
        ASSERT_EQ(after.size(), before.size()) << where;
        Places want;
        for (std::size_t i = 0; i + 1 < before.size(); i += 2) {
          const auto [x, y] = step.map(before[i], before[i + 1]);
          want.insert(want.end(), {x, y});
        }
        want = Sorted(want);
        for (std::size_t i = 0; i < want.size(); ++i)
          EXPECT_NEAR(after[i], want[i], 1e-6) << where << ", " << i;
      }
}

// A note in a tilted plane moved by the world displacement asked stands there, its height in
// the world kept (the owner notes' restyling moves them so).
TEST(WorldGeometry, ATiltedNoteMovesByTheWorldDisplacement) {
  for (const Plane &p : kPlanes) {
    Host h(p);
    // At world (100, 200, 0): its point in the plane, by the axes worked out by hand.
    const cad::Point3 at = p.nx != 0  ? cad::Point3{200, -80, 60}
                           : p.nz < 0 ? cad::Point3{-100, 200, 0}
                                      : cad::Point3{100, 200, 0};
    cad::EntityRef t = h.Ms().AddText("张三", at, 2).value;
    SetPlane(t, p);
    const cad::Point3 was = t.InsertionPoint().value;
    ASSERT_NEAR(was.x, 100, 1e-9) << p.name;
    ASSERT_NEAR(was.y, 200, 1e-9) << p.name;
    ASSERT_NEAR(was.z, 0, 1e-9) << p.name;
    t.Move({0, 0, 0}, {-1.0, -0.9, 0});
    const cad::Point3 now = t.InsertionPoint().value;
    EXPECT_NEAR(now.x, was.x - 1.0, 1e-9) << p.name;
    EXPECT_NEAR(now.y, was.y - 0.9, 1e-9) << p.name;
    EXPECT_NEAR(now.z, was.z, 1e-9) << p.name;
    // Turned a quarter about the world's z at the origin: its point turns with it.
    t.Rotate({0, 0, 0}, 3.14159265358979323846 / 2);
    const cad::Point3 turned = t.InsertionPoint().value;
    EXPECT_NEAR(turned.x, -now.y, 1e-9) << p.name;
    EXPECT_NEAR(turned.y, now.x, 1e-9) << p.name;
    EXPECT_NEAR(turned.z, now.z, 1e-9) << p.name;
  }
}

}  // namespace
}  // namespace varnoth

// Commands that place a note, a box, a zoom or a new entity by what they read
// of an entity put it where the entity stands in the world, whatever the
// plane the entity lies in: the same entity given in a mirrored or a tilted
// plane gives the command's result moved as the entity is.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/model/entity.h"
#include "landuse/area_commands.h"
#include "landuse/landclass_commands.h"
#include "mapedit/features.h"
#include "planes.h"
#include "session_host.h"
#include "sheets/sheet_commands.h"
#include "sheets/sheet_files.h"

namespace varnoth {
namespace {

using test::kPlanes;
using test::Plane;
using test::SetPlane;

struct Host : test::SessionHost {
  Host() : SessionHost("plane_places") {}
  void Answer(const std::string &line) {
    input.answers.push_back(*cad::ScriptedInput::Parse(line));
  }
  cad::EntityRef Square(const Plane &p) {
    // In its plane, where the reference square of the world plane stands at
    // x 600…650, y 10…60.
    auto e =
        doc->GetModelSpace().AddLightWeightPolyline({600, 10, 650, 10, 650, 60, 600, 60}).value;
    e.SetClosed(true);
    SetPlane(e, p);
    return e;
  }
  std::string Sel(const cad::EntityRef &e) { return "select " + e.Handle(); }
  // The box of what the command added last.
  std::vector<double> LastBox() {
    auto b = Last().GetBoundingBox();
    if (!b) return {};
    return {b.value.first.x, b.value.first.y, b.value.second.x, b.value.second.y};
  }
  std::vector<double> LastTextPlace(bool alignment) {
    cad::EntityRef t = Last();
    if (t.EntityName().value != "TEXT") return {};
    auto p = alignment ? t.TextAlignmentPoint() : t.InsertionPoint();
    return {p.value.x, p.value.y};
  }
};

// A result as x, y pairs (places, or a box's two corners).
using Places = std::vector<double>;

// The reference result in the world plane moved as the plane moves points
// (a box's corners sorted again, the moves here keeping boxes upright).
Places Moved(const Places &ref, const Plane &p, bool box) {
  Places out;
  for (std::size_t i = 0; i + 1 < ref.size(); i += 2)
    out.insert(out.end(), {p.wx(ref[i], ref[i + 1]), p.wy(ref[i], ref[i + 1])});
  if (box && out.size() == 4) {
    if (out[0] > out[2]) std::swap(out[0], out[2]);
    if (out[1] > out[3]) std::swap(out[1], out[3]);
  }
  return out;
}

struct PartCase {
  const char *part;
  bool box;  // the result is a box
  std::function<Places(Host &, const Plane &)> run;
  // What it must give in another plane, when not the reference moved.
  std::function<Places(const Plane &)> want = nullptr;
};

TEST(PlacesInTheWorld, CommandsPlaceWhereTheEntityStandsInAnyPlane) {
  const std::vector<PartCase> cases = {
      {"fengbixianzhuji", false,
       [](Host &h, const Plane &p) {
         cad::EntityRef e = h.Square(p);
         h.Answer("real 1");
         h.Answer(h.Sel(e));
         landuse::fengbixianzhuji_Click(h.session);
         return h.LastTextPlace(true);
       }},
      {"Adddlzj2", false,
       [](Host &h, const Plane &p) {
         cad::EntityRef e = h.Square(p);
         h.Answer(h.Sel(e));
         landuse::Adddlzj2_Click(h.session);
         return h.LastTextPlace(true);
       }},
      {"zhutufuhao", false,
       [](Host &h, const Plane &p) {
         cad::EntityRef e = h.Square(p);
         h.Answer(h.Sel(e));
         sheets::zhutufuhao_Click(h.session);
         return h.LastTextPlace(false);
       },
       // Its label by the lower-left corner of the square as it stands.
       [](const Plane &p) {
         const Places box = Moved({600, 10, 650, 60}, p, true);
         const sheets::SheetLabel l = sheets::SheetLabelOf({box[0], box[1], 0});
         return Places{l.at.x, l.at.y};
       }},
      {"CHONGxtbm", true,
       [](Host &h, const Plane &p) {
         cad::EntityRef e = h.Square(p);
         h.Answer(h.Sel(e));
         h.Answer("string N");
         landuse::CHONGxtbm_Click(h.session);
         return h.Last().EntityName().value == "HATCH" ? h.LastBox() : Places{};
       }},
      {"circlechange", false,
       [](Host &h, const Plane &p) {
         auto c = h.doc->GetModelSpace().AddCircle({625, 35, 0}, 10).value;
         SetPlane(c, p);
         h.Answer("entity " + c.Handle());
         mapedit::circlechange_Click(h.session);
         if (h.Last().EntityName().value != "LWPOLYLINE") return Places{};
         // Its centre: a polyline of arcs is round in plan, the tilted circle is not.
         const Places b = h.LastBox();
         return Places{(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
       }},
      {"HutoXD", true,
       [](Host &h, const Plane &p) {
         auto a = h.doc->GetModelSpace().AddArc({625, 35, 0}, 20, 0, 1.2).value;
         SetPlane(a, p);
         h.Answer(h.Sel(a));
         h.Answer("int 2");
         landuse::HutoXD_Click(h.session);
         return h.Last().EntityName().value == "LWPOLYLINE" ? h.LastBox() : Places{};
       }},
  };
  for (const PartCase &c : cases) {
    Places reference;
    for (const Plane &p : kPlanes) {
      Host h;
      const Places got = c.run(h, p);
      if (&p == &kPlanes[0]) {
        reference = got;
        ASSERT_FALSE(reference.empty()) << c.part << ": nothing placed in the world plane";
        continue;
      }
      const Places want = c.want ? c.want(p) : Moved(reference, p, c.box);
      ASSERT_EQ(got.size(), want.size()) << c.part << " in the " << p.name << " plane";
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6)
            << c.part << " in the " << p.name << " plane, value " << i;
    }
  }
}

}  // namespace
}  // namespace varnoth

// What a command writes of a line for people (a coordinate file, a backup, a
// report) and how a drawing saves a fill give where the line is drawn,
// whatever the plane it is stored in: the same figure stored in the world's
// plane, a mirrored and a tilted one gives the same written coordinates, and
// an R12 save puts a fill where its outline is drawn.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../cad/ezdxf_check.h"
#include "cad/automation/drawn_points.h"
#include "cad/automation/host.h"
#include "common/textfile.h"
#include "landuse/landclass_commands.h"
#include "mapedit/labels.h"
#include "parcels/boundary_commands.h"
#include "parcels/parcel_commands.h"
#include "planes.h"
#include "qc/field_commands.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth {
namespace {

using test::kPlanes;
using test::Plane;
using test::SetPlane;

// A parcel line as it is drawn: four corners, no two alike in x or y.
const std::vector<double> kDrawn = {200, 300, 210.25, 300.5, 209.5, 311, 201.75, 310};

struct Host : test::SessionHost {
  Host() : SessionHost("plane_outputs") {}
  void Answer(const std::string &line) {
    input.answers.push_back(*cad::ScriptedInput::Parse(line));
  }
  // A closed lightweight polyline on the parcels' layer, stored in the plane
  // so that it is drawn at `drawn` (x, y pairs).
  cad::EntityRef Line(const Plane &p, const std::vector<double> &drawn) {
    doc->GetLayers().Add("JZD");
    cad::EntityRef e = doc->GetModelSpace().AddLightWeightPolyline(drawn).value;
    e.SetClosed(true);
    e.SetLayer("JZD");
    SetPlane(e, p);
    e.SetCoordinates(e.WorldToPlane(drawn, 2).value);
    return e;
  }
  std::string File(const std::filesystem::path &path) const {
    return std::filesystem::exists(path) ? ReadText(path) : std::string();
  }
  std::string Result() const { return File(paths.resultFile()); }
  std::string OnD(const char *name) const { return File(paths.MapWindowsPath(name)); }
};

struct OutputCase {
  const char *part;
  // What the command wrote, run on the figure stored in the plane.
  std::function<std::string(Host &, const Plane &)> run;
};

TEST(PlaneOutputs, WrittenCoordinatesAreWhereTheLineIsDrawnInAnyPlane) {
  const auto frmzb = [] {
    parcels::FrmzbValues v;
    v.prefix = "J";
    return v;
  };
  const std::vector<OutputCase> cases = {
      {"frmzb 线坐标 (watch.txt, bak1.txt)",
       [&](Host &h, const Plane &p) {
         h.Answer("select " + h.Line(p, kDrawn).Handle());
         parcels::FrmzbCommand1(h.session, frmzb());
         return h.Result() + "|" + h.OnD("d:\\bak1.txt");
       }},
      {"frmzb 图面注记及坐标",
       [](Host &h, const Plane &p) {
         h.Answer("entity " + h.Line(p, kDrawn).Handle());
         h.Answer("int 2");
         parcels::FrmzbCommand3(h.session);
         return h.Result();
       }},
      {"frmzb 报批地块数据",
       [&](Host &h, const Plane &p) {
         h.Answer("entity " + h.Line(p, kDrawn).Handle());
         parcels::FrmzbCommand6(h.session, frmzb());
         // Its point lines (the parcel's line before them holds its area,
         // measured in its plane).
         std::string points;
         for (const std::string &line : SplitLines(h.Result()))
           if (line.starts_with("J")) points += line + "\n";
         return points;
       }},
      {"frmzb 界址点注记",
       [&](Host &h, const Plane &p) {
         h.Answer("entity " + h.Line(p, kDrawn).Handle());
         parcels::FrmzbCommand5(h.session, frmzb());
         return h.Result();
       }},
      {"CASSZDBAK",
       [](Host &h, const Plane &p) {
         h.Line(p, kDrawn);
         const std::filesystem::path folder = h.root / "backups";
         std::filesystem::create_directories(folder);
         h.ui.folderAnswers.push_back(folder.string());
         parcels::CASSZDBAK_Click(h.session);
         return h.File(folder / "宗地备份-1.txt");
       }},
      {"lenghtbiaozhu",
       [](Host &h, const Plane &p) {
         h.Answer("select " + h.Line(p, kDrawn).Handle());
         mapedit::lenghtbiaozhu_Click(h.session);
         return h.OnD("d:\\1.txt");
       }},
      {"dadianshujijianche",
       [](Host &h, const Plane &p) {
         std::vector<double> beside = kDrawn;
         for (double &v : beside) v += 0.125;
         h.Answer("select " + h.Line(p, kDrawn).Handle() + " " + h.Line(p, beside).Handle());
         qc::dadianshujijianche_Click(h.session);
         return h.Result();
       }},
      {"fangfano2",
       [](Host &h, const Plane &p) {
         h.Answer("int 10");
         h.Answer("entity " + h.Line(p, kDrawn).Handle());
         qc::fangfano2_Click(h.session);
         return h.Result();
       }},
  };
  for (const OutputCase &c : cases) {
    std::string reference;
    for (const Plane &p : kPlanes) {
      Host h;
      const std::string got = c.run(h, p);
      if (&p == &kPlanes[0]) {
        reference = got;
        // The reference reached the command's work: it names a corner.
        EXPECT_NE(reference.find("210.25"), std::string::npos) << c.part << ":\n" << reference;
        continue;
      }
      EXPECT_EQ(got, reference) << c.part << " in the " << p.name << " plane";
    }
  }
}

// The one reader of drawn points gives a lightweight polyline's vertices as
// world points at its elevation, in any plane; a line's ends as they are.
TEST(PlaneOutputs, DrawnVerticesAreWorldPointsAtTheirHeight) {
  // The object axes of each plane (x, y, normal), by the arbitrary axis rule.
  const cad::Point3 axes[][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                 {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
                                 {{0, 1, 0}, {-0.8, 0, 0.6}, {0.6, 0, 0.8}}};
  const std::vector<double> stored = {600, 10, 650, 12.5};
  const double height = 5;
  for (std::size_t k = 0; k < std::size(kPlanes); ++k) {
    SCOPED_TRACE(kPlanes[k].name);
    Host h;
    cad::EntityRef e = h.doc->GetModelSpace().AddLightWeightPolyline(stored).value;
    e.SetElevation(height);
    SetPlane(e, kPlanes[k]);
    const std::vector<cad::Point3> got = cad::DrawnVertices(e);
    ASSERT_EQ(got.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const double x = stored[2 * i], y = stored[2 * i + 1];
      const auto &[ox, oy, n] = axes[k];
      EXPECT_NEAR(got[i].x, x * ox.x + y * oy.x + height * n.x, 1e-9);
      EXPECT_NEAR(got[i].y, x * ox.y + y * oy.y + height * n.y, 1e-9);
      EXPECT_NEAR(got[i].z, x * ox.z + y * oy.z + height * n.z, 1e-9);
    }
  }
  Host h;
  cad::EntityRef line = h.doc->GetModelSpace().AddLine({1, 2, 3}, {4, 5, 6}).value;
  const std::vector<cad::Point3> ends = cad::DrawnVertices(line);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1].z, 6);
  EXPECT_TRUE(cad::DrawnVertices(h.doc->GetModelSpace().AddCircle({0, 0, 0}, 1).value).empty());
}

// A fill made in a mirrored or tilted plane of an R12 drawing is saved as an
// anonymous block's reference; read back by another program, it stands where
// its outline stands.
TEST(PlaneOutputs, AnR12FillSavesWhereItsOutlineIsDrawn) {
  for (const Plane &p : kPlanes) {
    SCOPED_TRACE(p.name);
    Host h;
    h.doc = h.app.GetDocuments().Open(test::fixture("cad/r12_gbk.dxf").string()).value;
    ASSERT_TRUE(h.doc);
    h.doc->GetLayers().Add("FIG");
    cad::EntityRef outline = h.Line(p, {600, 10, 650, 10, 650, 60, 600, 60});
    outline.SetLayer("FIG");
    h.Answer("select " + outline.Handle());
    h.Answer("string N");
    landuse::CHONGxtbm_Click(h.session);
    ASSERT_EQ(h.Last().EntityName().value, "HATCH");
    const std::filesystem::path saved = h.root / "r12.dxf";
    ASSERT_TRUE(h.doc->SaveAs(saved.string()));
    const cad::test::EzdxfResult r =
        cad::test::ezdxfRun(saved,
                            "from ezdxf import bbox\n"
                            "def box(kind, layer):\n"
                            "  b = bbox.extents(e for e in doc.modelspace().query(kind)\n"
                            "                   if e.dxf.layer.upper() == layer)\n"
                            "  return ' '.join('%.6f' % v for v in (*b.extmin, *b.extmax))\n"
                            "print('version', doc.dxfversion)\n"
                            "print('outline', box('POLYLINE', 'FIG'))\n"
                            "print('fill', box('INSERT', 'HATCH'))\n");
    if (!r.available) GTEST_SKIP() << "ezdxf is not installed";
    const std::vector<std::string> lines = SplitLines(r.output);
    ASSERT_GE(lines.size(), 3u) << r.output;
    EXPECT_EQ(lines[0], "version AC1009");
    ASSERT_EQ(lines[1].rfind("outline ", 0), 0u) << r.output;
    ASSERT_EQ(lines[2].rfind("fill ", 0), 0u) << r.output;
    EXPECT_EQ(lines[2].substr(5), lines[1].substr(8)) << r.output;
    // The outline itself where it was drawn: 600…650 east, 10…60 north.
    EXPECT_EQ(lines[1].substr(8, 11), "600.000000 ") << r.output;
  }
}

}  // namespace
}  // namespace varnoth

// Regions with their solid modeller's data, read back by ezdxf's ACIS loader.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cad/automation/host.h"
#include "cad/geometry/entity_geometry.h"
#include "cad/model/undo.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

class RegionTest : public ::testing::TestWithParam<const char *> {};

TEST_P(RegionTest, ClosedCurvesBecomeRegionsThatEzdxfReads) {
  if (!test::ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  varnoth::test::TempDir dir(std::string("varnoth_region_") + GetParam());
  const fs::path empty = dir.path / "empty.dxf", out = dir.path / "regions.dxf";
  test::commandOutput(test::python() + " -c \"import ezdxf; ezdxf.new('" + GetParam() +
                      "').saveas('" + empty.string() + "')\"");
  ASSERT_TRUE(fs::exists(empty));
  Application app;
  app.Start();
  Document *doc = app.GetDocuments().Open(empty.string()).value;
  ASSERT_TRUE(doc);
  ModelSpace ms = doc->GetModelSpace();
  // A closed outline with an arc side, drawn clockwise; a circle; an open
  // outline; a bow tie that crosses itself.
  EntityRef house = ms.AddLightWeightPolyline({0, 0, 0, 10, 10, 10, 10, 0}).value;
  house.SetClosed(true);
  house.SetBulge(1, -0.5);
  EntityRef circle = ms.AddCircle({50, 50, 0}, 5).value;
  EntityRef open = ms.AddLightWeightPolyline({0, 0, 5, 0, 5, 5}).value;
  EntityRef bow = ms.AddLightWeightPolyline({0, 0, 10, 10, 10, 0, 0, 10}).value;
  bow.SetClosed(true);
  auto regions = ms.AddRegion({house, circle, open, bow});
  ASSERT_TRUE(regions);
  ASSERT_EQ(regions.value.size(), 2u);
  EXPECT_EQ(regions.value[0].ObjectName().value, "AcDbRegion");
  EXPECT_FALSE(ms.AddRegion({open, bow}));
  // The outline is read from the body: the circle's box.
  auto box = regions.value[1].GetBoundingBox();
  ASSERT_TRUE(box);
  EXPECT_NEAR(box.value.first.x, 45, 1e-3);
  EXPECT_NEAR(box.value.second.y, 55, 1e-3);
  ASSERT_TRUE(doc->SaveAs(out.string()));
  // And again from the file, the house with its top side bulging up to y = 12.5.
  auto back = Drawing::read(out);
  const Entity *house2 = nullptr;
  for (const auto &e : back->modelSpace())
    if (e->kind() == EntityKind::Region && !house2) house2 = e.get();
  ASSERT_TRUE(house2);
  auto hb = boundingBox(*house2);
  ASSERT_TRUE(hb);
  EXPECT_NEAR(hb->min.x, 0, 1e-9);
  EXPECT_NEAR(hb->max.x, 10, 1e-9);
  EXPECT_NEAR(hb->max.y, 12.5, 1e-3);

  const char *script =
      "import sys, ezdxf\n"
      "from ezdxf.acis import api\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "a = doc.audit()\n"
      "for e in doc.modelspace().query('REGION'):\n"
      "    bodies = api.load_dxf(e)\n"
      "    face = bodies[0].lumps()[0].shells()[0].faces()[0]\n"
      "    loops = face.loops()\n"
      "    print(len(bodies), len(loops), len(loops[0].coedges()))\n"
      "print('errors', len(a.errors))\n";
  const std::string got =
      test::commandOutput(test::python() + " -c \"" + script + "\" '" + out.string() + "' 2>&1");
  EXPECT_EQ(got, "1 1 4\n1 1 1\nerrors 0\n");
}

INSTANTIATE_TEST_SUITE_P(Versions, RegionTest, ::testing::Values("R2000", "R2010", "R2018"));

TEST(RegionR12, HoldsNone) {
  Application app;
  app.Start();
  Document *doc = app.GetDocuments().Open(varnoth::test::fixture("cad/r12_gbk.dxf").string()).value;
  ASSERT_TRUE(doc);
  ModelSpace ms = doc->GetModelSpace();
  EntityRef c = ms.AddCircle({0, 0, 0}, 1).value;
  const long before = ms.Count();
  EXPECT_FALSE(ms.AddRegion({c}));
  EXPECT_EQ(ms.Count(), before);
}

// U after the step that made a region takes its body's record away with it:
// the file saved is the one saved before, whether the drawing had modeller's
// data already or got its section from the region.
TEST(RegionUndo, TakesTheBodyRecordAway) {
  for (const char *name : {"cad/references/erase_r2013.dxf", "cad/parcels_utf8_r2018.dxf"}) {
    SCOPED_TRACE(name);
    Application app;
    app.Start();
    Document *doc = app.GetDocuments().Open(varnoth::test::fixture(name).string()).value;
    ASSERT_TRUE(doc);
    ModelSpace ms = doc->GetModelSpace();
    EntityRef c = ms.AddCircle({10, 20, 0}, 5).value;
    Drawing &d = doc->drawing();
    const std::string plain = d.toDxf();
    UndoJournal &j = d.journal();
    j.setRecording(true);
    j.beginStep("REGION");
    auto made = ms.AddRegion({c});
    j.endStep();
    ASSERT_TRUE(made);
    const Pairs *section = d.rawSection("ACDSDATA");
    ASSERT_TRUE(section);
    EXPECT_TRUE(std::any_of(section->begin(), section->end(), [&](const Pair &p) {
      return p.code == 320 && p.value == made.value[0].Handle();
    }));
    ASSERT_EQ(j.undo(1), 1u);
    EXPECT_TRUE(d.toDxf() == plain);
  }
}

}  // namespace
}  // namespace varnoth::cad

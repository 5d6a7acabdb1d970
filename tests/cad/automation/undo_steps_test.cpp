// What U takes back of the automation's work: a program's run as one step,
// and each call made outside a command and a run as a step of its own, as
// CAD's automation does; bodies kept in the solid modeller's section (R2013
// and later) go back with them, byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/session.h"
#include "cad/commands/command_line.h"
#include "cad/geometry/acis.h"
#include "cad/geometry/geom.h"
#include "cad/model/drawing.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;
namespace g = geom;

// The first solid of model space.
EntityRef FirstSolid(Document &doc) {
  for (EntityRef e : doc.GetModelSpace().Items())
    if (e.get()->type() == "3DSOLID") return e;
  return {};
}

double Distance(const g::Point3 &a, const g::Point3 &b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// A program's run that copies a solid kept in binary, moves the copy and the
// solid and draws a line is one step: U gives back the drawing as opened;
// calls of the automation made outside any run are a step each, U taking
// them back one by one.
TEST(UndoSteps, APartsRunOrOneCallOfTheAutomationIsOneStep) {
  struct Case {
    const char *name;
    // Makes the changes; gives the drawing's text after each step.
    std::function<std::vector<std::string>(test::SessionHost &, Document &)> steps;
  } cases[] = {
      {"part",
       [](test::SessionHost &h, Document &doc) {
         CommandRegistry registry;
         registry.add("solids_Click", [](Session &s, int) {
           Document &d = *s.acadApp->ActiveDocument();
           EntityRef solid = FirstSolid(d);
           EntityRef copy = solid.Copy().value;
           EXPECT_TRUE(copy.Move({0, 0, 0}, {0, 50, 0}));
           EXPECT_TRUE(solid.Move({0, 0, 0}, {5, 5, 0}));
           EXPECT_TRUE(d.GetModelSpace().AddLine({0, 0, 0}, {10, 10, 0}).ok());
         });
         EXPECT_TRUE(registry.run(h.session, "solids_Click"));
         EXPECT_EQ(doc.GetModelSpace().Count(), 3);
         return std::vector<std::string>{doc.drawing().toDxf()};
       }},
      {"automation calls",
       [](test::SessionHost &, Document &doc) {
         std::vector<std::string> after;
         EXPECT_TRUE(doc.GetModelSpace().AddLine({0, 0, 0}, {10, 10, 0}).ok());
         after.push_back(doc.drawing().toDxf());
         EntityRef copy = FirstSolid(doc).Copy().value;
         EXPECT_EQ(doc.GetModelSpace().Count(), 3);
         after.push_back(doc.drawing().toDxf());
         EXPECT_TRUE(copy.Move({0, 0, 0}, {0, 50, 0}));
         after.push_back(doc.drawing().toDxf());
         EXPECT_TRUE(FirstSolid(doc).Rotate({0, 0, 0}, 0.5));
         after.push_back(doc.drawing().toDxf());
         return after;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::SessionHost h("undo_steps");
    const fs::path file = h.root / "站3 solid.dxf";
    fs::copy_file(test::fixture("cad/solid_r2013.dxf"), file);
    Document *doc = h.app.GetDocuments().Open(file.string()).value;
    ASSERT_NE(doc, nullptr);
    // Changes are recorded from the command line's first work on the drawing.
    h.app.Interpreter().state(*doc);
    const std::string plain = doc->drawing().toDxf();
    std::vector<std::string> after = c.steps(h, *doc);
    after.insert(after.begin(), plain);
    for (size_t i = after.size() - 1; i > 0; --i) {
      SCOPED_TRACE(i);
      EXPECT_NE(after[i], after[i - 1]);
      doc->SendCommand("u\n");
      EXPECT_EQ(doc->drawing().toDxf(), after[i - 1]);
    }
  }
}

// The bodies of regions in an R2018 drawing are found where they stand
// through every edit of the section: bodies written anew (twice without the
// section read between), a region copied, erased and put back (OOPS), a
// region made; each body where its region was moved, and U giving back the
// text saved at each step.
TEST(UndoSteps, BodiesStayFoundThroughEveryEditOfTheirSection) {
  test::SessionHost h("modeler_bodies");
  Document &doc = *h.doc;
  Drawing &d = doc.drawing();
  d.setVariable("$ACADVER", {{1, "AC1032"}});
  h.app.Interpreter().state(doc);
  ModelSpace ms = doc.GetModelSpace();
  std::vector<EntityRef> squares;
  for (int i = 0; i < 4; ++i) {
    const double x = 10.0 * i;
    squares.push_back(ms.AddLightWeightPolyline({x, 0, x + 2, 0, x + 2, 3, x, 3}).value);
    ASSERT_TRUE(squares.back().SetClosed(true));
  }
  std::vector<EntityRef> regions = ms.AddRegion({squares[0], squares[1], squares[2]}).value;
  ASSERT_EQ(regions.size(), 3u);
  // Each region's body as made, and the transform it has had since.
  std::map<std::uint64_t, std::vector<std::vector<g::Point3>>> made;
  std::map<std::uint64_t, g::Affine> placed;
  auto note = [&](const EntityRef &r) {
    made[r.handleValue()] = AcisEdges(d.modelerBody(r.handleValue()));
    placed[r.handleValue()] = g::Affine{};
  };
  for (const EntityRef &r : regions) note(r);
  auto move = [&](EntityRef r, g::Point3 by) {
    EXPECT_TRUE(r.Move({0, 0, 0}, {by.x, by.y, by.z}));
    placed[r.handleValue()] = g::Affine::translation(by) * placed[r.handleValue()];
  };
  auto erase = [&](EntityRef r) {
    doc.SendCommand("erase " + HandentText(r.Handle()) + "  ");
    ASSERT_FALSE(r.valid());
  };
  std::vector<std::string> saved{d.toDxf()};
  struct Step {
    const char *name;
    std::function<void()> run;
    bool save;  // the text taken after it (the section's groups read)
  };
  EntityRef copy, fourth;
  const std::vector<Step> steps = {
      {"move",
       [&] {
         move(regions[0], {5, 0, 0});
       },
       false},
      {"move again",
       [&] {
         move(regions[0], {0, 7, 0});
       },
       true},
      {"move another",
       [&] {
         move(regions[2], {0, -4, 0});
       },
       false},
      {"copy",
       [&] {
         copy = regions[0].Copy().value;
         made[copy.handleValue()] = made[regions[0].handleValue()];
         placed[copy.handleValue()] = placed[regions[0].handleValue()];
       },
       true},
      {"move the copy",
       [&] {
         move(copy, {0, 20, 0});
       },
       false},
      {"erase", [&] { erase(regions[1]); }, true},
      {"oops", [&] { doc.SendCommand("oops\n"); }, false},
      {"move the one put back",
       [&] {
         move(regions[1], {1, 1, 0});
       },
       true},
      {"region made",
       [&] {
         fourth = ms.AddRegion({squares[3]}).value.at(0);
         note(fourth);
       },
       false},
      {"move the new one",
       [&] {
         move(fourth, {-3, 0, 0});
       },
       false},
      {"move the first",
       [&] {
         move(regions[0], {2, 2, 0});
       },
       true},
  };
  std::vector<size_t> stepsAt{0};  // steps made when each text was saved
  for (size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE(steps[s].name);
    steps[s].run();
    for (const auto &[handle, edges] : made) {
      if (!d.handleToObject(handle)) continue;
      const auto now = AcisEdges(d.modelerBody(handle));
      ASSERT_EQ(now.size(), edges.size()) << handle;
      for (size_t e = 0; e < edges.size(); ++e)
        for (size_t k = 0; k < edges[e].size() && k < now[e].size(); ++k)
          EXPECT_NEAR(Distance(now[e][k], placed[handle].apply(edges[e][k])), 0, 1e-9)
              << handle << " edge " << e;
    }
    if (steps[s].save) {
      saved.push_back(d.toDxf());
      stepsAt.push_back(s + 1);
    }
  }
  // U back through the steps: at each text saved, the drawing is that text.
  for (size_t i = saved.size() - 1; i-- > 0;) {
    for (size_t n = stepsAt[i + 1]; n > stepsAt[i]; --n) doc.SendCommand("u\n");
    EXPECT_EQ(d.toDxf(), saved[i]) << "back to " << stepsAt[i] << " steps";
  }
}

}  // namespace
}  // namespace varnoth::cad

// Picks that snap (window and scripted alike), typed snap overrides, and the
// entity properties that the map-editing commands read back: linetype
// generation and the insertion point of an aligned text.

#include <gtest/gtest.h>

#include <filesystem>

#include "cad/geometry/snap.h"
#include "host_fixture.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

using SnapInputTest = HostFixture;

InputAnswer Answer(const std::string &line) { return *ScriptedInput::Parse(line); }

TEST_F(SnapInputTest, ScriptedPickSnapsWithHeight) {
  ModelSpace ms = doc->GetModelSpace();
  ms.AddLine({0, 0, 10}, {10, 0, 20});
  ms.AddPolyline({50, 0, 7.5, 60, 0, 7.5});  // a 2-D polyline at elevation 7.5
  doc->SetVariable("OSMODE", 512L);
  Utility &u = doc->GetUtility();
  input.answers = {Answer("pick 2.5,0.2"), Answer("pick 55,0.1"), Answer("point 2.5,0.2"),
                   Answer("pick 30,30")};
  auto a = u.GetPoint(std::nullopt, "p");
  EXPECT_NEAR(a.value.x, 2.5, 1e-9);
  EXPECT_NEAR(a.value.y, 0, 1e-9);
  EXPECT_NEAR(a.value.z, 12.5, 1e-9);
  EXPECT_NEAR(u.GetPoint(std::nullopt, "p").value.z, 7.5, 1e-9);
  // A typed point is never snapped; a pick near nothing stays where it is.
  auto typed = u.GetPoint(std::nullopt, "p").value;
  EXPECT_EQ(typed.y, 0.2);
  EXPECT_EQ(typed.z, 0);
  auto far = u.GetPoint(std::nullopt, "p").value;
  EXPECT_EQ(far.x, 30);
  EXPECT_EQ(far.z, 0);
  EXPECT_FALSE(ScriptedInput::Parse("pick 1"));
}

// A scripted pick on a circle's edge with CEN running, or with the CEN
// override, takes the centre, as a click in the window does.
TEST_F(SnapInputTest, ScriptedPickOnACircleTakesItsCentre) {
  doc->GetModelSpace().AddCircle({200, 150, 3}, 40);
  Utility &u = doc->GetUtility();
  for (const char *override : {"", "cen"}) {
    SCOPED_TRACE(override);
    doc->SetVariable("OSMODE", *override ? 0L : long{kSnapCenter});
    input.answers = {Answer("pick 228.5,178.5")};
    if (*override) input.answers.push_front(Answer(std::string("string ") + override));
    auto p = u.GetPoint(std::nullopt, "p").value;
    EXPECT_NEAR(p.x, 200, 1e-9);
    EXPECT_NEAR(p.y, 150, 1e-9);
    EXPECT_NEAR(p.z, 3, 1e-9);
  }
}

TEST_F(SnapInputTest, TypedOverridesAreOneShot) {
  ModelSpace ms = doc->GetModelSpace();
  EntityRef line = ms.AddLine({0, 0, 0}, {10, 10, 0}).value;
  doc->SetVariable("OSMODE", 0L);
  Utility &u = doc->GetUtility();
  input.answers = {Answer("string nea"), Answer("pick 4,5"), Answer("pick 4,5"),
                   Answer("string END"), Answer("pick 9,9.5")};
  auto p = u.GetPoint(std::nullopt, "p").value;
  EXPECT_NEAR(p.x, 4.5, 1e-9);
  EXPECT_NEAR(p.y, 4.5, 1e-9);
  auto raw = u.GetPoint(std::nullopt, "p").value;  // the override has gone
  EXPECT_EQ(raw.x, 4);
  auto end = u.GetPoint(std::nullopt, "p").value;
  EXPECT_EQ(end.x, 10);
  EXPECT_TRUE(input.commandLine.empty());  // no "点无效。"

  // At an entity prompt: the pick's point becomes the nearest point of the entity.
  input.answers = {Answer("string nea"), Answer("entity " + line.Handle() + " 2,3"),
                   Answer("entity " + line.Handle() + " 2,3")};
  auto e = u.GetEntity("e");
  ASSERT_EQ(e.outcome, InputOutcome::Value);
  EXPECT_EQ(e.value.first, line);
  EXPECT_NEAR(e.value.second.x, 2.5, 1e-9);
  EXPECT_NEAR(e.value.second.y, 2.5, 1e-9);
  EXPECT_EQ(u.GetEntity("e").value.second.x, 2);
}

TEST_F(SnapInputTest, LinetypeGenerationAndAlignedTextRoundTrip) {
  ModelSpace ms = doc->GetModelSpace();
  EntityRef lw = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10}).value;
  EntityRef old = ms.AddPolyline({0, 0, 0, 5, 5, 0}).value;
  EntityRef poly3 = ms.Add3DPoly({0, 0, 0, 5, 5, 5}).value;
  ASSERT_TRUE(lw.SetLinetypeGeneration(true));
  ASSERT_TRUE(old.SetLinetypeGeneration(true));
  EXPECT_FALSE(poly3.SetLinetypeGeneration(true));
  EXPECT_FALSE(ms.AddLine({0, 0, 0}, {1, 1, 0}).value.LinetypeGeneration());

  // Middle centre on (100, 50): the text starts half its width left, half its height down.
  EntityRef t = ms.AddText("AB", {1, 1, 0}, 2).value;
  ASSERT_TRUE(t.SetAlignment(10));
  ASSERT_TRUE(t.SetTextAlignmentPoint({100, 50, 0}));
  Point3 ins = t.InsertionPoint().value;
  EXPECT_LT(ins.x, 100);
  EXPECT_NEAR(ins.y, 49, 1e-9);
  auto box = t.GetBoundingBox().value;
  EXPECT_NEAR((box.first.x + box.second.x) / 2, 100, 1e-9);
  // Left-aligned texts keep the point they were given.
  EntityRef left = ms.AddText("C", {3, 4, 0}, 1).value;
  left.SetHeight(2);
  EXPECT_EQ(left.InsertionPoint().value.x, 3);

  const fs::path file = fs::temp_directory_path() / "snap_input_roundtrip.dxf";
  ASSERT_TRUE(doc->SaveAs(file.string()));
  auto back = Drawing::read(file);
  fs::remove(file);
  auto *lw2 = dynamic_cast<LwPolyline *>(back->handleToObject(lw.handleValue()));
  auto *old2 = dynamic_cast<Polyline *>(back->handleToObject(old.handleValue()));
  auto *t2 = dynamic_cast<TextBase *>(back->handleToObject(t.handleValue()));
  ASSERT_TRUE(lw2 && old2 && t2);
  EXPECT_TRUE(lw2->linetypeGeneration());
  EXPECT_TRUE(old2->linetypeGeneration());
  EXPECT_NEAR(t2->position().x, ins.x, 1e-9);
  EXPECT_NEAR(t2->position().y, 49, 1e-9);
  EXPECT_NEAR(t2->alignmentPoint().x, 100, 1e-9);
}

}  // namespace
}  // namespace varnoth::cad

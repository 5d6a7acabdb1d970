// Notes, road names, elevation points and elevation note tools in the host.

#include <gtest/gtest.h>

#include <vector>

#include "mapedit_host.h"

namespace varnoth::mapedit {
namespace {

using cad::EntityRef;
using cad::Point3;
using test::MapEditHost;

std::string Code(const EntityRef &e) {
  auto x = e.GetXData().value;
  return x.size() >= 2 ? cad::VariantText(x[1].value) : std::string();
}

TEST(MapEditNotes, DoorPlateAtOneToAThousand) {
  MapEditHost h;
  h.doc->SetVariable("USERR1", 1000.0);
  h.Answers({"real 12", "point 50,60"});
  h.Run("CASSTEXTZJ1_Click", 0);
  EntityRef t = h.Ms().Item(0).value;
  EXPECT_EQ(t.TextString().value, "12");
  EXPECT_EQ(t.Height().value, 1.6);
  EXPECT_EQ(t.Color().value, 3);
  EXPECT_EQ(t.Layer().value, "ZJ");
  EXPECT_EQ(t.Alignment().value, 10);
  EXPECT_EQ(t.TextAlignmentPoint().value.x, 50);
  EXPECT_EQ(Code(t), "141101-2");
  EXPECT_EQ(h.input.commandLine, (std::vector<std::string>{"属性赋于141101-2,请旋转文字。"}));
  EXPECT_EQ(h.input.prompts, (std::vector<std::string>{"\r\n请入门牌:", "\r\n注记的位置:"}));
  // A cancelled position draws nothing; a fixed word has no code nor message.
  h.Answers({"real 3", "esc"});
  h.Run("CASSTEXTZJ1_Click", 1);
  EXPECT_EQ(h.Ms().Count(), 1);
  h.Answers({"point 1,1"});
  h.Run("CASSTEXTZJ1_Click", 7);
  EntityRef w = h.Ms().Item(1).value;
  EXPECT_EQ(w.TextString().value, "龙眼（幼）");
  EXPECT_EQ(w.Height().value, 3);
  EXPECT_TRUE(w.GetXData().value.empty());
}

TEST(MapEditNotes, CleanupAndWaterNotes) {
  MapEditHost h;
  auto text = [&](const char *s, double height, const char *layer) {
    EntityRef t = h.Ms().AddText(s, {0, 0, 0}, height).value;
    t.SetLayer(layer);
    t.SetRotation(1);
    return t;
  };
  EntityRef fish = text(" 鱼 ", 1, "ZJ");
  EntityRef done = text("（鱼）", 1, "sxss");
  EntityRef cement = text("水 泥", 2.5, "ZJ");
  EntityRef tall = text("路", 3, "ZJ");
  EntityRef other = text("鱼", 3, "JMD");
  h.Run("yuaddkuaohao_Click");
  EXPECT_EQ(fish.TextString().value, "（鱼）");
  EXPECT_EQ(done.TextString().value, "（鱼）");
  EXPECT_EQ(cement.Height().value, 1.5);
  EXPECT_EQ(cement.Rotation().value, 0);
  EXPECT_EQ(tall.Height().value, 1.75);
  EXPECT_EQ(other.TextString().value, "鱼");
  EXPECT_EQ(h.input.commandLine, (std::vector<std::string>{"\r\n请稍候......", "操作完成！"}));

  const long before = h.Ms().Count();
  h.Answers({"point 100,100,0", "point 200,100,5.5", "point 210,90", "point 0,0"});
  h.Run("shuimiangaochenzj_Click");
  ASSERT_EQ(h.Ms().Count(), before + 6);
  EXPECT_EQ(h.Ms().Item(before + 2).value.TextString().value, "0.00");
  EntityRef date = h.Ms().Item(before + 4).value;
  EXPECT_EQ(date.InsertionPoint().value.z, 5.5);
  EXPECT_NEAR(date.InsertionPoint().value.x, 206.7, 1e-9);
  EXPECT_EQ(h.Ms().Item(before + 5).value.TextString().value, "5.50");
}

TEST(MapEditNotes, RoadNames) {
  MapEditHost h;
  EntityRef flat = h.Ms().AddLightWeightPolyline({0, 0, 30, 0}).value;
  EntityRef wrong = h.Ms().AddLightWeightPolyline({0, 50, 1000, 49.9}).value;
  h.Answers(
      {"string 中山大道", "select " + flat.Handle() + " " + wrong.Handle(), "enter", "enter"});
  h.Run("crooslinetext_Click");
  EXPECT_FALSE(flat.valid());
  EXPECT_TRUE(wrong.valid());  // nothing lettered along it: kept
  ASSERT_EQ(h.Ms().Count(), 5);
  for (long i = 1; i < 5; ++i) {
    EntityRef t = h.Ms().Item(i).value;
    EXPECT_NEAR(t.TextAlignmentPoint().value.x, 10.0 * (i - 1), 1e-9);
    EXPECT_EQ(t.Height().value, 1.5);
    EXPECT_EQ(t.StyleName().value, "等线体");
  }
  auto groups = h.doc->GetGroups().Names();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(h.doc->GetGroups().Members(groups[0]).value.size(), 4u);
  EXPECT_EQ(std::count(h.input.commandLine.begin(), h.input.commandLine.end(), "线方向不正确！"),
            4);
}

TEST(MapEditNotes, ElevationPointsFromScriptedPicks) {
  MapEditHost h;
  h.Ms().AddLine({100, 0, 10}, {100, 100, 10});  // contour 10
  h.Ms().AddLine({120, 0, 20}, {120, 100, 20});  // contour 20
  h.Answers({"string 2", "pick 100.1,50", "pick 119.9,50", "pick 105,50.2", "pick 101,1",
             "pick 119,1", "esc"});
  h.Run("addgcd_Click");
  ASSERT_EQ(h.Ms().Count(), 4);  // the temporary lines are gone
  EntityRef note = h.Ms().Item(2).value;
  EXPECT_EQ(note.TextString().value, "12.50");
  EXPECT_EQ(note.Height().value, 2);
  EXPECT_EQ(note.Layer().value, "gcd");
  EXPECT_EQ(note.Alignment().value, 9);
  EXPECT_NEAR(note.TextAlignmentPoint().value.x, 105.6, 1e-9);
  EXPECT_NEAR(note.TextAlignmentPoint().value.z, 12.5, 1e-9);
  EXPECT_EQ(Code(note), "202111");
  EntityRef sym = h.Ms().Item(3).value;
  EXPECT_EQ(sym.Name().value, "gc200");
  EXPECT_NEAR(sym.InsertionPoint().value.z, 12.5, 1e-9);
  EXPECT_EQ(Code(sym), "202101");
  EXPECT_EQ(std::get<long>(h.doc->GetVariable("OSMODE").value), 512);
}

// A contour drawn at height 10 reads 10 wherever its plane turns it: stored at
// elevation 10 in the world's plane, mirrored (normal (0, 0, -1), the
// vertices' x turned round, elevation -10), or tilted (normal (0.6, 0, 0.8):
// its x along the world's y, its y along (-0.8, 0, 0.6), the line x 100 at
// height 10 standing at its y -74 and elevation 68). The note and symbol stand
// at the height read between it and the contour 11, as drawn.
TEST(MapEditNotes, ElevationPointReadsAMirroredContourAtItsHeight) {
  struct Plane {
    const char *name;
    std::vector<double> vertices;
    double elevation;
    double nx, nz;
  };
  const Plane planes[] = {{"world plane", {100, 0, 100, 100}, 10, 0, 1},
                          {"mirrored", {-100, 0, -100, 100}, -10, 0, -1},
                          {"tilted", {0, -74, 100, -74}, 68, 0.6, 0.8}};
  for (const Plane &p : planes) {
    SCOPED_TRACE(p.name);
    MapEditHost h;
    EntityRef contour = h.Ms().AddLightWeightPolyline(p.vertices).value;
    contour.SetElevation(p.elevation);
    contour.get()->setReal(210, p.nx);
    contour.get()->setReal(230, p.nz);
    h.Ms().AddLine({110, 0, 11}, {110, 100, 11});
    h.Answers({"string 2", "pick 100.1,50", "pick 109.9,50", "pick 103.7,50.2", "esc"});
    h.Run("addgcd_Click");
    ASSERT_EQ(h.Ms().Count(), 4);
    EntityRef note = h.Ms().Item(2).value;
    EXPECT_EQ(note.TextString().value, "10.37");
    EXPECT_NEAR(note.TextAlignmentPoint().value.x, 104.3, 1e-9);
    EXPECT_NEAR(note.TextAlignmentPoint().value.z, 10.37, 1e-9);
    EXPECT_NEAR(h.Ms().Item(3).value.InsertionPoint().value.z, 10.37, 1e-9);
  }
}

TEST(MapEditNotes, ElevationPointInADrawingWithoutTheCassObjects) {
  MapEditHost h(false);
  h.Answers({"enter", "point 100,50,10", "point 120,50,20", "point 105,50,12.5", "esc"});
  h.Run("addgcd_Click");
  // The note is written; the symbol cannot be; one line names what is missing.
  EXPECT_EQ(h.input.commandLine,
            (std::vector<std::string>{"\r\n图中缺少：图层 gcd，图块 gc200，注册应用 south"}));
  ASSERT_EQ(h.Ms().Count(), 1);
  EXPECT_EQ(h.Ms().Item(0).value.TextString().value, "12.50");
}

TEST(MapEditNotes, ElevationConstantAndDecimals) {
  MapEditHost h;
  EntityRef n1 = h.Ms().AddText("12.3", {0, 0, 0}, 1).value;
  n1.SetLayer("gcd");
  EntityRef name = h.Ms().AddText("名称", {5, 0, 0}, 1).value;
  name.SetLayer("gcd");
  EntityRef sym = h.Ms().InsertBlock({1, 1, 12.3}, "gc200", 1, 1, 1, 0).value;
  sym.SetLayer("laheight");
  h.Answers({"select " + n1.Handle() + " " + name.Handle() + " " + sym.Handle(), "real -0.5"});
  h.Run("laheightaddnumber_Click");
  EXPECT_EQ(n1.TextString().value, "11.80");
  EXPECT_EQ(n1.Color().value, 4);
  EXPECT_EQ(name.TextString().value, "名称");
  EXPECT_EQ(name.Color().value, 256);
  EXPECT_NEAR(sym.InsertionPoint().value.z, 11.8, 1e-9);

  h.Answers({"string gcd", "select " + n1.Handle() + " " + name.Handle(), "real 1"});
  h.Run("laheightgcdqw_Click");
  EXPECT_EQ(n1.TextString().value, "11.8");
  h.Answers({"string gcd", "select"});
  h.Run("laheightgcdqw_Click");
  EXPECT_EQ(h.input.commandLine.back(), "没有选择的文字");
}

// Notes that do not read as numbers stay as they are and the command goes
// on with the others: a number beyond the double range, an infinity, NaN.
TEST(MapEditNotes, NotesThatAreNoNumberStayAndTheOthersChange) {
  MapEditHost h;
  std::vector<EntityRef> notes;
  for (const char *text : {"12.3", "nan", "1e999", "inf", "高程"}) {
    notes.push_back(h.Ms().AddText(text, {double(notes.size()), 0, 0}, 1).value);
    notes.back().SetLayer("gcd");
  }
  std::string all = "select";
  for (EntityRef &n : notes) all.append(" ").append(n.Handle());
  h.Answers({"string gcd", all, "real 2"});
  h.Run("laheightgcdqw_Click");
  const std::vector<std::string> reformatted = {"12.30", "nan", "1e999", "inf", "高程"};
  for (std::size_t i = 0; i < notes.size(); ++i)
    EXPECT_EQ(notes[i].TextString().value, reformatted[i]);
  h.Answers({all, "real 1"});
  h.Run("laheightaddnumber_Click");
  const std::vector<std::string> added = {"13.30", "nan", "1e999", "inf", "高程"};
  for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].TextString().value, added[i]);
  EXPECT_EQ(notes[2].Color().value, 256);
}

}  // namespace
}  // namespace varnoth::mapedit

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "cad/automation/host_menu.h"
#include "cad/commands/command_line.h"
#include "cad/model/entity.h"
#include "common/textfile.h"
#include "common/vberror.h"
#include "ezdxf_check.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

struct HostTest : ::testing::Test {
  Application app;
  ScriptedInput input;
  Document *doc = nullptr;
  fs::path tmp;
  void SetUp() override {
    app.Start();
    app.input = &input;
    auto opened = app.GetDocuments().Open(varnoth::test::fixture("cad/host/small.dxf").string());
    ASSERT_TRUE(opened);
    doc = opened.value;
    tmp = fs::temp_directory_path() /
          ("host_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(tmp);
  }
  void TearDown() override { fs::remove_all(tmp); }
  EntityRef Ent(const char *h) { return doc->HandleToObject(h).value; }
  // A copy of the drawing file opened, zoomed (which marks no change), saved
  // and closed; the copy's path.
  fs::path SavedAfterZoom(const fs::path &original, const std::function<void(Document &)> &zoom) {
    const fs::path file = tmp / "zoomed.dxf";
    fs::copy_file(original, file, fs::copy_options::overwrite_existing);
    Document *d = app.GetDocuments().Open(file.string()).value;
    EXPECT_NE(d, nullptr);
    if (!d) return file;
    zoom(*d);
    EXPECT_TRUE(d->Saved());
    EXPECT_TRUE(d->Save());
    EXPECT_TRUE(d->Close());
    return file;
  }
};

TEST_F(HostTest, OpenFailureLeavesTheActiveDrawing) {
  auto r = app.GetDocuments().Open((tmp / "missing.dwg").string());
  EXPECT_EQ(r.hr, kHrCannotOpen);
  EXPECT_EQ(app.ActiveDocument(), doc);
  EXPECT_EQ(app.GetDocuments().Count(), 1);
}

TEST_F(HostTest, ClosingTheActiveDrawingReturnsToTheOneActiveBefore) {
  Document *second = app.GetDocuments().Add().value;
  Document *third = app.GetDocuments().Add().value;
  // The person works in the first drawing, a command opens a new one and
  // closes it: the first is active again, not the last in the list.
  ASSERT_TRUE(app.SetActiveDocument(doc));
  Document *scratch = app.GetDocuments().Add().value;
  ASSERT_TRUE(scratch->Close());
  EXPECT_EQ(app.ActiveDocument(), doc);
  // Closing one that is not active changes nothing.
  ASSERT_TRUE(third->Close());
  EXPECT_EQ(app.ActiveDocument(), doc);
  ASSERT_TRUE(app.SetActiveDocument(second));
  ASSERT_TRUE(second->Close());
  EXPECT_EQ(app.ActiveDocument(), doc);
  ASSERT_TRUE(doc->Close());
  EXPECT_EQ(app.ActiveDocument(), nullptr);
}

// A block written out keeps its entities' handles: the file's handle seed must lie past every
// handle it holds, or a program adding to it would give out a handle already taken.
TEST_F(HostTest, AWrittenBlockSeedsHandlesPastTheOnesItKeeps) {
  Document *doc = app.GetDocuments().Add().value;
  ModelSpace ms = doc->GetModelSpace();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(ms.AddLine({i * 1.0, 0, 0}, {i * 1.0, 5, 0}));
  EntityRef last = ms.AddLine({0, 10, 0}, {5, 10, 0}).value;
  auto set = doc->GetSelectionSets().Add("w");
  set.value->AddItems({last});
  ASSERT_TRUE(doc->Wblock((tmp / "part.dxf").string(), *set.value));
  std::ifstream in(tmp / "part.dxf", std::ios::binary);
  std::string code, value;
  std::uint64_t seed = 0, highest = 0;
  bool seedNext = false;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    const int c = std::stoi(code);
    if (seedNext && c == 5)
      seed = parseHandle(value);
    else if (c == 5 || c == 105)
      highest = std::max(highest, parseHandle(value));
    seedNext = c == 9 && value == "$HANDSEED";
  }
  EXPECT_EQ(highest, last.handleValue());
  EXPECT_GT(seed, highest);
}

TEST_F(HostTest, DwgPathsAreUsedAsDxf) {
  EXPECT_EQ(DrawingPath("d:/a/b.dwg"), fs::path("d:/a/b.dxf"));
  EXPECT_EQ(DrawingPath("B.DWG"), fs::path("B.DXF"));
  EXPECT_EQ(DrawingPath("c.txt"), fs::path("c.txt"));
  ASSERT_TRUE(doc->SaveAs((tmp / "copy.dwg").string()));
  EXPECT_TRUE(fs::exists(tmp / "copy.dxf"));
  EXPECT_EQ(doc->Name(), "copy.dxf");
  auto again = app.GetDocuments().Open((tmp / "copy.dwg").string());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value->GetModelSpace().Count(), 4);
}

// An attribute is found by its handle, as its reference's GetAttributes
// gives it: its text, tag, layer and where it is drawn (a mirrored one
// too) read; a change made through it is saved, and U takes it back; it is
// no entity of its own to erase or copy; once its reference is erased it is
// found no more.
TEST_F(HostTest, AttributesAreFoundByTheirHandles) {
  struct Case {
    const char *drawing, *reference, *attribute, *tag, *text, *layer;
    Point3 at;
  } cases[] = {
      {"cad/parcels_gbk_r2000.dxf", "6F", "71", "GC", "12.35", "GCD", {12.6, 34, 0}},
      {"cad/quirks/gbk_planes_r2000.dxf", "3E", "40", "名", "平潭1", "平潭", {20, 21, 0}},
      {"cad/quirks/gbk_planes_r2000.dxf", "41", "43", "名", "路2", "平潭", {25, 21, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.attribute);
    const fs::path file = tmp / (std::string(c.attribute) + ".dxf");
    fs::copy_file(varnoth::test::fixture(c.drawing), file);
    Document *d = app.GetDocuments().Open(file.string()).value;
    ASSERT_NE(d, nullptr);
    // The command line takes the drawing on first, so the calls below are steps of U.
    (void)app.Interpreter().state(*d);
    const std::string opened = d->drawing().toDxf();
    auto found = d->HandleToObject(c.attribute);
    ASSERT_TRUE(found.ok());
    EntityRef a = found.value;
    EXPECT_EQ(a.ObjectName().value, "AcDbAttribute");
    EXPECT_EQ(a.TextString().value, c.text);
    EXPECT_EQ(a.TagString().value, c.tag);
    EXPECT_EQ(a.Layer().value, c.layer);
    const Point3 at = a.InsertionPoint().value;
    EXPECT_NEAR(at.x, c.at.x, 1e-9);
    EXPECT_NEAR(at.y, c.at.y, 1e-9);
    const EntityRef reference = d->HandleToObject(c.reference).value;
    const auto attributes = reference.GetAttributes().value;
    ASSERT_EQ(std::count(attributes.begin(), attributes.end(), a), 1);
    // Not an entity of its own: neither erased nor copied apart from its reference.
    const long count = d->GetModelSpace().Count();
    EXPECT_FALSE(a.Delete());
    EXPECT_FALSE(a.Copy());
    EXPECT_EQ(d->GetModelSpace().Count(), count);
    EXPECT_EQ(d->drawing().toDxf(), opened);

    ASSERT_TRUE(a.SetTextString("站3"));
    ASSERT_TRUE(a.SetTagString("路"));
    ASSERT_TRUE(d->Save());
    auto saved = Drawing::read(file);
    const auto *kept = dynamic_cast<const Attrib *>(saved->handleToObject(c.attribute));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text(), "站3");
    EXPECT_EQ(kept->tag(), "路");
    d->SendCommand("u\n");
    EXPECT_EQ(a.TextString().value, "站3");
    d->SendCommand("u\n");
    EXPECT_EQ(a.TextString().value, c.text);
    EXPECT_EQ(d->drawing().toDxf(), opened);

    ASSERT_TRUE(d->HandleToObject(c.reference).value.Delete());
    EXPECT_EQ(d->HandleToObject(c.attribute).hr, kHrKeyNotFound);
    EXPECT_FALSE(a.TextString());
    d->SendCommand("u\n");
    EXPECT_EQ(a.TextString().value, c.text);
    ASSERT_TRUE(d->Close(false));
  }
}

TEST_F(HostTest, FailedPropertyChangesLeaveTheEntity) {
  EntityRef text = Ent("30");
  EXPECT_EQ(text.SetLayer("NOSUCH").hr, kHrKeyNotFound);
  EXPECT_EQ(text.Layer().value, "JMD");
  EXPECT_EQ(text.SetColor(300).hr, kHrInvalidArg);
  EXPECT_EQ(text.SetLinetype("X5").hr, kHrKeyNotFound);
  EXPECT_EQ(text.SetStyleName("宋体").hr, kHrKeyNotFound);
  EXPECT_EQ(text.StyleName().value, "STANDARD");
  EXPECT_FALSE(text.Radius());  // not a circle
  EXPECT_TRUE(text.SetLayer("jzd"));
  EXPECT_EQ(text.Layer().value, "JZD");
  ASSERT_TRUE(text.Delete());
  EXPECT_EQ(text.TextString().hr, kHrDeleted);
  EXPECT_EQ(text.Delete().hr, kHrDeleted);
  EXPECT_EQ(doc->HandleToObject("30").hr, kHrKeyNotFound);
}

TEST_F(HostTest, EntitiesStayFoundWhileTheDrawingChangesUnderAWalk) {
  // Enough entities that the host remembers where each one sits.
  ModelSpace ms = doc->GetModelSpace();
  std::vector<EntityRef> es;
  for (int i = 0; i < 200; ++i)
    es.push_back(ms.AddLine({double(i), 0, 0}, {double(i), 1, 0}).value);
  for (const EntityRef &e : es) ASSERT_TRUE(e.Length());
  ASSERT_TRUE(es[50].Delete());
  EXPECT_FALSE(es[50].valid());
  for (size_t i = 51; i < es.size(); ++i) ASSERT_TRUE(es[i].SetColor(3)) << i;  // moved up by one
  const EntityRef added = ms.AddCircle({0, 0, 0}, 1).value;
  EXPECT_TRUE(added.valid());
  EXPECT_DOUBLE_EQ(es[199].Length().value, 1);
  // A block's entities are found in the block, not in model space.
  ModelSpace block(doc, doc->Blocks().Add("WALK").value);
  const EntityRef inBlock = block.AddLine({0, 0, 0}, {2, 0, 0}).value;
  EXPECT_DOUBLE_EQ(inBlock.Length().value, 2);
}

TEST_F(HostTest, ObliqueAngleIsSetWithinItsRange) {
  ModelSpace ms = doc->GetModelSpace();
  EntityRef t = ms.AddText("12", {5, 5, 0}, 2).value;
  const double deg = 3.1415926 / 180;
  ASSERT_TRUE(t.SetObliqueAngle(15 * deg));
  EXPECT_NEAR(t.ObliqueAngle().value, 15 * deg, 1e-9);
  ASSERT_TRUE(t.SetObliqueAngle(-30 * deg));
  EXPECT_NEAR(t.ObliqueAngle().value, -30 * deg, 1e-9);
  // Beyond 85 degrees the text is refused and keeps its slant.
  EXPECT_FALSE(t.SetObliqueAngle(86 * deg));
  EXPECT_FALSE(t.SetObliqueAngle(-90 * deg));
  EXPECT_NEAR(t.ObliqueAngle().value, -30 * deg, 1e-9);
  EntityRef line = ms.AddLine({0, 0, 0}, {1, 1, 0}).value;
  EXPECT_FALSE(line.SetObliqueAngle(0.1));
}

TEST_F(HostTest, AddOperationsAppendInCreationOrder) {
  ModelSpace ms = doc->GetModelSpace();
  auto t = ms.AddText("12", {5, 5, 0}, 2);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t.value.SetAlignment(10));
  ASSERT_TRUE(t.value.SetTextAlignmentPoint({6, 6, 0}));
  auto pl = ms.AddPolyline({0, 0, 0, 4, 0, 0, 4, 3, 0});
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl.value.ObjectName().value, "AcDb2dPolyline");
  EXPECT_EQ(pl.value.TypeName().value, "IAcadPolyline");
  ASSERT_TRUE(pl.value.SetClosed(true));
  EXPECT_DOUBLE_EQ(pl.value.Area().value, 6);
  auto lw = ms.AddLightWeightPolyline({0, 0, 10, 0});
  ASSERT_TRUE(lw);
  EXPECT_EQ(lw.value.Coordinates().value, (std::vector<double>{0, 0, 10, 0}));
  EXPECT_EQ(ms.Count(), 7);
  EXPECT_EQ(ms.Item(ms.Count() - 1).value, lw.value);
  EXPECT_EQ(ms.AddPolyline({0, 0, 0, 1}).hr, kHrInvalidArg);
  EXPECT_EQ(ms.AddLightWeightPolyline({1, 2, 3}).hr, kHrInvalidArg);
  EXPECT_EQ(ms.InsertBlock({0, 0, 0}, "gc200", 1, 1, 1, 0).hr, kHrKeyNotFound);
  EXPECT_EQ(ms.Count(), 7);
  auto copy = lw.value.Offset(1);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ms.Item(ms.Count() - 1).value, copy.value[0]);
}

TEST_F(HostTest, VariablesCommandsAndLayers) {
  EXPECT_TRUE(doc->SetVariable("osmode", 512L));
  EXPECT_EQ(std::get<long>(doc->GetVariable("OSMODE").value), 512);
  EXPECT_TRUE(doc->SetVariable("USERR1", 1000.0));
  EXPECT_TRUE(doc->SetVariable("FILEDIA", 0L));
  EXPECT_EQ(std::get<long>(doc->GetVariable("filedia").value), 0);
  EXPECT_EQ(doc->GetVariable("NOSUCHVAR").hr, kHrInvalidArg);
  EXPECT_EQ(doc->SetVariable("OSMODE", std::string("x")).hr, kHrInvalidArg);

  // Without a command line the string is only recorded and reported unknown.
  app.commandLine = nullptr;
  EXPECT_TRUE(doc->SendCommand("-layer\rm\rBAK0\r\r"));
  EXPECT_EQ(doc->sentCommands().back(), "-layer\rm\rBAK0\r\r");
  ASSERT_FALSE(input.commandLine.empty());
  EXPECT_EQ(input.commandLine.back(), "未知命令“-LAYER”。按 F1 查看帮助。");
  EXPECT_FALSE(doc->GetLayers().Item("BAK0").ok());

  Layers layers = doc->GetLayers();
  EXPECT_EQ(layers.Item(0L).value.Name, "0");
  EXPECT_EQ(layers.Add("jmd").value.Name, "JMD");  // the existing layer
  EXPECT_EQ(layers.Add("a*b").hr, kHrInvalidArg);
  EXPECT_TRUE(layers.Add("ZB_ZJ"));
  EXPECT_TRUE(doc->SetActiveLayer("ZB_ZJ"));
  EXPECT_EQ(doc->GetModelSpace().AddPoint({1, 1, 0}).value.Layer().value, "ZB_ZJ");
  EXPECT_EQ(doc->SetActiveLayer("none").hr, kHrKeyNotFound);
  EXPECT_EQ(doc->ActiveLayer().value, "ZB_ZJ");

  layers.Add("UNUSED");
  ASSERT_TRUE(doc->PurgeAll());
  EXPECT_FALSE(layers.Item("UNUSED"));
  EXPECT_TRUE(layers.Item("laf"));  // holds the line
}

// IMAGEFRAME and WIPEOUTFRAME go with the drawing (in its image and wipeout
// variables), so a drawing opened again shows its frames as they were set;
// a drawing without dictionaries (R12) keeps them for the session only.
TEST_F(HostTest, FrameSettingsAreSavedWithTheDrawing) {
  Document *d = app.GetDocuments().Add().value;
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->SetVariable("IMAGEFRAME", 2L));
  ASSERT_TRUE(d->SetVariable("IMAGEFRAME", 0L));
  ASSERT_TRUE(d->SetVariable("WIPEOUTFRAME", 2L));
  EXPECT_EQ(d->SetVariable("IMAGEFRAME", 3L).hr, kHrInvalidArg);
  const fs::path file = tmp / "frames.dxf";
  ASSERT_TRUE(d->SaveAs(file.string()));
  Application other;
  other.Start();
  auto again = other.GetDocuments().Open(file.string());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value->FrameSetting("IMAGEFRAME"), 0);
  EXPECT_EQ(again.value->FrameSetting("WIPEOUTFRAME"), 2);
  varnoth::cad::test::expectEzdxfReads(file);

  ASSERT_TRUE(doc->SetVariable("IMAGEFRAME", 0L));
  EXPECT_EQ(doc->FrameSetting("IMAGEFRAME"), 0);
  EXPECT_EQ(doc->FrameSetting("WIPEOUTFRAME"), 1);
}

// New entities take the current layer, colour and linetype, whether added
// through the model space or drawn by a command; copies and exploded pieces
// keep the original's.
TEST_F(HostTest, NewEntitiesTakeTheCurrentColourAndLinetype) {
  ASSERT_TRUE(doc->Linetypes().Add("DASHED"));
  ASSERT_TRUE(doc->GetLayers().Add("ZB"));
  ASSERT_TRUE(doc->SetActiveLayer("ZB"));
  struct Case {
    long cecolor;
    std::string celtype;
    int colour;            // what the new entity reports
    std::string linetype;  // likewise
    bool stored62;         // whether the entity holds a colour of its own
  };
  const Case cases[] = {
      {256, "ByLayer", kColorByLayer, "ByLayer", false},
      {1, "ByLayer", 1, "ByLayer", true},
      {0, "ByLayer", 0, "ByLayer", true},
      {256, "DASHED", kColorByLayer, "DASHED", false},
      {3, "ByBlock", 3, "ByBlock", true},
      {256, "BYLAYER", kColorByLayer, "ByLayer", false},
  };
  ModelSpace ms = doc->GetModelSpace();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cecolor) + " " + c.celtype);
    ASSERT_TRUE(doc->SetVariable("CECOLOR", c.cecolor));
    ASSERT_TRUE(doc->SetVariable("CELTYPE", c.celtype));
    const long before = ms.Count();
    std::vector<EntityRef> made = {
        ms.AddLine({0, 0, 0}, {1, 1, 0}).value,
        ms.AddCircle({0, 0, 0}, 2).value,
        ms.AddText("1", {0, 0, 0}, 2).value,
        ms.AddLightWeightPolyline({0, 0, 5, 0, 5, 5}).value,
    };
    ASSERT_TRUE(doc->SendCommand("rectang 0,0 2,3 "));
    ASSERT_TRUE(doc->SendCommand("line 0,0 4,4 \r"));
    ASSERT_EQ(ms.Count(), before + 6);
    made.push_back(ms.Item(before + 4).value);
    made.push_back(ms.Item(before + 5).value);
    EXPECT_EQ(made[4].ObjectName().value, "AcDbPolyline");
    EXPECT_EQ(made[5].ObjectName().value, "AcDbLine");
    for (EntityRef &e : made) {
      EXPECT_EQ(e.Layer().value, "ZB") << e.Handle();
      EXPECT_EQ(e.Color().value, c.colour) << e.Handle();
      EXPECT_EQ(e.Linetype().value, c.linetype) << e.Handle();
      EXPECT_EQ(e.get()->has(62), c.stored62) << e.Handle();
    }
  }

  // Copies and exploded pieces keep the original's properties, not the current ones.
  ASSERT_TRUE(doc->SetVariable("CECOLOR", 256L));
  ASSERT_TRUE(doc->SetVariable("CELTYPE", std::string("ByLayer")));
  EntityRef plain = ms.AddLightWeightPolyline({0, 0, 5, 0, 5, 5}).value;
  EntityRef blue = ms.AddLightWeightPolyline({0, 0, 5, 0, 5, 5}).value;
  ASSERT_TRUE(blue.SetColor(5));
  ASSERT_TRUE(blue.SetLinetype("DASHED"));
  ASSERT_TRUE(doc->SetVariable("CECOLOR", 1L));
  ASSERT_TRUE(doc->SetVariable("CELTYPE", std::string("DASHED")));
  EXPECT_EQ(plain.Copy().value.Color().value, kColorByLayer);
  EXPECT_EQ(plain.Copy().value.Linetype().value, "ByLayer");
  auto pieces = plain.Explode();
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces.value.size(), 2u);
  for (EntityRef &p : pieces.value) {
    EXPECT_EQ(p.Color().value, kColorByLayer);
    EXPECT_EQ(p.Linetype().value, "ByLayer");
    EXPECT_FALSE(p.get()->has(62));
  }
  ASSERT_TRUE(doc->SetVariable("CECOLOR", 0L));
  for (EntityRef &p : blue.Explode().value) {
    EXPECT_EQ(p.Color().value, 5);
    EXPECT_EQ(p.Linetype().value, "DASHED");
  }

  // Values the host cannot take leave the current ones.
  EXPECT_EQ(doc->SetVariable("CELTYPE", std::string("NOSUCH")).hr, kHrInvalidArg);
  EXPECT_EQ(doc->SetVariable("CECOLOR", 257L).hr, kHrInvalidArg);
  EXPECT_EQ(doc->SetVariable("CECOLOR", -1L).hr, kHrInvalidArg);
  EXPECT_EQ(std::get<long>(doc->GetVariable("CECOLOR").value), 0);
  EXPECT_EQ(std::get<std::string>(doc->GetVariable("CELTYPE").value), "DASHED");
}

// New texts, multi-line texts and attribute definitions take the current
// text style, whichever way they are added, in the table's spelling; with
// Standard current they name none, as before (the window's TEXT names its
// style always, as it did). Saved in R12 and in 2000, the style reads back.
// A text (not a multi-line text) takes its style's width factor too, written
// only where it is not 1, so that it is drawn, and read elsewhere, as made.
TEST_F(HostTest, NewTextsTakeTheCurrentTextStyle) {
  Document *r2000 = app.GetDocuments().Add().value;
  for (Document *d : {doc, r2000}) {
    SCOPED_TRACE(d->drawing().version());
    ASSERT_TRUE(d->TextStyles().Add("HZ"));
    d->drawing().tableEntry("STYLE", "HZ")->setReal(41, 0.8, "AcDbTextStyleTableRecord");
    ModelSpace ms = d->GetModelSpace();
    struct Case {
      std::string current;
      std::string stored;  // group 7 of the texts added; "" none
    };
    for (const Case &c : {Case{"Standard", ""}, Case{"STANDARD", ""}, Case{"hz", "HZ"}}) {
      SCOPED_TRACE(c.current);
      ASSERT_TRUE(d->SetVariable("TEXTSTYLE", c.current));
      Entity &attdef = d->drawing().add("ATTDEF");
      const std::vector<const Entity *> made = {
          ms.AddText("J1", {0, 0, 0}, 2).value.get(),
          ms.AddMText({0, 5, 0}, 0, "J2\\PJ3").value.get(),
          &attdef,
      };
      for (const Entity *e : made) {
        EXPECT_EQ(e->has(7), !c.stored.empty()) << e->type();
        EXPECT_EQ(e->str(7), c.stored) << e->type();
        if (e->type() == "MTEXT") continue;  // its 41 is the box's width
        EXPECT_EQ(e->has(41), !c.stored.empty()) << e->type();
        EXPECT_EQ(e->real(41, 1), c.stored.empty() ? 1 : 0.8) << e->type();
      }
      d->drawing().erase(attdef);
      ASSERT_TRUE(d->SendCommand("text\r0,10\r2\r0\rJ4\r"));
      const auto *typed = as<Text>(ms.Item(ms.Count() - 1).value.get());
      ASSERT_NE(typed, nullptr);
      EXPECT_EQ(typed->str(7), c.stored.empty() ? "STANDARD" : c.stored);
      EXPECT_EQ(typed->widthFactor(), c.stored.empty() ? 1 : 0.8);
    }
    const fs::path file = tmp / ("styles_" + d->drawing().version() + ".dxf");
    ASSERT_TRUE(d->SaveAs(file.string()));
    auto r = test::ezdxfRun(
        file,
        "print(sorted(set((e.dxf.get('style', '-'), e.dxf.width) for e in "
        "doc.modelspace() if e.dxftype() == 'TEXT' and e.dxf.text.startswith('J'))))\n");
    if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_NE(r.output.find("[('-', 1), ('HZ', 0.8), ('STANDARD', 1)]"), std::string::npos)
        << r.output;
  }
}

// A file is held by one document at most: opening it again, by any spelling
// of its path, brings that document forward as it stands, changes and all,
// and says so; no other document can save over it.
TEST_F(HostTest, OpeningAnOpenDrawingBringsItForward) {
  const fs::path file = tmp / "map.dxf";
  ASSERT_TRUE(doc->SaveAs(file.string()));
  ASSERT_TRUE(doc->GetModelSpace().AddPoint({1, 2, 0}));
  const long entities = doc->GetModelSpace().Count();
  const std::string bytes = ReadBytes(file);
  Document *other = app.GetDocuments().Add().value;
  ASSERT_EQ(app.ActiveDocument(), other);

  fs::create_directories(tmp / "sub");
  fs::create_symlink(file, tmp / "sub" / "link.dxf");
  const std::string spellings[] = {file.string(), (tmp / "." / "map.dwg").string(),
                                   (tmp / "sub" / ".." / "map.dwg").string(),
                                   (tmp / "sub" / "link.dxf").string()};
  for (const std::string &path : spellings) {
    SCOPED_TRACE(path);
    app.SetActiveDocument(other);
    input.commandLine.clear();
    auto again = app.GetDocuments().Open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value, doc);
    EXPECT_EQ(app.ActiveDocument(), doc);
    EXPECT_EQ(app.GetDocuments().Find(path), doc);
    EXPECT_EQ(input.commandLine, (std::vector<std::string>{"图形“map.dxf”已经打开。"}));
  }
  EXPECT_EQ(app.GetDocuments().Count(), 2);
  EXPECT_EQ(doc->GetModelSpace().Count(), entities);
  EXPECT_FALSE(doc->Saved());
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_EQ(app.GetDocuments().Find((tmp / "other.dxf").string()), nullptr);

  // Another document cannot take the file; the one that holds it saves.
  EXPECT_EQ(other->SaveAs(file.string()).hr, kHrCannotOpen);
  EXPECT_EQ(ReadBytes(file), bytes);
  ASSERT_TRUE(doc->Save());
  EXPECT_EQ(Drawing::read(file)->modelSpace().size(), static_cast<size_t>(entities));
  // Closed, it is read from the file again.
  ASSERT_TRUE(doc->Close());
  auto reopened = app.GetDocuments().Open(file.string());
  ASSERT_TRUE(reopened);
  EXPECT_NE(reopened.value, other);
  EXPECT_EQ(app.GetDocuments().Count(), 2);
}

TEST_F(HostTest, GroupsDictionariesAndXRecords) {
  // A new (R2000) drawing: groups and dictionaries are objects, which R12 files lack.
  doc = app.GetDocuments().Add().value;
  ModelSpace ms = doc->GetModelSpace();
  EntityRef a = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10}).value;
  EntityRef b = ms.AddText("1", {1, 1, 0}, 1).value;
  Groups groups = doc->GetGroups();
  auto g = groups.Add("*");
  ASSERT_TRUE(g);
  EXPECT_EQ(g.value, "*A1");
  ASSERT_TRUE(groups.AppendItems(g.value, {a, b}));
  EXPECT_EQ(groups.Members(g.value).value.size(), 2u);
  EXPECT_EQ(groups.AppendItems("nosuch", {a}).hr, kHrKeyNotFound);

  EntityRef square = a;
  EXPECT_FALSE(square.HasExtensionDictionary());
  Dictionaries dicts = doc->GetDictionaries();
  auto xd = square.GetExtensionDictionary();
  ASSERT_TRUE(xd);
  auto xr = dicts.AddXRecord(xd.value, "CASSDJ");
  ASSERT_TRUE(xr);
  ASSERT_TRUE(dicts.SetXRecordData(xr.value, {{1, "a b"}, {1, "c"}}));
  EXPECT_EQ(dicts.GetObject(xd.value, "cassdj").value, xr.value);
  EXPECT_EQ(dicts.GetXRecordData(xr.value).value.size(), 2u);

  ASSERT_TRUE(doc->SaveAs((tmp / "g.dxf").string()));
  auto back = app.GetDocuments().Open((tmp / "g.dxf").string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value->GetGroups().Members("*A1").value.size(), 2u);
}

TEST_F(HostTest, WblockImportAndInsertFromFile) {
  auto set = doc->GetSelectionSets().Add("text");
  ASSERT_TRUE(set);
  set.value->AddItems({Ent("31"), Ent("32")});
  ASSERT_TRUE(doc->Wblock((tmp / "part.dwg").string(), *set.value));
  EXPECT_EQ(doc->GetModelSpace().Count(), 4);  // the entities stay

  auto fresh = app.GetDocuments().Add();
  ASSERT_TRUE(fresh);
  Document *d2 = fresh.value;
  EXPECT_EQ(app.ActiveDocument(), d2);
  ASSERT_TRUE(d2->Import((tmp / "part.dxf").string(), {100, 0, 0}, 2));
  ASSERT_EQ(d2->GetModelSpace().Count(), 2);
  EXPECT_EQ(d2->GetModelSpace().Item(0).value.Layer().value, "laf");
  EXPECT_EQ(d2->GetModelSpace().Item(0).value.StartPoint().value, (Point3{140, 0, 0}));
  EXPECT_EQ(d2->GetModelSpace().Item(1).value.GetXData("SOUTH").value.size(), 2u);

  auto ref = d2->GetModelSpace().InsertBlock({0, 0, 0}, (tmp / "part.dwg").string(), 1, 1, 1, 0);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.value.Name().value, "part");
  EXPECT_TRUE(ref.value.Explode());
  EXPECT_EQ(d2->Import((tmp / "none.dxf").string(), {}, 1).hr, kHrCannotOpen);

  ASSERT_TRUE(d2->Close());
  EXPECT_EQ(app.ActiveDocument(), doc);
}

TEST_F(HostTest, InputEndsInValueEnterOrEsc) {
  Utility &u = doc->GetUtility();
  input.answers = {InputAnswer::Text("12"), InputAnswer::Enter(), InputAnswer::Esc()};
  for (auto [outcome, hr] :
       {std::pair{InputOutcome::Value, kHrOk}, std::pair{InputOutcome::Enter, kHrEFail},
        std::pair{InputOutcome::Esc, kHrDispException}}) {
    auto r = u.GetInteger("请输入比例尺<500>/:");
    EXPECT_EQ(r.outcome, outcome);
    EXPECT_EQ(r.hr, hr);
  }
  // A number that is no integer is asked again; an empty queue is Esc.
  input.answers = {InputAnswer::Text("1.5"), InputAnswer::Text("3")};
  EXPECT_EQ(u.GetInteger("n:").value, 3);
  EXPECT_EQ(u.GetReal("r:").outcome, InputOutcome::Esc);

  // A string without blanks stops at the first blank; Enter gives "" without failure.
  input.answers = {InputAnswer::Text("ab cd"), InputAnswer::Enter()};
  EXPECT_EQ(u.GetString(false, "s:").value, "ab");
  auto empty = u.GetString(true, "s:");
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.outcome, InputOutcome::Enter);

  // A pick on nothing is told apart from Esc.
  input.answers = {InputAnswer::Pick(0, Point3{500, 500, 0}), InputAnswer::Esc(),
                   InputAnswer::Pick(0x30, Point3{2.5, 2.2, 0})};
  auto miss = u.GetEntity("选择宗地号:");
  EXPECT_EQ(miss.outcome, InputOutcome::Missed);
  EXPECT_EQ(miss.hr, kHrDispException);
  EXPECT_EQ(u.GetEntity("选择宗地号:").outcome, InputOutcome::Esc);
  auto hit = u.GetEntity("选择宗地号:");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.value.first.Handle(), "30");
  EXPECT_EQ(hit.value.second, (Point3{2.5, 2.2, 0}));

  // Keywords: full word or capitals, any case; Enter allowed.
  u.InitializeUserInput(0, "Height Width Style Rotate ObliqueAngle  Change Insert Exit");
  input.answers = {InputAnswer::Text("oa")};
  EXPECT_EQ(u.GetKeyword("?").value, "ObliqueAngle");
  u.InitializeUserInput(0, "Height Exit");
  input.answers = {InputAnswer::Text("x"), InputAnswer::Text("e")};
  EXPECT_EQ(u.GetKeyword("?").value, "Exit");
  u.InitializeUserInput(0, "Exit");
  input.answers = {InputAnswer::Text("E")};
  auto kw = u.GetPoint(std::nullopt, "p:");
  EXPECT_EQ(kw.outcome, InputOutcome::Keyword);
  EXPECT_EQ(u.GetInput(), "Exit");

  input.answers = {InputAnswer::Text("1,2")};
  EXPECT_EQ(u.GetPoint(std::nullopt, "p:").value, (Point3{1, 2, 0}));
  // Relative and polar: from the base point, else from the last point.
  input.answers = {InputAnswer::Text("@2<90"), InputAnswer::Text("@10,0"),
                   InputAnswer::Text("3<180")};
  const Point3 up = u.GetPoint(std::nullopt, "p:").value;
  EXPECT_NEAR(up.x, 1, 1e-12);
  EXPECT_NEAR(up.y, 4, 1e-12);
  EXPECT_EQ(u.GetPoint(Point3{5, 5, 1}, "p:").value, (Point3{15, 5, 1}));
  EXPECT_NEAR(u.GetPoint(std::nullopt, "p:").value.x, -3, 1e-12);
  EXPECT_NEAR(Utility::AngleFromXAxis({0, 0, 0}, {0, -1, 0}), 4.71238898038469, 1e-12);
  u.Prompt("\r\n已完成");
  EXPECT_EQ(input.commandLine.back(), "\r\n已完成");
}

// The points the automation gives and takes are world points, the polyline's coordinates its
// plane's as stored: each entity is given in its plane by the same numbers, and read back where
// it stands (mirrored: x → −x; tilted, normal (0.6, 0, 0.8): x → −0.8 y, y → x).
TEST_F(HostTest, PointsAreWorldPointsInEveryPlaneAndCoordinatesAsStored) {
  struct Plane {
    const char *name;
    double nx, ny, nz;
    double (*wx)(double, double);
    double (*wy)(double, double);
  };
  const Plane planes[] = {
      {"world", 0, 0, 1, [](double x, double) { return x; }, [](double, double y) { return y; }},
      {"mirrored", 0, 0, -1, [](double x, double) { return -x; },
       [](double, double y) { return y; }},
      {"tilted", 0.6, 0, 0.8, [](double, double y) { return -0.8 * y; },
       [](double x, double) { return x; }},
  };
  ModelSpace ms = doc->GetModelSpace();
  for (const Plane &p : planes) {
    auto inPlane = [&](const EntityRef &e) {
      e.get()->setReal(210, p.nx);
      e.get()->setReal(220, p.ny);
      e.get()->setReal(230, p.nz);
      return e;
    };
    auto expectAt = [&](Result<Point3> got, double x, double y, const char *what) {
      ASSERT_TRUE(got) << p.name << " " << what;
      EXPECT_NEAR(got.value.x, p.wx(x, y), 1e-9) << p.name << " " << what;
      EXPECT_NEAR(got.value.y, p.wy(x, y), 1e-9) << p.name << " " << what;
    };
    EntityRef circle = inPlane(ms.AddCircle({600, 10, 0}, 5).value);
    expectAt(circle.Center(), 600, 10, "circle's centre");
    EntityRef arc = inPlane(ms.AddArc({600, 10, 0}, 5, 0, std::acos(-1.0) / 2).value);
    expectAt(arc.Center(), 600, 10, "arc's centre");
    expectAt(arc.StartPoint(), 605, 10, "arc's start");
    expectAt(arc.EndPoint(), 600, 15, "arc's end");
    EntityRef text = inPlane(ms.AddText("站3", {600, 10, 0}, 2).value);
    expectAt(text.InsertionPoint(), 600, 10, "text's point");
    // A world point set is read back as set.
    ASSERT_TRUE(text.SetInsertionPoint({p.wx(620, 30), p.wy(620, 30), 0}));
    expectAt(text.InsertionPoint(), 620, 30, "text's point set");
    EXPECT_NEAR(static_cast<TextBase *>(text.get())->position().x, 620, 1e-9) << p.name;

    EntityRef square =
        inPlane(ms.AddLightWeightPolyline({600, 10, 650, 10, 650, 60, 600, 60}).value);
    square.SetClosed(true);
    EXPECT_EQ(square.Coordinates().value, (std::vector<double>{600, 10, 650, 10, 650, 60, 600, 60}))
        << p.name;
    const std::vector<double> world = square.WorldCoordinates().value;
    ASSERT_EQ(world.size(), 8u) << p.name;
    for (size_t i = 0; i < 8; i += 2) {
      const double x = square.Coordinates().value[i], y = square.Coordinates().value[i + 1];
      EXPECT_NEAR(world[i], p.wx(x, y), 1e-9) << p.name;
      EXPECT_NEAR(world[i + 1], p.wy(x, y), 1e-9) << p.name;
    }
    // A hatch of it fills it where it stands.
    EntityRef hatch = ms.AddHatch(1, "SOLID", true).value;
    ASSERT_TRUE(hatch.AppendOuterLoop({square})) << p.name;
    const auto box = hatch.GetBoundingBox().value, own = square.GetBoundingBox().value;
    EXPECT_NEAR(box.first.x, own.first.x, 1e-9) << p.name;
    EXPECT_NEAR(box.first.y, own.first.y, 1e-9) << p.name;
    EXPECT_NEAR(box.second.x, own.second.x, 1e-9) << p.name;
    EXPECT_NEAR(box.second.y, own.second.y, 1e-9) << p.name;
    EXPECT_NEAR(own.first.x, std::min(p.wx(600, 10), p.wx(650, 60)), 1e-9) << p.name;
    EXPECT_NEAR(own.second.y, std::max(p.wy(600, 10), p.wy(650, 60)), 1e-9) << p.name;
  }
}

TEST(HostNoInput, PromptsWithoutAnInputEndInEsc) {
  Application app;
  app.Start();
  Document *doc = app.GetDocuments().Add().value;
  EXPECT_EQ(doc->GetUtility().GetPoint(std::nullopt, "p").outcome, InputOutcome::Esc);
  EXPECT_EQ(app.ZoomWindow({0, 0, 0}, {10, 10, 0}).hr, kHrOk);
  EXPECT_THROW((Status{kHrEFail, {}}.Raise()), VbError);
}

void ExpectEzdxfReads(const fs::path &file) {
  auto r = test::ezdxfAudit(file);
  if (!r.available) GTEST_SKIP() << "python3-ezdxf is not installed";
  EXPECT_TRUE(r.ok) << file << "\n" << r.output;
}

TEST_F(HostTest, ErasingLeavesNoReferencesBehind) {
  doc = app.GetDocuments().Add().value;
  Drawing &d = doc->drawing();
  ModelSpace ms = doc->GetModelSpace();
  EntityRef a = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
  ASSERT_TRUE(a.SetClosed(true));
  EntityRef b = ms.AddText("1", {1, 1, 0}, 1).value;
  EntityRef c = ms.AddCircle({50, 50, 0}, 5).value;
  Groups groups = doc->GetGroups();
  ASSERT_TRUE(groups.Add("G1"));
  ASSERT_TRUE(groups.AppendItems("G1", {a, b}));
  EntityRef ha = ms.AddHatch(1, "SOLID", true).value;
  ASSERT_TRUE(ha.AppendOuterLoop({a}));
  EntityRef hc = ms.AddHatch(1, "SOLID", true).value;
  ASSERT_TRUE(hc.AppendOuterLoop({c}));
  Dictionaries dicts = doc->GetDictionaries();
  const std::uint64_t xd = a.GetExtensionDictionary().value;
  const std::uint64_t xr = dicts.AddXRecord(xd, "CASSDJ").value;
  ASSERT_TRUE(dicts.SetXRecordData(xr, {{1, "宗地\r\n权属"}}));
  ASSERT_EQ(as<Hatch>(ha.get())->loops().at(0).boundaryHandles.size(), 1u);

  ASSERT_TRUE(a.Delete());
  // The group keeps the text only, the hatch lost its boundary, and the
  // extension dictionary went with its xrecord.
  EXPECT_EQ(groups.Members("G1").value, (std::vector<EntityRef>{b}));
  EXPECT_TRUE(as<Hatch>(ha.get())->loops().at(0).boundaryHandles.empty());
  EXPECT_FALSE(as<Hatch>(ha.get())->associative());
  EXPECT_EQ(d.handleToObject(xd), nullptr);
  EXPECT_EQ(d.handleToObject(xr), nullptr);
  // A hatch erased: its boundary no longer names it among its reactors.
  const std::uint64_t hatch = hc.handleValue();
  auto reacts = [&] { return c.get()->reactors(); };
  ASSERT_EQ(reacts(), std::vector<std::uint64_t>{hatch});
  ASSERT_TRUE(hc.Delete());
  EXPECT_TRUE(reacts().empty());
  // The last member gone: the group stays, empty.
  ASSERT_TRUE(b.Delete());
  EXPECT_TRUE(groups.Members("G1").value.empty());
  EXPECT_EQ(groups.Count(), 1);

  ASSERT_TRUE(doc->SaveAs((tmp / "erased.dxf").string()));
  ExpectEzdxfReads(tmp / "erased.dxf");
}

// The automation's look-up by handle finds exactly the entities the drawing
// holds after ERASE and OOPS, and after COPY, EXPLODE and ERASE are taken back:
// never one erased or taken back, always one put back. Drawings as other
// programs write them (GBK names, a reference with attributes, hatches, R12
// without handles), and one large enough that the host remembers where each
// entity sits.
TEST_F(HostTest, HandlesFindExactlyTheEntitiesPresentAfterEditsAndUndo) {
  const char *const erase = "erase\rall\r\r", *const copy = "copy\rall\r\r0,0\r5,5\r\r",
                    *const explode = "explode\rall\r\r", *const oops = "oops\r",
                    *const undo = "u\r";
  const char *const r2000 = "cad/quirks/gbk_planes_r2000.dxf";
  const char *const r12 = "cad/quirks/gbk_r12_no_handles.dxf";
  struct Case {
    const char *drawing;
    int added;                        // lines added first
    std::vector<const char *> steps;  // each changes what the drawing holds
  } cases[] = {
      {r2000, 0, {erase, oops, undo, undo}},
      {r2000, 0, {copy, undo}},
      {r2000, 0, {explode, undo}},
      {r2000, 300, {erase, oops, undo, undo}},
      {r2000, 300, {copy, undo}},
      {r2000, 300, {explode, undo}},
      {r12, 0, {erase, oops, undo, undo}},
      {r12, 0, {copy, undo}},
      {r12, 0, {explode, undo}},
      {"cad/parcels_gbk_r2000.dxf", 0, {explode, undo}},
  };
  auto text = [](const char *s) {
    std::string t;
    for (; *s; ++s) {
      if (s[0] == '\\' && s[1] == 'r') {
        t += '\r';
        ++s;
      } else {
        t += *s;
      }
    }
    return t;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.drawing) + " " + std::to_string(c.added));
    Document *d = app.GetDocuments().Open(varnoth::test::fixture(c.drawing).string()).value;
    ASSERT_NE(d, nullptr);
    ModelSpace ms = d->GetModelSpace();
    for (int i = 0; i < c.added; ++i) ASSERT_TRUE(ms.AddLine({i * 1.0, 0, 0}, {i * 1.0, 5, 0}));
    std::set<std::uint64_t> seen;
    // Every entity of a space or block the drawing holds now (each seen noted).
    auto present = [&] {
      std::set<std::uint64_t> held;
      auto note = [&](const EntityList &l) {
        for (const auto &e : l) held.insert(e->handle());
      };
      note(d->drawing().modelSpace());
      note(d->drawing().paperSpace());
      for (const auto &b : d->drawing().blocks()) note(b->entities);
      seen.insert(held.begin(), held.end());
      return held;
    };
    std::set<std::uint64_t> held = present();
    for (const char *step : c.steps) {
      d->SendCommand(text(step));
      const std::set<std::uint64_t> now = present();
      EXPECT_NE(now, held) << step << " did nothing";
      held = now;
      for (std::uint64_t h : seen) {
        auto found = d->HandleToObject(handleText(h));
        EXPECT_EQ(found.ok(), held.count(h) == 1) << step << ": " << handleText(h);
        if (found.ok()) {
          EXPECT_EQ(found.value.get()->handle(), h) << step;
        }
      }
    }
    EXPECT_TRUE(d->Close(false));
  }
}

// Some programs write a drawing without a header. Saved unchanged it is the
// file as read; changed, it is saved in the form its records are in, under a
// header naming that version: an R2000 drawing (its classes and objects show
// it) keeps its polylines and hatches, an R12 one stays R12.
TEST_F(HostTest, DrawingsWithoutAHeaderAreSavedInTheirOwnForm) {
  struct Case {
    const char *drawing, *version;
  } cases[] = {{"cad/quirks/gbk_planes_r2000.dxf", "AC1015"},
               {"cad/quirks/gbk_r12_no_handles.dxf", "AC1009"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.drawing);
    std::string text = ReadBytes(varnoth::test::fixture(c.drawing));
    const size_t header = text.find("  0\nSECTION\n  2\nHEADER\n");
    ASSERT_NE(header, std::string::npos);
    const std::string endsec = "  0\nENDSEC\n";
    text.erase(header, text.find(endsec, header) + endsec.size() - header);
    const fs::path file = tmp / "headerless.dxf";
    std::ofstream(file, std::ios::binary) << text;
    Document *d = app.GetDocuments().Open(file.string()).value;
    ASSERT_NE(d, nullptr);
    std::vector<std::string> kinds;
    for (const auto &e : d->drawing().modelSpace()) kinds.push_back(e->type());
    ASSERT_TRUE(d->SaveAs((tmp / "plain.dxf").string()));
    EXPECT_EQ(ReadBytes(tmp / "plain.dxf"), text);
    d->SendCommand("move\rall\r\r0,0\r5,5\r");
    ASSERT_TRUE(d->SaveAs((tmp / "moved.dxf").string()));
    EXPECT_TRUE(d->Close(false));
    ExpectEzdxfReads(tmp / "moved.dxf");
    Document *back = app.GetDocuments().Open((tmp / "moved.dxf").string()).value;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->drawing().stringVariable("$ACADVER"), c.version);
    std::vector<std::string> kindsBack;
    for (const auto &e : back->drawing().modelSpace()) kindsBack.push_back(e->type());
    EXPECT_EQ(kindsBack, kinds);
    EXPECT_TRUE(back->Close(false));
  }
}

TEST_F(HostTest, PurgeRemovesUnreferencedBlocksAndWhatOnlyTheyUsed) {
  doc = app.GetDocuments().Add().value;
  Drawing &d = doc->drawing();
  for (const char *l : {"CUR", "L_USED", "L_INNER", "L_OUTER", "L_NONE", "DEFPOINTS"})
    doc->GetLayers().Add(l);
  d.addTableEntry("STYLE", "HZ");
  d.addTableEntry("LTYPE", "DASHED");
  d.layer("L_OUTER")->setLinetype("DASHED");
  ASSERT_TRUE(doc->SetActiveLayer("CUR"));
  // gc113 is placed and holds INNER; OUTER is placed nowhere and holds NEST.
  for (const char *n : {"gc113", "INNER", "OUTER", "NEST"}) d.addBlock(n);
  auto put = [&](const char *in, const char *name) {
    Insert &i = d.add<Insert>("INSERT", &d.block(in)->entities);
    i.setBlockName(name);
  };
  put("gc113", "INNER");
  put("OUTER", "NEST");
  d.add("LINE", &d.block("INNER")->entities).setLayer("L_INNER");
  Text &t = d.add<Text>("TEXT", &d.block("OUTER")->entities);
  t.setLayer("L_OUTER");
  t.setStyleName("HZ");
  ModelSpace ms = doc->GetModelSpace();
  ASSERT_TRUE(ms.InsertBlock({0, 0, 0}, "gc113", 1, 1, 1, 0));
  ms.Item(0).value.SetLayer("L_USED");

  ASSERT_TRUE(doc->PurgeAll());
  std::vector<std::string> blocks;
  for (const auto &b : d.blocks()) blocks.push_back(b->name());
  EXPECT_EQ(blocks, (std::vector<std::string>{"*MODEL_SPACE", "*PAPER_SPACE", "gc113", "INNER"}));
  EXPECT_FALSE(doc->Blocks().Item("OUTER"));
  EXPECT_FALSE(doc->Blocks().Item("NEST"));
  EXPECT_TRUE(doc->Blocks().Item("gc113"));
  Layers layers = doc->GetLayers();
  for (const char *kept : {"0", "CUR", "L_USED", "L_INNER", "DEFPOINTS"})
    EXPECT_TRUE(layers.Item(kept)) << kept;
  for (const char *gone : {"L_OUTER", "L_NONE"}) EXPECT_FALSE(layers.Item(gone)) << gone;
  EXPECT_FALSE(doc->TextStyles().Item("HZ"));
  EXPECT_FALSE(doc->Linetypes().Item("DASHED"));
  EXPECT_TRUE(doc->Linetypes().Item("CONTINUOUS"));
  EXPECT_FALSE(doc->Saved());
  ASSERT_TRUE(doc->SaveAs((tmp / "purged.dxf").string()));
  ExpectEzdxfReads(tmp / "purged.dxf");
}

TEST_F(HostTest, AnR12DrawingWithGroupsAndNotesSavesWithoutLoss) {
  // small.dxf is R12: a group and a parcel note of three lines are kept in
  // the file as written and read back unchanged.
  EntityRef line = Ent("31");
  ASSERT_TRUE(doc->GetGroups().Add("ZD1"));
  ASSERT_TRUE(doc->GetGroups().AppendItems("ZD1", {line, Ent("30")}));
  Dictionaries dicts = doc->GetDictionaries();
  const Pairs note{{1, "宗地号\r\n权利人\r\n用途"}, {40, "12.5"}};
  ASSERT_TRUE(dicts.SetXRecordData(
      dicts.AddXRecord(line.GetExtensionDictionary().value, "CASSDJ").value, note));
  ASSERT_TRUE(doc->SaveAs((tmp / "r12.dxf").string()));
  ExpectEzdxfReads(tmp / "r12.dxf");
  auto back = app.GetDocuments().Open((tmp / "r12.dxf").string());
  ASSERT_TRUE(back);
  Document *b = back.value;
  EXPECT_EQ(b->drawing().version(), "AC1009");
  EXPECT_EQ(b->GetGroups().Members("ZD1").value.size(), 2u);
  EntityRef line2 = b->HandleToObject("31").value;
  ASSERT_TRUE(line2.HasExtensionDictionary());
  auto xr = b->GetDictionaries().GetObject(line2.GetExtensionDictionary().value, "CASSDJ");
  ASSERT_TRUE(xr);
  EXPECT_EQ(b->GetDictionaries().GetXRecordData(xr.value).value, note);
  ExpectEzdxfReads(tmp / "r12.dxf");
}

// A zoom, through the automation or typed, marks no change but goes with the
// next save, fitted into the shape of the drawing's viewport (1.5 wide for
// one high here) so that all it was asked to show shows; U takes it back, and
// a drawing never zoomed is saved as read.
TEST_F(HostTest, AZoomGoesWithTheNextSaveFittedIntoTheViewport) {
  Drawing made;
  made.add<Line>("LINE").setEnd({40, 10, 0});
  const fs::path original = tmp / "made.dxf";
  made.save(original);
  const std::string bytes = ReadBytes(original);
  struct Expected {
    double x, y, height;
  };
  const struct {
    const char *how;
    std::function<void(Document &)> zoom;
    std::optional<Expected> view;  // none: the file as read
  } rows[] = {
      {"ZoomExtents", [](Document &d) { d.application().ZoomExtents(); },
       Expected{20, 5, 40 / 1.5}},
      {"ZoomWindow",
       [](Document &d) {
         d.application().ZoomWindow({0, 0, 0}, {10, 30, 0});
       },
       Expected{5, 15, 30}},
      {"ZOOM W", [](Document &d) { ASSERT_TRUE(d.SendCommand("ZOOM W 0,0 10,30\n")); },
       Expected{5, 15, 30}},
      {"ZOOM E, U", [](Document &d) { ASSERT_TRUE(d.SendCommand("ZOOM E\nU\n")); }, std::nullopt},
      {"no zoom", [](Document &) {}, std::nullopt},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.how);
    const fs::path file = SavedAfterZoom(original, row.zoom);
    if (!row.view) {
      EXPECT_EQ(ReadBytes(file), bytes);
      continue;
    }
    auto back = Drawing::read(file);
    const ViewportView v = back->activeViewport();
    EXPECT_DOUBLE_EQ(v.centreX, row.view->x);
    EXPECT_DOUBLE_EQ(v.centreY, row.view->y);
    EXPECT_DOUBLE_EQ(v.height, row.view->height);
    EXPECT_EQ(v.aspect, 1.5);
    EXPECT_DOUBLE_EQ(back->realVariable("$VIEWSIZE"), row.view->height);
  }
}

// A saved view is a view, however it was asked: its centre a finite point
// within the box asked (no sum of two large corners overflows it), its
// height above 0 (a drawing of one point, whose own viewport has no height,
// included) and finite; the viewport's groups and $VIEWCTR / $VIEWSIZE
// agree, and ezdxf reads them as the same view.
TEST_F(HostTest, ASavedViewHasAFiniteCentreWithinTheBoxAskedAndAHeight) {
  Drawing made;
  made.add<PointEntity>("POINT").setPosition({7, 3, 0});
  made.tableEntry("VPORT", "*ACTIVE")->setReal(40, 0);
  const fs::path original = tmp / "point.dxf";
  made.save(original);
  constexpr double kMost = std::numeric_limits<double>::max();
  const struct {
    const char *how;
    std::function<void(Document &)> zoom;
    geom::Point2 lo, hi;  // the box asked
  } rows[] = {
      {"ZOOM E", [](Document &d) { ASSERT_TRUE(d.SendCommand("ZOOM E\n")); }, {7, 3}, {7, 3}},
      {"ZoomExtents", [](Document &d) { d.application().ZoomExtents(); }, {7, 3}, {7, 3}},
      {"ZOOM W far out",
       [](Document &d) { ASSERT_TRUE(d.SendCommand("ZOOM W 1e308,1e308 1.7e308,1.7e308\n")); },
       {1e308, 1e308},
       {1.7e308, 1.7e308}},
      {"ZoomWindow far out",
       [](Document &d) {
         d.application().ZoomWindow({1e308, 1e308, 0}, {1.7e308, 1.7e308, 0});
       },
       {1e308, 1e308},
       {1.7e308, 1.7e308}},
      {"ZOOM W across every number",
       [](Document &d) { ASSERT_TRUE(d.SendCommand("ZOOM W -1.7e308,-1e308 1.7e308,1.7e308\n")); },
       {-1.7e308, -1e308},
       {1.7e308, 1.7e308}},
      {"ZOOM W far out, then 0.5X",
       [](Document &d) {
         ASSERT_TRUE(d.SendCommand("ZOOM W 1e308,1e308 1.7e308,1.7e308\nZOOM 0.5X\n"));
       },
       {1e308, 1e308},
       {kMost, kMost}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.how);
    const fs::path file = SavedAfterZoom(original, row.zoom);
    auto back = Drawing::read(file);
    const ViewportView v = back->activeViewport();
    EXPECT_TRUE(std::isfinite(v.centreX) && std::isfinite(v.centreY));
    EXPECT_GE(v.centreX, row.lo.x);
    EXPECT_LE(v.centreX, row.hi.x);
    EXPECT_GE(v.centreY, row.lo.y);
    EXPECT_LE(v.centreY, row.hi.y);
    EXPECT_GT(v.height, 0);
    EXPECT_TRUE(std::isfinite(v.height));
    EXPECT_EQ(v.aspect, 1.5);
    EXPECT_EQ(back->pointVariable("$VIEWCTR").x, v.centreX);
    EXPECT_EQ(back->pointVariable("$VIEWCTR").y, v.centreY);
    EXPECT_EQ(back->realVariable("$VIEWSIZE"), v.height);
    const auto ez = test::ezdxfRun(
        file,
        "v = doc.viewports.get('*Active')[0]\n"
        "c = doc.header['\\$VIEWCTR']\n"
        "print('view %.17g %.17g %.17g %.17g' % (v.dxf.center[0], v.dxf.center[1], "
        "v.dxf.height, v.dxf.aspect_ratio))\n"
        "print('header %.17g %.17g %.17g' % (c[0], c[1], doc.header['\\$VIEWSIZE']))\n");
    if (!ez.available) continue;
    EXPECT_TRUE(ez.ok && !ez.mended) << ez.output;
    double ex[4] = {}, hx[3] = {};
    const size_t at = ez.output.find("view "), hat = ez.output.find("header ");
    ASSERT_NE(at, std::string::npos) << ez.output;
    ASSERT_NE(hat, std::string::npos) << ez.output;
    ASSERT_EQ(
        std::sscanf(ez.output.c_str() + at, "view %lf %lf %lf %lf", &ex[0], &ex[1], &ex[2], &ex[3]),
        4);
    ASSERT_EQ(std::sscanf(ez.output.c_str() + hat, "header %lf %lf %lf", &hx[0], &hx[1], &hx[2]),
              3);
    EXPECT_EQ(ex[0], v.centreX);
    EXPECT_EQ(ex[1], v.centreY);
    EXPECT_EQ(ex[2], v.height);
    EXPECT_EQ(ex[3], v.aspect);
    EXPECT_EQ(hx[0], v.centreX);
    EXPECT_EQ(hx[1], v.centreY);
    EXPECT_EQ(hx[2], v.height);
  }
}

TEST_F(HostTest, CopiesBetweenDrawingsNameTheCopiedRecords) {
  doc = app.GetDocuments().Add().value;
  ModelSpace ms = doc->GetModelSpace();
  EntityRef pl = ms.AddLightWeightPolyline({0, 0, 10, 0, 10, 10, 0, 10}).value;
  ASSERT_TRUE(pl.SetClosed(true));
  EntityRef hatch = ms.AddHatch(1, "SOLID", true).value;
  ASSERT_TRUE(hatch.AppendOuterLoop({pl}));
  ASSERT_TRUE(doc->GetGroups().Add("ZD"));
  ASSERT_TRUE(doc->GetGroups().AppendItems("ZD", {pl, hatch}));
  Dictionaries dicts = doc->GetDictionaries();
  const Pairs note{{1, "宗地\r\n权属"}};
  ASSERT_TRUE(dicts.SetXRecordData(
      dicts.AddXRecord(pl.GetExtensionDictionary().value, "CASSDJ").value, note));
  auto set = doc->GetSelectionSets().Add("w");
  set.value->AddItems({pl, hatch});
  ASSERT_TRUE(doc->Wblock((tmp / "part.dxf").string(), *set.value));

  // Imported twice into one drawing: the second copy cannot keep the handles.
  Document *d2 = app.GetDocuments().Add().value;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(d2->Import((tmp / "part.dxf").string(), {0, 0, 0}, 1));
    ModelSpace ms2 = d2->GetModelSpace();
    EntityRef p2 = ms2.Item(ms2.Count() - 2).value, h2 = ms2.Item(ms2.Count() - 1).value;
    const Hatch *h = as<Hatch>(h2.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->loops().at(0).boundaryHandles, std::vector<std::uint64_t>{p2.handleValue()});
    std::vector<std::uint64_t> reactors = p2.get()->reactors();
    EXPECT_NE(std::find(reactors.begin(), reactors.end(), h2.handleValue()), reactors.end());
    for (auto r : reactors) EXPECT_NE(d2->drawing().handleToObject(r), nullptr) << r;
    ASSERT_TRUE(p2.HasExtensionDictionary());
    Dictionaries dd = d2->GetDictionaries();
    auto xr = dd.GetObject(p2.GetExtensionDictionary().value, "CASSDJ");
    ASSERT_TRUE(xr);
    EXPECT_EQ(dd.GetXRecordData(xr.value).value, note);
    EXPECT_EQ(d2->drawing().handleToObject(p2.GetExtensionDictionary().value)->ownerHandle(),
              p2.handleValue());
  }
  // The group came along once under its name, then as an anonymous group.
  EXPECT_EQ(d2->GetGroups().Names(), (std::vector<std::string>{"ZD", "*A1"}));
  EXPECT_EQ(d2->GetGroups().Members("*A1").value.size(), 2u);
  ASSERT_TRUE(d2->SaveAs((tmp / "imported.dxf").string()));
  ExpectEzdxfReads(tmp / "imported.dxf");
  ExpectEzdxfReads(tmp / "part.dxf");
}

// The started host runs command strings through its own command line and
// offers its menus through any document's application.
TEST(HostWiring, StartedHostHasItsCommandLineAndMenus) {
  Application app;
  EXPECT_EQ(app.commandLine, nullptr);
  app.Start();
  ASSERT_EQ(app.commandLine, &app.Interpreter());
  Document *doc = app.GetDocuments().Add().value;
  ASSERT_TRUE(doc->SendCommand("-layer m BAK1\r"));
  EXPECT_TRUE(doc->GetLayers().Item("BAK1").ok());
  EXPECT_EQ(doc->ActiveLayer().value, "BAK1");

  HostMenus &groups = doc->application().MenuGroups();
  ASSERT_GE(groups.Count(), 1);
  EXPECT_EQ(groups.Item(0)->Name(), "ACAD");
  PopupMenu *menu = groups.Item(0)->Add("集成功能");
  menu->AddMenuItem(menu->Count() + 1L, "绘制矩形", "\x1b\x1bRectang 0,0 2,3 ");
  ASSERT_TRUE(menu->InsertInMenuBar(groups.MenuBarCount() + 1L));
  EXPECT_EQ(groups.MenuBarItem(groups.MenuBarCount() - 1), menu);
  ASSERT_TRUE(groups.RunItem(*doc, *menu, 0));
  ASSERT_EQ(doc->GetModelSpace().Count(), 1);
  EXPECT_DOUBLE_EQ(doc->GetModelSpace().Item(0L).value.Area().value, 6);

  // Closing a document drops what the command line kept for it (its undo).
  EXPECT_EQ(app.Interpreter().documentsKept(), 1u);
  Document *second = app.GetDocuments().Add().value;
  second->SendCommand("rectang 0,0 1,1 ");
  EXPECT_EQ(app.Interpreter().documentsKept(), 2u);
  ASSERT_TRUE(doc->Close());
  EXPECT_EQ(app.Interpreter().documentsKept(), 1u);
  app.Quit();
  EXPECT_EQ(app.Interpreter().documentsKept(), 0u);
}

TEST(HostWiring, ACommandLineSetBeforeStartStays) {
  struct Recorder : CommandLine {
    std::vector<std::string> runs;
    Status Run(Document &, const std::string &text) override {
      runs.push_back(text);
      return {};
    }
  } recorder;
  Application app;
  app.commandLine = &recorder;
  app.Start();
  EXPECT_EQ(app.commandLine, &recorder);
  app.GetDocuments().Add().value->SendCommand("zoom e ");
  EXPECT_EQ(recorder.runs, std::vector<std::string>{"zoom e "});
}

}  // namespace
}  // namespace varnoth::cad

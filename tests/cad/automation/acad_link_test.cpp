/*
 * Tests the layer between a session and the drawing host: attaching to the host, selection sets,
 * filter lists, the text forms of entities and points, the map scale factor, flag lines, boundary
 * regions, and the folder job. Each test builds a Link, a session over a scripted UI and a fresh
 * folder, and drives the helpers through that session or its active document. The folder tests
 * choose a folder through scripted answers. The job writes the drawings it finds to the result
 * file, then opens, works on, saves and closes each one. They check the list's bytes, the files
 * written back, the documents left open and the report.
 */
#include "cad/automation/acad_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/numfmt.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "common/vberror.h"
#include "session_host.h"
#include "test_support.h"

namespace varnoth::cad {
namespace {

namespace fs = std::filesystem;

// A session whose host runs with one new drawing open, or (running = false)
// a host that was never started.
struct Link {
  // Each Link gets its own fresh folder, and all data, work and config paths lie under it, so
  // tests share no files.
  fs::path root = varnoth::test::FreshTestFolder("acad_link");
  ScriptedUi ui;
  // Members are built in declaration order: paths needs root, settings needs paths, and session
  // needs ui, settings and paths, so this order must be kept.
  Paths paths{root / "data", root / "work", root / "config"};
  CsSet settings{paths.settingsFile()};
  Session session{ui, settings, paths};
  Application app;
  ScriptedInput input;
  Document *doc = nullptr;
  // The input and the host are attached to the session before the early return, so a host that is
  // never started can still be reached through session.acadApp.
  explicit Link(bool running = true) {
    app.input = &input;
    session.acadApp = &app;
    if (!running) return;
    app.Start();
    // doc stays null unless the host was started; it is the one new document the started host
    // holds.
    doc = app.GetDocuments().Add().value;
  }
  // The error_code overload keeps cleanup from throwing out of the destructor when the folder is
  // already gone.
  ~Link() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Three failing cases are checked. Standard reporting gives exactly one stop message, Silent gives
// none, and all of them return the no-host code. A started host then attaches without any message.
TEST(AttachAcad, NoHostGivesTheStandardMessageOnce) {
  struct Case {
    const char *what;
    bool haveApp;
    AttachReport report;
    size_t messages;
  };
  for (const Case &c : {Case{"no host object", false, AttachReport::Standard, 1},
                        Case{"a host not started", true, AttachReport::Standard, 1},
                        Case{"silent", true, AttachReport::Silent, 0}}) {
    SCOPED_TRACE(c.what);
    Link link(false);
    // Clearing the pointer gives "no host object", which differs from a host object that exists
    // but was never started.
    if (!c.haveApp) link.session.acadApp = nullptr;
    Status s = AttachAcad(link.session, c.report);
    // The same code is compared with both constants, so the test also holds them equal.
    EXPECT_EQ(s.hr, kHrNoHost);
    EXPECT_EQ(s.hr, kErrNoHost);
    // ASSERT rather than EXPECT, so messages[0] is never read when the count is wrong.
    ASSERT_EQ(link.ui.messages.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(link.ui.messages[0].text, "AutoCAD 没有运行或版本不符合！");
      EXPECT_EQ(link.ui.messages[0].title, "本功能需先启动AutoCAD系统");
      EXPECT_EQ(link.ui.messages[0].icon, MsgIcon::Stop);
    }
    // After a failed attach, each helper returns null or does nothing; none of them raises.
    EXPECT_EQ(ActiveDocument(link.session), nullptr);
    EXPECT_EQ(acadZoomApp(link.session), nullptr);
    EXPECT_EQ(CreateSelectionSet(link.session, "ss"), nullptr);
    ZoomExtents(link.session);  // skipped, no failure
  }
  Link running;
  EXPECT_TRUE(AttachAcad(running.session));
  EXPECT_TRUE(running.ui.messages.empty());
  ShowAcad(running.session);
  EXPECT_TRUE(running.app.Visible);
  EXPECT_EQ(running.app.WindowState, 3);
  EXPECT_EQ(ActiveDocument(running.session), running.doc);
}

// Scratch set names are matched without regard to case: "text" and "TEXT" are the same set. A
// repeat call gives a new, empty set and still leaves one set in the collection.
// CreateSelectionSet instead hands back the same object, emptied.
TEST(SelectionSetLink, ScratchSetsAreNewAndNamedSetsAreEmptied) {
  Link link;
  ModelSpace ms = link.doc->GetModelSpace();
  EntityRef line = ms.AddLine({0, 0, 0}, {1, 1, 0}).value;

  // A command run twice: the second run works on a new, empty "text".
  SelectionSet *first = ScratchSelectionSet(link.doc, "text");
  ASSERT_NE(first, nullptr);
  first->AddItems({line});
  SelectionSet *second = ScratchSelectionSet(link.doc, "TEXT");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Count(), 0);
  // The count stays at one after two calls, so the first "text" set is not left beside the new
  // one.
  EXPECT_EQ(link.doc->GetSelectionSets().Count(), 1);
  EXPECT_EQ(ScratchSelectionSet(nullptr, "text"), nullptr);

  // CreateSelectionSet keeps the set object and drops its contents.
  SelectionSet *ss = CreateSelectionSet(link.session, "ss");
  ASSERT_NE(ss, nullptr);
  ss->AddItems({line});
  EXPECT_EQ(CreateSelectionSet(link.session, "ss"), ss);
  EXPECT_EQ(ss->Count(), 0);
  // There are two sets: the scratch "text" and the named "ss".
  EXPECT_EQ(link.doc->GetSelectionSets().Count(), 2);
}

// BuildFilter reads a flat list as code, value, code, value…, so four items become two pairs. A
// code must be numeric or convertible text and must fit in 16 bits. A value is never altered.
TEST(BuildFilterLink, PairsBecomeTheTwoArraysAndBadListsRaise) {
  Filter f = BuildFilter({0L, std::string("LWPOLYLINE,polyline"), 8L, std::string("JMD,laf")});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].code, 0);
  EXPECT_EQ(f[1].code, 8);
  EXPECT_EQ(std::get<std::string>(f[0].value), "LWPOLYLINE,polyline");
  EXPECT_EQ(std::get<std::string>(f[1].value), "JMD,laf");
  // A value is copied unchanged, a number stays a number.
  Filter c = BuildFilter({62.0, 1L, std::string("0"), std::string("*POLYLINE")});
  EXPECT_EQ(c[0].code, 62);
  EXPECT_EQ(std::get<long>(c[0].value), 1);
  EXPECT_EQ(c[1].code, 0);
  // An empty list gives an empty filter and raises nothing.
  EXPECT_TRUE(BuildFilter({}).empty());
  // A code with a fraction rounds half to even, as the 16-bit conversion does.
  Filter r = BuildFilter({62.5, 1L, 7.5, std::string("x"), -0.5, std::string("y")});
  EXPECT_EQ(r[0].code, 62);
  EXPECT_EQ(r[1].code, 8);
  EXPECT_EQ(r[2].code, 0);

  struct Bad {
    const char *what;
    std::vector<Variant> list;
    int number;
  };
  // The last case: 32767.5 rounds half to even up to 32768, one past the 16-bit maximum of 32767,
  // so it overflows even though it starts within range.
  for (const Bad &b :
       {Bad{"odd count", {0L, std::string("text"), 8L}, kErrSubscript},
        Bad{"code no number", {std::string("layer"), std::string("0")}, kErrTypeMismatch},
        // The last pair's code is converted before its missing value is looked for.
        Bad{"odd count, last code no number",
            {0L, std::string("text"), std::string("x")},
            kErrTypeMismatch},
        Bad{"code beyond 16 bits", {40000L, std::string("x")}, kErrOverflow},
        Bad{"code rounding beyond 16 bits", {32767.5, std::string("x")}, kErrOverflow}}) {
    SCOPED_TRACE(b.what);
    try {
      BuildFilter(b.list);
      // Reached only if nothing was thrown. A try/catch is used instead of EXPECT_THROW so the
      // error number can be checked.
      ADD_FAILURE() << "no error raised";
    } catch (const VbError &e) {
      EXPECT_EQ(e.number, b.number);
    }
  }
}

// The entity text is `(handent "H")`: ten characters before the handle and two after it, hence 12
// plus the handle's length. A deleted entity or an empty reference raises a VbError instead of
// giving text.
TEST(CommandLineTexts, EntitiesAndPointsAsText) {
  Link link;
  EntityRef ent = link.doc->GetModelSpace().AddPoint({0, 0, 0}).value;
  const std::string text = axEnt2lspEnt(ent);
  EXPECT_EQ(text, "(handent \"" + ent.Handle() + "\")");
  EXPECT_EQ(text.size(), 12 + ent.Handle().size());
  ASSERT_TRUE(ent.Delete());
  EXPECT_THROW(axEnt2lspEnt(ent), VbError);
  EXPECT_THROW(axEnt2lspEnt(EntityRef()), VbError);

  struct Case {
    std::vector<double> p;
    std::string text;
  };
  // Only the first three coordinates are joined with commas, so a fourth is dropped. 0.1 + 0.2 is
  // shown as 0.3 and not with its binary error digits.
  for (const Case &c :
       {Case{{1.5, -2, 0}, "1.5,-2,0"}, Case{{0.25, 100, 3}, "0.25,100,3"},
        Case{{0.1 + 0.2, 512345.678, -0.5}, "0.3,512345.678,-0.5"}, Case{{1, 2, 3, 4}, "1,2,3"}}) {
    EXPECT_EQ(axPoint2lspPoint(c.p), c.text);
    // Each coordinate uses the same text as PlainNumber; the first field is compared with it
    // directly.
    EXPECT_EQ(c.text.substr(0, c.text.find(',')), PlainNumber(c.p[0]));
  }
  EXPECT_EQ(axPoint2lspPoint(Point3{1.5, -2, 0}), "1.5,-2,0");
  // Fewer than three coordinates raises a subscript error, not a shorter text.
  try {
    axPoint2lspPoint(std::vector<double>{1, 2});
    ADD_FAILURE() << "no error raised";
  } catch (const VbError &e) {
    EXPECT_EQ(e.number, kErrSubscript);
  }
}

// Group code 5 carries the handle in DXF, so the point read here has the handle 1F. Its text is 12
// + 2 = 14 characters.
TEST(CommandLineTexts, HandleOf1FGivesFourteenCharacters) {
  Link link;
  // An entity carrying the handle 1F, as read from a file.
  std::unique_ptr<Drawing> read = Drawing::readFromMemory(
      "  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n  5\n1F\n  8\n0\n 10\n0\n 20\n0\n"
      "  0\nENDSEC\n  0\nEOF\n",
      "h");
  // The document wraps the drawing read from memory, so the handle is looked up through the same
  // host as a running drawing.
  Document doc(&link.app, std::move(read));
  EntityRef r = doc.HandleToObject("1F").value;
  const std::string text = axEnt2lspEnt(r);
  EXPECT_EQ(text, "(handent \"1F\")");
  EXPECT_EQ(text.size(), 14u);
}

// The factor is USERR1 / 500: 1000 gives 2, 250 gives 0.5 and 10000 gives 20. A zero USERR1 gives
// 1, not 0.
TEST(MapScaleFactorLink, UserR1Over500) {
  Link link;
  for (auto [userr1, k] : std::vector<std::pair<double, double>>{
           {0, 1}, {500, 1}, {1000, 2}, {2000, 4}, {250, 0.5}, {10000, 20}}) {
    ASSERT_TRUE(link.doc->SetVariable("USERR1", userr1));
    EXPECT_DOUBLE_EQ(MapScaleFactor(*link.doc), k) << userr1;
  }
}

// By default FlagLine draws an old-style 2D polyline from (x, 0) up to (x, y). It goes on the
// current layer, by layer, with width 0 and open, and is appended as the last model space entity.
TEST(FlagLineLink, OldStylePolylineDownToTheXAxis) {
  Link link;
  link.doc->GetLayers().Add("FLAG");
  ASSERT_TRUE(link.doc->SetActiveLayer("FLAG"));
  auto r = FlagLine(*link.doc, 400, 300);
  ASSERT_TRUE(r);
  ModelSpace ms = link.doc->GetModelSpace();
  EXPECT_EQ(ms.Item(ms.Count() - 1).value, r.value);
  EXPECT_EQ(r.value.ObjectName().value, "AcDb2dPolyline");
  EXPECT_EQ(r.value.Coordinates().value, (std::vector<double>{400, 0, 0, 400, 300, 0}));
  EXPECT_EQ(r.value.Layer().value, "FLAG");
  EXPECT_EQ(r.value.Color().value, kColorByLayer);
  EXPECT_EQ(r.value.ConstantWidth().value, 0);
  EXPECT_FALSE(r.value.Closed().value);

  // The current colour goes with the new line.
  ASSERT_TRUE(link.doc->SetVariable("CECOLOR", 1L));
  auto red = FlagLine(*link.doc, -5, 12.5);
  ASSERT_TRUE(red);
  EXPECT_EQ(red.value.Color().value, kMarkRed);
  EXPECT_EQ(red.value.Coordinates().value, (std::vector<double>{-5, 0, 0, -5, 12.5, 0}));
}

// The downward form reverses the two points. The lightweight form gives AcDbPolyline with 2D
// vertices only, four numbers instead of six, in the downward order.
TEST(FlagLineLink, DownwardAndLightweightForms) {
  Link link;
  auto down = FlagLine(*link.doc, 7, 3, FlagLineForm::kOldStyleDown);
  ASSERT_TRUE(down);
  EXPECT_EQ(down.value.ObjectName().value, "AcDb2dPolyline");
  EXPECT_EQ(down.value.Coordinates().value, (std::vector<double>{7, 3, 0, 7, 0, 0}));
  auto lw = FlagLine(*link.doc, 7, 3, FlagLineForm::kLightweight);
  ASSERT_TRUE(lw);
  EXPECT_EQ(lw.value.ObjectName().value, "AcDbPolyline");
  EXPECT_EQ(lw.value.Coordinates().value, (std::vector<double>{7, 3, 7, 0}));
}

// The loop with the largest extent is taken as the outer one wherever it stands in the range.
// Worked: 40 × 30 = 1200, less islands of 10 × 10 = 100 and 5 × 4 = 20, gives 1080.
TEST(BoundaryRegionLink, OuterLoopLessItsIslands) {
  using Loops = std::vector<std::vector<double>>;
  const std::vector<double> outer{0, 0, 40, 0, 40, 30, 0, 30};
  struct Case {
    const char *what;
    Loops loops;
    double area;
  };
  const Case cases[] = {
      {"one loop", {outer}, 1200},
      {"islands before and after the outer loop",
       {{10, 10, 20, 10, 20, 20, 10, 20}, outer, {30, 5, 35, 5, 35, 9, 30, 9}},
       1200 - 100 - 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    ModelSpace ms = link.doc->GetModelSpace();
    ms.AddText("before", {0, 0, 0}, 1);  // not of the region
    for (const auto &loop : c.loops) ms.AddLightWeightPolyline(loop).value.SetClosed(true);
    // The range starts after the text added first, so the text lies outside it. An empty range
    // (Count, Count) gives no region.
    auto region = BoundaryRegionArea(ms, 1, ms.Count());
    ASSERT_TRUE(region);
    EXPECT_NEAR(region->area, c.area, 1e-9);
    EXPECT_EQ(region->outer.Coordinates().value, outer);
    EXPECT_FALSE(BoundaryRegionArea(ms, ms.Count(), ms.Count()));
  }
}

// ---- the folder job ----------------------------------------------------------

std::string ReadAll(const fs::path &p) {
  // Binary mode keeps the bytes exact, so CR LF pairs and GBK bytes compare unchanged.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The folder mixes three drawings whose extensions differ in case, a folder named like a drawing,
// a text file and an unreadable drawing. The open document is saved as open.dxf so its file time
// can show it was never saved again.
struct FolderJobTest : ::testing::Test {
  Link link;
  fs::path dir = link.root / "maps";
  fs::path watch;
  void SetUp() override {
    // The folder sub.dxf must never be listed, even though its name ends in .dxf.
    fs::create_directories(dir / "sub.dxf");  // a folder, not a drawing
    Drawing blank;
    for (const char *n : {"a.dxf", "B.DXF", "宗地图.Dxf"}) blank.save(dir / n);
    WriteFile(dir / "c.txt", "not a drawing");
    // The coordinate "x" is no number, so this drawing is listed but cannot be opened.
    WriteFile(dir / "broken.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nx\n");
    watch = link.paths.resultFile();
    ASSERT_TRUE(link.doc->SaveAs((link.root / "open.dxf").string()));
  }
};

// Names are listed in byte order: "B.DXF" comes before "a.dxf" because uppercase sorts first, and
// the UTF-8 name comes last. Extensions match without regard to case, and c.txt is left out. The
// count returned is the number of drawings worked on, so broken.dxf is not counted.
TEST_F(FolderJobTest, ListsDrawingsIntoWatchTxtAndWorksOnEachAlone) {
  const fs::file_time_type before = fs::last_write_time(link.root / "open.dxf");
  link.ui.folderAnswers = {dir.string() + "/"};  // a trailing separator gets no second one
  std::vector<std::string> worked;
  FolderJob job;
  job.zoomExtents = true;
  job.work = [&](Document &d) {
    worked.push_back(d.FullName());
    // The work runs with the drawing it is given made the active document.
    EXPECT_EQ(link.app.ActiveDocument(), &d);
    d.GetModelSpace().AddText("done", {0, 0, 0}, 1);
  };
  EXPECT_EQ(FolderDwgBatch(link.session, job), 3);
  EXPECT_EQ(link.ui.folderPrompts, (std::vector<std::string>{"请选择要操作的目录"}));

  std::vector<std::string> listed = ReadLines(watch);
  const std::string d = dir.string() + "/";
  EXPECT_EQ(listed, (std::vector<std::string>{d + "B.DXF", d + "a.dxf", d + "broken.dxf",
                                              d + "宗地图.Dxf"}));
  // The broken drawing was passed over: nothing else was worked on, saved or closed for it.
  EXPECT_EQ(worked, (std::vector<std::string>{d + "B.DXF", d + "a.dxf", d + "宗地图.Dxf"}));
  for (const char *n : {"a.dxf", "B.DXF", "宗地图.Dxf"}) {
    auto back = Drawing::read(dir / n);
    ASSERT_FALSE(back->modelSpace().empty()) << n;
    EXPECT_EQ(as<Text>(back->modelSpace().back())->text(), "done");
  }
  // The drawing that was open before stays open, active and untouched.
  EXPECT_EQ(link.app.GetDocuments().Count(), 1);
  EXPECT_EQ(link.app.ActiveDocument(), link.doc);
  EXPECT_EQ(link.doc->GetModelSpace().Count(), 0);
  // An unchanged file time shows the drawing open beforehand was not saved by the job.
  EXPECT_EQ(fs::last_write_time(link.root / "open.dxf"), before);
  EXPECT_TRUE(link.ui.messages.empty());
}

// The folder as chosen is the folder worked on: "maps " is not "maps". Only
// an answer naming nothing as given is taken without its blanks (typed).
TEST_F(FolderJobTest, AChosenFolderKeepsItsBlanksATypedOneLosesThem) {
  // A folder whose name ends in a blank sits beside "maps".
  const fs::path blank = link.root / "maps ";
  fs::create_directories(blank);
  Drawing().save(blank / "c.dxf");
  std::vector<std::string> worked;
  FolderJob job;
  job.work = [&](Document &d) {
    worked.push_back(d.FullName());
    d.GetModelSpace().AddText("done", {0, 0, 0}, 1);
  };
  link.ui.folderAnswers = {blank.string()};
  // Taken as given, the answer names "maps ", so only c.dxf is worked on and the drawings in
  // "maps" stay empty.
  EXPECT_EQ(FolderDwgBatch(link.session, job), 1);
  EXPECT_EQ(worked, (std::vector<std::string>{blank.string() + "/c.dxf"}));
  EXPECT_FALSE(Drawing::read(blank / "c.dxf")->modelSpace().empty());
  for (const char *n : {"a.dxf", "B.DXF", "宗地图.Dxf"})
    EXPECT_TRUE(Drawing::read(dir / n)->modelSpace().empty()) << n;

  worked.clear();
  // With blanks on both sides, this answer names no folder as given, so it is trimmed to "maps".
  // c.dxf keeps its single entity.
  link.ui.folderAnswers = {"  " + dir.string() + " "};
  EXPECT_EQ(FolderDwgBatch(link.session, job), 3);
  EXPECT_EQ(worked.front(), dir.string() + "/B.DXF");
  EXPECT_EQ(Drawing::read(blank / "c.dxf")->modelSpace().size(), 1u);
}

TEST_F(FolderJobTest, ListFileIsGbkWithCrLfAndFailuresAreSkipped) {
  // A name the GBK list cannot hold is passed over; the others are listed.
  Drawing().save(dir / "图\xF0\x9F\x98\x80.dxf");
  link.ui.folderAnswers = {dir.string()};
  const std::string d = dir.string() + "/";
  std::vector<std::string> worked;
  FolderJob job;
  job.work = [&](Document &doc) {
    worked.push_back(doc.FullName());
    doc.GetModelSpace().AddText("done", {0, 0, 0}, 1);
    // A failure in the middle of the work on one drawing.
    if (doc.FullName() == d + "a.dxf") throw VbError(5, "Invalid procedure call or argument");
  };
  // a.dxf still counts among the 3, although its work threw.
  EXPECT_EQ(FolderDwgBatch(link.session, job), 3);

  std::ifstream in(watch, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each line ends in CR LF, and the Chinese name is written as GBK bytes, not UTF-8.
  EXPECT_EQ(bytes, d + "B.DXF\r\n" + d + "a.dxf\r\n" + d + "broken.dxf\r\n" + d +
                       Utf8ToGbk("宗地图") + ".Dxf\r\n");
  // The failing drawing was still saved and closed; the run went on.
  EXPECT_EQ(worked, (std::vector<std::string>{d + "B.DXF", d + "a.dxf", d + "宗地图.Dxf"}));
  EXPECT_EQ(as<Text>(Drawing::read(dir / "a.dxf")->modelSpace().back())->text(), "done");
  EXPECT_EQ(link.app.GetDocuments().Count(), 1);
  EXPECT_EQ(link.app.ActiveDocument(), link.doc);
}

// An open document for a listed file is reused, not opened a second time. docs[1] is the user's
// document. The file ends with both texts, and the document stays open and marked saved.
TEST_F(FolderJobTest, ADrawingTheUserHasOpenIsWorkedOnWhereItStands) {
  // The user works on a.dxf: the job takes that document, not a second copy
  // from the file, saves it with the user's change and its own, and leaves
  // it open.
  auto mine = link.app.GetDocuments().Open((dir / "a.dxf").string());
  ASSERT_TRUE(mine);
  Document *user = mine.value;
  ASSERT_TRUE(user->GetModelSpace().AddText("mine", {0, 0, 0}, 1));
  link.ui.folderAnswers = {dir.string()};
  const std::string d = dir.string() + "/";
  std::vector<std::string> worked;
  std::vector<Document *> docs;
  FolderJob job;
  job.work = [&](Document &doc) {
    worked.push_back(doc.FullName());
    docs.push_back(&doc);
    doc.GetModelSpace().AddText("done", {0, 0, 0}, 1);
  };
  EXPECT_EQ(FolderDwgBatch(link.session, job), 3);
  EXPECT_EQ(worked, (std::vector<std::string>{d + "B.DXF", d + "a.dxf", d + "宗地图.Dxf"}));
  EXPECT_EQ(docs[1], user);
  EXPECT_EQ(as<Text>(Drawing::read(dir / "宗地图.Dxf")->modelSpace().back())->text(), "done");
  auto back = Drawing::read(dir / "a.dxf");
  ASSERT_EQ(back->modelSpace().size(), 2u);
  EXPECT_EQ(as<Text>(&back->modelSpace().at(0))->text(), "mine");
  EXPECT_EQ(as<Text>(back->modelSpace().back())->text(), "done");
  // Still open, saved; the others closed.
  EXPECT_EQ(link.app.GetDocuments().Count(), 2);
  EXPECT_EQ(link.app.GetDocuments().Find(d + "a.dxf"), user);
  EXPECT_TRUE(user->Saved());
}

TEST_F(FolderJobTest, CancelEmptyFolderAndSaveAs) {
  FolderJob job;
  int calls = 0;
  job.work = [&](Document &) { ++calls; };
  // Cancel (and a folder of blanks): no list, no message.
  link.ui.folderAnswers = {"", "   "};
  EXPECT_EQ(FolderDwgBatch(link.session, job), 0);
  EXPECT_EQ(FolderDwgBatch(link.session, job), 0);
  EXPECT_FALSE(fs::exists(watch));

  // An empty folder: an empty list, nothing opened.
  fs::create_directories(link.root / "empty");
  link.ui.folderAnswers = {(link.root / "empty").string()};
  // An empty folder still writes the result file, with no lines in it, and calls no work.
  EXPECT_EQ(FolderDwgBatch(link.session, job), 0);
  EXPECT_TRUE(fs::exists(watch));
  EXPECT_TRUE(ReadLines(watch).empty());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(link.app.ActiveDocument(), link.doc);

  // A job that renames: each drawing saved under its new name, the old file kept.
  link.ui.folderAnswers = {dir.string()};
  // saveAs gives the full new path for each drawing, so a.dxf is written to a.dxf.new.dxf and
  // a.dxf stays on disk.
  job.saveAs = [&](Document &d) { return d.FullName() + ".new.dxf"; };
  EXPECT_EQ(FolderDwgBatch(link.session, job), 3);
  EXPECT_TRUE(fs::exists(dir / "a.dxf.new.dxf"));
  EXPECT_TRUE(fs::exists(dir / "a.dxf"));
  EXPECT_EQ(link.app.GetDocuments().Count(), 1);
}

// decide returns a verdict for each drawing: save under a new path, close without saving, stop, or
// the default, which saves in place. The report collects drawings that could not be opened or
// saved, and where the run stopped.
TEST_F(FolderJobTest, TheWorkDecidesPerDrawingAndTheReportNamesFailures) {
  const std::string d = dir.string() + "/";
  // "a b.dxf" sorts before "a.dxf" because a blank (0x20) comes before '.'.
  Drawing().save(dir / "a b.dxf");
  Drawing().save(dir / "z.dxf");
  // The user has a.dxf open in the drawing window, with a change: the job
  // works on that document, saves it and leaves it open.
  Document *mine = link.app.GetDocuments().Open(d + "a.dxf").value;
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(mine->GetModelSpace().AddText("mine", {0, 0, 0}, 1));
  std::map<std::string, std::string> before;
  // These three files are expected to keep their bytes: one closed unsaved, one saved only under a
  // new name, and one stopped on.
  for (const char *n : {"a b.dxf", "B.DXF", "宗地图.Dxf"}) before[n] = ReadAll(dir / n);
  link.ui.folderAnswers = {dir.string()};
  std::vector<std::string> worked;
  FolderJob job;
  job.decide = [&](Document &doc) {
    worked.push_back(doc.FullName());
    doc.GetModelSpace().AddText("done", {0, 0, 0}, 1);
    const std::string name = doc.Name();
    if (name == "B.DXF") return FolderStep{FolderVerdict::kSaveAs, d + "B-new.dxf"};
    if (name == "a b.dxf") return FolderStep{FolderVerdict::kCloseUnsaved, {}};
    if (name == "宗地图.Dxf") return FolderStep{FolderVerdict::kStop, {}};
    return FolderStep{};
  };
  FolderReport report;
  // Five drawings reach decide, and the run returns 4.
  EXPECT_EQ(FolderDwgBatch(link.session, job, &report), 4);
  EXPECT_TRUE(report.picked);
  EXPECT_EQ(worked, (std::vector<std::string>{d + "B.DXF", d + "a b.dxf", d + "a.dxf", d + "z.dxf",
                                              d + "宗地图.Dxf"}));
  EXPECT_EQ(report.notOpened, (std::vector<std::string>{d + "broken.dxf"}));
  EXPECT_TRUE(report.notSaved.empty());
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.stoppedAt, d + "宗地图.Dxf");
  // Saved under the new name, the old file as it was; closed unsaved; the
  // user's drawing saved with their change and the job's, and still open;
  // saved in place; the stopping drawing open.
  EXPECT_EQ(as<Text>(Drawing::read(dir / "B-new.dxf")->modelSpace().back())->text(), "done");
  for (const auto &[name, bytes] : before) EXPECT_EQ(ReadAll(dir / name), bytes) << name;
  const auto a = Drawing::read(dir / "a.dxf");
  ASSERT_GE(a->modelSpace().size(), 2u);
  EXPECT_EQ(as<Text>(&a->modelSpace().at(a->modelSpace().size() - 2))->text(), "mine");
  EXPECT_EQ(as<Text>(a->modelSpace().back())->text(), "done");
  EXPECT_EQ(link.app.GetDocuments().Find(d + "a.dxf"), mine);
  EXPECT_TRUE(mine->Saved());
  EXPECT_EQ(as<Text>(Drawing::read(dir / "z.dxf")->modelSpace().back())->text(), "done");
  // Three documents remain open: the original, the user's a.dxf, and the drawing the job stopped
  // on, which is left active.
  EXPECT_EQ(link.app.GetDocuments().Count(), 3);
  EXPECT_EQ(link.app.ActiveDocument()->FullName(), d + "宗地图.Dxf");

  // The listing alone: the same list, nothing opened.
  link.ui.folderAnswers = {dir.string(), ""};
  auto listing = ListFolderDrawings(link.session);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->folder, d);
  EXPECT_EQ(listing->paths, ReadLines(watch));
  // Seven entries: the six drawings from before plus B-new.dxf written by the job, with broken.dxf
  // still among them.
  EXPECT_EQ(listing->paths.size(), 7u);
  EXPECT_EQ(link.app.GetDocuments().Count(), 3);
  EXPECT_FALSE(ListFolderDrawings(link.session));
}

// Names the GBK list cannot hold, or could not be read back from it unchanged, are reported in
// notListed with a reason. They are not listed and not opened. The current folder is moved to a
// folder of look-alike files, so any split or trimmed name that was opened would change them.
TEST_F(FolderJobTest, AGbkFolderReadsBackAndNamesTheListCannotHoldAreNamedNotOpened) {
  const fs::path pt = link.root / "平潭";
  fs::create_directories(pt);
  const std::string d = pt.string() + "/";
  struct Name {
    const char *file;
    const char *why;  // empty: listed and worked on
  };
  // In name order, as they are listed.
  const Name names[] = {
      {"2530.20-438.50.dxf", ""},
      {"a.dxf", ""},
      {"a.dxf ", "文件名以空格结尾"},  // read back trimmed it would be a.dxf
      {"h_cr\ra.dxf", "文件名中有换行符"},
      {"h_new\nline.dxf", "文件名中有换行符"},
      {"\xC6\xBD\xFF.dxf", "文件名的编码无法识别"},
      {"图\xF0\x9F\x98\x80.dxf", "文件名中有GBK编码中没有的字"},
  };

  for (const Name &n : names) Drawing().save(pt / n.file);
  // The program's current folder holds drawings named like the parts of a
  // broken name: none of them may be touched.
  const fs::path cwd = link.root / "cwd";
  fs::create_directories(cwd);
  for (const char *n : {"line.dxf", "a.dxf"}) Drawing().save(cwd / n);
  const std::string lineBefore = ReadAll(cwd / "line.dxf"), aBefore = ReadAll(cwd / "a.dxf");
  const fs::path was = fs::current_path();
  // Relative names that come from a broken list would resolve here, against cwd.
  fs::current_path(cwd);

  link.ui.folderAnswers = {pt.string()};
  std::vector<std::string> worked;
  FolderJob job;
  job.work = [&](Document &doc) {
    worked.push_back(doc.FullName());
    doc.GetModelSpace().AddText("done", {0, 0, 0}, 1);
  };
  FolderReport report;
  FolderDwgBatch(link.session, job, &report);
  fs::current_path(was);

  // Only the two clean names reach the list, in GBK with CR LF. "2530…" comes first because digits
  // sort before letters.
  EXPECT_EQ(ReadAll(watch), Utf8ToGbk(d + "2530.20-438.50.dxf\r\n" + d + "a.dxf\r\n"));
  EXPECT_EQ(worked, (std::vector<std::string>{d + "2530.20-438.50.dxf", d + "a.dxf"}));
  EXPECT_TRUE(report.notOpened.empty());
  std::vector<FolderFailure> unlisted;
  for (const Name &n : names) {
    // An empty reason marks a name that is listed and worked on.
    if (!*n.why) continue;
    std::string shown = d + n.file;
    // The name as shown replaces a CR or LF with ⏎. Each test name holds at most one of them, so
    // replacing the first occurrence is enough.
    for (const char *brk : {"\n", "\r"})
      if (auto at = shown.find(brk); at != std::string::npos) shown.replace(at, 1, "⏎");
    // A byte that is no text shows as "?".
    if (auto at = shown.find('\xFF'); at != std::string::npos) shown.replace(at, 1, "?");
    unlisted.push_back({shown, std::string(n.why) + "，不能写入图形列表"});
  }
  EXPECT_EQ(report.notListed, unlisted);
  for (const Name &n : names)
    EXPECT_EQ(Drawing::read(pt / n.file)->modelSpace().size(), *n.why ? 0u : 1u) << n.file;
  EXPECT_EQ(ReadAll(cwd / "line.dxf"), lineBefore);
  EXPECT_EQ(ReadAll(cwd / "a.dxf"), aBefore);
  EXPECT_EQ(link.app.GetDocuments().Count(), 1);
}

// With no started host, the folder is still listed, here one line, but nothing is opened. The
// result is 0 and no message is shown.
TEST(FolderJobNoHost, ListsButOpensNothing) {
  Link link(false);
  fs::create_directories(link.root / "maps");
  Drawing().save(link.root / "maps" / "a.dxf");
  link.ui.folderAnswers = {(link.root / "maps").string()};
  int calls = 0;
  FolderJob job;
  job.work = [&](Document &) { ++calls; };
  EXPECT_EQ(FolderDwgBatch(link.session, job), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(link.ui.messages.empty());  // the folder jobs do not report the missing host here
  EXPECT_EQ(ReadLines(link.paths.resultFile()).size(), 1u);
}

}  // namespace
}  // namespace varnoth::cad

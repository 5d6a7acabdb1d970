// The engineering-frame and drawing-output commands in the drawing host:
// small drawings made in the test, the person's answers scripted, drawings
// and written files read back.

#include "sheets/frame_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cad/automation/acad_link.h"
#include "common/textfile.h"
#include "sheets_host.h"
#include "test_support.h"

namespace varnoth::sheets {
namespace {

using cad::Document;
using cad::EntityRef;
using test::Count;
using test::ExpectAudited;
using test::FileTexts;
using test::SheetsHost;
using test::Texts;
namespace fs = std::filesystem;

const std::vector<std::string> &CommandLine(SheetsHost &h) { return h.input.commandLine; }

bool Said(SheetsHost &h, const std::string &text) {
  for (const std::string &s : h.input.commandLine)
    if (s.find(text) != std::string::npos) return true;
  return false;
}

EntityRef Rectangle(Document &d, double x0, double y0, double x1, double y1,
                    bool upperRightFirst = false) {
  std::vector<double> xy = upperRightFirst ? std::vector<double>{x1, y1, x0, y1, x0, y0, x1, y0}
                                           : std::vector<double>{x0, y0, x1, y0, x1, y1, x0, y1};
  EntityRef r = d.GetModelSpace().AddLightWeightPolyline(xy).value;
  r.SetClosed(true);
  return r;
}

std::string Sel(std::initializer_list<EntityRef> es) {
  std::string s = "select";
  for (const EntityRef &e : es) s.append(" ").append(e.Handle());
  return s;
}

// ---- the frame and its template --------------------------------------------------

TEST(FrameTemplate, DefaultsDrawSaveAndInsertAlongASide) {
  SheetsHost h;
  h.doc->GetModelSpace().AddCircle({10, 10, 0}, 1);  // a drawing that already holds entities
  for (int i = 0; i < 3; ++i) h.Answer("enter");
  shengchenggongchengtk_Click(h.session);
  EXPECT_EQ(CommandLine(h).back(), kFrameSaved);
  const fs::path tpl = h.paths.workDir() / "工程图纸图框.dxf";
  ASSERT_TRUE(fs::exists(tpl));
  EXPECT_EQ(h.input.prompts[0], kFrameWidthPrompt);
  EXPECT_EQ(h.input.prompts[2], kFrameScalePrompt);
  // Every entity on TK, the outer border 0.5 outside with width 0.25.
  int outer = 0;
  for (const EntityRef &e : h.doc->GetModelSpace().Items()) {
    EXPECT_EQ(e.Layer().value, "TK");
    if (e.ConstantWidth() && e.ConstantWidth().value == 0.25) {
      ++outer;
      auto box = e.GetBoundingBox().value;
      EXPECT_NEAR(box.first.x, -0.5, 1e-9);
      EXPECT_NEAR(box.second.y, 189.5, 1e-9);
    }
  }
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(Count(Texts(*h.doc), "比例：1：500"), 1);
  ExpectAudited(tpl);

  // 添加工程图框 on a polyline whose first side runs up from (0, 0): the
  // frame turned by π/2, the polyline gone.
  Document *other = h.app.GetDocuments().Add().value;
  EntityRef mark = other->GetModelSpace().AddLightWeightPolyline({0, 0, 0, 10, -5, 10}).value;
  h.Answer(Sel({mark}));
  tukuang2000_Click(h.session);
  EXPECT_FALSE(mark.valid());
  const auto texts = Texts(*other);
  ASSERT_EQ(Count(texts, "图号001"), 1);
  for (const auto &t : texts) {
    if (t.text != "图号001") continue;
    EXPECT_NEAR(t.at.x, -186.52285, 1e-6);
    EXPECT_NEAR(t.at.y, 426.1427, 1e-6);
  }
  for (const EntityRef &e : other->GetModelSpace().Items())
    EXPECT_NE(e.EntityName().value, "INSERT");
}

TEST(FrameTemplate, EscDrawsNothingAndAFailedSaveIsSaid) {
  SheetsHost h;
  h.Answer("int 300");
  h.Answer("esc");
  shengchenggongchengtk_Click(h.session);
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 0);
  EXPECT_FALSE(fs::exists(h.paths.workDir() / "工程图纸图框.dxf"));

  // The template's name taken by a folder: the save fails and is said so.
  fs::create_directories(h.paths.workDir() / "工程图纸图框.dxf" / "x");
  for (int i = 0; i < 3; ++i) h.Answer("enter");
  shengchenggongchengtk_Click(h.session);
  EXPECT_NE(CommandLine(h).back(), kFrameSaved);
  EXPECT_NE(CommandLine(h).back().find("未能保存"), std::string::npos);
}

TEST(FrameTemplate, MissingFilesAreNamedAndMarksKept) {
  SheetsHost h;
  EntityRef mark = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 10, 0}).value;
  tukuang2000_Click(h.session);  // neither template nor common file
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, std::string(kNoFrameFile) + "\r\n" + kNoTemplateHint);

  const fs::path bad = h.root / "bad.dxf";
  std::ofstream(bad) << "not a drawing";
  h.session.publicFileName = bad.string();
  h.Answer(Sel({mark}));
  tukuang2000_Click(h.session);
  EXPECT_TRUE(mark.valid());  // nothing inserted: the mark stays
  // The drawing reader's refusal, naming the file and its line.
  const std::string refusal = "无法插入文件：\r“" + bad.string() + "” 不是有效的 DXF 文件：第 1 行";
  EXPECT_EQ(h.ui.messages.back().text.rfind(refusal, 0), 0u) << h.ui.messages.back().text;

  insertdwgfiles_Click(h.session);
  EXPECT_EQ(h.ui.messages.back().text.rfind(refusal, 0), 0u) << h.ui.messages.back().text;
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 1);
}

// ---- texts along a frame -----------------------------------------------------------

TEST(FrameTexts, CrossingTextsErasedOthersKept) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  EntityRef frame = Rectangle(*h.doc, 0, 0, 100, 50);
  EntityRef onBorder = ms.AddText("AB", {50, -0.1, 0}, 0.3).value;
  EntityRef onHalf = ms.AddText("AB", {60, -0.6, 0}, 0.2).value;     // crosses the 0.5 parallel
  EntityRef onOneHalf = ms.AddText("AB", {70, -1.6, 0}, 0.2).value;  // crosses the 1.5 parallel
  EntityRef between = ms.AddText("AB", {40, -1.2, 0}, 0.2).value;    // touches no line
  EntityRef inside = ms.AddText("AB", {50, 25, 0}, 2).value;
  EntityRef mtext = ms.AddMText({50, 0.5, 0}, 10, "多行").value;
  EntityRef line = ms.AddLine({50, -5, 0}, {50, 5, 0}).value;
  h.Answer("esc");
  deletetextfortk_Click(h.session);  // cancelled pick: nothing changes
  EXPECT_TRUE(onBorder.valid());
  h.Answer("entity " + frame.Handle());
  deletetextfortk_Click(h.session);
  EXPECT_FALSE(onBorder.valid());
  EXPECT_FALSE(onHalf.valid());
  EXPECT_FALSE(onOneHalf.valid());
  for (const EntityRef &kept : {frame, between, inside, mtext, line}) EXPECT_TRUE(kept.valid());
  EXPECT_EQ(ms.Count(), 5);  // no offset copies left

  // A picked line is no frame: nothing erased.
  EntityRef crossing = ms.AddText("AB", {50, 0, 0}, 1).value;
  h.Answer("entity " + line.Handle());
  deletetextfortk_Click(h.session);
  EXPECT_TRUE(crossing.valid());
}

// ---- sheet files ------------------------------------------------------------------------

TEST(SheetOutput, FramesToFilesSameNamesAndShortFrames) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  EntityRef a = Rectangle(*h.doc, 438500, 2530200, 438750, 2530400);
  ms.AddText("甲", {438600, 2530300, 0}, 2);
  ms.AddLine({438400, 2530300, 0}, {438600, 2530300, 0});                 // crosses a's edge
  EntityRef b = Rectangle(*h.doc, 438504.9, 2530195.1, 438700, 2530300);  // same name as a
  EntityRef c = h.doc->GetModelSpace().AddLightWeightPolyline({0, 0, 10, 0, 10, 10}).value;
  ms.AddText("远", {0, 900000, 0}, 2);
  const fs::path out = h.root / "out";
  fs::create_directories(out);
  h.ui.folderAnswers.push_back(out.string());
  h.Answer(Sel({a, b, c}));
  zhenggui_fenfu_Click(h.session);
  const fs::path first = out / "2530.20-438.50.dxf", second = out / "2530.20-438.50(2).dxf";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_EQ(Count(FileTexts(h.app, first), "甲"), 1);
  EXPECT_EQ(Count(FileTexts(h.app, first), "远"), 0);
  EXPECT_TRUE(Said(h, "正在输出文件:" + first.string()));
  EXPECT_TRUE(Said(h, "\r\nfinish: 2"));
  EXPECT_TRUE(Said(h, "2530.20-438.50.dxf -> 2530.20-438.50(2).dxf"));
  EXPECT_TRUE(Said(h, "句柄 " + c.Handle()));
  EXPECT_EQ(ms.Count(), 6);  // the drawing keeps everything
  EXPECT_EQ(h.ui.folderPrompts.back(), "请选择要存放分幅图的目录");
  ExpectAudited(first);
}

TEST(SheetOutput, NumberedFilesAndCancels) {
  SheetsHost h;
  EntityRef a = Rectangle(*h.doc, 0, 0, 10, 10);
  EntityRef b = Rectangle(*h.doc, 20, 0, 30, 10);
  const fs::path out = h.root / "out";
  fs::create_directories(out);
  h.ui.folderAnswers.push_back(out.string() + "/");
  h.Answer(Sel({a, b}));
  h.Answer("string 12");
  piliangfenfu_Click(h.session);
  EXPECT_TRUE(fs::exists(out / "Trim12.dxf"));
  EXPECT_TRUE(fs::exists(out / "Trim13.dxf"));
  EXPECT_TRUE(Said(h, "\r\nfinish: 13"));

  // No frame picked, start 0: finish:-1. A cancelled folder: nothing at all.
  h.ui.folderAnswers.push_back(out.string());
  h.Answer("enter");
  h.Answer("string 0");
  piliangfenfu_Click(h.session);
  EXPECT_EQ(CommandLine(h).back(), "\r\nfinish:-1");
  const size_t said = CommandLine(h).size();
  zhenggui_fenfu_Click(h.session);
  EXPECT_EQ(CommandLine(h).size(), said);

  // A folder that does not exist is named before any frame is picked.
  const fs::path missing = h.root / "missing" / "deeper";
  h.ui.folderAnswers.push_back(missing.string());
  zhenggui_fenfu_Click(h.session);
  EXPECT_EQ(h.ui.messages.back().text, "目录不存在：" + missing.string());
  EXPECT_EQ(CommandLine(h).size(), said);
  EXPECT_FALSE(fs::exists(h.root / "missing"));

  // A folder no file can be written into: the files not written are named.
  h.ui.folderAnswers.push_back("/proc/self");
  h.Answer(Sel({a}));
  zhenggui_fenfu_Click(h.session);
  EXPECT_TRUE(Said(h, "以下文件未能写出："));
}

// ---- trimming, rotation, print frames ------------------------------------------------

TEST(FreeSheetTrim, UpperRightFirstVertexTrimsOutside) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  EntityRef boundary = Rectangle(*h.doc, 0, 0, 100, 50, true);
  EntityRef across = ms.AddLine({-50, 25, 0}, {150, 25, 0}).value;
  EntityRef inside = ms.AddLine({10, 10, 0}, {20, 20, 0}).value;
  h.doc->GetLayers().Add("dgx");
  EntityRef contour = ms.AddLightWeightPolyline({10, 30, 40, 30}).value;
  contour.SetLayer("dgx");
  contour.SetElevation(35);
  h.Answer("entity " + boundary.Handle());
  trimdwgfile_Click(h.session);
  EXPECT_EQ(contour.Elevation().value, 0);
  EXPECT_TRUE(inside.valid());
  EXPECT_EQ(inside.EndPoint().value, (Point3{20, 20, 0}));
  auto bc = boundary.Coordinates().value;
  EXPECT_EQ(bc, (std::vector<double>{100, 50, 0, 50, 0, 0, 100, 0}));  // the sheet itself untouched
  // The line crossing the sheet is cut at its edges.
  double minX = 1e9, maxX = -1e9;
  for (const EntityRef &e : ms.Items()) {
    if (e.EntityName().value != "LINE" || e == inside) continue;
    minX = std::min({minX, e.StartPoint().value.x, e.EndPoint().value.x});
    maxX = std::max({maxX, e.StartPoint().value.x, e.EndPoint().value.x});
  }
  EXPECT_NEAR(minX, 0, 1e-6);
  EXPECT_NEAR(maxX, 100, 1e-6);
  (void)across;
  EXPECT_EQ(h.doc->sentCommands().size(), 12u);  // 4 offsets, 8 trims
  EXPECT_EQ(h.doc->sentCommands()[0].find("_offset\rThrough\r(handent \"" + boundary.Handle()), 0u);

  // A line picked as boundary: nothing changes.
  const size_t sent = h.doc->sentCommands().size();
  h.Answer("entity " + inside.Handle());
  trimdwgfile_Click(h.session);
  EXPECT_EQ(h.doc->sentCommands().size(), sent);
}

TEST(Rotation, MinusFortyFiveDegreesAndXZero) {
  SheetsHost h;
  EntityRef line = h.doc->GetModelSpace().AddLine({100, 100, 0}, {200, 200, 0}).value;
  h.Answer("point 100,100");
  h.Answer("point 200,200");
  rotatedwgfile_Click(h.session);
  EXPECT_EQ(h.doc->sentCommands().back(), "Rotate\rAll\r\r100,100,0\rR\r100,100,0\r200,200,0\r0\r");
  EXPECT_NEAR(line.EndPoint().value.x, 100 + 100 * std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(line.EndPoint().value.y, 100, 1e-6);
  EXPECT_EQ(cad::VariantNumber(h.doc->GetVariable("OSMODE").value), 1);
  h.Answer("point 0,100");
  h.Answer("point 200,200");
  rotatedwgfile_Click(h.session);
  EXPECT_EQ(h.doc->sentCommands().size(), 1u);
}

TEST(PrintFrameCommand, A3AtFiveHundredAndCancels) {
  SheetsHost h;
  for (const char *a : {"real 1", "enter", "real 500", "point 0,0", "point 400,285"}) h.Answer(a);
  greatusersize_Click(h.session);
  const auto frames = h.doc->GetModelSpace().Items();
  ASSERT_EQ(frames.size(), 9u);
  for (const EntityRef &f : frames) {
    EXPECT_EQ(f.EntityName().value, "POLYLINE");
    EXPECT_TRUE(f.Closed().value);
    EXPECT_EQ(f.Layer().value, "0");
  }
  EXPECT_EQ(frames[1].Coordinates().value[1], 142.5);  // the second frame sits above the first
  for (const char *a : {"real 3", "real 100", "real 50", "point 0,0", "esc"}) h.Answer(a);
  greatusersize_Click(h.session);
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 9);
}

// ---- batch insertion -------------------------------------------------------------------

// Two drawings named a.dxf in two folders, each with one text.
struct TwoSameNames : SheetsHost {
  fs::path one = root / "one" / "a.dxf", two = root / "two" / "a.dxf";
  TwoSameNames() {
    for (const auto &[p, text] : {std::pair{one, "一"}, std::pair{two, "二"}}) {
      fs::create_directories(p.parent_path());
      Document *d = app.GetDocuments().Add().value;
      d->GetModelSpace().AddText(text, {1, 1, 0}, 1);
      EXPECT_TRUE(d->SaveAs(p.string()));
      d->Close();
    }
    app.SetActiveDocument(doc);
  }
};

TEST(BatchInsertionHost, SameBaseNameFromTwoFoldersKeepsBoth) {
  TwoSameNames h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  auto r1 = ms.InsertBlock({0, 0, 0}, h.one.string(), 1, 1, 1, 0);
  auto r2 = ms.InsertBlock({0, 0, 0}, h.two.string(), 1, 1, 1, 0);
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1.value.Name().value, "a");
  EXPECT_EQ(r2.value.Name().value, "a_2");
  auto r3 = ms.InsertBlock({0, 0, 0}, h.one.string(), 1, 1, 1, 0);  // the same file: redefined
  EXPECT_EQ(r3.value.Name().value, "a");
  auto exploded = r2.value.Explode();
  ASSERT_TRUE(exploded);
  EXPECT_EQ(exploded.value[0].TextString().value, "二");
  // An update of a deleted reference answers E_UNEXPECTED.
  r1.value.Delete();
  EXPECT_EQ(r1.value.Update().hr, cad::kHrUnexpected);
}

TEST(BatchInsertionHost, MergeExplodesInListOrderAndNamesAFailure) {
  TwoSameNames h;
  DrawingList l;
  l.append(h.one.string(), true);
  l.append((h.root / "skipped.dxf").string(), false);
  l.append(" " + h.two.string() + " ", true);
  MergeDrawings(h.session, l, true);
  EXPECT_EQ(CommandLine(h).back(), "OK！Finish:2");
  const auto texts = Texts(*h.doc);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "一");
  EXPECT_EQ(texts[1].text, "二");
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 2);  // the references deleted

  // Unexploded: references stay. A drawing that cannot be inserted ends the
  // merge with a message naming it.
  l.marked[1] = true;
  const size_t said = CommandLine(h).size();
  MergeDrawings(h.session, l, false);
  EXPECT_EQ(CommandLine(h).size(), said);
  EXPECT_NE(h.ui.messages.back().text.find("skipped.dxf"), std::string::npos);
  EXPECT_EQ(h.doc->GetModelSpace().Count(), 3);
}

// The open drawing among those merged as blocks: once it holds a reference
// to its own block, merging it again would make the block insert itself,
// which is refused with a message naming the block; the block keeps its
// content. So is a drawing whose dimensions take their arrows from the block
// its name makes.
TEST(BatchInsertionHost, MergeNeverMakesTheOpenDrawingsBlockInsertItself) {
  TwoSameNames h;
  const fs::path self = h.root / "路.dxf", arrow = h.root / "ARW.dxf";
  fs::copy_file(varnoth::test::fixture("cad/arrow_r2000.dxf"), arrow);
  h.doc->GetModelSpace().AddText("路", {1, 1, 0}, 1);
  ASSERT_TRUE(h.doc->SaveAs(self.string()));
  DrawingList first;
  first.append(self.string(), true);
  MergeDrawings(h.session, first, false);
  ASSERT_TRUE(h.doc->Save());
  ASSERT_NE(h.doc->drawing().block("路"), nullptr);
  ASSERT_EQ(h.doc->drawing().block("路")->entities.size(), 1u);
  struct Case {
    const char *name;
    fs::path file;
    const char *block;
    size_t kept;  // entities of the block, which stays as it was
  } const cases[] = {{"the open drawing again", self, "路", 1},
                     {"a dimension's arrows", arrow, "ARW", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrawingList l;
    l.append(c.file.string(), true);
    h.ui.messages.clear();
    MergeDrawings(h.session, l, false);
    ASSERT_FALSE(h.ui.messages.empty());
    EXPECT_EQ(h.ui.messages.back().text,
              std::string("无法插入文件：\r块“") + c.block + "”将引用它自己，不能插入。");
    const cad::Block *b = h.doc->drawing().block(c.block);
    EXPECT_EQ(b ? b->entities.size() : 0u, c.kept);
    if (c.kept) {
      EXPECT_EQ(b->entities.at(0).type(), "TEXT");
    }
    EXPECT_EQ(h.doc->GetModelSpace().Count(), 2);
  }
}

TEST(BatchInsertionHost, ScriptWayInsertsExploded) {
  TwoSameNames h;
  h.ui.fileAnswers.push_back({h.one.string(), h.two.string()});
  InsertByScript(h.session);
  const fs::path script = InsertScriptPath(h.session);
  EXPECT_EQ(ReadText(script), "-insert\r\n*" + h.one.string() +
                                  "\r\n0,0,0\r\n\r\n\r\n-insert\r\n*" + h.two.string() +
                                  "\r\n0,0,0\r\n\r\n\r\n");
  EXPECT_EQ(Count(Texts(*h.doc), "一"), 1);
  EXPECT_EQ(Count(Texts(*h.doc), "二"), 1);
  EXPECT_EQ(CommandLine(h).back(), kScriptDone);
  EXPECT_EQ(cad::VariantNumber(h.doc->GetVariable("FILEDIA").value), 1);
  EXPECT_EQ(h.ui.fileRequests.back().title, "选择待插入的文件");

  // A name holding a line break is refused before anything is written.
  fs::remove(script);
  h.ui.fileAnswers.push_back({h.one.string() + "\r\nerase\rall\r\r"});
  InsertByScript(h.session);
  EXPECT_FALSE(fs::exists(script));
  EXPECT_NE(h.ui.messages.back().text.find("换行符"), std::string::npos);
  // Cancelled dialog: nothing sent.
  const size_t sent = h.doc->sentCommands().size();
  InsertByScript(h.session);
  EXPECT_EQ(h.doc->sentCommands().size(), sent);
}

// ---- folder jobs and output by layer ------------------------------------------------------

// A folder of three drawings (red entities on layer L; one named without a
// dot, "cdxf"), a hidden drawing, a sub-folder named like one, and a file
// that is no drawing.
struct DrawingFolder : SheetsHost {
  fs::path dir = root / "maps";
  DrawingFolder() {
    fs::create_directories(dir / "f.dxf");
    for (const char *n : {"a.dxf", "B.DXF", ".hidden.dxf"}) {
      Document *d = app.GetDocuments().Add().value;
      d->GetLayers().Add("L");
      d->GetLayers().Add("unused");
      EntityRef l = d->GetModelSpace().AddLine({0, 0, 0}, {5, 5, 0}).value;
      l.SetLayer("L");
      l.SetColor(cad::kMarkRed);
      EXPECT_TRUE(d->SaveAs((dir / n).string()));
      d->Close();
    }
    fs::copy_file(dir / "a.dxf", dir / "cdxf");
    std::ofstream(dir / "broken.dxf") << "no drawing";
    app.SetActiveDocument(doc);
  }
  int Colour(const fs::path &p) {
    Document d(&app, cad::Drawing::read(p));
    return d.GetModelSpace().Item(0).value.Color().value;
  }
  bool HasLayer(const fs::path &p, const std::string &name) {
    Document d(&app, cad::Drawing::read(p));
    return static_cast<bool>(d.GetLayers().Item(name));
  }
};

TEST(FolderJobs, ColourJobAndPurgeJobNameFailures) {
  DrawingFolder h;
  h.ui.folderAnswers.push_back(h.dir.string());
  tongyituyanse_Click(h.session);
  EXPECT_EQ(h.Colour(h.dir / "a.dxf"), 256);
  EXPECT_EQ(h.Colour(h.dir / "B.DXF"), 256);
  EXPECT_EQ(h.Colour(h.dir / "cdxf"), 256);  // no dot needed before the last three characters
  EXPECT_EQ(h.Colour(h.dir / ".hidden.dxf"), cad::kMarkRed);  // hidden: not listed
  EXPECT_EQ(h.app.ActiveDocument(), h.doc);                   // the drawing active before stays
  // No closing message, but the drawing it could not open is named.
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text,
            "以下图形无法打开，未作处理：\r" + (h.dir / "broken.dxf").string());

  // A drawing that cannot be saved is named with why, by both jobs.
  const fs::path locked = h.dir / "B.DXF";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (auto job : {&tongyituyanse_Click, &zoomalldwg_Click}) {
    h.ui.messages.clear();
    h.ui.folderAnswers.push_back(h.dir.string());
    job(h.session);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    const std::string &text = h.ui.messages[0].text;
    const size_t saved = text.find("\r以下图形无法保存，已关闭而未保存：\r");
    ASSERT_NE(saved, std::string::npos) << text;
    EXPECT_NE(text.find(locked.string() + "”是只读的", saved), std::string::npos) << text;
    EXPECT_EQ(text.find(kPurgeDone), std::string::npos);
  }
  EXPECT_FALSE(h.HasLayer(h.dir / "a.dxf", "unused"));
  EXPECT_TRUE(h.HasLayer(locked, "unused"));
  EXPECT_TRUE(h.HasLayer(h.dir / ".hidden.dxf", "unused"));
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);

  fs::remove(h.dir / "broken.dxf");
  h.ui.folderAnswers.push_back(h.dir.string());
  zoomalldwg_Click(h.session);
  EXPECT_EQ(h.ui.messages.back().text, kPurgeDone);

  // No host: the standard message, nothing else.
  SheetsHost none(false);
  zoomalldwg_Click(none.session);
  ASSERT_EQ(none.ui.messages.size(), 1u);
  EXPECT_EQ(none.ui.messages[0].text, cad::kNoHostText);
  EXPECT_TRUE(none.ui.folderPrompts.empty());
}

// The purge job saves each drawing of the folder showing its whole extent:
// drawings another program wrote, R2000 and R12, whose viewport is 2 wide
// for 1 high, come back with that viewport centred on their extents and high
// enough for all of them to show.
TEST(FolderJobs, PurgeJobSavesEachDrawingShowingItsExtents) {
  if (!cad::test::ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  SheetsHost h;
  const fs::path dir = h.root / "平潭";
  fs::create_directories(dir);
  const varnoth::test::ProgramRun made = varnoth::test::RunProgram(
      cad::test::python(),
      {"-c",
       "import sys, ezdxf\n"
       "for version, name, end in (('R2000', '路.dxf', (10, 10)), ('R12', '站3.dxf', (40, 10))):\n"
       "  doc = ezdxf.new(version)\n"
       "  doc.modelspace().add_line((0, 0), end)\n"
       "  doc.modelspace().add_text('路', dxfattribs={'height': 1, 'insert': (2, 2)})\n"
       "  doc.viewports.get('*Active')[0].dxf.aspect_ratio = 2\n"
       "  doc.saveas(sys.argv[1] + '/' + name)\n",
       dir.string()});
  ASSERT_TRUE(made.ok()) << made.err;
  h.ui.folderAnswers.push_back(dir.string());
  zoomalldwg_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, kPurgeDone);
  const struct {
    const char *file, *view;
  } rows[] = {
      {"路.dxf", "view 5.0 5.0 10.0 2.0 | (5.0, 5.0) 10.0"},
      {"站3.dxf", "view 20.0 5.0 20.0 2.0 | (20.0, 5.0) 20.0"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.file);
    const auto r = cad::test::ezdxfRun(
        dir / row.file,
        "v = doc.viewports.get('*Active')[0]\n"
        "print('view', v.dxf.center[0], v.dxf.center[1], v.dxf.height, v.dxf.aspect_ratio, '|', "
        "tuple(doc.header.get('\\$VIEWCTR', ())), doc.header.get('\\$VIEWSIZE'))\n");
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_NE(r.output.find(std::string(row.view) + "\n"), std::string::npos) << r.output;
  }
}

// Drawings as other programs leave them, without an *ACTIVE viewport and
// with a $HANDSEED behind their records or none: the viewport the purge job
// saves each with takes a handle no record holds, and ezdxf reads every
// drawing with nothing to mend.
TEST(FolderJobs, PurgeJobGivesTheViewportsItAddsHandlesOfTheirOwn) {
  if (!cad::test::ezdxfAvailable()) GTEST_SKIP() << "python3-ezdxf is not installed";
  SheetsHost h;
  const fs::path dir = h.root / "旧图";
  fs::create_directories(dir);
  const varnoth::test::ProgramRun made = varnoth::test::RunProgram(
      cad::test::python(),
      {"-c",
       "import sys, re, ezdxf\n"
       "for version, name, seed in (('R2000', 'a.dxf', '20'), ('R2000', 'b.dxf', None),\n"
       "                            ('R12', 'c.dxf', '5')):\n"
       "  doc = ezdxf.new(version)\n"
       "  doc.modelspace().add_line((0, 0), (10, 10))\n"
       "  doc.modelspace().add_line((10, 0), (0, 10))\n"
       "  doc.viewports.delete_config('*Active')\n"
       "  f = sys.argv[1] + '/' + name\n"
       "  doc.saveas(f)\n"
       "  t = open(f).read()\n"
       "  t = re.sub(r'  9\\n\\$HANDSEED\\n  5\\n[0-9A-Fa-f]+\\n',\n"
       "             '' if seed is None else '  9\\n$HANDSEED\\n  5\\n' + seed + '\\n', t)\n"
       "  open(f, 'w').write(t)\n",
       dir.string()});
  ASSERT_TRUE(made.ok()) << made.err;
  h.ui.folderAnswers.push_back(dir.string());
  zoomalldwg_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, kPurgeDone);
  for (const char *name : {"a.dxf", "b.dxf", "c.dxf"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadBytes(dir / name);
    cad::test::expectHandlesOfTheirOwn(text);
    const auto r =
        cad::test::ezdxfRun(dir / name, "print('viewports', len(doc.viewports.get('*Active')))\n");
    EXPECT_TRUE(r.ok && !r.mended) << r.output;
    EXPECT_NE(r.output.find("viewports 1\n"), std::string::npos) << r.output;
  }
}

TEST(LayerOutputHost, HashLayerEmptyLayerAndFolderRoot) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  for (const char *layer : {"A#", "A1", "DGX"}) h.doc->GetLayers().Add(layer);
  ms.AddText("零", {0, 0, 0}, 1);
  ms.AddText("井", {0, 0, 0}, 1).value.SetLayer("A#");
  ms.AddText("一", {0, 0, 0}, 1).value.SetLayer("A1");
  const fs::path out = h.root / "out";
  fs::create_directories(out);
  h.ui.folderAnswers.push_back(" " + out.string() + " ");
  layeratoutputfile_Click(h.session);
  EXPECT_EQ(Count(FileTexts(h.app, out / "A#.dxf"), "井"), 1);
  EXPECT_EQ(FileTexts(h.app, out / "A#.dxf").size(), 1u);  // "A1" is not taken by "A#"
  EXPECT_EQ(FileTexts(h.app, out / "A1.dxf").size(), 1u);
  EXPECT_TRUE(fs::exists(out / "0.dxf"));
  EXPECT_FALSE(fs::exists(out / "DGX.dxf"));
  EXPECT_EQ(CommandLine(h).back(), "\r\n结束操作！");
  EXPECT_TRUE(Said(h, "正在输出文件:" + (out / "0.dxf").string() + ",请稍候!"));
  EXPECT_EQ(h.ui.folderPrompts.back(), "请择要保存文件的目录");
  ExpectAudited(out / "A#.dxf");
}

TEST(LayerOutputHost, LayerNamedWithoutCaseAndFrozenLayerLeftOut) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  for (const char *layer : {"Road", "ICE"}) h.doc->GetLayers().Add(layer);
  ms.AddText("甲", {0, 0, 0}, 1).value.SetLayer("Road");
  ms.AddText("乙", {0, 0, 0}, 1).value.get()->setLayer("ROAD");  // as another program wrote it
  ms.AddText("丙", {0, 0, 0}, 1).value.SetLayer("ICE");
  h.doc->drawing().layer("ICE")->setFrozen(true);
  const fs::path out = h.root / "out";
  fs::create_directories(out);
  h.ui.folderAnswers.push_back(out.string());
  layeratoutputfile_Click(h.session);
  const auto road = FileTexts(h.app, out / "Road.dxf");
  ASSERT_EQ(road.size(), 2u);
  EXPECT_EQ(road[0].text, "甲");  // in drawing order
  EXPECT_EQ(road[1].text, "乙");
  EXPECT_FALSE(fs::exists(out / "ICE.dxf"));
}

TEST(LayerOutputHost, EachFileKeepsTheGroupsOfItsEntities) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  for (const char *layer : {"A", "B"}) h.doc->GetLayers().Add(layer);
  std::vector<std::uint64_t> a, b;
  for (int i = 0; i < 3; ++i) {
    cad::EntityRef t = ms.AddText("甲", {0, 0, 0}, 1).value;
    t.SetLayer("A");
    a.push_back(t.handleValue());
    t = ms.AddText("乙", {0, 0, 0}, 1).value;
    t.SetLayer("B");
    b.push_back(t.handleValue());
  }
  h.doc->drawing().addGroup("BOTH", {a[0], b[0], a[1]});
  h.doc->drawing().addGroup("ONLYB", {b[2]});
  const fs::path out = h.root / "out";
  fs::create_directories(out);
  h.ui.folderAnswers.push_back(out.string());
  layeratoutputfile_Click(h.session);
  auto sizes = [](const fs::path &file) {
    std::vector<std::pair<std::string, size_t>> got;
    auto d = cad::Drawing::read(file);
    for (const auto &[name, g] : d->groups()) got.push_back({name, g->entities().size()});
    return got;
  };
  using Sizes = std::vector<std::pair<std::string, size_t>>;
  EXPECT_EQ(sizes(out / "A.dxf"), (Sizes{{"BOTH", 2}}));
  EXPECT_EQ(sizes(out / "B.dxf"), (Sizes{{"BOTH", 1}, {"ONLYB", 1}}));
}

// Files written side by side: each holds what its entities use (a block
// and the style of a text inside it, a linetype, a text style and its
// application, a layer's linetype) and nothing the other layers use, and
// its bytes are those of a write of its layer alone.
TEST(LayerOutputHost, EachFileHoldsWhatItsEntitiesUseAsAWriteOfItsLayerAlone) {
  SheetsHost h;
  cad::Drawing &d = h.doc->drawing();
  for (const char *lt : {"DASHED", "CENTER"}) d.addTableEntry("LTYPE", lt);
  for (const char *st : {"HZ", "TREESTYLE"}) d.addTableEntry("STYLE", st);
  d.registerApp("SOUTH");
  cad::Block &tree = d.addBlock("TREE");
  d.add<cad::Circle>("CIRCLE", &tree.entities).setRadius(0.5);
  d.add<cad::Text>("TEXT", &tree.entities).setStyleName("TREESTYLE");
  const int kLayers = 16;
  for (int i = 0; i < kLayers; ++i) {
    const std::string layer = std::string("L").append(std::to_string(i));
    d.addLayer(layer);
    if (i % 4 == 3) d.layer(layer)->setLinetype("CENTER");
    for (int k = 0; k < 5; ++k) {
      cad::Entity *e = nullptr;
      if (i % 4 == 0) {
        auto &r = d.add<cad::Insert>("INSERT");
        r.setBlockName("TREE");
        e = &r;
      } else if (i % 4 == 1) {
        e = &d.add<cad::Entity>("LINE");
        e->setLinetype("DASHED");
      } else if (i % 4 == 2) {
        auto &t = d.add<cad::Text>("TEXT");
        t.setText("甲" + std::to_string(k));
        t.setStyleName("HZ");
        t.setXData("SOUTH", {{1000, "141161"}});
        e = &t;
      } else {
        e = &d.add<cad::Circle>("CIRCLE");
      }
      e->setLayer(layer);
    }
  }
  const fs::path out = h.root / "out", alone = h.root / "alone";
  fs::create_directories(out);
  fs::create_directories(alone);
  h.ui.folderAnswers.push_back(out.string());
  layeratoutputfile_Click(h.session);
  for (int i = 0; i < kLayers; ++i) {
    const std::string layer = "L" + std::to_string(i);
    SCOPED_TRACE(layer);
    const fs::path file = out / (layer + ".dxf");
    ASSERT_TRUE(fs::exists(file));
    auto f = cad::Drawing::read(file);
    EXPECT_EQ(f->modelSpace().size(), 5u);
    EXPECT_EQ(f->block("TREE") != nullptr, i % 4 == 0);
    EXPECT_EQ(f->tableEntry("STYLE", "TREESTYLE") != nullptr, i % 4 == 0);
    EXPECT_EQ(f->tableEntry("LTYPE", "DASHED") != nullptr, i % 4 == 1);
    EXPECT_EQ(f->tableEntry("STYLE", "HZ") != nullptr, i % 4 == 2);
    EXPECT_EQ(f->tableEntry("APPID", "SOUTH") != nullptr, i % 4 == 2);
    EXPECT_EQ(f->tableEntry("LTYPE", "CENTER") != nullptr, i % 4 == 3);
    cad::SelectionSet set(h.doc, "alone");
    set.Select(cad::SelectMode::All, {}, {}, {{8, layer}});
    ASSERT_TRUE(h.doc->Wblock((alone / (layer + ".dxf")).string(), set));
    EXPECT_EQ(ReadBytes(file), ReadBytes(alone / (layer + ".dxf")));
  }
  ExpectAudited(out / "L0.dxf");
}

// However the files are shared out among the cores, each is announced, and
// those that could not be written are listed, in the order of the layers.
TEST(LayerOutputHost, FilesAnnouncedAndFailuresListedInLayerOrder) {
  SheetsHost h;
  cad::ModelSpace ms = h.doc->GetModelSpace();
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i)
    names.push_back(i == 5 ? "L/5" : std::string("L").append(std::to_string(i)));
  for (const std::string &name : names) {
    h.doc->drawing().addLayer(name);  // "L/5" as another program wrote it
    ms.AddText(name, {0, 0, 0}, 1).value.get()->setLayer(name);
  }
  const fs::path out = h.root / "out";
  fs::create_directories(out / "L12.dxf");  // a folder where the file would go
  h.ui.folderAnswers.push_back(out.string());
  layeratoutputfile_Click(h.session);
  std::vector<std::string> announced, expected;
  for (const std::string &s : CommandLine(h))
    if (s.starts_with("正在输出文件:")) announced.push_back(s);
  for (const std::string &name : names)
    expected.push_back("正在输出文件:" + JoinFolder(out.string(), name + ".dxf") + ",请稍候!");
  EXPECT_EQ(announced, expected);
  // The files not written are listed with why, before the end is said.
  const auto said = CommandLine(h);
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said.back(), "\r\n结束操作！");
  const std::string &failed = said[said.size() - 2];
  EXPECT_TRUE(failed.starts_with(
      "\r\n以下文件未能写出：\r\n  " + JoinFolder(out.string(), "L/5.dxf") +
      "：图层名中有路径分隔符，不能用作文件名\r\n  " + JoinFolder(out.string(), "L12.dxf") + "："))
      << failed;
  EXPECT_NE(failed.find("文件夹"), std::string::npos) << failed;
  EXPECT_EQ(FileTexts(h.app, out / "L19.dxf").size(), 1u);
}

// ---- what the written files carry -------------------------------------------------

// What ezdxf reads of a file written: read and audited with nothing mended;
// "ms TYPE LAYER" for each entity of model space, "dim GEOMETRY N" for each
// dimension (N the entities of its geometry block, -1 without one) and
// "layer NAME COLOUR LINETYPE" for each layer. Empty without ezdxf.
std::string WrittenAsEzdxfReadsIt(const fs::path &file) {
  const auto r = cad::test::ezdxfRun(
      file,
      "for e in doc.modelspace():\n"
      "  print('ms', e.dxftype(), e.dxf.layer)\n"
      "  if e.dxftype() == 'DIMENSION':\n"
      "    g = doc.blocks.get(e.dxf.geometry)\n"
      "    print('dim', e.dxf.geometry, len(g) if g is not None else -1)\n"
      "for l in doc.layers: print('layer', l.dxf.name, l.dxf.color, l.dxf.linetype)\n");
  if (!r.available) return {};
  EXPECT_TRUE(r.ok && !r.mended) << file << "\n" << r.output;
  return r.output;
}

// A frame and the layers of a drawing ezdxf wrote with a dimension, a
// leader and a multileader: each file written holds them all, with the
// dimension's geometry block.
TEST(SheetFilesCarry, SheetAndLayerFilesHoldDimensionsWithTheirBlocks) {
  SheetsHost h;
  h.doc = h.app.GetDocuments()
              .Open(h.Copy("../cad/dimensioned.dxf", "open", "dimensioned.dxf").string())
              .value;
  ASSERT_NE(h.doc, nullptr);
  const long entities = h.doc->GetModelSpace().Count();
  EntityRef frame = Rectangle(*h.doc, -60, -20, 120, 80);
  const fs::path sheets = h.root / "sheets", layers = h.root / "layers";
  fs::create_directories(sheets);
  fs::create_directories(layers);
  h.ui.folderAnswers.push_back(sheets.string());
  h.Answer(Sel({frame}));
  h.Answer("string 1");
  piliangfenfu_Click(h.session);
  frame.Delete();
  h.ui.folderAnswers.push_back(layers.string());
  layeratoutputfile_Click(h.session);
  for (const fs::path &file : {sheets / "Trim1.dxf", layers / "0.dxf"}) {
    SCOPED_TRACE(file.string());
    ASSERT_TRUE(fs::exists(file));
    const std::string out = WrittenAsEzdxfReadsIt(file);
    if (out.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
    EXPECT_NE(out.find("dim *D1 "), std::string::npos) << out;
    EXPECT_EQ(out.find("dim *D1 -1"), std::string::npos) << out;
    long written = 0;
    for (const std::string &l : SplitLines(out))
      written += l.rfind("ms ", 0) == 0 && l != "ms LWPOLYLINE 0";
    EXPECT_EQ(written, entities) << out;
  }
}

// An R12 file without its tables, its entities on layers no table names:
// a file for each layer, naming it as CAD makes it; the drawing unchanged.
TEST(SheetFilesCarry, LayersTheTableLacksEachGetAFile) {
  SheetsHost h;
  const fs::path file = h.root / "laser.dxf";
  std::string text =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n";
  for (const char *layer : {"MY3DLAYER", "LaserWeb", "MY3DLAYER"})
    text += std::string("  0\nLINE\n  8\n") + layer +
            "\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n2.0\n 31\n0.0\n";
  text += "  0\nENDSEC\n  0\nEOF\n";
  { std::ofstream(file, std::ios::binary) << text; }
  h.doc = h.app.GetDocuments().Open(file.string()).value;
  ASSERT_NE(h.doc, nullptr);
  const fs::path out = h.root / "out";
  fs::create_directories(out);
  h.ui.folderAnswers.push_back(out.string());
  layeratoutputfile_Click(h.session);
  EXPECT_EQ(CommandLine(h).back(), "\r\n结束操作！");
  struct Case {
    const char *layer;
    long lines;
  } cases[] = {{"MY3DLAYER", 2}, {"LaserWeb", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.layer);
    const fs::path written = out / (std::string(c.layer) + ".dxf");
    ASSERT_TRUE(fs::exists(written));
    EXPECT_TRUE(Said(h, "正在输出文件:" + written.string() + ",请稍候!"));
    const std::string seen = WrittenAsEzdxfReadsIt(written);
    if (seen.empty()) continue;
    long lines = 0;
    for (const std::string &l : SplitLines(seen)) lines += l == "ms LINE " + std::string(c.layer);
    EXPECT_EQ(lines, c.lines) << seen;
    EXPECT_NE(seen.find("layer " + std::string(c.layer) + " 7 "), std::string::npos) << seen;
    EXPECT_NE(UpperAscii(seen).find("LAYER " + UpperAscii(c.layer) + " 7 CONTINUOUS"),
              std::string::npos)
        << seen;
  }
  EXPECT_TRUE(h.doc->Saved());
  ASSERT_TRUE(h.doc->Save());
  EXPECT_EQ(ReadBytes(file), text);
}

}  // namespace
}  // namespace varnoth::sheets

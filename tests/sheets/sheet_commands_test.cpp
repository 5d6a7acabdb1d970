#include "sheets/sheet_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cad/automation/acad_link.h"
#include "common/textfile.h"
#include "sheets/junction.h"
#include "sheets_host.h"

namespace varnoth::sheets {
namespace {

using test::Count;
using test::FileTexts;
using test::SheetsHost;
using test::Texts;
using test::TextSeen;
namespace fs = std::filesystem;

std::string Bytes(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::string> &Prompts(SheetsHost &h) { return h.input.commandLine; }

// ---- the writer ------------------------------------------------------------------

TEST(WriteJunctionTableHost, TextsLayerFirstFrameAndRepeatedRuns) {
  SheetsHost h;
  cad::Document *d = h.Open("ac45tk_sheet.dxf");
  // A second reference of the frame block, later in the drawing: not looked at.
  d->GetModelSpace().InsertBlock({0, 0, 0}, "ac45tk", 1, 1, 1, 0);
  const JunctionParams p = JhbParams(FrameOption::k5040);
  auto at = WriteJunctionTable(*d, p);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (cad::Point3{438500, 2530200, 0}));
  EXPECT_EQ(VariantNumber(d->GetVariable("OSMODE").value), 1);
  std::vector<TextSeen> t = Texts(*d);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].text, "2530.00-438.25");
  EXPECT_EQ(t[7].text, "2530.40-438.75");
  for (const TextSeen &s : t) {
    EXPECT_EQ(s.height, 0.7);
    EXPECT_EQ(s.width, 0.8);
    EXPECT_EQ(s.layer, "tk");
  }
  // The scratch set "text" holds both references.
  EXPECT_EQ(d->GetSelectionSets().Item("text").value->Count(), 2);
  // Old tables left in place: a second run gives two at each position.
  WriteJunctionTable(*d, p);
  EXPECT_EQ(Texts(*d).size(), 16u);

  // No layer "tk": the texts stay on the current layer; z follows the frame.
  cad::Document *square = h.Open("ac50tk_sheet.dxf");
  square->GetLayers().Add("当前");
  ASSERT_TRUE(square->SetActiveLayer("当前"));
  ASSERT_TRUE(WriteJunctionTable(*square, JhbParams(FrameOption::k5050)));
  for (const TextSeen &s : Texts(*square)) {
    EXPECT_EQ(s.layer, "当前");
    EXPECT_EQ(s.at.z, 12.5);
  }
  // The 50-40 block is not in that drawing: nothing written.
  const size_t before = Texts(*square).size();
  EXPECT_FALSE(WriteJunctionTable(*square, JhbParams(FrameOption::k5040)));
  EXPECT_EQ(Texts(*square).size(), before);
}

TEST(WriteJunctionTableHost, OldTableErasedAndOwnNumberReplaced) {
  SheetsHost h;
  cad::Document *d = h.Open("2530.20-438.50.dxf");
  auto at = WriteJunctionTable(*d, CompanyParams());
  ASSERT_TRUE(at);
  std::vector<TextSeen> t = Texts(*d);
  EXPECT_EQ(Count(t, "旧接合表"), 0);  // in the window above the frame
  EXPECT_EQ(Count(t, "村庄"), 1);      // elsewhere: kept
  EXPECT_EQ(Count(t, "2530-438-11"), 1);
  EXPECT_TRUE(ReplaceOwnNumber(*d, "2530.20-438.50", "2530-438-15"));
  EXPECT_FALSE(ReplaceOwnNumber(*d, "2530.20-438.50", "2530-438-15"));
  t = Texts(*d);
  ASSERT_EQ(Count(t, "2530-438-15"), 1);
  for (const TextSeen &s : t) {
    if (s.text == "2530-438-15") {
      EXPECT_EQ(s.width, 1.0);
    }
  }
}

// ---- the dialog's runs -----------------------------------------------------------

TEST(JhbRuns, ActiveDrawingAndNoHost) {
  SheetsHost h;
  cad::Document *d = h.Open("ac50tk_sheet.dxf");
  jhbdangqian(h.session, FrameOption::k5050);
  EXPECT_EQ(Texts(*d).size(), 8u);
  EXPECT_EQ(Prompts(h).back(), "OK！finish");
  EXPECT_TRUE(h.ui.messages.empty());

  SheetsHost none(false);
  jhbdangqian(none.session, FrameOption::k5040);
  jhbpiliang(none.session, FrameOption::k5040);
  ASSERT_EQ(none.ui.messages.size(), 2u);
  EXPECT_EQ(none.ui.messages[0].text, "AutoCAD系统不可用！");
  EXPECT_EQ(none.ui.messages[0].title, "错误");
  EXPECT_EQ(none.ui.messages[1].text, "Autocad 未启动！");
  EXPECT_EQ(none.ui.messages[1].title, "提示");
  EXPECT_EQ(none.ui.messages[1].icon, MsgIcon::Stop);
  EXPECT_TRUE(none.ui.fileRequests.empty());
}

TEST(JhbRuns, ChosenFilesKeepTheirBlanks) {
  SheetsHost h;
  const fs::path spaced = h.Copy("ac45tk_sheet.dxf", "maps", "a b.dxf");
  const fs::path b = h.Copy("ac45tk_sheet.dxf", "maps", "b.dxf");
  const std::string bBefore = Bytes(b);
  const fs::path missing = h.root / "maps" / "gone.dxf";
  h.ui.fileAnswers = {{}, {spaced.string(), missing.string()}};
  jhbpiliang(h.session, FrameOption::k5040);  // cancelled: nothing at all
  EXPECT_TRUE(Prompts(h).empty());
  jhbpiliang(h.session, FrameOption::k5040);
  ASSERT_EQ(h.ui.fileRequests.size(), 2u);
  EXPECT_EQ(h.ui.fileRequests[1].title, "批量注记接合表数据");
  EXPECT_TRUE(h.ui.fileRequests[1].multiSelect);
  // The drawing named with a blank got its table; "b.dxf" was not touched.
  EXPECT_EQ(FileTexts(h.app, spaced).size(), 8u);
  EXPECT_EQ(Bytes(b), bBefore);
  // The one that could not be opened is named at the end; the run ends normally.
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_NE(h.ui.messages[0].text.find(missing.string()), std::string::npos);
  EXPECT_EQ(Prompts(h).back(), "已经完成该操作!");
  EXPECT_EQ(h.app.GetDocuments().Count(), 1);
}

TEST(JhbRuns, FolderRunSavesEachDrawing) {
  SheetsHost h;
  for (const char *n : {"x1.dxf", "x2.DXF"}) h.Copy("ac45tk_sheet.dxf", "maps", n);
  h.ui.folderAnswers = {"", (h.root / "maps").string()};
  jhbFolderRun(h.session, FrameOption::k5040);  // cancelled: silent
  EXPECT_TRUE(Prompts(h).empty());
  jhbFolderRun(h.session, FrameOption::k5040);
  for (const char *n : {"x1.dxf", "x2.DXF"})
    EXPECT_EQ(FileTexts(h.app, h.root / "maps" / n).size(), 8u) << n;
  EXPECT_EQ(Prompts(h).back(), "已经完成该操作!");
  EXPECT_EQ(h.app.GetDocuments().Count(), 1);
}

// ---- CASS frames -------------------------------------------------------------------

TEST(CassFrames, SingleCommandWritesOrTellsOfTheMissingFrame) {
  SheetsHost h;
  addtujhbgongshi_Click(h.session);  // the new drawing has no frame
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].text, "无法找到ACDJTK6B的块定义,操作无法进行！");
  EXPECT_EQ(h.ui.messages[0].title, "错误");
  EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Stop);
  EXPECT_TRUE(Prompts(h).empty());

  cad::Document *d = h.Open("acdjtk6b_sheet.dxf");
  addtujhbgongshi_Click(h.session);
  addtujhbgongshi_Click(h.session);  // a second table on top of the first
  std::vector<TextSeen> t = Texts(*d);
  ASSERT_EQ(t.size(), 16u);
  EXPECT_EQ(t[0].text, "2530.00-438.00");
  EXPECT_NEAR(t[0].at.y, 2530409.3, 1e-6);
  EXPECT_EQ(t[0].height, 0.8);
  EXPECT_EQ(Prompts(h).back(), "OK！finish");
}

TEST(CassFrames, BatchReplacesTheTableAndStopsAtAMissingFrame) {
  SheetsHost h;
  const fs::path a = h.Copy("2530.20-438.50.dxf", "maps", "a.dxf");
  const fs::path b = h.Copy("2530.40-438.50.dxf", "maps", "b.dxf");
  h.ui.folderAnswers = {(h.root / "maps").string(), (h.root / "maps").string()};
  addtujhbgongshipl_Click(h.session);
  addtujhbgongshipl_Click(h.session);
  for (const fs::path &p : {a, b}) {
    std::vector<TextSeen> t = FileTexts(h.app, p);
    EXPECT_EQ(Count(t, "2530.20-438.25"), 1) << p;  // one table after two runs
    EXPECT_EQ(Count(t, "旧接合表"), 0) << p;
  }
  EXPECT_EQ(Count(FileTexts(h.app, a), "村庄"), 1);
  EXPECT_EQ(Prompts(h).size(), 2u);

  // A drawing without the frame in the middle of the list ends the run there.
  SheetsHost s;
  const fs::path first = s.Copy("2530.20-438.50.dxf", "maps", "1.dxf");
  const fs::path bare = s.Copy("no_frame.dxf", "maps", "2.dxf");
  const fs::path last = s.Copy("2530.40-438.50.dxf", "maps", "3.dxf");
  const std::string bareBefore = Bytes(bare), lastBefore = Bytes(last);
  s.ui.folderAnswers = {(s.root / "maps").string()};
  addtujhbgongshipl_Click(s.session);
  ASSERT_EQ(s.ui.messages.size(), 1u);
  EXPECT_EQ(s.ui.messages[0].text, "无法找到Actkf1的块定义,操作无法进行！");
  EXPECT_EQ(s.ui.messages[0].title, "错误");
  EXPECT_EQ(Count(FileTexts(s.app, first), "2530.40-438.75"), 1);
  EXPECT_EQ(Bytes(bare), bareBefore);
  EXPECT_EQ(Bytes(last), lastBefore);
  // The drawing without a frame stays open and active; no end prompt.
  EXPECT_EQ(s.app.GetDocuments().Count(), 2);
  EXPECT_EQ(s.app.ActiveDocument()->FullName(), bare.string());
  EXPECT_TRUE(Prompts(s).empty());
}

// ---- company renumbering ---------------------------------------------------------

TEST(CompanyRenumbering, NewFilesOldOnesUnchangedAndTheFailures) {
  SheetsHost h;
  const fs::path own = h.Copy("2530.20-438.50.dxf", "maps");
  const fs::path other = h.Copy("2530.40-438.50.dxf", "maps");
  const fs::path off = h.Copy("offgrid.dxf", "maps");
  const std::string ownBefore = Bytes(own), otherBefore = Bytes(other), offBefore = Bytes(off);
  h.ui.folderAnswers = {(h.root / "maps").string()};
  cehuigongshidingyi_Click(h.session);

  const fs::path company = h.root / "maps" / "2530-438-15.dxf";
  ASSERT_TRUE(fs::exists(company));
  std::vector<TextSeen> t = FileTexts(h.app, company);
  EXPECT_EQ(Count(t, "2530-438-11"), 1);  // north
  EXPECT_EQ(Count(t, "2530-438-18"), 1);  // south-west
  EXPECT_EQ(Count(t, "2530-438-15"), 1);  // the own number, renamed
  EXPECT_EQ(Count(t, "2530.20-438.50"), 0);
  EXPECT_EQ(Count(t, "旧接合表"), 0);
  // Every file under an old name is as it was, the no-match one included.
  EXPECT_EQ(Bytes(own), ownBefore);
  EXPECT_EQ(Bytes(other), otherBefore);
  EXPECT_EQ(Bytes(off), offBefore);
  EXPECT_FALSE(fs::exists(h.root / "maps" / "2530-438-11.dxf"));
  size_t files = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(h.root / "maps")) ++files;
  EXPECT_EQ(files, 4u);

  ASSERT_EQ(h.ui.messages.size(), 2u);
  EXPECT_EQ(h.ui.messages[0].text, "无法更改本幅图的图幅号");
  EXPECT_EQ(h.ui.messages[0].title, "Varnoth");
  EXPECT_EQ(h.ui.messages[0].icon, MsgIcon::Stop);
  EXPECT_NE(h.ui.messages[1].text.find(off.string()), std::string::npos);
  EXPECT_EQ(h.ui.messages[1].text.find(other.string()), std::string::npos);
  EXPECT_EQ(Prompts(h).back(), "已经完成该操作!");
  EXPECT_EQ(h.app.GetDocuments().Count(), 1);

  // A second run: the company file holds no own number any more, so it gets
  // the message and nothing new is written.
  h.ui.messages.clear();
  h.ui.folderAnswers = {(h.root / "maps").string()};
  const std::string companyBefore = Bytes(company);
  cehuigongshidingyi_Click(h.session);
  EXPECT_EQ(Bytes(company), companyBefore);
  EXPECT_EQ(h.ui.messages.size(), 3u);
}

// ---- sheet outlines, files and labels ------------------------------------------

TEST(SheetTools, OutlinesAtPickedPointsUntilEsc) {
  SheetsHost h;
  h.Answer("point 438250,2530199.99");
  h.Answer("point -10,10");
  h.Answer("point -10,10");
  h.Answer("esc");
  add250200tk_Click(h.session);
  auto items = h.doc->GetModelSpace().Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].ObjectName().value, "AcDb2dPolyline");
  EXPECT_TRUE(items[0].Closed().value);
  EXPECT_EQ(items[0].Coordinates().value,
            (std::vector<double>{438250, 2530000, 0, 438500, 2530000, 0, 438500, 2530200, 0, 438250,
                                 2530200, 0}));
  EXPECT_EQ(items[1].Coordinates().value[0], -250);
  EXPECT_EQ(h.input.prompts.front(), "\r\n图幅内点:");
  EXPECT_TRUE(h.ui.messages.empty());
}

TEST(SheetTools, OpenTheSheetFileOfAPickOrTellWhy) {
  SheetsHost h;
  h.Copy("ac45tk_sheet.dxf", "sheets", "2530.20-438.25.dxf");
  h.settings.SaveCsSet("Hellodxfilesavepath=", (h.root / "sheets").string());
  h.Answer("point 438300,2530250");
  openzhidingtufu_Click(h.session);
  EXPECT_TRUE(h.ui.messages.empty());
  EXPECT_EQ(h.app.ActiveDocument()->FullName(),
            (h.root / "sheets" / "2530.20-438.25.dxf").string());

  // A sheet without a file, Esc, no folder set: the one message each time.
  h.Answer("point 438300,2530450");
  h.Answer("esc");
  openzhidingtufu_Click(h.session);
  openzhidingtufu_Click(h.session);
  h.settings.SaveCsSet("Hellodxfilesavepath=", "");
  h.Answer("point 438300,2530250");
  openzhidingtufu_Click(h.session);
  ASSERT_EQ(h.ui.messages.size(), 3u);
  for (const auto &m : h.ui.messages) {
    EXPECT_EQ(m.text,
              "无法找到文件或其它错误!\r- 请在参数设定中设定图幅所在的目录\r- "
              "参数设定->项目处理->项目工作目录");
    EXPECT_EQ(m.title, "提示");
  }
  EXPECT_EQ(h.app.GetDocuments().Count(), 2);
}

TEST(SheetTools, MarksOfAFolderAndLabelsOfOutlines) {
  SheetsHost h;
  h.Copy("no_frame.dxf", "maps", "2530.20-438.50.dxf");
  h.Copy("no_frame.dxf", "maps", "notes-of-a-sheet.dxf");
  h.ui.folderAnswers = {(h.root / "maps").string()};
  biaohuitufushu_Click(h.session);
  auto items = h.doc->GetModelSpace().Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Center().value, (cad::Point3{438625, 2530300, 0}));
  EXPECT_EQ(items[0].Radius().value, 30);
  EXPECT_EQ(items[0].Color().value, 6);
  EXPECT_EQ(items[1].Center().value, (cad::Point3{125, 100, 0}));
  EXPECT_TRUE(h.ui.messages.empty());
  EXPECT_TRUE(h.input.commandLine.empty());

  cad::Document *d = h.Open("outlines.dxf");
  std::string handles;
  for (const cad::EntityRef &e : d->GetModelSpace().Items()) handles.append(" ").append(e.Handle());
  h.Answer("select" + handles);
  zhutufuhao_Click(h.session);
  std::vector<TextSeen> t = Texts(*d);
  ASSERT_EQ(t.size(), 2u);  // the line is not a polyline
  EXPECT_EQ(t[0].text, "2530.20-438.25");
  EXPECT_NEAR(t[0].at.x, 438274.996, 1e-6);
  EXPECT_NEAR(t[0].at.y, 2530290.004, 1e-6);
  EXPECT_EQ(t[0].height, 20);
  EXPECT_EQ(t[0].width, 0.8);
  EXPECT_EQ(t[1].text, "2530.40-438.50");
  EXPECT_EQ(Prompts(h).back(), "程序运行结束");

  SheetsHost none(false);
  zhutufuhao_Click(none.session);
  ASSERT_EQ(none.ui.messages.size(), 1u);
  EXPECT_EQ(none.ui.messages[0].text, "AutoCAD 没有运行或版本不符合！");
}

}  // namespace
}  // namespace varnoth::sheets

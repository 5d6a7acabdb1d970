// The map-sheet commands end to end: each family run by the headless command
// runner on copies of the DXF sheet fixtures, with the person's answers from
// a file, the drawings read back afterwards.

#include <gtest/gtest.h>

#include "sheets_host.h"

namespace varnoth::sheets {
namespace {

using test::CmdRunner;
using test::Count;
using test::FileTexts;
using test::SheetsHost;
namespace fs = std::filesystem;

TEST(CmdrunSheets, JunctionTableDialogFamily) {
  CmdRunner r;
  r.start = r.Copy("ac45tk_sheet.dxf", "start");
  std::string t = r.Run("jhbdangqian");
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: OK！finish")) << t;
  EXPECT_EQ(Count(FileTexts(r.app, r.saved), "2530.40-438.75"), 1);
  EXPECT_EQ(FileTexts(r.app, r.saved).size(), 8u);

  // The menu item opens the dialog modally (the runner closes it).
  t = r.Run("addjiehebiaozb_Click");
  EXPECT_TRUE(CmdRunner::Has(t, "window: 注记南方格式的分幅图接合表")) << t;

  // The folder run with the 50-50 frame.
  r.Copy("ac50tk_sheet.dxf", "maps", "s1.dxf");
  t = r.Run("jhb_Command2_Click:1", {"folder " + (r.root / "maps").string()});
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: 已经完成该操作!")) << t;
  EXPECT_EQ(Count(FileTexts(r.app, r.root / "maps" / "s1.dxf"), "2530.50-438.75"), 1);
}

TEST(CmdrunSheets, CassFrameFamily) {
  CmdRunner r;
  const fs::path a = r.Copy("2530.20-438.50.dxf", "maps");
  const fs::path b = r.Copy("2530.40-438.50.dxf", "maps");
  const std::string folder = "folder " + (r.root / "maps").string();
  for (int run = 0; run < 2; ++run) {
    std::string t = r.Run("addtujhbgongshipl_Click", {folder});
    EXPECT_TRUE(CmdRunner::Has(t, "cmdline: 已经完成该操作!")) << t;
  }
  EXPECT_EQ(Count(FileTexts(r.app, a), "2530.40-438.75"), 1);
  EXPECT_EQ(Count(FileTexts(r.app, b), "2530.60-438.75"), 1);
  EXPECT_EQ(Count(FileTexts(r.app, a), "旧接合表"), 0);

  r.start = r.Copy("acdjtk6b_sheet.dxf", "start");
  std::string t = r.Run("addtujhbgongshi_Click");
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: OK！finish")) << t;
  EXPECT_EQ(Count(FileTexts(r.app, r.saved), "2530.40-438.50"), 1);
  r.start = r.Copy("no_frame.dxf", "start");
  t = r.Run("addtujhbgongshi_Click");
  EXPECT_TRUE(CmdRunner::Has(t, "msgbox: 错误 | 无法找到ACDJTK6B的块定义,操作无法进行！")) << t;
}

TEST(CmdrunSheets, CompanyRenumberingFamily) {
  CmdRunner r;
  r.Copy("2530.20-438.50.dxf", "maps");
  r.Copy("2530.40-438.50.dxf", "maps");
  r.Copy("offgrid.dxf", "maps");
  std::string t = r.Run("cehuigongshidingyi_Click", {"folder " + (r.root / "maps").string()});
  EXPECT_TRUE(CmdRunner::Has(t, "msgbox: Varnoth | 无法更改本幅图的图幅号")) << t;
  EXPECT_NE(t.find("offgrid.dxf"), std::string::npos) << t;
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: 已经完成该操作!")) << t;
  EXPECT_EQ(Count(FileTexts(r.app, r.root / "maps" / "2530-438-15.dxf"), "2530-438-15"), 1);
  EXPECT_FALSE(fs::exists(r.root / "maps" / "2530-438-11.dxf"));
}

// The folder jobs over a folder named in Chinese, whose list is written and
// read back in GBK, beside a drawing whose name holds a line break.
TEST(CmdrunSheets, FolderJobsInAFolderNamedInChinese) {
  CmdRunner r;
  const fs::path a = r.Copy("2530.20-438.50.dxf", "平潭");
  const fs::path b = r.Copy("2530.40-438.50.dxf", "平潭");
  const fs::path broken = r.Copy("2530.20-438.50.dxf", "平潭", "h_new\nline.dxf");
  const std::string folder = "folder " + (r.root / "平潭").string();
  const std::string named = "以下图形未能列入图形列表，未作处理：\r" + (r.root / "平潭").string() +
                            "/h_new⏎line.dxf：文件名中有换行符，不能写入图形列表";

  std::string t = r.Run("addtujhbgongshipl_Click", {folder});
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: 已经完成该操作!")) << t;
  EXPECT_NE(t.find("msgbox: Varnoth | " + named), std::string::npos) << t;
  EXPECT_EQ(t.find("无法打开"), std::string::npos) << t;
  EXPECT_EQ(Count(FileTexts(r.app, a), "2530.40-438.75"), 1);
  EXPECT_EQ(Count(FileTexts(r.app, b), "2530.60-438.75"), 1);
  EXPECT_EQ(Count(FileTexts(r.app, broken), "2530.40-438.75"), 0);

  t = r.Run("biaohuitufushu_Click", {folder});
  EXPECT_NE(t.find(named), std::string::npos) << t;
  std::vector<cad::Point3> centres;
  cad::Document marked(&r.app, cad::Drawing::read(r.saved));
  for (const cad::EntityRef &e : marked.GetModelSpace().Items())
    if (e.EntityName().value == "CIRCLE") centres.push_back(e.Center().value);
  EXPECT_EQ(centres, (std::vector<cad::Point3>{{438625, 2530300, 0}, {438625, 2530500, 0}}));
}

TEST(CmdrunSheets, SheetOutlineFileMarkAndLabelFamily) {
  CmdRunner r;
  std::string t = r.Run("add250200tk_Click", {"point 438300,2530250", "esc"});
  EXPECT_TRUE(CmdRunner::Has(t, "prompt: \r\n图幅内点:") ||
              t.find("图幅内点:") != std::string::npos)
      << t;
  cad::Document outlines(&r.app, cad::Drawing::read(r.saved));
  auto last = outlines.GetModelSpace().Items().back();
  EXPECT_EQ(last.Coordinates().value[0], 438250);
  EXPECT_TRUE(last.Closed().value);

  // Open the sheet file of a pick: the opened sheet is what the runner saves.
  r.Copy("ac45tk_sheet.dxf", "sheets", "2530.20-438.25.dxf");
  const fs::path ini = r.root / "settings.ini";
  CsSet(ini).SaveCsSet("Hellodxfilesavepath=", (r.root / "sheets").string());
  t = r.Run("openzhidingtufu_Click", {"point 438300,2530250"}, {"--settings", ini.string()});
  EXPECT_EQ(t.find("msgbox"), std::string::npos) << t;
  cad::Document opened(&r.app, cad::Drawing::read(r.saved));
  EXPECT_EQ(opened.GetModelSpace().Items().front().EntityName().value, "INSERT");
  t = r.Run("openzhidingtufu_Click", {"esc"}, {"--settings", ini.string()});
  EXPECT_NE(t.find("msgbox: 提示 | 无法找到文件或其它错误!"), std::string::npos) << t;

  r.Copy("no_frame.dxf", "maps", "2530.20-438.50.dxf");
  t = r.Run("biaohuitufushu_Click", {"folder " + (r.root / "maps").string()});
  cad::Document marked(&r.app, cad::Drawing::read(r.saved));
  EXPECT_EQ(marked.GetModelSpace().Items().back().Center().value,
            (cad::Point3{438625, 2530300, 0}));

  std::string handles;
  for (const cad::EntityRef &e : outlines.GetModelSpace().Items())
    handles.append(" ").append(e.Handle());
  t = r.Run("zhutufuhao_Click", {"select" + handles});
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: 程序运行结束")) << t;
  EXPECT_EQ(Count(FileTexts(r.app, r.saved), "2530.20-438.25"), 1);
}

}  // namespace
}  // namespace varnoth::sheets

// The text tools, masking, note walk, temporary blocks, image clip and
// command-alias file commands in the host.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "cad/automation/acad_link.h"
#include "common/settings.h"
#include "common/textfile.h"
#include "mapedit_host.h"
#include "test_support.h"

namespace varnoth::mapedit {
namespace {

namespace fs = std::filesystem;
using cad::EntityRef;
using test::MapEditHost;

TEST(TextCommands, EditLoopOnTheSelectedTexts) {
  MapEditHost h;
  EntityRef a = h.Ms().AddText("a", {0, 0, 0}, 1).value;
  EntityRef b = h.Ms().AddText("b", {10, 0, 0}, 1).value;
  h.Answers({"select " + a.Handle() + " " + b.Handle(), "keyword Height", "real 2.5",
             "keyword Style", "string nostyle", "keyword ObliqueAngle", "string 15", "keyword Exit",
             "keyword Change", "string a", "string c", "enter"});
  h.Run("texttools_Click");
  EXPECT_DOUBLE_EQ(a.Height().value, 2.5);
  EXPECT_DOUBLE_EQ(b.Height().value, 2.5);
  EXPECT_NEAR(a.ObliqueAngle().value, 15 * 3.1415926 / 180, 1e-6);
  EXPECT_EQ(a.TextString().value, "c");
  EXPECT_EQ(b.TextString().value, "b");
  const auto &said = h.input.commandLine;
  EXPECT_NE(std::find(said.begin(), said.end(), "共处理0个"), said.end());
  EXPECT_EQ(std::count(said.begin(), said.end(), "共处理2个"), 2);
  EXPECT_EQ(said.back(), "共处理1个");
  EXPECT_FALSE(h.doc->GetSelectionSets().Item("text").ok());

  // Nothing selected.
  h.Answers({"select"});
  h.Run("texttools_Click");
  EXPECT_EQ(h.input.commandLine.back(), "没有选择的文字");
}

// A text without group 7 has the drawing's default style, named as the style
// table spells it: asked for that name it is neither changed nor counted; a
// drawing without a STANDARD style names it STANDARD. A text changed gets the
// style's name as its table spells it; one left alone gains no group 7.
TEST(TextCommands, TextWithoutItsStyleGroupHasTheTablesDefaultStyle) {
  struct Case {
    const char *standardSpelt;  // the default style's name in the table
    const char *styleBefore, *answer, *said, *styleAfter;
    bool groupAfter;
  };
  const Case cases[] = {
      {"Standard", "Standard", "Standard", "共处理0个", "Standard", false},
      {"Standard", "Standard", "STANDARD", "共处理1个", "Standard", true},
      {"STANDARD", "STANDARD", "STANDARD", "共处理0个", "STANDARD", false},
      {"standard", "standard", "Standard", "共处理1个", "standard", true},
      {"Notes", "STANDARD", "STANDARD", "共处理0个", "STANDARD", false},
      {"Notes", "STANDARD", "hz", "共处理1个", "hz", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.standardSpelt) + " " + c.answer);
    MapEditHost h;
    cad::Drawing &d = h.doc->drawing();
    d.tableEntry("STYLE", "STANDARD")->set(2, c.standardSpelt, "AcDbSymbolTableRecord");
    EntityRef t = h.Ms().AddText("路", {0, 0, 0}, 2).value;
    ASSERT_FALSE(t.get()->has(7));
    EXPECT_EQ(t.StyleName().value, c.styleBefore);
    h.Answers(
        {"select " + t.Handle(), "keyword Style", std::string("string ") + c.answer, "enter"});
    h.Run("texttools_Click");
    EXPECT_EQ(h.input.commandLine.back(), c.said);
    EXPECT_EQ(t.StyleName().value, c.styleAfter);
    EXPECT_EQ(t.get()->has(7), c.groupAfter);
  }
}

TEST(TextCommands, BlanksRemovedAndTextsListed) {
  MapEditHost h;
  EntityRef a = h.Ms().AddText(" 1 2\u3000", {0, 0, 0}, 1).value;
  EntityRef b = h.Ms().AddText("  x y  ", {0, 5, 0}, 1).value;
  h.Answers({"select " + a.Handle()});
  h.Run("deletetextspace_Click");
  EXPECT_EQ(a.TextString().value, "12\u3000");
  // A character GBK lacks is written as "?", the rest kept.
  EntityRef area = h.Ms().AddText("面积120m²", {0, 10, 0}, 1).value;
  h.Answers({"select " + a.Handle() + " " + b.Handle() + " " + area.Handle()});
  h.Run("DWGtextoutput_Click");
  EXPECT_EQ(ReadBytes(h.paths.resultFile()), Utf8ToGbk("12\u3000\r\nx y\r\n面积120m?\r\n"));
  ASSERT_EQ(h.ui.opened.size(), 1u);

  // A result file that cannot be written: said, and nothing opened.
  fs::remove(h.paths.resultFile());
  fs::create_directories(h.paths.resultFile());
  h.Answers({"select " + a.Handle()});
  h.Run("DWGtextoutput_Click");
  EXPECT_EQ(h.ui.opened.size(), 1u);
  ASSERT_FALSE(h.ui.messages.empty());
}

TEST(TextCommands, MaskKeepsTheTextAboveTheWipeout) {
  MapEditHost h;
  EntityRef t = h.Ms().AddText("ABC", {500, 100, 0}, 2).value;
  h.Answers({"entity " + t.Handle(), "point 505,90"});
  h.Run("Textorder_Click");
  ASSERT_EQ(h.Ms().Count(), 2);
  EntityRef first = h.Ms().Item(0).value, second = h.Ms().Item(1).value;
  EXPECT_EQ(first.ObjectName().value, "AcDbWipeout");
  EXPECT_EQ(second, t);  // drawn over the wipeout
  EXPECT_EQ(t.TextString().value, "ABC");

  // A position level with the box draws nothing.
  h.Answers({"entity " + t.Handle(), "point 505,101"});
  h.Run("Textorder_Click");
  EXPECT_EQ(h.Ms().Count(), 2);
}

TEST(TextCommands, NoteWalkMovesOnlyOverlappingNotes) {
  MapEditHost h;
  EntityRef lone = h.Ms().AddText("A", {0, 0, 0}, 2).value;
  lone.SetLayer("ZJ");
  EntityRef crossed = h.Ms().AddText("B", {100, 0, 0}, 2).value;
  crossed.SetLayer("ZJ");
  h.Ms().AddLine({99, 1, 0}, {110, 1, 0});
  h.Answers({"entity " + lone.Handle(), "select " + lone.Handle() + " " + crossed.Handle(),
             "point 100,0", "point 100,50"});
  h.Run("shougongzhenshigaocheng_Click");
  EXPECT_EQ(h.input.commandLine.back(), "程序已完成！");
  EXPECT_DOUBLE_EQ(crossed.InsertionPoint().value.y, 50);
  EXPECT_DOUBLE_EQ(lone.InsertionPoint().value.y, 0);
}

TEST(TextCommands, TemporaryBlockMadeAndInsertedAtTheSameCoordinates) {
  MapEditHost h;
  h.app.pathMapping = h.paths;
  fs::create_directories(h.paths.workDir());
  EntityRef l = h.Ms().AddLine({5, 5, 0}, {9, 9, 0}).value;
  h.Answers({"select " + l.Handle(), "string n"});
  h.Run("shengchenglinshikuai_Click", 0);
  EXPECT_TRUE(fs::exists(h.paths.workDir() / "TempDwg.dxf"));
  EXPECT_EQ(h.Ms().Count(), 0);
  EXPECT_EQ(h.input.commandLine.back(), "操作完成！");
  EXPECT_EQ(std::get<long>(h.doc->GetVariable("filedia").value), 1);

  h.Run("charnblock_Click");
  ASSERT_EQ(h.Ms().Count(), 1);
  EXPECT_EQ(h.Ms().Item(0).value.GetBoundingBox().value.first, (cad::Point3{5, 5, 0}));
  EXPECT_EQ(std::get<long>(h.doc->GetVariable("filedia").value), 1);

  // A second make replaces the file and restores on an empty answer.
  h.Answers({"select " + h.Last().Handle(), "enter"});
  h.Run("generaterblock_Click");
  EXPECT_EQ(h.Ms().Count(), 1);
  const auto &sent = h.doc->sentCommands();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "-wblock d:\\TempDwg.dwg\rY\r\r0,0\r");
  EXPECT_EQ(sent.back(), "oops ");

  // Without the file the insert ends quietly.
  fs::remove(h.paths.workDir() / "TempDwg.dxf");
  h.input.commandLine.clear();
  h.Run("shengchenglinshikuai_Click", 1);
  EXPECT_TRUE(h.input.commandLine.empty());
  EXPECT_EQ(h.Ms().Count(), 1);
}

TEST(TextCommands, CommandAliasFile) {
  MapEditHost h;
  // No file where the setting points: the not-found message, nothing written.
  h.Run("updataacadpgp_Click");
  ASSERT_EQ(h.ui.messages.size(), 1u);
  EXPECT_EQ(h.ui.messages[0].title, "设定路径");
  EXPECT_EQ(h.ui.messages[0].text, "无法找到:Acad.pgp文件，请检查文件是否设定CASS安装目录！");

  const fs::path cass = h.root / "cass";
  fs::create_directories(cass / "SYSTEM");
  WriteBytes(cass / "SYSTEM" / "ACAD.PGP", "old");
  h.settings.SaveCsSet("CASSPATH=", cass.string());
  h.Run("updataacadpgp_Click");
  EXPECT_EQ(h.ui.messages.back().text, "成功更改简写命令定义文件！");
  EXPECT_EQ(ReadBytes(cass / "SYSTEM" / "ACAD.PGP"),
            ReadBytes(varnoth::test::fixture("mapedit/acad.pgp")));
}

TEST(TextCommands, ImageClipNeedsAPolylineBoundary) {
  MapEditHost h;
  EntityRef img = h.Ms().AddLine({0, 0, 0}, {1, 1, 0}).value;
  EntityRef circle = h.Ms().AddCircle({0, 0, 0}, 1).value;
  h.Answers({"entity " + img.Handle(), "entity " + circle.Handle()});
  h.Run("tuxiangcaijian_Click");
  EXPECT_NE(h.input.commandLine.back().find("范围线不是多段线"), std::string::npos);
}

// The three image tools on an image attached from a picture file in the
// work folder: the clip takes the picked polyline, the transparency and the
// frame commands ask their own questions.
TEST(TextCommands, ImageToolsOnAnAttachedPicture) {
  MapEditHost h;
  h.app.pathMapping = h.paths;
  QImage px(40, 20, QImage::Format_RGB32);
  px.fill(Qt::blue);
  ASSERT_TRUE(px.save(QString::fromStdString((h.paths.workDir() / "scan.png").string())));
  h.doc->SendCommand("-image\rA\rd:\\scan.png\r400,80\r20\r0\r");
  ASSERT_EQ(h.Ms().Count(), 1);
  EntityRef image = h.Last();
  EXPECT_EQ(image.ObjectName().value, "AcDbRasterImage");
  EntityRef boundary = h.Ms().AddLightWeightPolyline({402, 82, 410, 82, 410, 88, 402, 88}).value;
  boundary.SetClosed(true);

  h.Answers({"entity " + image.Handle(), "entity " + boundary.Handle()});
  h.Run("tuxiangcaijian_Click");
  const auto *im =
      dynamic_cast<const cad::Entity *>(h.doc->drawing().handleToObject(image.Handle()));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->integer(71), 2);
  EXPECT_EQ(im->integer(91), 5);

  h.Answers({"select " + image.Handle(), "keyword ON"});
  h.Run("tuxiangtaomingtu_Click");
  EXPECT_EQ(im->integer(70) & 8, 8);

  h.Answers({"int 0"});
  h.Run("tuxiangkuangjia_Click");
  EXPECT_EQ(std::get<long>(h.doc->GetVariable("IMAGEFRAME").value), 0);
}

}  // namespace
}  // namespace varnoth::mapedit

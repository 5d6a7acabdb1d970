// The engineering-frame and drawing-output commands end to end: one run of
// the headless command runner per family on copies of an ezdxf-made
// drawing, the drawings and files read back afterwards.

#include <gtest/gtest.h>

#include "sheets_host.h"

namespace varnoth::sheets {
namespace {

using test::CmdRunner;
using test::Count;
using test::ExpectAudited;
using test::FileTexts;
namespace fs = std::filesystem;

struct FramesRunner : CmdRunner {
  FramesRunner() { start = Copy("frames_work.dxf", "start"); }
  // The handle of the first entity of the fixture on `layer`.
  std::string HandleOn(const std::string &layer) {
    cad::Document d(&app, cad::Drawing::read(start));
    for (const cad::EntityRef &e : d.GetModelSpace().Items())
      if (e.Layer().value == layer) return e.Handle();
    return {};
  }
  cad::Document Saved() { return cad::Document(&app, cad::Drawing::read(saved)); }
};

TEST(CmdrunFrames, EngineeringFrame) {
  FramesRunner r;
  const fs::path work = r.root / "work";
  fs::create_directories(work);
  const std::string t = r.Run("shengchenggongchengtk_Click", {"enter", "enter", "int 1000"},
                              {"--work", work.string()});
  EXPECT_TRUE(CmdRunner::Has(t, "cmdline: 工程图框生成成功[D:\\工程图纸图框]")) << t;
  const fs::path tpl = work / "工程图纸图框.dxf";
  ASSERT_TRUE(fs::exists(tpl)) << t;
  EXPECT_EQ(Count(FileTexts(r.app, tpl), "比例：1：1000"), 1);
  for (const auto &text : FileTexts(r.app, tpl)) EXPECT_EQ(text.layer, "TK");
  ExpectAudited(tpl);
}

TEST(CmdrunFrames, SheetOutput) {
  FramesRunner r;
  const fs::path out = r.root / "out";
  fs::create_directories(out);
  const std::string t =
      r.Run("正规分幅_Click", {"folder " + out.string(), "select " + r.HandleOn("FRAME")});
  EXPECT_NE(t.find("finish: 1"), std::string::npos) << t;
  const fs::path sheet = out / "2530.20-438.50.dxf";
  ASSERT_TRUE(fs::exists(sheet)) << t;
  EXPECT_EQ(Count(FileTexts(r.app, sheet), "房"), 1);
  EXPECT_EQ(Count(FileTexts(r.app, sheet), "远"), 0);
  ExpectAudited(sheet);
}

TEST(CmdrunFrames, FreeSheetTrim) {
  FramesRunner r;
  const std::string t = r.Run("trimdwgfile_Click", {"entity " + r.HandleOn("FRAME")});
  cad::Document d = r.Saved();
  bool sawLine = false;
  for (const cad::EntityRef &e : d.GetModelSpace().Items()) {
    if (e.Layer().value == "dgx") {
      EXPECT_EQ(e.Elevation().value, 0);
    }
    if (e.EntityName().value != "LINE") continue;
    sawLine = true;
    EXPECT_NEAR(std::min(e.StartPoint().value.x, e.EndPoint().value.x), 438500, 1e-6) << t;
  }
  EXPECT_TRUE(sawLine);
}

TEST(CmdrunFrames, PrintFrames) {
  FramesRunner r;
  r.Run("greatusersize_Click",
        {"real 1", "enter", "real 500", "point 438500,2530200", "point 438900,2530485"});
  cad::Document d = r.Saved();
  int frames = 0;
  for (const cad::EntityRef &e : d.GetModelSpace().Items())
    frames += e.EntityName().value == "POLYLINE" && e.Closed().value;
  EXPECT_EQ(frames, 9);
}

TEST(CmdrunFrames, OutputByLayer) {
  FramesRunner r;
  const fs::path out = r.root / "out";
  fs::create_directories(out);
  const std::string t = r.Run("layeratoutputfile_Click", {"folder " + out.string()});
  EXPECT_NE(t.find("结束操作！"), std::string::npos) << t;
  EXPECT_EQ(FileTexts(r.app, out / "A#.dxf").size(), 1u);
  EXPECT_EQ(FileTexts(r.app, out / "A1.dxf").size(), 1u);
  EXPECT_TRUE(fs::exists(out / "FRAME.dxf"));
  EXPECT_FALSE(fs::exists(out / "KZD.dxf"));
  ExpectAudited(out / "JMD.dxf");
}

TEST(CmdrunFrames, ColourJob) {
  FramesRunner r;
  const fs::path a = r.Copy("frames_work.dxf", "maps", "a.dxf");
  r.Copy("frames_work.dxf", "maps", ".hidden.dxf");
  const std::string t = r.Run("tongyituyanse_Click", {"folder " + (r.root / "maps").string()});
  cad::Document d(&r.app, cad::Drawing::read(a));
  for (const cad::EntityRef &e : d.GetModelSpace().Items())
    EXPECT_EQ(e.Color().value, 256) << e.Handle() << t;
  cad::Document hidden(&r.app, cad::Drawing::read(r.root / "maps" / ".hidden.dxf"));
  int red = 0;
  for (const cad::EntityRef &e : hidden.GetModelSpace().Items()) red += e.Color().value == 1;
  EXPECT_EQ(red, 2);
}

}  // namespace
}  // namespace varnoth::sheets

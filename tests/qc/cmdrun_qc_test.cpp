// The map checks through the headless command runner: a drawing with CASS
// layers and the "SOUTH" application saved as DXF, the button procedures run
// by name with the person's answers from a file, the drawing read back.

#include <gtest/gtest.h>

#include <fstream>

#include "common/textfile.h"
#include "qc_host.h"

namespace varnoth::qc {
namespace {

using test::QcHost;
namespace fs = std::filesystem;

struct Runner : QcHost {
  // Every path lies under root: the input and output drawings, the settings file and the program's
  // work folder.
  fs::path start = root / "start.dxf";
  fs::path saved = root / "saved.dxf";
  fs::path ini = root / "run.ini";
  fs::path work = root / "runwork";

  Runner() {
    CsSet run(ini);
    // The settings point CASSPATH at the fixture folder.
    run.SaveCsSet("CASSPATH=", varnoth::test::fixture("qc/cass").string());
  }
  std::string Run(const std::string &command, const std::vector<std::string> &answers = {}) {
    const fs::path answerFile = root / "answers.txt";
    // Answers go to a file one per line, and the runner consumes them in order.
    std::ofstream out(answerFile);
    for (const std::string &a : answers) out << a << "\n";
    out.close();
    // Each run reads start.dxf again, not the last saved drawing. Every command therefore starts
    // from the same drawing, and only saved holds its result.
    const varnoth::test::ProgramRun p = varnoth::test::RunProgram(
        VARNOTH_CMDRUN,
        {"--drawing", start.string(), "--answers", answerFile.string(), "--settings", ini.string(),
         "--save", saved.string(), "--work", work.string(), command});
    // A non-zero exit fails the test, showing the command and its error output, and the standard
    // output is still returned for checks.
    EXPECT_EQ(p.exitCode, 0) << command << p.err;
    return p.out;
  }
  // The saved drawing's entity of that handle.
  cad::EntityRef SavedEntity(cad::Document &d, const cad::EntityRef &e) {
    // Handles survive the DXF round trip, so the same handle finds the entity in another document.
    return d.HandleToObject(e.Handle()).value;
  }
  std::vector<std::string> Report() { return ReadLines(work / "watch.txt"); }
  // The layer and code of the entity of that handle in the saved drawing.
  std::pair<std::string, std::string> Saved(const cad::EntityRef &e) {
    cad::Document d(&app, cad::Drawing::read(saved));
    auto r = d.HandleToObject(e.Handle());
    // An entity whose handle is missing from the saved drawing reads as "<gone>" with no code.
    if (!r) return {"<gone>", ""};
    return {r.value.Layer().value, QcHost::Code(r.value)};
  }
};

TEST(CmdrunQc, ButtonsRunByName) {
  Runner r;
  auto moved = r.Poly("DLSS", {0, 0, 10, 0}, "141101");
  auto veg = r.Poly("gxyz", {0, 0, 10, 10}, "211300");
  auto dup = r.Poly("DLSS", {5, 5, 5.001, 5.001});
  ASSERT_TRUE(r.doc->SaveAs(r.start.string()));

  std::string t = r.Run("MAPcheck.Command1_Click");
  EXPECT_NE(t.find("msgbox: 提示 | 程序已处理完成！"), std::string::npos) << t;
  // Command1 moves the coded DLSS line to layer DLSS_1.
  EXPECT_EQ(r.Saved(moved).first, "DLSS_1");

  t = r.Run("MAPcheck.Command8_Click", {"string 1"});
  EXPECT_NE(t.find("操作结束。"), std::string::npos) << t;
  EXPECT_EQ(r.Saved(veg).first, "ASSIST");

  t = r.Run("MAPcheck.Command4_Click", {"select " + dup.Handle()});
  EXPECT_NE(t.find("共处理:1个"), std::string::npos) << t;
  // The selected tiny uncoded line is deleted, and the output counts one processed item.
  EXPECT_EQ(r.Saved(dup).first, "<gone>");

  t = r.Run("MAPcheck.Command5_Click", {"select " + moved.Handle()});
  // Command5 gives the selected line's code a "-1" suffix.
  EXPECT_EQ(r.Saved(moved).second, "141101-1");

  t = r.Run("massboss_Click");
  // Opening a window is reported in the runner's output.
  EXPECT_NE(t.find("window: CASS地形图质量检查"), std::string::npos) << t;
}

TEST(CmdrunQc, FieldChecksRunByName) {
  Runner r;
  r.doc->GetLayers().Add("gcd1");
  r.doc->GetLayers().Add("gcd");
  auto line = r.Poly("other", {0, 0, 10, 0, 20, 0});
  auto two = r.Poly("other", {0, 0.5, 10, 0, 20, 0});
  auto check = r.Text("gcd1", "10.55", 5, 0.5);
  auto contour = r.doc->GetModelSpace().AddPolyline({0, 0, 10, 10, 0, 10}).value;
  r.doc->GetModelSpace().AddPolyline({0, 1, 11, 10, 1, 11});
  r.Text("gcd", "10.00", 6, 0.5);
  r.Text("gcd", "12.00", 7, 0.5);
  ASSERT_TRUE(r.doc->SaveAs(r.start.string()));

  // The pairing: one map point, then Esc.
  r.Run("lwpolyinsertpoint_Click", {"entity " + line.Handle(), "point 0.1,0", "esc"});
  {
    cad::Document d(&r.app, cad::Drawing::read(r.saved));
    // The picked point 0.1,0 goes in after the first vertex.
    EXPECT_EQ(r.SavedEntity(d, line).Coordinates().value,
              (std::vector<double>{0, 0, 0.1, 0, 10, 0, 20, 0}));
  }

  std::string t = r.Run("fangfano2_Click", {"int 5", "entity " + line.Handle()});
  EXPECT_NE(t.find("msgbox: 提示 | 两点数据不一致或目录选择错误！"), std::string::npos) << t;
  // Besides the message, the output reports a file being opened.
  EXPECT_NE(t.find("opened: "), std::string::npos) << t;

  t = r.Run("dadianshujijianche_Click",
            {"select " + line.Handle() + " " + two.Handle(), "msgbox yes", "msgbox yes"});
  // Two answered message boxes leave a four-line report, whose second line ends in "50.0*".
  EXPECT_EQ(r.Report().size(), 4u);
  EXPECT_EQ(r.Report()[1].substr(r.Report()[1].size() - 5), "50.0*");

  r.Run("heightzhidong_Click", {"msgbox ok", "select " + check.Handle(), "enter"});
  // The check at 5,0.5 pairs with the nearer map point at 6,0.5 (10.00), not 7,0.5. The report
  // gives the difference 0.55 as 55.
  EXPECT_EQ(r.Report(), std::vector<std::string>{"*检测,10.55,原测,10.00,差,55,位置,6.0,0.5"});

  r.Run("heightshougong_Click",
        {"msgbox ok", "select " + check.Handle(), "entity " + contour.Handle() + " 5,0", "pick 5,0",
         "pick 5,1", "pick 5,0.5", "enter"});
  // Against an interpolated 10.50 the difference 0.05 is reported as 5.0.
  EXPECT_EQ(r.Report(),
            std::vector<std::string>{"山地->检测高程：10.55 图面高程：10.50 差值：5.0"});
}

}  // namespace
}  // namespace varnoth::qc

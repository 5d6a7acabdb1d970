// The map checks through the headless command runner: a drawing with CASS
// layers and the "SOUTH" application saved as DXF, the button procedures run
// by name with the person's answers from a file, the drawing read back.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <fstream>

#include "qc_host.h"

namespace varnoth::qc {
namespace {

using test::QcHost;
namespace fs = std::filesystem;

struct Runner : QcHost {
  fs::path start = root / "start.dxf";
  fs::path saved = root / "saved.dxf";
  fs::path ini = root / "run.ini";

  Runner() {
    CsSet run(ini);
    run.SaveCsSet("CASSPATH=", varnoth::test::fixture("qc/cass").string());
  }
  std::string Run(const std::string &command, const std::vector<std::string> &answers = {}) {
    const fs::path answerFile = root / "answers.txt";
    std::ofstream out(answerFile);
    for (const std::string &a : answers) out << a << "\n";
    out.close();
    QProcess p;
    p.start(VARNOTH_CMDRUN,
            {"--drawing", QString::fromStdString(start.string()), "--answers",
             QString::fromStdString(answerFile.string()), "--settings",
             QString::fromStdString(ini.string()), "--save", QString::fromStdString(saved.string()),
             QString::fromStdString(command)});
    EXPECT_TRUE(p.waitForFinished(60000)) << command;
    EXPECT_EQ(p.exitCode(), 0) << command << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
  }
  // The layer and code of the entity of that handle in the saved drawing.
  std::pair<std::string, std::string> Saved(const cad::EntityRef &e) {
    cad::Document d(&app, cad::Drawing::read(saved));
    auto r = d.HandleToObject(e.Handle());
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
  EXPECT_EQ(r.Saved(moved).first, "DLSS_1");

  t = r.Run("MAPcheck.Command8_Click", {"string 1"});
  EXPECT_NE(t.find("操作结束。"), std::string::npos) << t;
  EXPECT_EQ(r.Saved(veg).first, "ASSIST");

  t = r.Run("MAPcheck.Command4_Click", {"select " + dup.Handle()});
  EXPECT_NE(t.find("共处理:1个"), std::string::npos) << t;
  EXPECT_EQ(r.Saved(dup).first, "<gone>");

  t = r.Run("MAPcheck.Command5_Click", {"select " + moved.Handle()});
  EXPECT_EQ(r.Saved(moved).second, "141101-1");

  t = r.Run("massboss_Click");
  EXPECT_NE(t.find("window: CASS地形图质量检查"), std::string::npos) << t;
}

}  // namespace
}  // namespace varnoth::qc

// The file tools of the 导线 menu through the headless command runner: the
// data files in the run's work folder (drive D:), the answers from a file.

#include <gtest/gtest.h>

#include <fstream>

#include "common/settings.h"
#include "common/textfile.h"
#include "test_support.h"

namespace varnoth::traverse {
namespace {

namespace fs = std::filesystem;

// Each Runner gets its own temporary folder. The constructor copies the three fixtures into the
// work folder and saves a settings file whose known-point entry names d:\yzdcg.txt, so every run
// uses the copy in the work folder.
struct Runner {
  varnoth::test::TempDir tmp{"varnoth-trav-run"};
  fs::path work = tmp.path / "work", data = tmp.path / "data", ini = tmp.path / "run.ini";

  Runner() {
    fs::create_directories(work);
    for (const char *name : {"pcy_data.txt", "yzdcg.txt", "check.SJ"})
      fs::copy_file(varnoth::test::fixture(std::string("traverse/") + name), work / name);
    CsSet(ini).SaveCsSet("已知点成果=", "d:\\yzdcg.txt");
  }
  // The answer file is rewritten on every call, one answer per line. A nonzero exit is recorded as
  // a failure that names the command and its stderr, but stdout is still returned.
  std::string Run(const std::string &command, const std::vector<std::string> &answers) {
    const fs::path answerFile = tmp.path / "answers.txt";
    std::ofstream out(answerFile);
    for (const std::string &a : answers) out << a << "\n";
    out.close();
    const varnoth::test::ProgramRun p = varnoth::test::RunProgram(
        VARNOTH_CMDRUN, {"--answers", answerFile.string(), "--settings", ini.string(), "--work",
                         work.string(), "--data", data.string(), command});
    EXPECT_EQ(p.exitCode, 0) << command << p.err;
    return p.out;
  }
};

// The trailing newline means a line that only starts with the text does not match; a line that
// ends with it still does.
bool Has(const std::string &transcript, const std::string &line) {
  return transcript.find(line + "\n") != std::string::npos;
}

TEST(CmdrunTraverseFiles, KnownPointsAndSjCheck) {
  Runner r;
  // The answers are the file choice and then one ok for each of the two message boxes, the missing
  // point and the completion.
  std::string t =
      r.Run("huoquyichengguo_Click", {"file d:\\pcy_data.txt", "msgbox ok", "msgbox ok"});
  EXPECT_TRUE(Has(t, "msgbox: 提示 | 不能找到已知点：未知")) << t;
  EXPECT_TRUE(Has(t, "msgbox: 提示 | 处理完成！更改后的文件为原来的文件名。")) << t;
  EXPECT_EQ(ReadLines(r.work / "pcy_data.txt")[7], "一号,11,1.5,2.5,3.5,甲,乙,丙");

  t = r.Run("dxchecksjfile_Click", {"file d:\\check.SJ"});
  EXPECT_TRUE(Has(t, "msgbox: 检查SJ文件 | 检查在第24行中止：指标差不是数字，其后的数据未检查。"))
      << t;
  EXPECT_TRUE(Has(t, "opened: " + (r.work / "watch.txt").string())) << t;
  // The SJ report lands in the work folder as watch.txt; its first line is checked in full, stars
  // included.
  EXPECT_EQ(ReadLines(r.work / "watch.txt")[0], "100.5 88 " + std::string(48, '*') + "[水12.5]");
}

}  // namespace
}  // namespace varnoth::traverse

// Every answer a file dialog or the folder picker gives back is taken one
// way, whichever command asked: blanks or a tab alone are a cancel; a name
// with a blank at an end is used as given when something of that name exists,
// else trimmed; a folder job on a folder that does not exist says so and does
// nothing. Each row runs the real command in a child process of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "command_cases.h"
#include "common/textfile.h"
#include "session_host.h"
#include "word_fixture.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

using cases::Outcome;
using cases::Scripted;

// The file or folder an answer names: 平潭 (marked 甲) and, beside it,
// "平潭 " (marked 乙), whose name ends with a blank.
constexpr const char *kSound = "甲";
constexpr const char *kBlankNamed = "乙";

struct Row {
  const char *procedure;
  bool folder;            // the answer varied is the folder picker's, else the file dialog's
  const char *extension = nullptr;   // of the file a file answer names
  std::vector<std::string> files{};  // the file answers before a varied folder answer
  std::vector<std::optional<std::string>> inputs{};
  // Makes the target at `at`, marked `mark`.
  std::function<void(const fs::path &at, const std::string &mark)> make;
  // What the run did, from the case's folder and what it said.
  std::function<std::string(const fs::path &root, const Outcome &)> result;
  // What it does on the target marked `mark`, named `named` as the command used it.
  std::function<std::string(const std::string &mark, const std::string &named)> expected;
  const char *closing = nullptr;  // what it says last after its work, where it says it
};

std::string Text(const fs::path &file) {
  std::error_code ec;
  return fs::exists(file, ec) ? GbkToUtf8(ReadBytes(file)) : std::string();
}

std::string LastSaid(const Outcome &o) { return o.messages.empty() ? "" : o.messages.back().text; }

std::string WatchTxt(const fs::path &root, const Outcome &) {
  return Text(root / "work" / "watch.txt");
}

void WriteGbk(const fs::path &file, const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\r\n";
  WriteBytes(file, Utf8ToGbk(text));
}

// A drawing of one line on a layer named by its mark.
std::string DrawingOf(const std::string &mark) {
  std::string text;
  for (const char *l : {"  0", "SECTION", "  2", "ENTITIES", "  0", "LINE", "  8"})
    text += l + std::string("\n");
  text += mark + "\n";
  for (const char *l : {" 10", "1.0", " 20", "2.0", " 30", "0.0", " 11", "3.0", " 21", "4.0", " 31",
                        "0.0", "  0", "ENDSEC", "  0", "EOF"})
    text += l + std::string("\n");
  return Utf8ToGbk(text);
}

// The precision figures of a result document whose route runs through `mark`.
std::vector<std::string> PrecisionParagraphs(const std::string &mark) {
  return {"未知坐标点个数：5", "路径：-站3-" + mark + "-", "方位角闭合差=-7.84(s),限差=±24.49(s)",
          "总边长[s]=1234.567(m),全长相对闭合差K=1/12345,平均边长=1.5E+2(m)",
          "高程路线闭合差=-12.3(mm),高程路线允许闭合差（等外水准±40√L）= ±34.6(mm)"};
}

const std::vector<Row> &Rows() {
  static const std::vector<Row> rows = {
      // Folder answers.
      {.procedure = "shengchengfilespath_Click",
       .folder = true,
       .inputs = {std::string("*.*")},
       .make =
           [](const fs::path &at, const std::string &mark) {
             fs::create_directories(at);
             WriteBytes(at / ("路" + mark + ".txt"), "");
           },
       .result = WatchTxt,
       .expected = [](const std::string &mark,
                      const std::string &named) { return named + "/路" + mark + ".txt\r\n"; }},
      {.procedure = "hubinggcsj_Click",
       .folder = true,
       .files = {"list.txt"},
       .make =
           [](const fs::path &at, const std::string &mark) {
             fs::create_directories(at);
             WriteGbk(at / "T1gc.txt", {"测站：" + mark, "  P2   90.3015   *****"});
           },
       .result = WatchTxt,
       .expected =
           [](const std::string &mark, const std::string &) {
             return "测站：" + mark + "\r\n  P2   90.3015   *****\r\n";
           }},
      {.procedure = "outputpcynumber_Click",
       .folder = true,
       .files = {"list.txt"},
       .make =
           [](const fs::path &at, const std::string &mark) {
             fs::create_directories(at);
             std::string body;
             for (const std::string &p : PrecisionParagraphs(mark)) body += test::WordParagraph(p);
             test::SaveWordDocument((at / "T1.docx").string(), body);
           },
       .result = WatchTxt,
       .expected =
           [](const std::string &mark, const std::string &) {
             return "站3→" + mark + "…站3→" + mark +
                    " 1234.567 6 150.00 5 -7.84 ±24.49 1/12345 -12.3 ±34.6\r\n";
           }},
      {.procedure = "zoomalldwg_Click",
       .folder = true,
       .make =
           [](const fs::path &at, const std::string &mark) {
             fs::create_directories(at);
             WriteBytes(at / "路.dxf", DrawingOf(mark));
           },
       // The drawings listed for the job, then worked on and saved.
       .result = WatchTxt,
       .expected = [](const std::string &,
                      const std::string &named) { return named + "/路.dxf\r\n"; },
       .closing = "已完成对图形文件的全图显示保存！"},
      // File answers.
      {.procedure = "setnumber_Click",
       .folder = false,
       .extension = ".txt",
       .make = [](const fs::path &at, const std::string &mark) { WriteGbk(at, {mark}); },
       .result = WatchTxt,
       .expected = [](const std::string &mark,
                      const std::string &) { return "1       " + mark + "\r\n"; }},
      {.procedure = "addfilepl_Click",
       .folder = false,
       .extension = ".xyh",
       .make = [](const fs::path &at, const std::string &mark) { WriteGbk(at, {mark}); },
       .result = WatchTxt,
       .expected = [](const std::string &mark, const std::string &) { return mark + "\r\n"; }},
      {.procedure = "outfilezb_Click",
       .folder = false,
       .extension = ".txt",
       .make =
           [](const fs::path &at, const std::string &mark) {
             WriteGbk(at, {mark + " 3401800.235 502480.612 27.24"});
           },
       .result = [](const fs::path &root,
                    const Outcome &) { return Text(root / "data" / "zd.scr"); },
       .expected =
           [](const std::string &mark, const std::string &) {
             const std::string at = "502480.612,3401800.235\r\n";
             return "text\r\n" + at + "10\r\n0\r\n" + mark + "\r\ninsert\r\n点位符号\r\n" + at +
                    "\r\n\r\n\r\n";
           }},
      {.procedure = "huoqucezhanshu_Click",
       .folder = false,
       .extension = ".txt",
       .make =
           [](const fs::path &at, const std::string &mark) {
             // 甲 holds one station, 乙 two.
             std::vector<std::string> lines{"测站：" + mark};
             if (mark == kBlankNamed) lines.push_back("测站：K2");
             WriteGbk(at, lines);
           },
       .result = [](const fs::path &, const Outcome &o) { return LastSaid(o); },
       .expected = [](const std::string &mark,
                      const std::string &) { return mark == kSound ? "总测站1个" : "总测站2个"; }},
  };
  return rows;
}

// The answer varied, and what the run must then do.
enum class Answer { Cancel, Blanks, Tab, Sound, BlankInExisting, BlankBeforeNothing, NoFolder };

struct Ran {
  Outcome outcome;
  std::string result;
};

// The case's folder: both targets in "in", the list of result documents or
// traverses beside them.
Ran RunRow(const Row &row, Answer answer, const fs::path &root) {
  const fs::path in = root / "in";
  fs::create_directories(in);
  const std::string ext = row.extension ? row.extension : "";
  const fs::path sound = in / ("平潭" + ext);
  row.make(sound, kSound);
  row.make(in / ("平潭 " + ext), kBlankNamed);
  WriteGbk(in / "list.txt", {"T1"});

  std::optional<std::string> given;
  switch (answer) {
    case Answer::Cancel:
      break;
    case Answer::Blanks:
      given = "   ";
      break;
    case Answer::Tab:
      given = "\t";
      break;
    case Answer::Sound:
      given = sound.string();
      break;
    case Answer::BlankInExisting:
      given = (in / ("平潭 " + ext)).string();
      break;
    case Answer::BlankBeforeNothing:
      given = " " + sound.string();
      break;
    case Answer::NoFolder:
      given = (in / "无此目录").string();
      break;
  }
  Scripted s;
  for (const std::string &f : row.files) s.files.push_back((in / f).string());
  if (given) (row.folder ? s.folders : s.files).push_back(*given);
  s.inputs = row.inputs;
  const pid_t pid = cases::StartCase(root, row.procedure, 0, s);
  test::ProgressWatch watch = cases::CaseWatch(pid, 120);
  Ran run;
  while (!cases::FinishCase(pid, root, watch, run.outcome))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  run.result = row.result(root, run.outcome);
  return run;
}

std::vector<std::string> Said(const Outcome &o) {
  std::vector<std::string> texts;
  for (const auto &m : o.messages) texts.push_back(m.text);
  return texts;
}

TEST(ChosenAnswers, EveryCommandTakesItsAnswersOneWay) {
  for (const Row &row : Rows()) {
    SCOPED_TRACE(row.procedure);
    // One folder for every run of the row, emptied before each, so that
    // what the runs say can be compared.
    const fs::path root = test::FreshTestFolder("chosen_answers");
    const auto run = [&](Answer a) {
      std::error_code ec;
      for (const auto &e : fs::directory_iterator(root)) fs::remove_all(e.path(), ec);
      Ran r = RunRow(row, a, root);
      EXPECT_TRUE(r.outcome.finished && !r.outcome.crashed) << int(a);
      return r;
    };
    const std::string sound =
        (root / "in" / ("平潭" + std::string(row.extension ? row.extension : ""))).string();
    const Ran cancel = run(Answer::Cancel);
    for (Answer a : {Answer::Blanks, Answer::Tab}) {
      const Ran r = run(a);
      EXPECT_EQ(Said(r.outcome), Said(cancel.outcome)) << int(a);
      EXPECT_EQ(r.result, cancel.result) << int(a);
    }
    const Ran done = run(Answer::Sound);
    EXPECT_NE(done.result, cancel.result);
    EXPECT_EQ(done.result, row.expected(kSound, sound)) << "sound";
    if (row.closing) {
      EXPECT_EQ(LastSaid(done.outcome), row.closing);
    }
    // A blank in a name: the thing of that name when there is one, else the
    // name trimmed.
    const std::string blankNamed =
        (root / "in" / ("平潭 " + std::string(row.extension ? row.extension : ""))).string();
    const Ran existing = run(Answer::BlankInExisting);
    EXPECT_EQ(existing.result, row.expected(kBlankNamed, blankNamed)) << "an existing name";
    const Ran trimmed = run(Answer::BlankBeforeNothing);
    EXPECT_EQ(trimmed.result, done.result);
    EXPECT_EQ(Said(trimmed.outcome), Said(done.outcome));
    if (!row.folder) continue;
    const Ran none = run(Answer::NoFolder);
    EXPECT_EQ(LastSaid(none.outcome), "目录不存在：" + (root / "in" / "无此目录").string());
    EXPECT_EQ(none.result, cancel.result);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

}  // namespace
}  // namespace varnoth

#include "common/command_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_replace.h"
#include "common/textfile.h"
#include "common/ui.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// The unwritable targets a command meets, as the superuser meets them too: a
// folder in the file's place, a file its owner made read-only, a link to a
// full disk and a link into a folder that is not there.
struct Targets {
  test::TempDir tmp{"command_write"};
  fs::path folder = tmp.path / "folder.txt";
  fs::path readOnly = tmp.path / "ro.txt";
  fs::path full = tmp.path / "full.txt";
  fs::path dangling = tmp.path / "dangling.txt";
  Targets() {
    fs::create_directories(folder);
    WriteBytes(readOnly, "old");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink("/dev/full", full);
    fs::create_symlink(tmp.path / "nowhere" / "x.txt", dangling);
  }
};

TEST(WriteOrSay, EachFailureIsSaidWithTheCommandsWordsTheFileAndWhy) {
  Targets t;
  const struct {
    fs::path path;
    WriteFailureBox box;
    std::string text;  // "@" stands for the file
  } cases[] = {
      {t.folder, {}, "无法写入文件：@\n那是一个文件夹"},
      {t.readOnly, {}, "无法写入文件：@\n文件是只读的"},
      {t.full,
       {"Err:75 路径/文件访问错误", "Varnoth", MsgIcon::None},
       "Err:75 路径/文件访问错误\n文件：@\n磁盘已满"},
      {t.dangling, {"结果文件未能写入"}, "结果文件未能写入\n文件：@\n文件夹不存在"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.string());
    ScriptedUi ui;
    EXPECT_FALSE(WriteOrSay(ui, c.path, std::vector<std::string>{"a", "b"}, c.box));
    ASSERT_EQ(ui.messages.size(), 1u);
    std::string expected = c.text;
    expected.replace(expected.find('@'), 1, c.path.string());
    EXPECT_EQ(ui.messages[0].text, expected);
    EXPECT_EQ(ui.messages[0].title, c.box.title);
  }
  EXPECT_EQ(ReadBytes(t.readOnly), "old");
  EXPECT_TRUE(fs::is_directory(t.folder));

  ScriptedUi ui;
  const fs::path ok = t.tmp.path / "ok.txt";
  EXPECT_TRUE(WriteOrSay(ui, ok, std::vector<std::string>{"点1", "b"}));
  EXPECT_EQ(ReadBytes(ok), Utf8ToGbk("点1\r\nb\r\n"));
  // A character GBK lacks is named by its line; the file is not written.
  EXPECT_FALSE(WriteOrSay(ui, ok, std::vector<std::string>{"a", "b", "😀"}));
  EXPECT_EQ(ui.messages.back().text, "无法写入文件：" + ok.string() + "\n第3行有GBK编码中没有的字");
  EXPECT_EQ(ReadBytes(ok), Utf8ToGbk("点1\r\nb\r\n"));
}

TEST(WriteAllOrSay, OneFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
  Targets t;
  const fs::path a = t.tmp.path / "a.txt", b = t.tmp.path / "b.txt";
  WriteBytes(a, "old a");
  for (const fs::path &bad : {t.folder, t.readOnly, t.full, t.dangling}) {
    SCOPED_TRACE(bad.string());
    ScriptedUi ui;
    EXPECT_FALSE(WriteAllOrSay(ui, {{a, "new a"}, {b, "new b"}, {bad, "x"}}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(bad.string()), std::string::npos);
    EXPECT_EQ(ReadBytes(a), "old a");
    EXPECT_FALSE(fs::exists(b));
  }
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(t.tmp.path)) ++entries;
  EXPECT_EQ(entries, 5u);
  ScriptedUi ui;
  EXPECT_TRUE(WriteAllOrSay(ui, {{a, "new a"}, {b, "new b"}}));
  EXPECT_EQ(ReadBytes(a), "new a");
  EXPECT_EQ(ReadBytes(b), "new b");
  EXPECT_TRUE(ui.messages.empty());
}

// A character GBK lacks is written as "?" by the writer of a drawing's text
// and refused by the strict one; the rest is kept either way.
TEST(WriteOrSay, CharactersGbkLacksAreQuestionMarksOnlyInDrawingText) {
  const struct {
    const char *utf8;
    const char *gbk;  // as UTF-8: each "?" stands in the output as written
    std::size_t questionMarks;
  } cases[] = {
      {"站3", "站3", 0},
      {"", "", 0},
      {"面积120m²", "面积120m?", 1},  // at the end
      {"²5 桩1", "?5 桩1", 1},        // at the start
      {"a²b", "a?b", 1},              // in the middle
      {"m²²²平潭", "m???平潭", 3},    // several in a row
      {"刘\xE4\xB6\xAE", "刘?", 1},   // 䶮, three bytes
      {"😀5 路", "?5 路", 1},          // four bytes
      {"a😀b²³c", "a?b??c", 3},
      {"路\xFF平潭", "路?平潭", 1},         // a stray byte
      {"站\x80\x80 3", "站?? 3", 2},        // continuation bytes alone
      {"路\xE4\xB8", "路?", 1},             // a character cut short
      {"\xC0\xAF\xED\xA0\x80x", "??x", 2},  // overlong, a surrogate
      {"平潭\xF0\x9F\x98\x80\xE4\xB6\xAE\r\n", "平潭??\r\n", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.utf8);
    std::size_t n = 99;
    EXPECT_EQ(Utf8ToGbkOrQuestion(c.utf8, &n), Utf8ToGbk(c.gbk));
    EXPECT_EQ(n, c.questionMarks);
  }
  // Past the buffer the converter fills at a time, and far past it.
  std::string many, expected;
  for (int i = 0; i < 5000; ++i) {
    many += "面积" + std::to_string(i) + "m²";
    expected += "面积" + std::to_string(i) + "m?";
  }
  std::size_t n = 0;
  EXPECT_EQ(Utf8ToGbkOrQuestion(many, &n), Utf8ToGbk(expected));
  EXPECT_EQ(n, 5000u);
  test::TempDir tmp{"command_write_lossy"};
  ScriptedUi ui;
  const fs::path file = tmp.path / "t.txt";
  EXPECT_FALSE(WriteOrSay(ui, file, std::vector<std::string>{"图", "面积120m²"}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(WriteDrawingTextOrSay(ui, file, std::vector<std::string>{"图", "面积120m²"}));
  EXPECT_EQ(ReadBytes(file), Utf8ToGbk("图\r\n面积120m?\r\n"));
}

// The entries of a folder: a replacement leaves no temporary copy in it.
std::size_t Entries(const fs::path &dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Lines made while they are written come out as the whole-vector writers
// write them, across the batches they are converted in; the first line that
// cannot be written is named by its number, whichever batch it lies in.
TEST(WriteLinesOrSay, LinesMadeAsTheyAreWrittenAreTheFileTheWholeWritersWrite) {
  test::TempDir tmp{"write_lines"};
  std::vector<std::string> lines;  // some 6 MB, several batches
  for (int i = 0; i < 150000; ++i)
    lines.push_back(std::to_string(i) + ",站3 路,平潭" + std::string(i % 40, ' ') +
                    "2530000.1250,");
  const auto each = [&](const std::vector<std::string> &all) {
    return [&all](const LineSink &line) {
      for (const auto &l : all) line(l);
    };
  };
  ScriptedUi ui;
  const fs::path streamed = tmp.path / "streamed.txt", whole = tmp.path / "whole.txt";
  ASSERT_TRUE(WriteLinesOrSay(ui, streamed, each(lines)));
  ASSERT_TRUE(WriteOrSay(ui, whole, lines));
  const std::string expected = Utf8ToGbk(JoinLines(lines));
  EXPECT_EQ(ReadBytes(streamed), expected);
  EXPECT_EQ(ReadBytes(whole), expected);
  // Drawing text: "?" for what GBK lacks and for bytes that are no UTF-8.
  std::vector<std::string> noted = lines;
  for (std::size_t i = 0; i < noted.size(); i += 997) noted[i] += i % 2 ? "m²" : "\xE4\xB6";
  ASSERT_TRUE(WriteDrawingTextOrSay(ui, whole, noted));
  EXPECT_EQ(ReadBytes(whole), Utf8ToGbkOrQuestion(JoinLines(noted)));
  EXPECT_TRUE(ui.messages.empty());

  const struct {
    std::size_t line;  // from 1
    std::string text;
    std::size_t later;  // a later line that cannot be written either, 0 for none
    std::string laterText;
  } cases[] = {
      {3, "😀", 0, ""},
      {120000, "面积m²", 0, ""},           // past the first batch
      {7, "²", 9, "路\xFF"},               // no UTF-8 after it, in its batch
      {140001, "\xF0\x9F", 149000, "䶮"},  // a character cut short
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    WriteBytes(whole, "old");
    std::vector<std::string> bad = lines;
    bad[c.line - 1] += c.text;
    if (c.later) bad[c.later - 1] += c.laterText;
    ui.messages.clear();
    EXPECT_FALSE(WriteLinesOrSay(ui, whole, each(bad)));
    EXPECT_FALSE(WriteOrSay(ui, whole, bad));
    ASSERT_EQ(ui.messages.size(), 2u);
    const std::string says = "无法写入文件：" + whole.string() + "\n第" + std::to_string(c.line) +
                             "行有GBK编码中没有的字";
    EXPECT_EQ(ui.messages[0].text, says);
    EXPECT_EQ(ui.messages[1].text, says);
    EXPECT_EQ(ReadBytes(whole), "old");
    EXPECT_EQ(Entries(tmp.path), 2u);
  }
}

// A failure while the lines are made or written leaves no file and no
// temporary copy, and a file that was there as it was; a fault of the lines
// is told before the file's, as when they were made first.
TEST(WriteLinesOrSay, AFailureMidwayLeavesNothingBehind) {
  test::TempDir tmp{"write_lines_fail"};
  const fs::path file = tmp.path / "jh.txt", fresh = tmp.path / "new.txt";
  WriteBytes(file, "old");
  const std::string line(99, '7');  // 3 MB in all: blocks written before the end
  const auto many = [&](const LineSink &put) {
    for (int i = 0; i < 30000; ++i) put(line);
  };
  ScriptedUi ui;
  for (const fs::path &target : {file, fresh}) {
    SCOPED_TRACE(target.string());
    EXPECT_THROW((void)WriteLinesOrSay(ui, target,
                                       [&](const LineSink &put) {
                                         many(put);
                                         throw std::runtime_error("refused");
                                       }),
                 std::runtime_error);
    EXPECT_TRUE(ui.messages.empty());
    {
      test::FileSizeLimit limit(1 << 20);
      if (limit.set()) {
        EXPECT_FALSE(WriteLinesOrSay(ui, target, many));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "无法写入文件：" + target.string() + "\n文件超出了允许的大小");
        ui.messages.clear();
      }
    }
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Entries(tmp.path), 1u);
  }
  // A file that cannot even be begun: the lines' own fault comes first.
  Targets t;
  EXPECT_THROW((void)WriteLinesOrSay(ui, t.readOnly,
                                     [](const LineSink &) { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_FALSE(WriteLinesOrSay(ui, t.folder, [](const LineSink &put) { put("a²"); }));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "无法写入文件：" + t.folder.string() + "\n第1行有GBK编码中没有的字");
  EXPECT_EQ(ReadBytes(t.readOnly), "old");
}

}  // namespace
}  // namespace varnoth

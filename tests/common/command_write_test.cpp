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

}  // namespace
}  // namespace varnoth

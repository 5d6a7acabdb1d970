#include "common/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "varnoth-textfile-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(dir_); }
  fs::path operator/(const std::string &name) const { return dir_ / name; }
  const fs::path &path() const { return dir_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }

 private:
  fs::path dir_;
};

TEST(SplitLines, LineEnds) {
  const struct {
    const char *text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r\n", {"a", "b"}},
      {"a\nb\r\n", {"a", "b"}},  // a lone LF ends a line too (Linux)
      {"a\nb\n", {"a", "b"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n\r", {"", ""}},  // LF CR is two line ends, not one
      {"a\r\n\nb\rc\n", {"a", "", "b", "c"}},
  };
  for (const auto &c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(TextFile, ReadsGbkFixtureWithMixedLineEnds) {
  EXPECT_EQ(ReadLines(test::fixture("common/gbk_mixed_line_ends.txt")),
            (Lines{"点号,X,Y", "A1,100.0,200.0", "A2", "续", "", "末行"}));
}

TEST(TextFile, WritesGbkWithCrLfAndReadsItBack) {
  TempDir dir;
  const Lines lines = {"中文", "", "x\ny", "末"};
  WriteLines(dir / "out.txt", lines);
  // 中 D6D0, 文 CEC4, 末 C4A9; every line ends with CR LF, the last one too.
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "\xD6\xD0\xCE\xC4\r\n\r\nx\ny\r\n\xC4\xA9\r\n");
  // A line feed inside a line is written as it is; read back, it ends a line.
  const Lines read = {"中文", "", "x", "y", "末"};
  EXPECT_EQ(ReadLines(dir / "out.txt"), read);

  WriteLines(dir / "utf8.txt", lines, Encoding::Utf8);
  EXPECT_EQ(ReadBytes(dir / "utf8.txt"), "中文\r\n\r\nx\ny\r\n末\r\n");
  EXPECT_EQ(ReadLines(dir / "utf8.txt", Encoding::Utf8), read);
}

TEST(TextFile, Utf8ByteOrderMarkIsDropped) {
  TempDir dir;
  WriteBytes(dir / "bom.txt", "\xEF\xBB\xBF点\r\n");
  EXPECT_EQ(ReadLines(dir / "bom.txt", Encoding::Utf8), (Lines{"点"}));
}

TEST(TextFile, FailuresNameTheFile) {
  TempDir dir;
  WriteBytes(dir / "bad.txt", "ok\r\nok\r\n\x81\x20\r\n");  // 0x81 0x20 is no GBK character
  WriteBytes(dir / "bad-utf8.txt", "ok\r\xC3\x28");
  const struct {
    const char *name;
    std::function<void()> action;
    FileError::Kind kind;
    const char *mentions;
  } cases[] = {
      {"missing", [&] { ReadLines(dir / "missing.txt"); }, FileError::Kind::NotFound,
       "missing.txt"},
      {"folder", [&] { ReadBytes(dir.path()); }, FileError::Kind::Unreadable, ""},
      {"bad gbk", [&] { ReadLines(dir / "bad.txt"); }, FileError::Kind::Unconvertible, "line 3"},
      {"bad utf8", [&] { ReadLines(dir / "bad-utf8.txt", Encoding::Utf8); },
       FileError::Kind::Unconvertible, "line 2"},
      {"not in gbk",
       [&] {
         WriteLines(dir / "new.txt", {"a", "笑\xF0\x9F\x98\x80"});
       },
       FileError::Kind::Unconvertible, "line 2"},
      {"invalid utf8 given", [&] { WriteText(dir / "new.txt", "a\xFF"); },
       FileError::Kind::Unconvertible, "line 1"},
      {"no folder", [&] { WriteLines(dir / "nowhere" / "x.txt", {"a"}); },
       FileError::Kind::Unwritable, "x.txt"},
      {"onto a folder", [&] { WriteBytes(dir.path(), "a"); }, FileError::Kind::Unwritable, ""},
  };
  for (const auto &c : cases) {
    try {
      c.action();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      std::string what = e.what();
      EXPECT_NE(what.find(e.path().string()), std::string::npos) << c.name << ": " << what;
      EXPECT_NE(what.find(c.mentions), std::string::npos) << c.name << ": " << what;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST(TextFile, ReplacingIsAllOrNothing) {
  TempDir dir;
  const fs::path file = dir / "keep.txt";
  WriteLines(file, {"old"});
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);

  // A failed conversion leaves the old file as it was.
  EXPECT_THROW(WriteLines(file, {"new", "\xF0\x9F\x98\x80"}), FileError);
  EXPECT_EQ(ReadLines(file), (Lines{"old"}));

  // A writer that is not committed writes nothing.
  {
    LineWriter w(file);
    w.line("never");
  }
  EXPECT_EQ(ReadLines(file), (Lines{"old"}));

  LineWriter w(file);
  w.line("新");
  w.line("2");
  w.commit();
  EXPECT_EQ(ReadLines(file), (Lines{"新", "2"}));

  // The file keeps its permissions and no temporary file is left behind.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.txt"}));
}

TEST(TextFile, WritesThroughASymbolicLink) {
  TempDir dir;
  WriteLines(dir / "real.txt", {"a"});
  fs::create_symlink("real.txt", dir / "link.txt");
  WriteLines(dir / "link.txt", {"b"});
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadLines(dir / "real.txt"), (Lines{"b"}));
}

TEST(Encoding, ConversionErrorsGiveTheOffset) {
  EXPECT_EQ(GbkToUtf8("\xB5\xE3"), "点");
  EXPECT_EQ(Utf8ToGbk("点"), "\xB5\xE3");
  const struct {
    std::function<void()> action;
    std::size_t offset;
  } cases[] = {
      {[] { GbkToUtf8("ab\x81"); }, 2},              // cut short
      {[] { Utf8ToGbk("ab\xE2\x82"); }, 2},          // cut short
      {[] { Utf8ToGbk("点\xF0\x9F\x98\x80"); }, 3},  // no such character in GBK
      {[] { CheckUtf8("a\xC0\xAF"); }, 1},           // overlong
      {[] { CheckUtf8("ab\xED\xA0\x80"); }, 2},      // surrogate
  };
  for (const auto &c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no error for offset " << c.offset;
    } catch (const ConversionError &e) {
      EXPECT_EQ(e.offset(), c.offset);
    }
  }
}

}  // namespace
}  // namespace varnoth

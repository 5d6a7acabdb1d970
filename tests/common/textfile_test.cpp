#include "common/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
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
  EXPECT_EQ(ReadLines(dir / "utf8.txt"), read);
}

// A text as UTF-16 of either end, without a mark.
std::string Units(std::u16string_view text, bool little) {
  std::string out;
  for (const char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// What the one reader makes of each kind of file: its lines, or a refusal
// naming the file, the line and what is wrong.
TEST(TextFile, ReadingRules) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::string utf8 = "导线点T15\n点2\n导线";
  const struct {
    const char *name;
    std::string bytes;   // written to the file; a path of its own when `path` is set
    Lines lines;         // what is read, when there is no refusal
    std::size_t line;    // the refusal's line (0: none named)
    const char *reason;  // in the refusal; nullptr: the file is read
    fs::path path = {};
  } cases[] = {
      {"ascii", "A1,1,2\r\nA2", {"A1,1,2", "A2"}, 0, nullptr},
      {"utf-8 mark", "\xEF\xBB\xBF点\r\nA", {"点", "A"}, 0, nullptr},
      {"utf-8 without mark", utf8, {"导线点T15", "点2", "导线"}, 0, nullptr},
      // 导线点T15 in GBK: also valid GBK when read as UTF-8 would not be.
      {"gbk", "\xB5\xBC\xCF\xDF\xB5\xE3T15\r\n", {"导线点T15"}, 0, nullptr},
      {"utf-16le", std::string("\xFF\xFE\xB9\x70\x0A\x00\x41\x00", 8), {"点", "A"}, 0, nullptr},
      {"utf-16be", std::string("\xFE\xFF\x70\xB9\x00\x0A\x00\x41", 8), {"点", "A"}, 0, nullptr},
      // Without a mark, told by the NULs of A and the line ends; 一 (4E00)
      // and 上 (4E0A) put a NUL and a line feed's byte on the other side.
      {"utf-16le without mark",
       std::string("\x00\x4E\x0A\x4E\x0D\x00\x0A\x00\x41\x00", 10),
       {"一上", "A"},
       0,
       nullptr},
      {"utf-16be without mark",
       std::string("\x4E\x00\x4E\x0A\x00\x0D\x00\x0A\x00\x41", 10),
       {"一上", "A"},
       0,
       nullptr},
      // NULs on one side only, no line end's byte on the other, but no line
      // ending as in UTF-16: no UTF-16.
      {"nul in text whose line feeds fall on one side",
       std::string("a\0bc\nd", 6),
       {},
       1,
       "空字符"},
      // Characters whose low byte is zero (一) outnumbering the ASCII ones,
      // their NULs mostly on the other side.
      {"utf-16le without mark, 一 outnumbering ascii",
       Units(u"一一一一一一=1\r\n一一\r\n", true),
       {"一一一一一一=1", "一一"},
       0,
       nullptr},
      {"utf-16be without mark, 一 outnumbering ascii",
       Units(u"一一一一一一=1\r\n一一\r\n", false),
       {"一一一一一一=1", "一一"},
       0,
       nullptr},
      // One line without its end: no line end tells it.
      {"utf-16le line without its end", Units(u"[参数设定]", true), {"[参数设定]"}, 0, nullptr},
      {"utf-16be line without its end", Units(u"[参数设定]", false), {"[参数设定]"}, 0, nullptr},
      {"utf-16le ascii line without its end", Units(u"QW_PM==3", true), {"QW_PM==3"}, 0, nullptr},
      {"utf-16be ascii line without its end", Units(u"a=1", false), {"a=1"}, 0, nullptr},
      {"utf-16le 一 line without its end", Units(u"一二=1", true), {"一二=1"}, 0, nullptr},
      // A NUL in an 8-bit text of one line is no UTF-16.
      {"nul in a gbk line", Utf8ToGbk("站3平潭") + '\0', {}, 1, "空字符"},
      {"nul in a utf-8 line", "导线点" + std::string(1, '\0'), {}, 1, "空字符"},
      {"nul in an ascii line", std::string("abc\0", 4), {}, 1, "空字符"},
      {"utf-16 without mark that lost a byte",
       std::string("\x4E\x0A\x4E\x0D\x00\x0A\x00\x41\x00", 9),
       {},
       3,
       "空字符"},
      {"bad gbk on line 3", "a\r\nb\r\n\x81\x20\r\n", {}, 3, "编码不对"},
      {"bad utf-8 after its mark",
       "\xEF\xBB\xBF"
       "a\n\xC3\x28",
       {},
       2,
       "编码不对"},
      {"nul on line 2", std::string("a\nb\0c\n", 6), {}, 2, "空字符"},
      {"nul in utf-16", std::string("\xFF\xFE\x41\x00\x00\x00", 6), {}, 1, "空字符"},
      {"utf-16 cut", std::string("\xFF\xFE\x41\x00\x0A\x00\x42", 7), {}, 2, "编码不对"},
      {"utf-8 cut inside a character", utf8.substr(0, utf8.size() - 1), {}, 3, "截断"},
      {"gbk cut inside a character", "\xB5\xBC\r\n\xB5", {}, 2, "截断"},
      {"16 MiB line", "a\n" + std::string(16 << 20, 'x'), {}, 2, "行太长"},
      {"folder", "", {}, 0, "文件夹", dir.path()},
      {"character device", "", {}, 0, "不是普通文件", "/dev/zero"},
      {"pipe", "", {}, 0, "不是普通文件", dir / "pipe"},
      {"missing", "", {}, 0, "文件不存在", dir / "missing.txt"},
  };
  for (const auto &c : cases) {
    fs::path file = c.path;
    if (file.empty()) {
      file = dir / "case.txt";
      WriteBytes(file, c.bytes);
    }
    try {
      const Lines lines = ReadLines(file);
      if (c.reason) ADD_FAILURE() << c.name << ": read without a refusal";
      EXPECT_EQ(lines, c.lines) << c.name;
    } catch (const FileError &e) {
      if (!c.reason) {
        ADD_FAILURE() << c.name << ": " << e.what();
        continue;
      }
      const std::string text = FileErrorText(e);
      EXPECT_EQ(e.line(), c.line) << c.name << ": " << text;
      EXPECT_NE(text.find(file.string()), std::string::npos) << c.name << ": " << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
      if (c.line > 0) {
        EXPECT_NE(text.find("第" + std::to_string(c.line) + "行"), std::string::npos) << text;
      }
    }
  }
  // The byte-copying tools' reader checks the lines without decoding them.
  WriteBytes(dir / "gbk.txt", "\xB5\xE3\r\n");
  EXPECT_EQ(ReadTextBytes(dir / "gbk.txt"), "\xB5\xE3\r\n");
  WriteBytes(dir / "nul.txt", std::string("a\r\n\0", 4));
  EXPECT_THROW(ReadTextBytes(dir / "nul.txt"), FileError);
}

// A NUL pasted anywhere into the office's words in GBK or UTF-8, in a file
// of lines ended by CR LF, by LF, or of one line, never makes the text UTF-16.
TEST(TextFile, NulInGbkOrUtf8TextIsNoUtf16) {
  const char *words[] = {"站3",  "桩1",    "路",     "图",       "水准", "平潭",
                         "梅陇", "导线点", "界址点", "参数设定", "宗地", "控制点"};
  std::size_t tried = 0;
  for (const char *word : words) {
    const std::string utf8Lines[] = {word, std::string(word) + "   2532163.233   496573.073",
                                     "1," + std::string(word) + ",496573.073,27.24"};
    for (const bool gbk : {true, false}) {
      for (const char *end : {"\r\n", "\n", ""}) {
        std::string text;
        for (const std::string &l : utf8Lines) {
          text += gbk ? Utf8ToGbk(l) : l;
          if (!*end) break;  // one line
          text += end;
        }
        for (std::size_t at = 0; at <= text.size(); ++at) {
          std::string bytes = text;
          bytes.insert(at, 1, '\0');
          if (bytes.size() % 2) bytes.insert(at, 1, '\0');  // two NULs where one leaves it odd
          ++tried;
          EXPECT_EQ(Utf16WithoutMark(bytes), nullptr)
              << word << (gbk ? " gbk" : " utf-8") << " end " << std::strlen(end) << " at " << at;
        }
      }
    }
  }
  EXPECT_GT(tried, 1000u);
}

// The office's words through the reader, alone and in a point-list line, in
// GBK (many of them valid UTF-8 too: 站 D5 BE, 路 C2 B7, 水准 CB AE D7 BC) and
// in UTF-8 with and without its mark.
TEST(TextFile, OfficeWordsReadInEveryEncoding) {
  TempDir dir;
  const char *words[] = {"站3",  "桩1",    "路",     "图",   "水准", "平潭",
                         "梅陇", "导线点", "界址点", "宗地", "图幅", "控制点"};
  for (const char *word : words) {
    const Lines lines = {word, std::string(word) + "   2532163.233   496573.073    27.24",
                         "1," + std::string(word) + ",496573.073,2532163.233,27.24"};
    const std::string utf8 = JoinLines(lines);
    const struct {
      const char *name;
      std::string bytes;
    } files[] = {
        {"gbk", Utf8ToGbk(utf8)},
        {"utf-8", utf8},
        {"utf-8 mark", "\xEF\xBB\xBF" + utf8},
    };
    for (const auto &f : files) {
      // Each line alone, and all of them in one file.
      for (const Lines &expected : {Lines{lines[0]}, lines}) {
        const std::string bytes =
            expected.size() == 1 ? f.bytes.substr(0, f.bytes.find("\r\n") + 2) : f.bytes;
        WriteBytes(dir / "words.txt", bytes);
        EXPECT_EQ(ReadLines(dir / "words.txt"), expected) << word << " " << f.name;
      }
    }
  }
  // A file the program wrote is GBK, never guessed.
  WriteLines(dir / "own.txt", {"站3"});
  EXPECT_EQ(ReadOwnLines(dir / "own.txt"), (Lines{"站3"}));
}

// A file mixing UTF-8 lines with GBK ones is read line by line; a line that
// is neither is refused by its number.
TEST(TextFile, MixedEncodingsReadLineByLine) {
  TempDir dir;
  const std::string gbkName = Utf8ToGbk("导线点T15");  // no valid UTF-8
  const std::string gbkStation = Utf8ToGbk("站3");     // valid UTF-8 (վ3)
  const struct {
    const char *name;
    std::string bytes;
    Lines lines;  // read, when `badLine` is 0
    std::size_t badLine;
  } cases[] = {
      {"gbk line inside",
       "1,界址点J1\r\n2," + gbkName + "\r\n3,宗地\r\n",
       {"1,界址点J1", "2,导线点T15", "3,宗地"},
       0},
      {"gbk line last",
       "1,界址点J1\n2,图幅\n3," + gbkName,
       {"1,界址点J1", "2,图幅", "3,导线点T15"},
       0},
      {"gbk line first, utf-8 mark",
       "\xEF\xBB\xBF" + gbkName + "\r\n控制点\r\n",
       {"导线点T15", "控制点"},
       0},
      {"gbk name that is valid utf-8",
       "梅陇\r\n" + gbkStation + "\r\n" + gbkName + "\r\n",
       {"梅陇", "站3", "导线点T15"},
       0},
      {"utf-8 file whose only gbk lines are valid utf-8",
       "1,控制点K1\r\n2," + gbkStation + "\n3," + Utf8ToGbk("梅陇") + "\r\n4,45°\r5,±2cm\r\n",
       {"1,控制点K1", "2,站3", "3,梅陇", "4,45°", "5,±2cm"},
       0},
      {"signs in utf-8 beside a gbk line",
       "1,控制点K1\r\n2," + gbkName + "\r\n3,45°\r\n4,±2cm\r\n",
       {"1,控制点K1", "2,导线点T15", "3,45°", "4,±2cm"},
       0},
      {"neither on line 3", "平潭\r\n" + gbkName + "\r\n\x81\x20\r\n图\r\n", {}, 3},
  };
  for (const auto &c : cases) {
    WriteBytes(dir / "mixed.txt", c.bytes);
    try {
      EXPECT_EQ(ReadLines(dir / "mixed.txt"), c.lines) << c.name;
      EXPECT_EQ(c.badLine, 0u) << c.name << ": read without a refusal";
    } catch (const FileError &e) {
      EXPECT_EQ(e.line(), c.badLine) << c.name << ": " << e.what();
      EXPECT_EQ(e.kind(), FileError::Kind::Unconvertible) << c.name;
    }
  }
}

// The program's own file, read line by line and written again unchanged,
// gives back its bytes, whatever they hold: GBK and UTF-8 lines, lines of
// neither, UTF-16 with and without its mark, every kind of line end, a last
// line without one. Random mixes of such pieces too (a fixed seed).
TEST(TextFile, OwnFileLinesWriteBackAsRead) {
  std::vector<std::string> files = {
      "",
      "[参数设定]\nDANWEI==Müller·Co\n" + Utf8ToGbk("备注=测试") + "\r\nQW_PM==3",
      Utf8ToGbk("[参数设定]\r\nDANWEI==平潭\r鲁\n站3\r\n") + "x\xFF\xFEy\n\n",
      "\xEF\xBB\xBF" + Utf8ToGbk("导线点") + "\r\n点\r",
      std::string("\xFF\xFE\x00\x4E\x0D\x00\x0A\x00\x41\x00\x00\xD8\x0A\x00", 14),
      std::string("\x4E\x00\x4E\x0A\x00\x0D\x00\x0A\x00\x41\x00\x0D", 12),
  };
  const std::string pieces[] = {
      "A",        "=",  "\r",   "\n",       "\r\n", "\xC2\xB3", "\xC6\xBD\xCC\xB6",
      "\xB5\xBC", "点", "\xFF", "\xE4\xB8", "ü"};
  unsigned seed = 1;
  for (int n = 0; n < 300; ++n) {
    std::string bytes;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245 + 12345;
      bytes += pieces[(seed >> 16) % std::size(pieces)];
    }
    files.push_back(bytes);
  }
  for (const auto &bytes : files) {
    const TextFileLines lines = DecodeOwnUtf8Lines("own.ini", bytes);
    EXPECT_EQ(EncodeTextFileLines("own.ini", lines), bytes);
  }
}

// A file past the bound is refused with its size before it is read; one
// that grows past it while read (its size on opening says less) is refused
// once one byte past the bound has been read.
TEST(TextFile, LargeFilesAreRefusedWithTheirSize) {
  TempDir dir;
  const fs::path big = dir / "big.txt";
  WriteBytes(big, "a\r\n");
  fs::resize_file(big, kMaxTextFileBytes + 1);  // sparse: no real bytes on the disk
  const std::string size = std::to_string(kMaxTextFileBytes + 1) + "字节";
  for (const auto &read : std::vector<std::function<void()>>{
           [&] { ReadBytes(big); }, [&] { ReadLines(big); }, [&] { ReadTextBytes(big); },
           [&] { ReadOwnLines(big); }}) {
    try {
      read();
      ADD_FAILURE() << "read without a refusal";
    } catch (const FileError &e) {
      EXPECT_EQ(e.kind(), FileError::Kind::Unreadable);
      EXPECT_NE(std::string(e.what()).find(size), std::string::npos) << e.what();
    }
  }
  // The kernel's status files say size 0 and hold more.
  const fs::path status = "/proc/self/status";
  ASSERT_EQ(fs::file_size(status), 0u);
  EXPECT_GT(ReadBytes(status).size(), 64u);
  try {
    ReadBytes(status, 64);
    ADD_FAILURE() << "read past the bound";
  } catch (const FileError &e) {
    EXPECT_NE(std::string(e.what()).find("超过64字节"), std::string::npos) << e.what();
  }
}

// A file cut short while it is read (here after the first piece, inside a
// field) is refused, not read up to where it was cut.
TEST(TextFile, FileCutShortWhileReadIsRefused) {
  TempDir dir;
  const fs::path file = dir / "points.txt";
  std::string text;
  while (text.size() < 200000) text += "1,2532163.233,496573.073,35127.25\r\n";
  WriteBytes(file, text);
  static fs::path cut;
  cut = file;
  g_readPieceHook = [](const fs::path &read) {
    if (read == cut && fs::file_size(read) > 100000) fs::resize_file(read, 100000 - 3);
  };
  try {
    ReadLines(file);
    ADD_FAILURE() << "read in part";
  } catch (const FileError &e) {
    EXPECT_EQ(e.kind(), FileError::Kind::Unreadable);
    EXPECT_NE(std::string(e.what()).find("变短"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::to_string(text.size()) + "字节"), std::string::npos)
        << e.what();
  }
  g_readPieceHook = nullptr;
}

TEST(TextFile, FailuresNameTheFile) {
  TempDir dir;
  WriteBytes(dir / "bad.txt", "ok\r\nok\r\n\x81\x20\r\n");  // 0x81 0x20 is no GBK character
  const struct {
    const char *name;
    std::function<void()> action;
    FileError::Kind kind;
    const char *mentions;
  } cases[] = {
      {"missing", [&] { ReadLines(dir / "missing.txt"); }, FileError::Kind::NotFound,
       "missing.txt"},
      {"folder", [&] { ReadBytes(dir.path()); }, FileError::Kind::Unreadable, ""},
      {"bad gbk", [&] { ReadLines(dir / "bad.txt"); }, FileError::Kind::Unconvertible, "第3行"},
      {"not in gbk",
       [&] {
         WriteLines(dir / "new.txt", {"a", "笑\xF0\x9F\x98\x80"});
       },
       FileError::Kind::Unconvertible, "第2行"},
      {"invalid utf8 given", [&] { WriteText(dir / "new.txt", "a\xFF"); },
       FileError::Kind::Unconvertible, "第1行"},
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

// GBK bytes counted and cut in characters: a sound character is never cut,
// and a lead byte without its second byte (a line cut inside a character,
// or UTF-8 read as GBK) counts as one, so that no count or cut runs past
// the text's end.
TEST(GbkText, CountAndCutInCharacters) {
  const std::string s = Utf8ToGbk("控制点A1");
  EXPECT_EQ(GbkLength(s), 5u);
  EXPECT_EQ(GbkLeft(s, 2), Utf8ToGbk("控制"));
  EXPECT_EQ(GbkLeft(s, 4), Utf8ToGbk("控制点A"));
  EXPECT_EQ(GbkLeft(s, 40), s);
  struct Case {
    std::string gbk;
    std::size_t length;  // GbkLength
    std::size_t bytes;   // at most, for GbkLeftBytes
    std::string leftBytes;
  };
  const std::string zhan3 = Utf8ToGbk("站3");  // D5 BE 33
  const Case cases[] = {
      {zhan3, 2, 2, "\xD5\xBE"},
      {zhan3, 2, 1, ""},  // never half a character
      {zhan3, 2, 3, zhan3},
      // A lead byte that ends the text is a character of its own.
      {"\xD5", 1, 1, "\xD5"},
      {"3,\xC2", 3, 30, "3,\xC2"},
      {"3,\xC2", 3, 2, "3,"},
      // 站3 路 in UTF-8: E7 AB | 99 33 | 20 | E8 B7 | AF.
      {"\xE7\xAB\x99"
       "3 \xE8\xB7\xAF",
       5, 30,
       "\xE7\xAB\x99"
       "3 \xE8\xB7\xAF"},
      {"\xE7\xAB\x99"
       "3 \xE8\xB7\xAF",
       5, 7,
       "\xE7\xAB\x99"
       "3 \xE8\xB7"},
      // FF is no lead byte of GBK.
      {"\xFF\x41", 2, 1, "\xFF"},
      {"", 0, 30, ""},
      // A GB18030 character of four bytes is one character, never cut.
      {"\x81\x30\x81\x30", 1, 4, "\x81\x30\x81\x30"},
      {"\x81\x30\x81\x30", 1, 2, ""},
      {"5," + std::string(26, 'a') + "\x81\x30\x81\x30", 29, 30, "5," + std::string(26, 'a')},
      {"3\x95\x32\x82\x36" + zhan3, 4, 7, "3\x95\x32\x82\x36\xD5\xBE"},
      // Only the four bytes of that form are one: a lead byte and a digit
      // without the rest are the two-byte kind.
      {"\x81\x30\x81", 2, 2, "\x81\x30"},
      {"\x81\x30\x41\x30", 3, 3, "\x81\x30\x41"},
      {"\x81\x30\x81\x41", 2, 3, "\x81\x30"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.gbk) + " " + std::to_string(c.bytes));
    EXPECT_EQ(GbkLength(c.gbk), c.length);
    EXPECT_EQ(GbkLeftBytes(c.gbk, c.bytes), c.leftBytes);
    EXPECT_EQ(GbkLeft(c.gbk, c.length), c.gbk);
    EXPECT_EQ(GbkLeft(c.gbk, c.length + 5), c.gbk);
  }
  EXPECT_EQ(GbkLeft("\x81\x30\x81\x30" + zhan3, 1), "\x81\x30\x81\x30");
}

// A text as a message shows it: on one line, and reading as it is. Line
// breaks are "⏎", C0 controls their pictures; every other character that
// would not show as itself (a C1 control, a format character, a line or
// paragraph separator) and each byte that is no UTF-8 is "?".
TEST(OneLineText, EveryCharacterShowsAsItReadsOnOneLine) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"站3 路\t平潭 ²😀", "站3 路\t平潭 ²😀"},
      {"a\r\nb\u0085c", "a⏎⏎b⏎c"},
      {std::string("\0\x1B\x7F", 3), "␀␛␡"},
      {"\xC2\x9F", "?"},
      // U+2028 and U+2029 would break the line, U+202E turn the rest of it
      // around; U+200B, U+FEFF, the soft hyphen and U+2066 would hide.
      {"A\u2028B\u2029C", "A?B?C"},
      {"\u202E.txt", "?.txt"},
      {"x\u200By\uFEFFz\u00AD\u2066", "x?y?z??"},
      // Bytes that are no UTF-8: 测 in GBK, a character cut short, a lone
      // continuation byte. 平潭 in GBK happens to be UTF-8, and stays.
      {"\xB2\xE2.dxf", "??.dxf"},
      {"\xE7\xAB", "??"},
      {"a\x80", "a?"},
      {"\xC6\xBD\xCC\xB6", "\xC6\xBD\xCC\xB6"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ShownOnOneLine(c.text), c.shown) << testing::PrintToString(c.text);
    EXPECT_NO_THROW(CheckUtf8(ShownOnOneLine(c.text))) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace varnoth

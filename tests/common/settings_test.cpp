#include "common/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/textfile.h"
#include "test_support.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    std::string tmpl = (fs::temp_directory_path() / "varnoth-settings-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  ~SettingsTest() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "Varnoth.ini"; }
  std::string text() const { return ReadBytes(file()); }

  fs::path dir_;
};

TEST_F(SettingsTest, NothingWrittenReadsEmpty) {
  CsSet s(file());
  for (const auto &d : CsSet::Defaults()) EXPECT_EQ(s.GetCsSet(d.key), "") << d.key;
  EXPECT_EQ(s.versionRecord(), "");
  EXPECT_FALSE(fs::exists(file()));  // reading never writes
}

TEST_F(SettingsTest, DefaultsAreWrittenInOrderWithoutThePassword) {
  CsSet s(file());
  s.write_inifile();
  EXPECT_EQ(text(), ReadBytes(test::fixture("common/settings_defaults.ini")));
  EXPECT_EQ(s.GetCsSet("Hellodxfilesavepath="), "d:\\");
  EXPECT_EQ(s.GetCsSet("gongcheng="), "1：500数字化地形测量");
  EXPECT_EQ(s.GetCsSet("透明值"), "25");
  EXPECT_EQ(s.GetCsSet("Password="), "");
  ASSERT_EQ(CsSet::Defaults().size(), 26u);
}

TEST_F(SettingsTest, KeysIgnoreCaseAndValuesStayAsTyped) {
  CsSet s(file());
  s.SaveCsSet("CASSPATH=", "/opt/cass");
  s.SaveCsSet("gongcheng=", "abc工程");
  s.SaveCsSet("透明值", 17);
  s.SaveCsSet("已知点成果=", "/home/u/Data/yzdcg.txt");
  const std::pair<const char *, const char *> reads[] = {
      {"casspath=", "/opt/cass"},
      {"CassPath=", "/opt/cass"},
      {"GONGCHENG=", "abc工程"},
      {"透明值", "17"},
      {"已知点成果=", "/home/u/Data/yzdcg.txt"},
      {"casspath", ""},  // the "=" belongs to the key
  };
  for (const auto &[key, value] : reads) EXPECT_EQ(s.GetCsSet(key), value) << key;
  // A new key is stored upper-cased; an existing one keeps its spelling.
  s.SaveCsSet("casspath=", "/opt/cass2");
  EXPECT_NE(text().find("\nCASSPATH==/opt/cass2\n"), std::string::npos) << text();
  EXPECT_NE(text().find("\nGONGCHENG==abc工程\n"), std::string::npos) << text();
}

TEST_F(SettingsTest, DefaultsReplaceOnlyTheirOwnKeys) {
  CsSet s(file());
  s.write_inifile();
  s.SaveCsSet("QW_PM=", "4");
  s.SaveCsSet("publicfilename=", "/home/u/a.dxf");
  s.SaveCsSet("own=", "kept");
  s.setVersionRecord("20100311");
  s.store().set("高分", "张三", "900");  // another section of the same file
  s.write_inifile();
  EXPECT_EQ(s.GetCsSet("QW_PM="), "3");
  EXPECT_EQ(s.GetCsSet("publicfilename="), "");
  EXPECT_EQ(s.GetCsSet("own="), "kept");
  EXPECT_EQ(s.versionRecord(), "20100311");
  EXPECT_EQ(s.store().get("高分", "张三"), "900");
}

TEST_F(SettingsTest, AnyKeyAndValueReadBack) {
  IniStore ini(file());
  const std::pair<std::string, std::string> entries[] = {
      {"plain", "d:\\"},
      {"with=equals=", "a=b"},
      {"key=", "=starts with equals"},
      {"x", "=y"},
      {"=", "v"},
      {"==", "v"},
      {"ends blank =", "v"},
      {" padded key ", "  padded value  "},
      {"quote\"in", "\"starts with a quote\""},
      {"multi", "line 1\nline 2\r\n\tend"},
      {"[looks like a section]", "[x]"},
      {";comment-like", "; not a comment"},
      {"#", "#"},
      {"empty", ""},
      {"", "empty key"},
      {"back\\slash", "c:\\a\\b\\"},
      {"ctrl", std::string("a\x01z")},
      {"中文键", "中文值"},
  };
  for (const auto &[k, v] : entries) ini.set("节", k, v);
  IniStore again(file());
  for (const auto &[k, v] : entries) EXPECT_EQ(again.get("节", k), v) << k;
  EXPECT_TRUE(again.problems().empty());
  for (const auto &[k, v] : entries) ini.set("节", k, v + "!");  // replaced in place
  for (const auto &[k, v] : entries) EXPECT_EQ(again.get("节", k), v + "!") << k;
}

TEST_F(SettingsTest, DamagedFileIsReadAsFarAsItGoesAndKeptOnWrite) {
  const std::string damaged = ReadBytes(test::fixture("common/settings_damaged.ini"));
  WriteBytes(file(), damaged);
  CsSet s(file());
  const std::pair<const char *, const char *> reads[] = {
      {"QW_PM=", "5"},                  // hand-edited, with blanks
      {"QW_GC=", "1"},                  // the first of two
      {"zbxt=", "2000国家大地坐标系"},  // after CR LF line ends
      {"dxformat=", ""},                // unterminated quote: the line is unreadable
      {"lost", ""},                     // before any section
      {"透明值", "20"},
  };
  for (const auto &[key, value] : reads) EXPECT_EQ(s.GetCsSet(key), value) << key;
  EXPECT_EQ(s.store().problems().size(), 4u);

  s.SaveCsSet("QW_PM=", "6");
  s.write_inifile();
  const std::string after = text();
  for (const char *kept :
       {"; settings edited by hand", "this line has no equals sign", "\"dxformat=\"=\"unterminated",
        "lost=before any section", "[broken section", "\xFF\xFE binary"}) {
    EXPECT_NE(after.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(s.GetCsSet("QW_PM="), "3");
  EXPECT_EQ(s.GetCsSet("zbxt="), "1980西安坐标系");
}

// Encodings a settings file may come in from other editors and older installs.
enum class Form { Utf8, Gbk, Utf8Mark, Utf16Le, Utf16Be, Utf16LeMark, Utf16BeMark };

// UTF-16 of a UTF-8 text of one-, two- and three-byte characters.
std::string Utf16(std::string_view utf8, bool little) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = [&](std::size_t k) { return unsigned(static_cast<unsigned char>(utf8[k])); };
    unsigned cp = b(i);
    std::size_t n = 1;
    if (cp >= 0xE0) {
      cp = ((cp & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      n = 3;
    } else if (cp >= 0xC0) {
      cp = ((cp & 0x1F) << 6) | (b(i + 1) & 0x3F);
      n = 2;
    }
    i += n;
    const char hi = char(cp >> 8), lo = char(cp & 0xFF);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// One line of a settings file as an editor saved it: its text and whether
// it is in GBK (in a UTF-16 file every line is UTF-16).
struct Line {
  std::string text;
  bool gbk = false;
};

std::string FileBytes(const std::vector<Line> &lines, Form form) {
  const std::string end = form == Form::Utf8 ? "\n" : "\r\n";
  std::string text;
  for (const auto &l : lines) text += (l.gbk ? Utf8ToGbk(l.text) : l.text) + end;
  switch (form) {
    case Form::Utf8:
    case Form::Gbk:
      return text;
    case Form::Utf8Mark:
      return "\xEF\xBB\xBF" + text;
    case Form::Utf16Le:
      return Utf16(text, true);
    case Form::Utf16Be:
      return Utf16(text, false);
    case Form::Utf16LeMark:
      return "\xFF\xFE" + Utf16(text, true);
    case Form::Utf16BeMark:
      return "\xFE\xFF" + Utf16(text, false);
  }
  return text;
}

// A settings file in any of these forms, with GBK lines pasted into UTF-8
// or UTF-8 lines into GBK, reads each line as it was written; storing a
// value rewrites that line alone (in the file's form), every other line
// going back byte for byte. In GBK, 平潭 (C6 BD CC B6), 鲁 (C2 B3, "³" in
// UTF-8), 路 (C2 B7, "·") and 站3 are valid UTF-8 too; ü (C3 BC), · and
// α=30° in UTF-8 are valid GBK.
TEST_F(SettingsTest, EachLineReadsBackAsWrittenWhateverItsEncoding) {
  const Line header{"[参数设定]"}, gbkHeader{"[参数设定]", true};
  const Line utf8Lines[] = {{"DANWEI==Müller·Co"},
                            {"MYDXFILESAVEPATH==/data/α=30°"},
                            {"ZBXT==2000国家大地坐标系"},
                            {"DXDJ==一级图根"},
                            {"GONGCHENG==上海1：500"}};
  const Line gbkLines[] = {{"DANWEI==平潭", true},
                           {"ZDM==鲁", true},
                           {"DH==站3", true},
                           {"LU==路", true},
                           {"ZBXT==1980西安坐标系", true}};
  const Line qwpm{"QW_PM==3"}, gbkNote{"备注==测试", true}, utf8Note{"备注==测试"};
  const auto with = [](std::vector<Line> lines, std::initializer_list<Line> more) {
    lines.insert(lines.end(), more);
    return lines;
  };
  std::vector<Line> utf8{header}, gbk{gbkHeader};
  utf8.insert(utf8.end(), std::begin(utf8Lines), std::end(utf8Lines));
  gbk.insert(gbk.end(), std::begin(gbkLines), std::end(gbkLines));
  const struct {
    const char *name;
    std::vector<Line> lines;
    Form form;
    bool gbkFile;  // the lines the store writes are GBK
  } files[] = {
      {"utf-8", with(utf8, {qwpm}), Form::Utf8, false},
      {"utf-8, one gbk line", with(utf8, {gbkNote, qwpm}), Form::Utf8, false},
      {"utf-8 mark, one gbk line", with(utf8, {gbkNote, qwpm}), Form::Utf8Mark, false},
      {"gbk", with(gbk, {qwpm}), Form::Gbk, true},
      {"gbk, one utf-8 line", with(gbk, {utf8Note, qwpm}), Form::Gbk, true},
      // As many lines surely GBK as surely UTF-8: the first one decides.
      {"gbk header, one utf-8 line",
       {gbkHeader, gbkLines[0], gbkLines[1], gbkLines[2], utf8Lines[2], qwpm},
       Form::Gbk,
       true},
      {"utf-16le", with(utf8, {qwpm}), Form::Utf16Le, false},
      {"utf-16be", with(utf8, {qwpm}), Form::Utf16Be, false},
      {"utf-16le mark", with(utf8, {qwpm}), Form::Utf16LeMark, false},
      {"utf-16be mark", with(utf8, {qwpm}), Form::Utf16BeMark, false},
  };
  // Every entry reads "KEY==value": the key ends with "=".
  const auto key = [](const Line &l) { return l.text.substr(0, l.text.find("==") + 1); };
  const auto value = [](const Line &l) { return l.text.substr(l.text.find("==") + 2); };
  const std::string path = "/home/测量/站3·α.dxf";
  for (const auto &f : files) {
    WriteBytes(file(), FileBytes(f.lines, f.form));
    CsSet s(file());
    for (const auto &l : f.lines)
      if (&l != &f.lines.front()) {
        EXPECT_EQ(s.GetCsSet(key(l)), value(l)) << f.name << " " << l.text;
      }
    EXPECT_TRUE(s.store().problems().empty()) << f.name;

    s.SaveCsSet("QW_PM=", "4");
    s.SaveCsSet("publicfilename=", path);
    std::vector<Line> stored = f.lines;
    stored.back() = {"QW_PM==4", f.gbkFile};
    stored.push_back({"PUBLICFILENAME==" + path, f.gbkFile});
    EXPECT_EQ(text(), FileBytes(stored, f.form)) << f.name;
    CsSet again(file());
    for (const auto &l : stored)
      if (&l != &stored.front()) {
        EXPECT_EQ(again.GetCsSet(key(l)), value(l)) << f.name << " " << l.text;
      }
  }
}

// UTF-16 without a mark, whose characters with a zero low byte (一, U+4E00)
// outnumber its ASCII ones, or of one line without its end, is read, and a
// store keeps its form.
TEST_F(SettingsTest, Utf16WithoutMarkOfEveryShapeIsRead) {
  const std::string yi = "一一一一一一一一一一一一一一一一一一一一";
  const struct {
    const char *name;
    std::string text;    // the file, before the store
    std::string stored;  // after QW_PM==4 is stored
  } files[] = {
      {"一 outnumbering ascii", "[参数设定]\r\nDXDJ==" + yi + "\r\n",
       "[参数设定]\r\nDXDJ==" + yi + "\r\nQW_PM==4\r\n"},
      {"one line without its end", "[参数设定]", "[参数设定]\nQW_PM==4\n"},
      {"one entry without its end", "[参数设定]\r\nDXDJ==一",
       "[参数设定]\r\nDXDJ==一\r\nQW_PM==4\r\n"},
  };
  for (const auto &f : files)
    for (const bool little : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (little ? " le" : " be"));
      WriteBytes(file(), Utf16(f.text, little));
      CsSet s(file());
      EXPECT_EQ(s.GetCsSet("DXDJ="), f.text.find("DXDJ") == std::string::npos ? ""
                                     : f.text.find(yi) != std::string::npos   ? yi
                                                                              : "一");
      s.SaveCsSet("QW_PM=", "4");
      EXPECT_EQ(text(), Utf16(f.stored, little));
      EXPECT_EQ(s.GetCsSet("QW_PM="), "4");
    }
}

// A store while another program rewrites the file in place goes onto what
// the file holds just before it is written: every key that program left is
// kept. A file that never holds still is not written, and that is said.
TEST_F(SettingsTest, StoreGoesOntoWhatAnotherProgramWroteMeanwhile) {
  static std::string theirs;
  static int rewrites = 0, calls = 0;
  std::string five = "[参数设定]\n", all = "[参数设定]\n";
  for (int k = 0; k < 200; ++k) {
    const std::string entry = "KEY" + std::to_string(k) + "==值" + std::to_string(k) + "\n";
    if (k < 5) five += entry;
    all += entry;
  }
  WriteBytes(file(), five);
  theirs = all;
  rewrites = 1;
  calls = 0;
  // Between the store's read and its write, the other program rewrites the
  // file in place (the same file, cut and written again).
  g_iniStoreHook = [](const fs::path &f) {
    ++calls;
    if (rewrites == 0) return;
    --rewrites;
    std::ofstream(f, std::ios::binary | std::ios::trunc)
        << theirs << (rewrites > 0 ? "CHANGED==" + std::to_string(rewrites) + "\n" : "");
  };
  CsSet s(file());
  s.SaveCsSet("QW_PM=", "4");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(text(), all + "QW_PM==4\n");
  EXPECT_EQ(s.GetCsSet("KEY199="), "值199");

  // Rewritten again at every read: refused, the file as the other program left it.
  rewrites = 1000;
  calls = 0;
  theirs = five;
  try {
    s.SaveCsSet("QW_PM=", "5");
    ADD_FAILURE() << "stored onto a file that never held still";
  } catch (const FileError &e) {
    EXPECT_NE(FileErrorText(e).find("另一个程序"), std::string::npos) << FileErrorText(e);
  }
  g_iniStoreHook = nullptr;
  EXPECT_GT(calls, 1);
  EXPECT_EQ(text(), five + "CHANGED==" + std::to_string(rewrites) + "\n");
}

// A GBK file given a value GBK lacks (ö) goes over to UTF-8 as a whole:
// every value is kept, and reads back so.
TEST_F(SettingsTest, GbkFileGivenAValueGbkLacksBecomesUtf8) {
  WriteBytes(file(), Utf8ToGbk("[参数设定]\r\nDANWEI==平潭\r\nZDM==鲁\r\nDH==站3\r\n"));
  CsSet s(file());
  s.SaveCsSet("danwei=", "Köln·Co");
  EXPECT_EQ(text(), "[参数设定]\r\nDANWEI==Köln·Co\r\nZDM==鲁\r\nDH==站3\r\n");
  EXPECT_EQ(s.GetCsSet("ZDM="), "鲁");
  EXPECT_EQ(s.GetCsSet("danwei="), "Köln·Co");
}

// NUL bytes that tell no UTF-16 (a UTF-16 file that lost a byte, its line
// ends and NULs no longer paired) refuse the file, naming why; it is never
// written over.
TEST_F(SettingsTest, FileOfNulsThatTellNoUtf16IsLeftAlone) {
  std::string bytes = Utf16("[参数设定]\r\nQW_PM==3\r\n", true);
  bytes.erase(4, 1);
  WriteBytes(file(), bytes);
  CsSet s(file());
  try {
    s.GetCsSet("QW_PM=");
    ADD_FAILURE() << "read without a refusal";
  } catch (const FileError &e) {
    EXPECT_NE(FileErrorText(e).find("空字符"), std::string::npos) << FileErrorText(e);
  }
  EXPECT_THROW(s.SaveCsSet("publicfilename=", "/a.dxf"), FileError);
  EXPECT_THROW(s.write_inifile(), FileError);
  EXPECT_EQ(text(), bytes);
}

// The store's own file reads back as it was written, however much of it
// GBK could read too (ü C3 BC, · C2 B7, α CE B1, ° C2 B0), with Chinese in the
// file or without, and stays so when saved again.
TEST_F(SettingsTest, OwnValuesReadBackAsWritten) {
  const std::pair<const char *, const char *> values[] = {{"danwei=", "Müller Survey·Co"},
                                                          {"MydxfileSavepath=", "/data/α=30°"}};
  for (const bool chinese : {false, true}) {
    fs::remove(file());
    CsSet s(file());
    if (chinese) s.write_inifile();
    for (const auto &[key, value] : values) s.SaveCsSet(key, value);
    s.SaveCsSet("QW_PM=", "4");  // another save reads the file first
    for (const auto &[key, value] : values) EXPECT_EQ(s.GetCsSet(key), value) << chinese;
    EXPECT_NE(text().find("Müller Survey·Co"), std::string::npos) << chinese;
  }
}

TEST_F(SettingsTest, UnreadableFileIsAnError) {
  fs::create_directory(file());
  CsSet s(file());
  EXPECT_THROW(s.GetCsSet("QW_PM="), FileError);
  EXPECT_THROW(s.SaveCsSet("QW_PM=", "3"), FileError);
  EXPECT_THROW(s.write_inifile(), FileError);
}

}  // namespace
}  // namespace varnoth

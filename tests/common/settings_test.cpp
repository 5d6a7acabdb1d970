#include "common/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

// A settings file saved by another editor is read as every text file is:
// with the UTF-8 mark, in GBK or in UTF-16. Written again, it is the store's
// own UTF-8 without a mark.
TEST_F(SettingsTest, FileInAnyEncodingIsRead) {
  // In GBK, 导线点 is no valid UTF-8.
  const std::string content = "[路]\r\n站3=导线点\r\nQW_PM=5\r\n";
  // UTF-16 of a text of one- and three-byte UTF-8 characters, with its mark.
  const auto utf16 = [&](bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < content.size();) {
      const auto b = [&](std::size_t k) {
        return unsigned(static_cast<unsigned char>(content[k]));
      };
      unsigned cp = b(i);
      if (cp >= 0xE0) cp = ((cp & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      i += b(i) >= 0xE0 ? 3 : 1;
      const char hi = char(cp >> 8), lo = char(cp & 0xFF);
      out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  };
  const struct {
    const char *name;
    std::string bytes;
  } files[] = {
      {"utf-8 mark", "\xEF\xBB\xBF" + content},
      {"gbk", Utf8ToGbk(content)},
      {"utf-16le", utf16(true)},
      {"utf-16be", utf16(false)},
  };
  for (const auto &f : files) {
    WriteBytes(file(), f.bytes);
    IniStore ini(file());
    EXPECT_EQ(ini.get("路", "站3"), "导线点") << f.name;
    EXPECT_EQ(ini.get("路", "QW_PM"), "5") << f.name;
    EXPECT_TRUE(ini.problems().empty()) << f.name;
    ini.set("路", "QW_PM", "6");
    EXPECT_EQ(text(), "[路]\n站3=导线点\nQW_PM=6\n") << f.name;
  }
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

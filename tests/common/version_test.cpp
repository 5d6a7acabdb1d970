#include "common/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/settings.h"
#include "common/ui.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

constexpr const char *kWelcome = "欢迎使用Varnoth！";
constexpr const char *kOlder = "将要使用的Varnoth版本比之前的要低！";

// The start-up check over a settings file holding the given record and date
// key (nullopt: not stored) and a user's own QW_PM setting of "4", which
// tells whether the defaults were written.
TEST(StartupVersionCheck, DecisionTable) {
  const struct {
    std::optional<std::string> record;
    std::optional<std::string> dateKey;
    const char *text;  // nullptr: no message
    const char *title;
    const char *recordAfter;  // nullptr: no record stored
    bool defaults;
  } cases[] = {
      // First run.
      {std::nullopt, std::nullopt, kWelcome, "使用", "20100311", true},
      {"", "20090623", kWelcome, "使用", "20100311", true},
      {"   ", "20090623", kWelcome, "使用", "20100311", true},
      // Upgrade, also from a record that is no number.
      {"20090623", "20090623", kWelcome, "更新", "20100311", true},
      {"abc", "20090623", kWelcome, "更新", "20100311", true},
      {"-20100311", "20090623", kWelcome, "更新", "20100311", true},
      {"2010031x", "20090623", kWelcome, "更新", "20100311", true},
      // Same version: the defaults only when the date key is missing or blank.
      {"20100311", "20090623", nullptr, nullptr, "20100311", false},
      {"20100311", "19990101", nullptr, nullptr, "20100311", false},
      {"20100311", "  ", nullptr, nullptr, "20100311", true},
      {"20100311", std::nullopt, nullptr, nullptr, "20100311", true},
      {" 20100311 ", "20090623", nullptr, nullptr, " 20100311 ", false},  // numerically equal
      {"20100311abc", "20090623", nullptr, nullptr, "20100311abc", false},
      // Older program than the record: the record is rewritten, no defaults.
      {"20200101", "20090623", kOlder, "使用", "20100311", false},
      {"20100311.5", "20090623", kOlder, "使用", "20100311", false},
      {"2010 0312", "20090623", kOlder, "使用", "20100311", false},  // blanks ignored
      {"20200101", std::nullopt, kOlder, "使用", "20100311", true},
  };
  for (const auto &c : cases) {
    std::string label = c.record.value_or("(none)") + " / " + c.dateKey.value_or("(none)");
    std::string tmpl = (fs::temp_directory_path() / "varnoth-version-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    CsSet settings(dir / "Varnoth.ini");
    if (c.record) settings.setVersionRecord(*c.record);
    if (c.dateKey) settings.store().set(CsSet::kSection, CsSet::kDateKey, *c.dateKey);
    if (c.record || c.dateKey) settings.SaveCsSet("QW_PM=", "4");
    ScriptedUi ui;

    VersionDecision d = RunStartupVersionCheck(settings, ui);

    if (c.text) {
      ASSERT_EQ(ui.messages.size(), 1u) << label;
      EXPECT_EQ(ui.messages[0].text, c.text) << label;
      EXPECT_EQ(ui.messages[0].title, c.title) << label;
      EXPECT_EQ(ui.messages[0].icon, MsgIcon::Information) << label;
      EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok) << label;
    } else {
      EXPECT_TRUE(ui.messages.empty()) << label;
    }
    EXPECT_EQ(settings.versionRecord(), c.recordAfter) << label;
    EXPECT_EQ(settings.GetCsSet("QW_PM="), c.defaults ? "3" : (c.record || c.dateKey ? "4" : ""))
        << label;
    if (c.defaults) {
      EXPECT_EQ(settings.GetCsSet("版本更新日期="), "20090623") << label;
    }
    EXPECT_EQ(d.writeDefaults, c.defaults) << label;
    // The pure decision agrees with what was done.
    bool datePresent = c.dateKey && c.dateKey->find_first_not_of(' ') != std::string::npos;
    EXPECT_EQ(DecideVersion(c.record.value_or(""), datePresent), d) << label;
    fs::remove_all(dir);
  }
}

TEST(StartupVersionCheck, SecondStartIsQuiet) {
  std::string tmpl = (fs::temp_directory_path() / "varnoth-version-XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  CsSet settings(dir / "Varnoth.ini");
  ScriptedUi first, second;
  RunStartupVersionCheck(settings, first);
  settings.SaveCsSet("QW_PM=", "4");
  RunStartupVersionCheck(settings, second);
  EXPECT_EQ(first.messages.size(), 1u);
  EXPECT_TRUE(second.messages.empty());
  EXPECT_EQ(settings.GetCsSet("QW_PM="), "4");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnoth

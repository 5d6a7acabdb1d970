/*
 * Tests the settings dialog `seting` and the functions behind it against a real settings file in a
 * temporary folder per test. The dialog is built over a CsSet, the scripted UI and a selector
 * string: it loads its boxes from the store as it is built and reports a failed load through the
 * UI's message list. On OK it writes back what it shows and rewrites the selector; on Cancel it
 * writes nothing. LoadSetingState, SetingStoreList and CheckSetingRanges are also called directly
 * with plain lookup functions, so the load order, the partial-load rules and the range checks are
 * checked without widgets.
 */
#include "app/settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

#include <filesystem>
#include <stdexcept>

#include "common/settings.h"
#include "common/ui.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named after the process id and the test, so two runs or two tests
// never share a settings file; ini_ is only a path until a CsSet creates the file.
class SetingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("varnoth_seting_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever a crashed earlier run left behind, so every test starts from an empty
    // folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ini_ = dir_ / "Varnoth.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, ini_;
  ScriptedUi ui_;
  // Starts at "2" so a test can tell whether the dialog rewrote it: OK does, and Cancel leaves "2"
  // as it is.
  std::string selector_ = "2";
};

TEST_F(SetingTest, OpenAndConfirmStoresWhatItShows) {
  CsSet cs(ini_);
  // write_inifile puts in the defaults that the checks below read back, such as "d:\\" in box 1
  // and the project text in box 9.
  cs.write_inifile();
  cs.SaveCsSet("CASSPATH=", "/opt/cass");
  seting dlg(cs, ui_, selector_);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "参数设定");
  EXPECT_EQ(dlg.tabStrip1()->tabText(0).toStdString(), "系统设定");
  EXPECT_EQ(dlg.tabStrip1()->currentIndex(), 0);
  EXPECT_EQ(dlg.box(1)->text().toStdString(), "d:\\");
  EXPECT_EQ(dlg.box(14)->text().toStdString(), "/opt/cass");
  EXPECT_EQ(dlg.box(9)->text().toStdString(), "1：500数字化地形测量");
  EXPECT_FALSE(dlg.check1()->isChecked());
  EXPECT_FALSE(dlg.slider1()->isEnabled());
  EXPECT_TRUE(dlg.option3(0)->isChecked());  // whatever the selector holds
  EXPECT_TRUE(ui_.messages.empty());

  // The spaces around the path are typed on purpose: both path keys must store the trimmed text.
  dlg.box(1)->setText("  /home/me/项目  ");
  dlg.box(8)->setText("测绘队");
  dlg.check1()->setChecked(true);
  // Checking check1 is what enables the slider; while it is cleared the slider stays disabled, as
  // seen just after opening.
  EXPECT_TRUE(dlg.slider1()->isEnabled());
  dlg.slider1()->setValue(17);
  dlg.option3(1)->setChecked(true);
  // command62(0) is OK; command62(1) is Cancel.
  dlg.command62(0)->click();

  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(selector_, "1");
  // A new CsSet reads the file again, so these checks see what reached the disk and not what cs
  // holds in memory.
  CsSet again(ini_);
  EXPECT_EQ(again.GetCsSet("MydxfileSavepath="), "/home/me/项目");
  EXPECT_EQ(again.GetCsSet("hellodxfilesavepath="), "/home/me/项目");
  EXPECT_EQ(again.GetCsSet("danwei="), "测绘队");
  // Box 6 was never edited, so OK writes back the value it loaded.
  EXPECT_EQ(again.GetCsSet("已知点成果="), "d:\\yzdcg.txt");
  // The two translucency keys have no trailing '=', unlike the other keys, and are read exactly as
  // spelled.
  EXPECT_EQ(again.GetCsSet("是否透明"), "1");
  EXPECT_EQ(again.GetCsSet("透明值"), "17");

  // Reopened, the dialog shows what was stored.
  seting reopened(again, ui_, selector_);
  EXPECT_EQ(reopened.box(1)->text().toStdString(), "/home/me/项目");
  EXPECT_TRUE(reopened.check1()->isChecked());
  EXPECT_EQ(reopened.slider1()->value(), 17);

  // Cleared check box: "透明值" goes back to 25 whatever the slider shows.
  reopened.check1()->setChecked(false);
  reopened.command62(0)->click();
  // The translucency flag is stored as "0", and the value falls back to 25 even though the slider
  // still shows 17.
  EXPECT_EQ(CsSet(ini_).GetCsSet("是否透明"), "0");
  EXPECT_EQ(CsSet(ini_).GetCsSet("透明值"), "25");
  EXPECT_EQ(selector_, "0");
}

TEST_F(SetingTest, CancelStoresNothing) {
  CsSet cs(ini_);
  cs.write_inifile();
  seting dlg(cs, ui_, selector_);
  dlg.box(6)->setText("/x/known.txt");
  dlg.option3(2)->setChecked(true);
  dlg.command62(1)->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(CsSet(ini_).GetCsSet("已知点成果="), "d:\\yzdcg.txt");
  EXPECT_EQ(selector_, "2");
}

// A stored value of 30 is refused as it loads (26 already fails in the table test), so building
// the dialog shows one stop message and the slider falls back to 10.
TEST_F(SetingTest, DamagedOpacityShowsErrorAndOkRepairsIt) {
  CsSet cs(ini_);
  cs.write_inifile();
  cs.SaveCsSet("是否透明", "1");
  cs.SaveCsSet("透明值", "30");
  seting dlg(cs, ui_, selector_);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "记录文件被破坏或磁盘写保护！\r请重新启动该程序修复记录文件。");
  EXPECT_EQ(ui_.messages[0].title, "错误");
  EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Stop);
  EXPECT_TRUE(dlg.check1()->isChecked());
  EXPECT_EQ(dlg.slider1()->value(), 10);
  dlg.command62(0)->click();
  EXPECT_EQ(CsSet(ini_).GetCsSet("透明值"), "10");
  // Shows that a refused translucency value does not stop the other boxes from loading, so OK does
  // not overwrite them with placeholders.
  EXPECT_EQ(CsSet(ini_).GetCsSet("gongcheng="), "1：500数字化地形测量");  // all boxes were loaded
}

// A folder at the file's path makes every read fail, so the dialog shows placeholders: "Orlanthe"
// in box 8, a project text in box 9 and a checked check1. OK must store only the boxes that really
// loaded or that the user changed.
TEST_F(SetingTest, UnreadableStoreIsNotOverwrittenWithPlaceholders) {
  fs::create_directories(ini_);  // a folder where the file should be: reading fails
  CsSet broken(ini_);
  seting dlg(broken, ui_, selector_);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(dlg.box(8)->text().toStdString(), "Orlanthe");
  EXPECT_EQ(dlg.box(9)->text().toStdString(), "惠州市惠阳区1:500数字化地形测量");
  EXPECT_TRUE(dlg.check1()->isChecked());

  // The store becomes readable again before OK (the user fixed the disk).
  fs::remove_all(ini_);
  {
    // The file is written again through a CsSet of its own, while the dialog still holds `broken`,
    // which points at the same path.
    CsSet cs(ini_);
    cs.write_inifile();
    cs.SaveCsSet("danwei=", "我的单位");
  }
  dlg.box(12)->setText("2000国家大地坐标系");  // the one box the user changed
  dlg.command62(0)->click();
  CsSet after(ini_);
  EXPECT_EQ(after.GetCsSet("zbxt="), "2000国家大地坐标系");
  EXPECT_EQ(after.GetCsSet("danwei="), "我的单位");
  EXPECT_EQ(after.GetCsSet("gongcheng="), "1：500数字化地形测量");
  EXPECT_EQ(after.GetCsSet("MydxfileSavepath="), "d:\\");
  // check1 was shown checked, yet "0" stays: the translucency pair was never loaded and never
  // touched, so OK does not write it.
  EXPECT_EQ(after.GetCsSet("是否透明"), "0");
}

TEST_F(SetingTest, BrowseButtons) {
  CsSet cs(ini_);
  cs.write_inifile();
  seting dlg(cs, ui_, selector_);
  // The answers are used in click order: command61 fills box 1, command66 gets the blank answer
  // and leaves box 7, and comd1 fills box 14 with the trailing slash kept.
  ui_.folderAnswers = {"/data/proj", "  ", "/opt/cass/"};
  dlg.command61()->click();
  dlg.command66()->click();  // blank answer: box unchanged
  dlg.comd1()->click();
  EXPECT_EQ(dlg.box(1)->text().toStdString(), "/data/proj");
  EXPECT_EQ(dlg.box(1)->toolTip().toStdString(), "/data/proj");
  EXPECT_EQ(dlg.box(7)->text().toStdString(), "d:\\");
  EXPECT_EQ(dlg.box(14)->text().toStdString(), "/opt/cass/");
  EXPECT_EQ(ui_.folderPrompts,
            (std::vector<std::string>{"请选择目录", "请选择目录", "请选择目录"}));

  // The first answer is trimmed into box 6; the empty answer stands for a cancelled dialog and
  // leaves the box as it was.
  ui_.fileAnswers = {{" /data/yzd.txt "}, {}};
  dlg.command65()->click();
  EXPECT_EQ(dlg.box(6)->text().toStdString(), "/data/yzd.txt");
  dlg.command65()->click();  // cancelled
  EXPECT_EQ(dlg.box(6)->text().toStdString(), "/data/yzd.txt");
  ASSERT_EQ(ui_.fileRequests.size(), 2u);
  EXPECT_EQ(ui_.fileRequests[0].title, "已知点成果表文件");
  EXPECT_EQ(ui_.fileRequests[0].filter, "Txt fileS(*.txt)|*.txt");
}

TEST(SetingLogic, SliderTakesTheStoredNumberRoundedHalfToEven) {
  struct {
    const char *value;
    bool failed;
    int slider;
  } cases[] = {{"17", false, 17}, {"16.5", false, 16}, {"17.5", false, 18}, {"25", false, 25},
               {"9.4", true, 10}, {"26", true, 10},    {"", true, 10},      {"abc", true, 10}};
  for (const auto &c : cases) {
    SetingState s = LoadSetingState([&](std::string_view key) -> std::string {
      if (key == "是否透明") return "1";
      if (key == "透明值") return c.value;
      return "v";
    });
    EXPECT_EQ(s.failed, c.failed) << c.value;
    EXPECT_EQ(s.slider, c.slider) << c.value;
    EXPECT_TRUE(s.transparent) << c.value;
  }
}

TEST(SetingLogic, LoadStopsAtTheFirstFailureAndOkKeepsTheRest) {
  SetingState s = LoadSetingState([](std::string_view key) -> std::string {
    // A throwing lookup stands for an unreadable store. Loading runs through the boxes 1, 4, 5, 0,
    // 13 and then reaches box 14's key, so only those five are marked as loaded.
    if (key == "CASSPATH=") throw std::runtime_error("cannot read");
    return std::string(key) + "v";
  });
  EXPECT_TRUE(s.failed);
  for (int box : {1, 4, 5, 0, 13}) EXPECT_TRUE(s.loaded[box]) << box;
  for (int box : {14, 6, 7, 8, 9, 12, 11, 10}) EXPECT_FALSE(s.loaded[box]) << box;
  // Box 8 was never reached, so it keeps its placeholder.
  EXPECT_EQ(s.text[8], "Orlanthe");
  EXPECT_FALSE(s.translucencyLoaded);

  SetingState shown = s;
  shown.text[1] = " /p ";
  shown.text[11] = "1956黄海高程系";
  // The list holds each loaded box with its shown text, plus box 11, which failed to load but was
  // edited. Box 1 goes out trimmed under both path keys.
  auto list = SetingStoreList(s, shown);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"MydxfileSavepath=", "/p"}, {"Hellodxfilesavepath=", "/p"}, {"QW_PM=", "QW_PM=v"},
      {"QW_GC=", "QW_GC=v"},       {"Dxxc_pm=", "Dxxc_pm=v"},      {"Dxxc_gc=", "Dxxc_gc=v"},
      {"gcxt=", "1956黄海高程系"}};
  EXPECT_EQ(list, expected);

  // The translucency pair never loaded, but changing the slider puts 透明值 at the end of the list.
  shown.slider = 20;  // touching the translucency stores it
  list = SetingStoreList(s, shown);
  EXPECT_EQ(list.back(), (std::pair<std::string, std::string>{"透明值", "20"}));
}

// A numeric setting out of its range is refused with a message: nothing is
// stored and the dialog stays open on the box.
TEST_F(SetingTest, NumberOutOfRangeIsRefused) {
  CsSet cs(ini_);
  cs.write_inifile();
  const struct {
    int box;
    const char *text;
    bool refused;
  } cases[] = {
      {4, "1e999", true}, {4, "-1", true},    {4, "3.5", true},    {4, "nan", true},
      {5, "10", true},    {0, "1e308", true}, {13, "abc", true},   {4, "4", false},
      {5, " 0 ", false},  {0, "40", false},   {13, "0.05", false}, {4, "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + " " + c.text);
    // Each case starts from a fresh load of the defaults, so only the one edited box differs from
    // the stored state.
    SetingState shown = LoadSetingState([&](std::string_view key) { return cs.GetCsSet(key); });
    shown.text[size_t(c.box)] = c.text;
    EXPECT_EQ(CheckSetingRanges(shown).has_value(), c.refused);
  }
  seting dlg(cs, ui_, selector_);
  // The dialog is shown so that staying open after a refused OK can be seen through isVisible.
  dlg.show();
  dlg.box(4)->setText("1e999");
  dlg.command62(0)->click();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "平面取位应为0到9之间的整数，“1e999”不能使用！");
  // QW_PM= still holds its default "3", so the refused OK stored nothing.
  EXPECT_EQ(cs.GetCsSet("QW_PM="), "3");
  EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
}  // namespace varnoth

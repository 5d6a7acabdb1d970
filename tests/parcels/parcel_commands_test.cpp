#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cad/automation/acad_link.h"
#include "cad/automation/xdata.h"
#include "common/textfile.h"
#include "parcel_host.h"
#include "parcels/entry.h"
#include "parcels/parcel_commands.h"
#include "parcels/parcel_logic.h"
#include "test_support.h"

namespace varnoth::parcels {
namespace {

namespace fs = std::filesystem;
using cad::EntityRef;
using cad::InputAnswer;
using test::ParcelHost;

// The host with the parcel procedures registered, so that every run goes
// through the registry (one undo step each).
struct Registered : ParcelHost {
  CommandRegistry registry;
  explicit Registered(bool running = true) : ParcelHost(running) {
    RegisterParcelsCommands(registry);
    session.commands = &registry;
  }
  void Run(const std::string &name, int index = 0) { session.run(name, index); }
  int Colour(const EntityRef &e) const { return e.Color().value; }
  std::vector<std::string> Lines(const std::string &file) {
    return ReadLines(paths.MapWindowsPath(file));
  }
  bool CmdLine(const std::string &text) const {
    return std::find(input.commandLine.begin(), input.commandLine.end(), text) !=
           input.commandLine.end();
  }
};

TEST(ParcelCommands, NoHostShowsTheStandardMessageOnly) {
  for (const char *name :
       {"CASSCHECK.Command18_Click", "CASSCHECK.Command19_Click", "CASSCHECK.Command3_Click",
        "CASSZDBAK_Click", "CASSZDYBH_Click", "Ment_sz.Command1_Click", "Ment_sz.Command2_Click"}) {
    Registered h(false);
    h.Run(name);
    ASSERT_EQ(h.ui.messages.size(), 1u) << name;
    EXPECT_EQ(h.ui.messages[0].text, "AutoCAD 没有运行或版本不符合！") << name;
    EXPECT_EQ(h.ui.messages[0].title, "本功能需先启动AutoCAD系统");
  }
}

TEST(ParcelCommands, CompletenessCheckMarksAndUndoesAsOneStep) {
  Registered h;
  h.Select(h.AllParcels());
  h.Run("CASSCHECK.Command19_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "共发现2个！");
  EXPECT_EQ(h.ui.messages.back().title, "提示");
  for (const EntityRef &p : h.grouped) EXPECT_EQ(h.Colour(p), 1);
  EXPECT_EQ(h.Colour(h.oldStyle), 1);
  EXPECT_EQ(h.Colour(h.otherFirst), 1);  // the record counts from its own SOUTH item
  EXPECT_EQ(h.Colour(h.shortRecord), 3);
  EXPECT_EQ(h.Colour(h.noRecord), 3);
  EXPECT_DOUBLE_EQ(h.noRecord.ConstantWidth().value, 1);
  EXPECT_DOUBLE_EQ(h.grouped[0].ConstantWidth().value, 0);

  // Check 4 then check 5: UNDO 1 takes back check 5 alone.
  h.Select({h.shortRecord.handleValue()});
  h.Run("CASSCHECK.Command4_Click");
  h.Select({h.shortRecord.handleValue(), h.noRecord.handleValue()});
  h.Run("CASSCHECK.Command5_Click");
  EXPECT_EQ(h.Colour(h.shortRecord), 1);  // has a land-use class
  cad::UndoJournal &j = h.doc->drawing().journal();
  EXPECT_EQ(j.undo(1), 1u);
  EXPECT_EQ(h.Colour(h.shortRecord), 1);  // check 4 passed it (nine characters)
  EXPECT_EQ(h.Colour(h.noRecord), 3);     // as check 2 left it
  EXPECT_EQ(j.undo(2), 2u);
  EXPECT_EQ(h.Colour(h.noRecord), 256);
  EXPECT_DOUBLE_EQ(h.noRecord.ConstantWidth().value, 0);
}

TEST(ParcelCommands, ClosureStreetBlockAndGradeList) {
  Registered h;
  h.Select({h.grouped[0].handleValue(), h.openLine.handleValue()});
  h.Run("CASSCHECK.Command18_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "共发现: 1条不封闭的线！");
  EXPECT_EQ(h.ui.messages.back().icon, MsgIcon::Stop);
  EXPECT_DOUBLE_EQ(h.openLine.ConstantWidth().value, 10);
  EXPECT_EQ(h.Colour(h.openLine), 3);
  h.Select({h.grouped[0].handleValue()});
  h.Run("CASSCHECK.Command18_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "没发现不封闭的线！");

  h.input.answers.push_back(InputAnswer::Text("01"));
  h.input.answers.push_back(InputAnswer::Text("02"));
  h.Select(h.AllParcels());
  h.Run("CASSCHECK.Command16_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "共发现1个！");
  EXPECT_EQ(h.Colour(h.noRecord), 4);
  EXPECT_EQ(h.Colour(h.grouped[0]), 256);  // not coloured when it matches

  ParcelXData r = ReadParcelXData(h.grouped[1]);
  r.setText(kItemGrade, "");
  WriteParcelXData(h.grouped[1], r);
  h.Select({h.grouped[0].handleValue(), h.grouped[1].handleValue(), h.noRecord.handleValue()});
  h.Run("CASSCHECK.Command17_Click");
  EXPECT_EQ(h.Lines("d:\\watch.txt"), (std::vector<std::string>{"B", "", ""}));
  EXPECT_EQ(h.ui.opened.back(), h.paths.MapWindowsPath("d:\\watch.txt").string());
}

TEST(ParcelCommands, OutputsWriteTheirFilesOrNameThem) {
  Registered h;
  h.Select({h.grouped[0].handleValue(), h.noRecord.handleValue()});
  h.Run("CASSCHECK.Command3_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "已成功输出文件到d:\\");
  EXPECT_EQ(h.Lines("d:\\权利人.txt"),
            (std::vector<std::string>{"010200037: 张三", ": " + std::string(67, '*')}));
  EXPECT_TRUE(h.Lines("d:\\单位性质.txt").empty());
  EXPECT_EQ(h.Lines("d:\\建筑面积.txt")[0], "010200037: 1250.5");
  EXPECT_EQ(h.Colour(h.noRecord), 1);

  // A file that cannot be written is named, not reported as written.
  fs::remove(h.paths.MapWindowsPath("d:\\土地证号.txt"));
  fs::create_directories(h.paths.MapWindowsPath("d:\\土地证号.txt"));
  h.Select({h.grouped[0].handleValue()});
  h.Run("CASSCHECK.Command3_Click");
  EXPECT_NE(h.Last(h.ui.messages).find("d:\\土地证号.txt"), std::string::npos);
  fs::remove(h.paths.MapWindowsPath("d:\\watch.txt"));
  fs::create_directories(h.paths.MapWindowsPath("d:\\watch.txt"));
  const std::size_t opened = h.ui.opened.size();
  h.Select({h.grouped[0].handleValue()});
  h.Run("CASSCHECK.Command25_Click", 3);
  EXPECT_EQ(h.ui.opened.size(), opened);
  EXPECT_EQ(h.Last(h.ui.messages), "无法写入文件：d:\\watch.txt\n文件：" +
                                       h.paths.MapWindowsPath("d:\\watch.txt").string() +
                                       "\n那是一个文件夹");
}

// Runs the procedure over the first two parcels, the first one's record
// item `item` (-1: its note) set to `value`.
void RunWithValue(Registered &h, const char *procedure, int index, int item,
                  const std::string &value) {
  if (item >= 0) {
    ParcelXData r = ReadParcelXData(h.grouped[0]);
    r.setText(item, value);
    ASSERT_TRUE(WriteParcelXData(h.grouped[0], r));
  } else {
    ParcelNote note = *ReadParcelNote(h.grouped[0]);
    note[0] = value;
    ASSERT_TRUE(WriteParcelNote(h.grouped[0], note));
  }
  h.Select({h.grouped[0].handleValue(), h.grouped[1].handleValue()});
  h.Run(procedure, index);
}

// A value holding a character GBK lacks keeps its line, "?" standing for
// the character, so that every line stays beside its parcel; once the file
// is written one message names the parcel and the value.
TEST(ParcelCommands, CharacterGbkLacksIsWrittenAsQuestionMarkAndTheLineKept) {
  const std::string yan = "刘\xE4\xB6\xAE";  // 刘䶮: 䶮 is no GBK character
  const std::string info = " 0037 张三 住宅 B 某府国用（2005）第1号 城关镇 2006.3.10";
  const struct {
    const char *procedure;
    int index;
    int item;  // the record item set to `value`; -1: the note
    std::string value;
    const char *file;
    std::vector<std::string> lines;  // as GBK holds them, read back
  } cases[] = {
      {"CASSCHECK.Command23_Click",
       0,
       kItemOwner,
       yan,
       "d:\\watch.txt",
       {"010200037 0037 刘? 住宅 B 某府国用（2005）第1号 城关镇 2006.3.10", "010200038" + info}},
      {"CASSCHECK.Command17_Click", 0, kItemGrade, "b\xC2\xB2", "d:\\watch.txt", {"b?", "B"}},
      {"CASSCHECK.Command11_Click",
       0,
       kItemLandUse,
       "071\xF0\x9F\x98\x80",
       "d:\\watch.txt",
       {"071?", "071城镇住宅用地"}},
      {"CASSCHECK.Command25_Click",
       0,
       kItemOwner,
       "张三\xC2\xB2",
       "d:\\watch.txt",
       {"010200037: 张三?", "010200038: 张三"}},
      {"CASSCHECK.Command3_Click",
       0,
       kItemOwner,
       yan,
       "d:\\权利人.txt",
       {"010200037: 刘?", "010200038: 张三"}},
      {"CASSCHECK.Command3_Click",
       0,
       24,
       "城关镇\xC2\xB2\xC2\xB2",
       "d:\\土地座落.txt",
       {"010200037: 城关镇??", "010200038: 城关镇"}},
      {"CASSCHECK.Command22_Click",
       0,
       -1,
       "附记\r\n面积25m\xC2\xB2，共两行",
       "d:\\watch.txt",
       {"010200037 [B] 某府国用（2005）第1号 张三 附记", "面积25m?，共两行",
        "010200038 [B] 某府国用（2005）第1号 张三 附记", "第2宗地的附记，共两行"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + " " + c.file);
    Registered h;
    RunWithValue(h, c.procedure, c.index, c.item, c.value);
    EXPECT_EQ(h.Lines(c.file), c.lines);
    // The notice names the file where it was written.
    EXPECT_EQ(h.Last(h.ui.messages),
              "以下宗地的值含有GBK编码中没有的字，这些字在文件中写作“?”：\n" +
                  h.paths.MapWindowsPath(c.file).string() + "\n  010200037：" +
                  ShownOnOneLine(c.value));
  }

  // The backup keeps the item and names it, and the note that also holds
  // the name; each value is told once though two lines hold the owner.
  Registered b;
  ParcelXData r = ReadParcelXData(b.grouped[0]);
  r.setText(kItemOwner, yan);
  ASSERT_TRUE(WriteParcelXData(b.grouped[0], r));
  ParcelNote note = *ReadParcelNote(b.grouped[0]);
  note[0] = "附记\r\n" + yan + "的宗地";
  ASSERT_TRUE(WriteParcelNote(b.grouped[0], note));
  const fs::path folder = b.root / "bak";
  fs::create_directories(folder);
  b.ui.folderAnswers.push_back(folder.string());
  b.Run("CASSZDBAK_Click");
  std::vector<std::string> kept = ReadLines(::varnoth::test::fixture("parcels/backup-1.txt"));
  const auto at = std::find(kept.begin(), kept.end(), "附记：附记");
  ASSERT_EQ(kept.at(3), "3,1000,张三");
  ASSERT_NE(at, kept.end());
  kept[3] = "3,1000,刘?";
  at[1] = "刘?的宗地";
  EXPECT_EQ(ReadLines(folder / "宗地备份-1.txt"), kept);
  EXPECT_TRUE(b.CmdLine("已完成备份！"));
  EXPECT_EQ(b.Last(b.ui.messages), "以下宗地的值含有GBK编码中没有的字，这些字在文件中写作“?”：\n" +
                                       (folder / "宗地备份-1.txt").string() + "\n  010200037：" +
                                       yan + "\n  010200037：" + ShownOnOneLine(note[0]));

  // A file that cannot be written is told as that alone: no word of lines.
  Registered f;
  ParcelXData fr = ReadParcelXData(f.grouped[0]);
  fr.setText(kItemOwner, yan);
  ASSERT_TRUE(WriteParcelXData(f.grouped[0], fr));
  fs::create_directories(f.paths.MapWindowsPath("d:\\watch.txt"));
  f.Select({f.grouped[0].handleValue()});
  f.Run("CASSCHECK.Command25_Click", 0);
  ASSERT_EQ(f.ui.messages.size(), 1u);
  EXPECT_EQ(f.ui.messages[0].text, "无法写入文件：d:\\watch.txt\n文件：" +
                                       f.paths.MapWindowsPath("d:\\watch.txt").string() +
                                       "\n那是一个文件夹");
  // A folder in which no file can be made.
  const fs::path closed = "/proc/self";
  f.ui.folderAnswers.push_back(closed.string());
  f.Run("CASSZDBAK_Click");
  EXPECT_EQ(f.ui.messages.size(), 2u);  // the folder, nothing after it
  EXPECT_TRUE(f.CmdLine("未能写出文件:" + (closed / "宗地备份-1.txt").string()));
}

// A value holding a control character (a line break, a NUL, NEL) keeps the
// line it is written into whole, "?" standing for the character, so that no
// later line shifts against its parcel and no NUL goes into the file; the
// notice names the value with the others, in the file where it was written.
// A note's own line breaks stay its lines.
TEST(ParcelCommands, ControlCharacterIsWrittenAsQuestionMarkAndTheLineKept) {
  const std::string info = " 0037 张三 住宅 B 某府国用（2005）第1号 城关镇 2006.3.10";
  const std::string control =
      "以下宗地的值含有控制字符（换行、空字符等），这些字符在文件中写作“?”：\n";
  const std::string lacking = "以下宗地的值含有GBK编码中没有的字，这些字在文件中写作“?”：\n";
  const std::string both =
      "以下宗地的值含有GBK编码中没有的字或控制字符（换行、空字符等），这些字符在文件中写作“?”：\n";
  const struct {
    const char *procedure;
    int index;
    int item;  // the record item set to `value`; -1: the note
    std::string value;
    const char *file;
    std::vector<std::string> lines;  // as the program's own reader reads them back
    std::string words;               // of the notice, before the file
    std::string shown;               // the value as the notice shows it
  } cases[] = {
      {"CASSCHECK.Command23_Click",
       0,
       kItemOwner,
       "张\n三\xC2\xB2",
       "d:\\watch.txt",
       {"010200037 0037 张?三? 住宅 B 某府国用（2005）第1号 城关镇 2006.3.10", "010200038" + info},
       both,
       "张⏎三²"},
      {"CASSCHECK.Command25_Click",
       0,
       kItemOwner,
       std::string("张\0三", 7),
       "d:\\watch.txt",
       {"010200037: 张?三", "010200038: 张三"},
       control,
       "张␀三"},
      {"CASSCHECK.Command3_Click",
       0,
       kItemOwner,
       "张\r\n三\x7F",
       "d:\\权利人.txt",
       {"010200037: 张??三?", "010200038: 张三"},
       control,
       "张⏎⏎三␡"},
      // The note's line break stays; its NUL does not.
      {"CASSCHECK.Command22_Click",
       0,
       -1,
       "附记\r\n面积" + std::string(1, '\0') + "共两行",
       "d:\\watch.txt",
       {"010200037 [B] 某府国用（2005）第1号 张三 附记", "面积?共两行",
        "010200038 [B] 某府国用（2005）第1号 张三 附记", "第2宗地的附记，共两行"},
       control,
       "附记⏎⏎面积␀共两行"},
      // NEL is a control character (a line break), not a character GBK
      // lacks; told with one GBK lacks, the notice names both.
      {"CASSCHECK.Command25_Click",
       0,
       kItemOwner,
       "张\xC2\x85三",
       "d:\\watch.txt",
       {"010200037: 张?三", "010200038: 张三"},
       control,
       "张⏎三"},
      {"CASSCHECK.Command25_Click",
       0,
       kItemOwner,
       "张\xC2\x85\xC2\x9F三",
       "d:\\watch.txt",
       {"010200037: 张??三", "010200038: 张三"},
       control,
       "张⏎?三"},
      {"CASSCHECK.Command25_Click",
       0,
       kItemOwner,
       "张\xC2\x85三\xC2\xB2",
       "d:\\watch.txt",
       {"010200037: 张?三?", "010200038: 张三"},
       both,
       "张⏎三²"},
      // Format characters and separators are characters GBK lacks; the
      // notice shows them as "?" too, so that no U+2028 breaks its line, no
      // U+202E turns the rest of it around and no U+200B or U+FEFF hides.
      {"CASSCHECK.Command25_Click",
       0,
       kItemOwner,
       "张\u2028三\u2029李\u202E四\u200B五\uFEFF",
       "d:\\watch.txt",
       {"010200037: 张?三?李?四?五?", "010200038: 张三"},
       lacking,
       "张?三?李?四?五?"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + " " + c.file);
    Registered h;
    RunWithValue(h, c.procedure, c.index, c.item, c.value);
    EXPECT_EQ(ReadOwnLines(h.paths.MapWindowsPath(c.file)), c.lines);
    EXPECT_EQ(h.Last(h.ui.messages),
              c.words + h.paths.MapWindowsPath(c.file).string() + "\n  010200037：" + c.shown);
  }

  // The backup keeps one line for the item; a NUL in the note is a "?".
  Registered b;
  ParcelXData r = ReadParcelXData(b.grouped[0]);
  r.setText(kItemOwner, "张\n三\xC2\xB2");
  ASSERT_TRUE(WriteParcelXData(b.grouped[0], r));
  ParcelNote note = *ReadParcelNote(b.grouped[0]);
  note[2] = std::string("300\0", 4);
  ASSERT_TRUE(WriteParcelNote(b.grouped[0], note));
  const fs::path folder = b.root / "bak";
  fs::create_directories(folder);
  b.ui.folderAnswers.push_back(folder.string());
  b.Run("CASSZDBAK_Click");
  std::vector<std::string> kept = ReadLines(::varnoth::test::fixture("parcels/backup-1.txt"));
  ASSERT_EQ(kept.at(3), "3,1000,张三");
  kept[3] = "3,1000,张?三?";
  kept.back() += "?";
  EXPECT_EQ(ReadOwnLines(folder / "宗地备份-1.txt"), kept);
  EXPECT_TRUE(b.CmdLine("已完成备份！"));
  EXPECT_EQ(b.Last(b.ui.messages), both + (folder / "宗地备份-1.txt").string() +
                                       "\n  010200037：张⏎三²\n  010200037：300␀");
}

// The notice names 20 values, each cut at 60 characters: a value of 6 000
// characters makes no box of 6 000.
TEST(ParcelCommands, QuestionMarkNoticeCutsLongValues) {
  Registered h;
  const std::string sign = "\xC2\xB2";  // ², no GBK character
  std::string owner = sign;
  for (int k = 0; k < 5999; ++k) owner += "张";
  ParcelXData r = ReadParcelXData(h.grouped[0]);
  r.setText(kItemOwner, owner);
  ASSERT_TRUE(WriteParcelXData(h.grouped[0], r));
  h.Select({h.grouped[0].handleValue()});
  h.Run("CASSCHECK.Command25_Click", 0);
  std::string shown = sign;
  for (int k = 0; k < 59; ++k) shown += "张";
  EXPECT_EQ(h.Last(h.ui.messages), "以下宗地的值含有GBK编码中没有的字，这些字在文件中写作“?”：\n" +
                                       h.paths.MapWindowsPath("d:\\watch.txt").string() +
                                       "\n  010200037：" + shown + "…");
  // The file keeps the whole value.
  EXPECT_EQ(h.Lines("d:\\watch.txt").at(0).size(), std::string("010200037: ?").size() + 5999 * 3);
}

TEST(ParcelCommands, BackupWritesEveryParcelOfBothKinds) {
  Registered h;
  const fs::path folder = h.root / "bak";
  fs::create_directories(folder);
  h.ui.folderAnswers.push_back(folder.string());
  h.Run("CASSZDBAK_Click");
  EXPECT_EQ(h.ui.messages.at(0).text, "输出目录:" + folder.string());
  for (int n = 1; n <= 7; ++n)
    EXPECT_TRUE(fs::exists(folder / ("宗地备份-" + std::to_string(n) + ".txt"))) << n;
  EXPECT_TRUE(h.CmdLine("已完成备份！"));
  const std::string golden = ReadBytes(::varnoth::test::fixture("parcels/backup-1.txt"));
  EXPECT_EQ(ReadBytes(folder / "宗地备份-1.txt"), golden);
  const auto oldStyle = ReadLines(folder / "宗地备份-4.txt");
  ASSERT_GE(oldStyle.size(), 74u);
  EXPECT_EQ(oldStyle[69], "438800,2530200");
  EXPECT_EQ(oldStyle.back(), "扩展字典：无");
  EXPECT_EQ(ReadLines(folder / "宗地备份-6.txt"),
            (std::vector<std::string>{"439000,2530200", "439020,2530200", "439020,2530215",
                                      "439000,2530215", "EOF", "扩展字典：无"}));

  // Files that cannot be written are named; no completion line.
  Registered g;
  g.ui.folderAnswers.push_back("/proc/self");
  g.Run("CASSZDBAK_Click");
  EXPECT_FALSE(g.CmdLine("已完成备份！"));
  EXPECT_TRUE(g.CmdLine("未能写出文件:/proc/self/宗地备份-1.txt"));
  // A folder that is not there, or a file: said, and nothing is written.
  for (const fs::path &wrong : {g.root / "gone", g.root / "file"}) {
    Registered w;
    fs::create_directories(w.root);
    std::ofstream(w.root / "file") << "x";
    const fs::path answer = w.root / wrong.filename();
    w.ui.folderAnswers.push_back(answer.string());
    w.Run("CASSZDBAK_Click");
    ASSERT_EQ(w.ui.messages.size(), 1u) << answer;
    EXPECT_EQ(w.ui.messages[0].text,
              (wrong.filename() == "gone" ? "目录不存在：" : "不是目录：") + answer.string());
    EXPECT_FALSE(w.CmdLine("已完成备份！"));
  }
  // Cancelled folder: nothing.
  Registered c;
  c.Run("CASSZDBAK_Click");
  EXPECT_TRUE(c.ui.messages.empty());
}

TEST(ParcelCommands, PreNumbering) {
  Registered h;
  for (const char *a : {"1", "2"}) h.input.answers.push_back(InputAnswer::Text(a));
  h.input.answers.push_back(InputAnswer::Enter());
  h.Select({h.labels[0].handleValue(), h.labels[1].handleValue(), h.labels[2].handleValue()});
  const long before = h.doc->GetModelSpace().Count();
  h.Run("CASSZDYBH_Click");
  EXPECT_TRUE(h.CmdLine("程序正在处理..."));
  EXPECT_TRUE(h.CmdLine("程序结束!最大号:3"));
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ASSERT_EQ(ms.Count(), before + 3);
  const EntityRef first = ms.Item(before).value;
  EXPECT_EQ(first.TextString().value, "010200001");
  EXPECT_NEAR(first.TextAlignmentPoint().value.x, 438505.8, 1e-9);
  EXPECT_NEAR(first.TextAlignmentPoint().value.y, 2530296.3, 1e-9);
  EXPECT_DOUBLE_EQ(first.Height().value, 0.5);
  EXPECT_EQ(first.Color().value, 5);
  EXPECT_EQ(ms.Item(before + 2).value.TextString().value, "010200003");
  // One undo step takes all three back.
  h.doc->drawing().journal().undo(1);
  EXPECT_EQ(h.doc->GetModelSpace().Count(), before);

  Registered e;
  e.Run("CASSZDYBH_Click");  // Esc everywhere: defaults, empty selection
  EXPECT_TRUE(e.CmdLine("无选择到文字位置！程序结束。"));
}

TEST(ParcelCommands, RenumberingWritesFirstAndErasesAfter) {
  Registered h;
  for (const EntityRef *p : {&h.grouped[0], &h.noRecord, &h.grouped[1]})
    const_cast<EntityRef *>(p)->SetColor(1);
  EntityRef n1 = h.Text(" 010200099 ", 0, 0, "JMD");
  EntityRef n2 = h.Text("010200098", 0, 5, "JMD");
  // Picked in this order, which the set keeps: grouped[0], grouped[1], noRecord.
  h.Select({h.grouped[0].handleValue(), h.grouped[1].handleValue(), h.noRecord.handleValue(),
            h.grouped[2].handleValue()});
  h.input.answers.push_back(InputAnswer::Pick(0));  // a miss asks again
  h.input.answers.push_back(InputAnswer::Pick(n1.handleValue()));
  h.input.answers.push_back(InputAnswer::Pick(h.notes[1][2].handleValue()));  // the owner note
  h.input.answers.push_back(InputAnswer::Pick(n2.handleValue()));
  h.Run("CASSCHECK.Command12_Click");
  EXPECT_EQ(h.ui.messages.at(0).text, "第一次使用，请将界址线全部该为1号(红色)颜色");
  EXPECT_EQ(ReadParcelXData(h.grouped[0]).text(kItemNumber), "010200099");
  EXPECT_FALSE(n1.valid());
  EXPECT_EQ(h.Colour(h.grouped[0]), 40);
  EXPECT_TRUE(h.CmdLine("已更改为:010200099"));
  // No record: passed over with a line, the picked text kept, still red.
  EXPECT_TRUE(n2.valid());
  EXPECT_EQ(h.Colour(h.noRecord), 1);
  EXPECT_TRUE(h.CmdLine("宗地 " + h.noRecord.Handle() + " 没有宗地属性，未编号"));
  // A note picked as the number is stored but not erased.
  EXPECT_EQ(ReadParcelXData(h.grouped[1]).text(kItemNumber), "张三");
  EXPECT_TRUE(h.notes[1][2].valid());
  EXPECT_EQ(h.Colour(h.grouped[2]), 256);  // not red: not selected by the filter

  // Esc at the pick ends the command; the parcel returns to red.
  Registered e;
  e.grouped[0].SetColor(1);
  e.grouped[1].SetColor(1);
  e.Select({e.grouped[0].handleValue(), e.grouped[1].handleValue()});
  e.Run("CASSCHECK.Command12_Click");
  EXPECT_EQ(e.Colour(e.grouped[0]), 1);
  EXPECT_EQ(e.Colour(e.grouped[1]), 1);
  EXPECT_EQ(std::count(e.input.prompts.begin(), e.input.prompts.end(), "选择宗地号:"), 1);
}

TEST(ParcelCommands, NumberNotesAndNoteStyle) {
  Registered h;
  h.notes[0][0].SetTextString("00037");
  h.notes[1][0].SetTextString("12.6");
  h.notes[2][0].SetTextString("A-12");
  std::vector<std::uint64_t> texts;
  for (const auto &n : h.notes)
    for (const auto &t : n) texts.push_back(t.handleValue());
  h.Select(texts);
  h.Run("CASSCHECK.Command13_Click");
  EXPECT_EQ(h.notes[0][0].TextString().value, "37");
  EXPECT_EQ(h.notes[1][0].TextString().value, "13");
  EXPECT_EQ(h.notes[2][0].TextString().value, "A-12");
  EXPECT_EQ(h.notes[0][2].TextString().value, "张三");
  // A note spelling an infinity is no number: it stays, the others change.
  h.notes[1][0].SetTextString("7.4");
  h.notes[2][0].SetTextString("inf");
  h.Select(texts);
  h.Run("CASSCHECK.Command13_Click");
  EXPECT_EQ(h.notes[1][0].TextString().value, "7");
  EXPECT_EQ(h.notes[2][0].TextString().value, "inf");

  const cad::Point3 at = h.notes[0][2].InsertionPoint().value;
  h.Select(texts);
  h.Run("CASSCHECK.Command20_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "已经处理完成");
  EXPECT_NEAR(h.notes[0][2].InsertionPoint().value.x, at.x - 1, 1e-9);
  EXPECT_NEAR(h.notes[0][2].InsertionPoint().value.y, at.y - 0.9, 1e-9);
  EXPECT_DOUBLE_EQ(h.notes[0][2].Height().value, 1.2);
  EXPECT_EQ(h.Colour(h.notes[0][2]), 3);
  EXPECT_EQ(h.Colour(h.notes[0][0]), 7);
  EXPECT_EQ(h.Colour(h.notes[0][1]), 1);
}

TEST(ParcelCommands, NormalisationListFindAndGrades) {
  Registered h;
  ParcelXData r = ReadParcelXData(h.otherFirst);
  r.setText(kItemLandUse, " 71 ");
  WriteParcelXData(h.otherFirst, r);
  h.Select({h.grouped[0].handleValue(), h.otherFirst.handleValue(), h.noRecord.handleValue()});
  h.Run("CASSCHECK.Command10_Click");
  EXPECT_EQ(h.Last(h.ui.messages), "已处理1个；未处理2个");
  const auto after = h.otherFirst.GetXData().value;
  EXPECT_EQ(cad::VariantText(after[2 + kItemLandUse].value), "071");  // the record's own item
  EXPECT_EQ(cad::VariantText(after[1].value), "其他程序");
  EXPECT_EQ(h.Colour(h.grouped[0]), 4);
  EXPECT_EQ(h.Colour(h.otherFirst), 1);
  EXPECT_EQ(h.Colour(h.noRecord), 4);

  h.Select({h.grouped[0].handleValue(), h.noRecord.handleValue()});
  h.Run("CASSCHECK.Command11_Click");
  EXPECT_EQ(h.Lines("d:\\watch.txt"), (std::vector<std::string>{"071城镇住宅用地", ""}));

  // Find: Text1 is the initial value when no window is open.
  h.grouped[2].SetColor(256);
  h.Run("CASSCHECK.Command14_Click");
  EXPECT_TRUE(h.CmdLine("查找中..."));
  EXPECT_EQ(h.Colour(h.grouped[2]), 256);

  h.input.answers.clear();
  h.Select({h.grouped[0].handleValue(), h.grouped[1].handleValue(), h.noRecord.handleValue()});
  h.input.answers.push_back(InputAnswer::Text("b"));
  h.input.answers.push_back(InputAnswer::Text("6"));
  h.Run("CASSCHECK.Command24_Click");
  EXPECT_EQ(h.Colour(h.grouped[0]), 6);
  EXPECT_EQ(h.Colour(h.grouped[1]), 6);
  EXPECT_EQ(h.Colour(h.noRecord), 1);
}

TEST(ParcelCommands, FourBoundariesWalk) {
  Registered h;
  BoundaryWalkState state;
  state.boxes = {"旧", "旧", "旧", "旧"};
  // Before any selection: nothing written, the first press moves the walk on
  // and the next one reports the end.
  Ment_sz_Command2_Click(h.session, state);
  EXPECT_TRUE(h.ui.messages.empty());
  Ment_sz_Command2_Click(h.session, state);
  EXPECT_EQ(h.Last(h.ui.messages), "已完成处理");
  // An empty selection: title 0, the boxes keep their text, then the end.
  h.Select({});
  Ment_sz_Command1_Click(h.session, state);
  EXPECT_EQ(state.title, "0");
  EXPECT_EQ(state.boxes[0], "旧");
  Ment_sz_Command2_Click(h.session, state);
  EXPECT_EQ(h.ui.messages.size(), 2u);
  h.ui.messages.clear();
  // The set holds grouped[0], grouped[2], shortRecord, in the order picked;
  // the walk goes backwards.
  h.Select({h.grouped[0].handleValue(), h.grouped[2].handleValue(), h.shortRecord.handleValue()});
  Ment_sz_Command1_Click(h.session, state);
  EXPECT_EQ(state.title, "3");
  EXPECT_EQ(state.position, 2);
  // The short record has none of the four sides: the boxes keep their text.
  EXPECT_EQ(state.boxes, (std::array<std::string, 4>{"旧", "旧", "旧", "旧"}));
  EXPECT_EQ(h.Colour(h.shortRecord), 4);
  state.boxes = {"a", "b", "c", "d"};
  Ment_sz_Command2_Click(h.session, state);
  EXPECT_EQ(h.Colour(h.shortRecord), 1);  // nothing to write, confirmed all the same
  EXPECT_TRUE(h.CmdLine("宗地 010200041 的宗地属性记录没有四至，四至未写入"));
  EXPECT_EQ(state.boxes[0], "路");  // grouped[2] loaded
  EXPECT_EQ(h.Colour(h.grouped[2]), 4);
  state.boxes = {"东", "南", "", "北"};
  h.grouped[0].Delete();  // erased before its turn
  const std::string erased = EntityRef(h.doc, h.grouped[0].handleValue()).Handle();
  Ment_sz_Command2_Click(h.session, state);
  const ParcelXData r = ReadParcelXData(h.grouped[2]);
  EXPECT_EQ(r.text(kItemEast), "东");
  EXPECT_EQ(r.text(kItemWest), "");
  EXPECT_EQ(h.Colour(h.grouped[2]), 1);
  EXPECT_TRUE(h.CmdLine("宗地 " + erased + " 已不在图中，跳过"));
  Ment_sz_Command2_Click(h.session, state);
  EXPECT_EQ(h.Last(h.ui.messages), "已完成处理");
  EXPECT_EQ(h.ui.messages.size(), 1u);
}

// A record shorter than the four sides: the sides it has are shown and
// written, the boxes of the others keep their text, and the parcel is
// confirmed (red) all the same, with a note of what was not written; so is
// a polyline without a record. The note names the parcel by its number, by
// its handle only where it has none. A record the drawing cannot take (an
// application not registered) is not written, and the parcel stays cyan.
TEST(ParcelCommands, FourBoundariesOfShortRecords) {
  struct Case {
    const char *what;
    int items;  // of the record; 0: no extended data
    std::string number;
    std::array<std::string, 4> shown;
    std::vector<std::string> stored;  // the sides the record holds after 确认/下一个
    int colour;
    std::string note;                    // "" none; "@" stands for the handle
    const char *unregistered = nullptr;  // an application dropped from the drawing
  };
  const std::array<std::string, 4> old = {"旧", "旧", "旧", "旧"};
  const Case cases[] = {
      {"no record", 0, "", old, {}, 1, "宗地 @ 没有宗地属性记录，四至未写入"},
      {"no number item", 2, "010200050", old, {}, 1, "宗地 @ 的宗地属性记录没有四至，四至未写入"},
      {"blank number", 11, "  ", old, {}, 1, "宗地 @ 的宗地属性记录没有四至，四至未写入"},
      {"no side", 11, "010200050", old, {}, 1, "宗地 010200050 的宗地属性记录没有四至，四至未写入"},
      {"two sides",
       29,
       "010200050",
       {"路", "李四", "旧", "旧"},
       {"东", "南"},
       1,
       "宗地 010200050 的宗地属性记录没有西至、北至，西至、北至未写入"},
      {"three sides",
       31,
       "010200050",
       {"路", "李四", "王五", "旧"},
       {"东", "南", "西"},
       1,
       "宗地 010200050 的宗地属性记录没有北至，北至未写入"},
      {"full record",
       kParcelItems,
       "010200050",
       {"路", "李四", "王五", "河"},
       {"东", "南", "西", "北"},
       1,
       ""},
      {"unregistered application",
       kParcelItems,
       "010200050",
       {"路", "李四", "王五", "河"},
       {"路", "李四", "王五", "河"},
       4,
       "宗地 010200050 未写入：图中未注册应用程序 XIZHI",
       "XIZHI"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Registered h;
    EntityRef parcel = h.Rect(440000, 2530200, 20, 15);
    if (c.items > 0) {
      cad::XItems items = BuildParcelXData(test::ParcelValues(c.number));
      items.resize(static_cast<std::size_t>(c.items));
      parcel.SetXData(items);
    }
    if (c.unregistered) {
      ASSERT_TRUE(h.doc->drawing().eraseTableEntry("APPID", c.unregistered));
    }
    BoundaryWalkState state;
    state.boxes = old;
    h.Select({parcel.handleValue()});
    Ment_sz_Command1_Click(h.session, state);
    EXPECT_EQ(state.boxes, c.shown);
    EXPECT_EQ(h.Colour(parcel), 4);
    state.boxes = {"东", "南", "西", "北"};
    Ment_sz_Command2_Click(h.session, state);
    const ParcelXData r = ReadParcelXData(parcel);
    EXPECT_EQ(r.size(), c.items);  // no item added
    std::vector<std::string> stored;
    for (int side : {kItemEast, kItemSouth, kItemWest, kItemNorth})
      if (r.has(side)) stored.push_back(r.text(side));
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(h.Colour(parcel), c.colour);
    std::vector<std::string> notes;
    for (const std::string &line : h.input.commandLine)
      if (line.rfind("宗地 ", 0) == 0) notes.push_back(line);
    std::string note = c.note;
    if (const auto at = note.find('@'); at != std::string::npos)
      note.replace(at, 1, parcel.Handle());
    EXPECT_EQ(notes, note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note});
  }
}

TEST(ParcelEntry, LoadConfirmAndFaults) {
  Registered h;
  h.doc->SetVariable("PICKSTYLE", 1L);
  EntryState st;
  h.Select({h.notes[0][1].handleValue()});  // a pick on a note brings the group
  CassdjLoad(h.session, st);
  EXPECT_EQ(st.values[kFieldNumber], "010200037");
  EXPECT_EQ(st.values[FieldOfItem(64)], "1250.5");
  EXPECT_EQ(st.values[kFieldArea], "300.000");
  EXPECT_EQ(st.values[37], "2530.20-438.50");
  EXPECT_EQ(st.status, "扩展字典：有");
  EXPECT_EQ(st.values[FieldOfNote(2)], "300");
  EXPECT_EQ(st.difference, "差值0.00");  // the loaded use-right area against the parcel's
  EXPECT_EQ(st.values[FieldOfItem(54)], " 国有土地使用权");
  // 8 characters: refused, nothing written.
  st.values[kFieldNumber] = "01020003";
  EXPECT_FALSE(CassdjConfirm(h.session, st));
  EXPECT_EQ(h.Last(h.ui.messages), "宗地号不正确！");
  EXPECT_EQ(h.ui.messages.back().title, "Err");
  st.values[kFieldNumber] = "010200051";
  st.values[kFieldOwner] = "赵六";
  st.values[kFieldLandUse] = "71";
  st.values[FieldOfNote(0)] = "附记";
  ASSERT_TRUE(CassdjConfirm(h.session, st));
  const ParcelXData r = ReadParcelXData(h.grouped[0]);
  EXPECT_EQ(r.size(), 69);
  EXPECT_EQ(r.text(kItemOwner), "赵六");
  EXPECT_EQ(r.text(kItemSheet), "2530.20-438.50");
  EXPECT_EQ(h.notes[0][0].TextString().value, "51");
  EXPECT_EQ(h.notes[0][1].TextString().value, "071");
  EXPECT_EQ(h.notes[0][2].TextString().value, "赵六");
  EXPECT_EQ((*ReadParcelNote(h.grouped[0]))[0], "");
  EXPECT_TRUE(h.CmdLine("成功录入数据!"));
  EXPECT_EQ(cad::VariantText(h.doc->GetVariable("PICKSTYLE").value), "0");

  // Picking the parcel's own owner note keeps it (it carries a feature code).
  h.doc->SetVariable("PICKSTYLE", 1L);
  h.Select({h.grouped[1].handleValue()});
  CassdjLoad(h.session, st);
  h.input.answers.push_back(InputAnswer::Pick(h.notes[2][2].handleValue()));
  CassdjPick(h.session, st, FieldOfItem(kItemEast));
  EXPECT_EQ(st.values[FieldOfItem(kItemEast)], "张三");
  EXPECT_TRUE(h.notes[2][2].valid());
  EntityRef plain = h.Text("一条路", 0, 0, "JMD");
  h.input.answers.push_back(InputAnswer::Pick(plain.handleValue()));
  CassdjPick(h.session, st, FieldOfItem(kItemEast));
  EXPECT_EQ(st.values[FieldOfItem(kItemEast)], "一条路");
  EXPECT_FALSE(plain.valid());
  h.input.answers.push_back(InputAnswer::Esc());
  CassdjPick(h.session, st, FieldOfItem(kItemEast));
  EXPECT_EQ(st.values[FieldOfItem(kItemEast)], "一条路");

  // Nothing picked: the dialog opens with its initial texts; "确定" fails.
  h.Select({});
  CassdjLoad(h.session, st);
  EXPECT_EQ(st.status, "扩展字典：无");
  EXPECT_EQ(st.difference, "差值");
  EXPECT_EQ(st.values[37], "0.00-0.00");
  st.values[kFieldNumber] = "010200037";
  EXPECT_FALSE(CassdjConfirm(h.session, st));
  EXPECT_NE(h.Last(h.ui.messages).find("输入错误或其它:"), std::string::npos);
}

// A pick label takes the picked text's string and deletes the text, also a
// blank one the number or the owner passes over; a note of a parcel (one
// carrying a feature code) stays in the drawing.
TEST(ParcelEntry, APickedTextIsTakenAndDeleted) {
  const struct {
    int field;
    const char *picked;
    bool code;          // the text carries a parcel note's code
    const char *shown;  // the field after the pick
  } cases[] = {
      {kFieldNumber, "  ", false, "010200037"},  // a blank keeps the number
      {kFieldOwner, "  ", false, "张三"},          {kFieldOwner, "李四", false, "李四"},
      {FieldOfItem(kItemEast), "  ", false, "  "},  // a boundary takes it as it is
      {kFieldOwner, "  ", true, "张三"},           {FieldOfItem(kItemEast), "大路", true, "大路"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.picked) + (c.code ? " coded" : "") + " into field " +
                 std::to_string(c.field));
    Registered h;
    h.doc->SetVariable("PICKSTYLE", 1L);
    EntryState st;
    h.Select({h.grouped[0].handleValue()});
    CassdjLoad(h.session, st);
    EntityRef text = h.Text(c.picked, 0, 0, "JMD", c.code ? "302004" : "");
    h.input.answers.push_back(InputAnswer::Pick(text.handleValue()));
    CassdjPick(h.session, st, c.field);
    EXPECT_EQ(st.values[static_cast<std::size_t>(c.field)], c.shown);
    EXPECT_EQ(text.valid(), c.code);
  }
}

// A "确定" that cannot write says why: with no drawing open, as every command
// says it, nothing else; otherwise the error's number and then the reason in
// words. Nothing is written.
TEST(ParcelEntry, AFailedConfirmSaysWhy) {
  const std::string keyNotFound = "输入错误或其它:-2145386476\r\n";
  const struct {
    const char *name;
    std::function<void(Registered &, EntryState &)> spoil;
    std::string says, title;
  } cases[] = {
      {"no drawing", [](Registered &h, EntryState &) { h.doc->Close(); },
       std::string(cad::kNoDrawingText), std::string(cad::kNoDrawingTitle)},
      {"notes without codes",
       [](Registered &, EntryState &st) {
         st.numberNote.clear();
         st.landUseNote.clear();
         st.ownerNote.clear();
       },
       keyNotFound +
           "选取的实体中没有宗地的宗地号注记、地类注记、权利人注记（打开本窗口时选取整个宗地）。",
       ""},
      {"an erased note", [](Registered &h, EntryState &) { h.notes[0][2].Delete(); },
       keyNotFound + "宗地的权利人注记已不在当前图形中。", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Registered h;
    h.doc->SetVariable("PICKSTYLE", 1L);
    EntryState st;
    h.Select({h.grouped[0].handleValue()});
    CassdjLoad(h.session, st);
    ASSERT_EQ(st.values[kFieldNumber], "010200037");
    st.values[kFieldOwner] = "赵六";
    c.spoil(h, st);
    EXPECT_FALSE(CassdjConfirm(h.session, st));
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, c.says);
    EXPECT_EQ(h.ui.messages[0].title, c.title);
    if (h.app.ActiveDocument()) {
      EXPECT_EQ(ReadParcelXData(h.grouped[0]).text(kItemOwner), "张三");
      EXPECT_EQ(h.notes[0][0].TextString().value, "37");
    }
  }
}

TEST(ParcelEntry, UnregisteredApplicationWritesNothing) {
  Registered h;
  // A drawing that lacks the key applications: the record cannot be written.
  EntryState st;
  cad::Document *other = h.app.GetDocuments().Add().value;
  other->RegisteredApplications().Add("SOUTH");
  other->GetLayers().Add("jzd");
  EntityRef q = other->GetModelSpace().AddLightWeightPolyline({0, 0, 1, 0, 1, 1}).value;
  q.SetXData({{1001, std::string("SOUTH")}, {1000, std::string("300000")}});
  EntityRef t1 = other->GetModelSpace().AddText("1", {0, 0, 0}, 1).value;
  EntityRef t2 = other->GetModelSpace().AddText("2", {0, 0, 0}, 1).value;
  EntityRef t3 = other->GetModelSpace().AddText("3", {0, 0, 0}, 1).value;
  st.boundary = q.Handle();
  st.numberNote = t1.Handle();
  st.landUseNote = t2.Handle();
  st.ownerNote = t3.Handle();
  st.values[kFieldNumber] = "010200060";
  EXPECT_FALSE(CassdjConfirm(h.session, st));
  EXPECT_TRUE(h.CmdLine("图中未注册应用程序: QHDM"));
  EXPECT_EQ(q.GetXData().value.size(), 2u);
  EXPECT_FALSE(q.HasExtensionDictionary());
  EXPECT_EQ(t1.TextString().value, "1");
}

}  // namespace
}  // namespace varnoth::parcels

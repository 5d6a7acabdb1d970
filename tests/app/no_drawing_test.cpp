// Every registered command that works on the drawing, run while the drawing
// host runs with no drawing open: each tells the person so, once, before it
// asks, reads or writes anything; where no host runs, the host's own message
// stays the one. Commands over files alone go on as they do.

#include <gtest/gtest.h>

#include <QListWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "cad/automation/acad_link.h"
#include "cad/automation/host.h"
#include "geodesy/frmcoortrans_window.h"
#include "geodesy/hdcal_window.h"
#include "geodesy/tool_window.h"
#include "geodesy/zbfy_window.h"
#include "landuse/area_check_window.h"
#include "office/workbook.h"
#include "parcels/casscheck_window.h"
#include "parcels/cassdj_window.h"
#include "parcels/frmzb_window.h"
#include "parcels/ment_sz_window.h"
#include "program_host.h"
#include "qc/mapcheck_window.h"
#include "session_host.h"
#include "sheets/insdwg_window.h"
#include "sheets/jhb_window.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

struct NoDrawing : test::ProgramHost {
  NoDrawing(bool running = true) : ProgramHost("no_drawing", running) {
    if (running) {
      EXPECT_TRUE(app.GetDocuments().Close());
    }
    doc = nullptr;
    app.Visible = false;
    app.WindowState = 1;
  }
};

// Every file under a folder with its size, its time and its bytes.
struct FileState {
  std::uintmax_t size;
  fs::file_time_type time;
  std::string bytes;
  bool operator==(const FileState &) const = default;
};
std::map<fs::path, FileState> FolderState(const fs::path &folder) {
  std::map<fs::path, FileState> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) {
      out[it->path()] = {};  // a folder made counts as a change
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    out[it->path()] = {it->file_size(ec), it->last_write_time(ec),
                       std::string(std::istreambuf_iterator<char>(in), {})};
  }
  return out;
}

void Write(const fs::path &file, const std::string &bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The work and data folders hold what a command would read and rewrite:
// a levelling file with tabs, a coordinate list, watch.txt; every dialog
// answers with them, so that a command that went on would touch them.
void Prepare(NoDrawing &h) {
  const fs::path data = h.root / "work" / "data.txt";
  Write(data, "A1\t1.234\t100.0\r\nA2\t2.345\t200.0\r\n");
  Write(h.root / "work" / "1.txt", "P1,,100.000,200.000,10.000\r\n");
  Write(h.paths.resultFile(), "old result\r\n");
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto &[file, state] : FolderState(h.root / "work")) fs::last_write_time(file, past);
  for (const auto &[file, state] : FolderState(h.root / "data")) fs::last_write_time(file, past);
  for (int i = 0; i < 4; ++i) {
    h.ui.fileAnswers.push_back({data.string()});
    h.ui.folderAnswers.push_back((h.root / "work").string());
    h.ui.inputAnswers.push_back("1");
  }
}

TEST(NoDrawingOpen, EveryCommandOnTheDrawingSaysSoOnceAndTouchesNothing) {
  std::vector<std::string> onDrawing;
  {
    NoDrawing h;
    for (const std::string &name : h.registry.names())
      if (h.registry.needs(name) == CommandNeeds::Drawing) onDrawing.push_back(name);
  }
  // The declaration holds the commands of every room, those that ask for a
  // file or a folder before they draw among them.
  for (const char *named :
       {"zbfy.Command22_Click", "addtujhbgongshi_Click", "NASEWnumtoCAD_Click",
        "Autosavejzmk_Click", "arealiangshan_Click", "TongjiareaSelect_Click",
        "biaozhukzdcoord_Click", "MAPcheck.Command1_Click", "CASSCHECK.Command18_Click",
        "frmzb.Command4_Click", "jzdbgxxxxx_Click", "layeratoutputfile_Click",
        // the windows' buttons on the drawing
        "HDcal.Command2_Click", "HDcal.Command4_Click", "HDcal.Label11_Click",
        "HDcal.Command7_Click", "tool.Command1_Click", "frmCoorTrans.Label4_Click",
        "frmzb.Command2_Click", "frmzb.List1_DblClick", "frmzb.List2_DblClick",
        "insdwg.Command1_Click", "insdwg.Command3_Click"}) {
    EXPECT_NE(std::find(onDrawing.begin(), onDrawing.end(), named), onDrawing.end()) << named;
  }
  ASSERT_GT(onDrawing.size(), 150u);

  for (const std::string &command : onDrawing) {
    for (int index : {0, 1}) {
      SCOPED_TRACE(command + ":" + std::to_string(index));
      NoDrawing h;
      Prepare(h);
      const auto work = FolderState(h.root / "work");
      const auto data = FolderState(h.root / "data");
      ASSERT_EQ(h.app.ActiveDocument(), nullptr);
      EXPECT_TRUE(h.registry.run(h.session, command, index));
      ASSERT_EQ(h.ui.messages.size(), 1u) << h.ui.messages.back().text;
      EXPECT_EQ(h.ui.messages[0].text, cad::kNoDrawingText);
      EXPECT_EQ(h.ui.messages[0].title, cad::kNoDrawingTitle);
      EXPECT_TRUE(h.ui.fileRequests.empty());
      EXPECT_TRUE(h.ui.folderPrompts.empty());
      EXPECT_TRUE(h.ui.inputPrompts.empty());
      EXPECT_TRUE(h.ui.opened.empty());
      EXPECT_TRUE(h.input.prompts.empty());
      EXPECT_TRUE(h.app.documents().empty());
      EXPECT_FALSE(h.app.Visible);  // no empty drawing window is shown
      EXPECT_EQ(h.app.WindowState, 1);
      EXPECT_FALSE(h.excel.Visible);
      EXPECT_FALSE(h.excel.ActiveSheet()->cell(1, 1).has_value());
      EXPECT_TRUE(FolderState(h.root / "work") == work);
      EXPECT_TRUE(FolderState(h.root / "data") == data);
    }
  }
}

// A double click on a row of the boundary-point form's list `list`.
std::function<void(NoDrawing &)> DoubleClickRow(int list) {
  return [list](NoDrawing &h) {
    parcels::Frmzb f(h.session, nullptr);
    QListWidget *rows = list == 1 ? f.List1 : f.List2;
    rows->addItem("J0002,100.000,200.000, S:12.35");
    rows->setCurrentRow(0);
    f.ListDblClick(rows);
  };
}

// A press on the area analysis window, whose lists hold a line of a polyline.
std::function<void(NoDrawing &)> OnAreaCheck(void (*press)(landuse::AreaCheck &)) {
  return [press](NoDrawing &h) {
    auto state = std::make_shared<landuse::AreaCheckState>();
    state->List1 = {"100     , 0, 0, 10, 10"};
    state->List2 = {"100     , 0, 0, 10, 10", "100     , 20, 0, 30, 10"};
    landuse::AreaCheck w(h.session, state);
    press(w);
  };
}

// The buttons of the windows that work on the drawing, pressed with the host
// up and no drawing open: each says so once (after the question that
// chooses the drawing over files, where there is one) and asks, reads,
// writes and shows nothing. A window that the command which opened it keeps
// open (modal) says it at every press.
TEST(DrawingWindows, AButtonOnTheDrawingWithNoDrawingOpenSaysSoOnce) {
  const struct {
    const char *button;
    int questions;  // the boxes the window asks before it comes to the drawing
    std::function<void(NoDrawing &)> press;
  } cases[] = {
      {"zbfy 拾取", 0, [](NoDrawing &h) { geodesy::zbfy(h.session).Command22_Click(1); }},
      {"HDcal 拾取坐标", 0,
       [](NoDrawing &h) {
         geodesy::HDcal w(h.session);
         w.Option2[1]->click();
         w.Command2_Click();
       }},
      {"HDcal 展点", 0,
       [](NoDrawing &h) {
         geodesy::HDcal w(h.session);
         w.Option2[2]->click();
         w.Text2->setText("3380000"), w.Text3->setText("38500000");
         w.Text5->setText("3380100"), w.Text6->setText("38500100");
         w.Command4_Click();
       }},
      {"HDcal 图号 展绘坐标", 0,
       [](NoDrawing &h) {
         geodesy::HDcal w(h.session);
         w.Option2[1]->click();
         w.Text5->setText("39.5420"), w.Text6->setText("116.2330");
         w.Command3_Click();
         w.Label11_Click(1);
       }},
      // An export of an earlier run lies in the data folder.
      {"HDcal DXF文件换带 当前图形", 1,
       [](NoDrawing &h) {
         geodesy::HDcal w(h.session);
         w.Option2[2]->click();
         w.Text8->setText("117");
         h.ui.msgAnswers = {MsgResult::Yes};
         w.Command7_Click();
       }},
      {"tool 展点", 0, [](NoDrawing &h) { geodesy::tool(h.session).Command1_Click(); }},
      {"frmCoorTrans x=", 0, [](NoDrawing &h) { geodesy::frmCoorTrans(h.session).Label4_Click(); }},
      {"frmCoorTrans y=", 0, [](NoDrawing &h) { geodesy::frmCoorTrans(h.session).Label5_Click(); }},
      {"frmzb 拾取指定插入块", 0,
       [](NoDrawing &h) { parcels::Frmzb(h.session, nullptr).Command2_Click(); }},
      {"frmzb List1 双击", 0, DoubleClickRow(1)},
      {"frmzb List2 双击", 0, DoubleClickRow(2)},
      {"insdwg 合并图块", 0,
       [](NoDrawing &h) {
         sheets::insdwg w(h.session);
         auto *item =
             new QListWidgetItem(QString::fromStdString((h.root / "work" / "a.dxf").string()));
         item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
         item->setCheckState(Qt::Checked);
         w.List1->addItem(item);
         w.List1->setCurrentRow(0);
         w.Command1_Click(1);
       }},
      {"insdwg 直接选择文件", 0, [](NoDrawing &h) { sheets::insdwg(h.session).Command3_Click(); }},
      // The lists' double clicks and the buttons of every other window.
      {"面积分析 List1 双击", 0, OnAreaCheck([](landuse::AreaCheck &w) {
         emit w.List1->itemDoubleClicked(w.List1->item(0));
       })},
      {"面积分析 List2 双击", 0, OnAreaCheck([](landuse::AreaCheck &w) {
         emit w.List2->itemDoubleClicked(w.List2->item(1));
       })},
      {"面积分析 获取多义线", 0, OnAreaCheck([](landuse::AreaCheck &w) {
         w.Command1->click();
         // The lines of a drawing since closed go.
         EXPECT_EQ(w.List1->count(), 0);
         EXPECT_EQ(w.List2->count(), 0);
         EXPECT_TRUE(w.state().List1.empty() && w.state().List2.empty());
       })},
      {"面积分析 标注引线", 0, OnAreaCheck([](landuse::AreaCheck &w) { w.Command3->click(); })},
      {"jhb 选择文件执行 当前图形", 0,
       [](NoDrawing &h) { sheets::jhb(h.session).Command1->click(); }},
      {"CASSCHECK 属性查找", 0,
       [](NoDrawing &h) {
         parcels::CASSCHECK w(h.session, std::make_shared<parcels::CheckWindowState>());
         w.buttons.at("Command14")->click();
       }},
      {"Ment_sz 确定", 0,
       [](NoDrawing &h) {
         parcels::Ment_sz w(h.session, std::make_shared<parcels::BoundaryWalkState>());
         w.Command1->click();
       }},
      {"CASSDJ 拾取", 0, [](NoDrawing &h) { parcels::CASSDJ(h.session).Pick(0); }},
      {"MAPcheck 检查", 0, [](NoDrawing &h) { qc::MAPcheck(h.session).Command(1)->click(); }},
      {"frmzb 输出坐标", 0,
       [](NoDrawing &h) { parcels::Frmzb(h.session, nullptr).RunButton("frmzb.Command1_Click"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    NoDrawing h;
    fs::create_directories(h.root / "work");
    {
      cad::Application other;
      cad::Document *d = other.GetDocuments().Add().value;
      d->GetModelSpace().AddLine({0, 0, 0}, {1, 1, 0});
      ASSERT_TRUE(d->SaveAs((h.root / "work" / "a.dxf").string()));
    }
    Write(h.paths.dataDir() / "CurDXF114.dxf",
          "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nEOF\r\n");
    Prepare(h);
    const auto work = FolderState(h.root / "work");
    const auto data = FolderState(h.root / "data");
    h.session.CommandRunStarts();  // the command that opened the window
    for (int press = 1; press <= 2; ++press) {
      c.press(h);
      ASSERT_EQ(h.ui.messages.size(), size_t(press * (c.questions + 1)))
          << (h.ui.messages.empty() ? "" : h.ui.messages.back().text);
      EXPECT_EQ(h.ui.messages.back().text, cad::kNoDrawingText);
      EXPECT_EQ(h.ui.messages.back().title, cad::kNoDrawingTitle);
    }
    h.session.CommandRunEnds();
    EXPECT_TRUE(h.ui.fileRequests.empty());
    EXPECT_TRUE(h.ui.folderPrompts.empty());
    EXPECT_TRUE(h.ui.inputPrompts.empty());
    EXPECT_TRUE(h.ui.opened.empty());
    EXPECT_TRUE(h.input.prompts.empty());
    EXPECT_TRUE(h.app.documents().empty());
    EXPECT_FALSE(h.app.Visible);
    EXPECT_EQ(h.app.WindowState, 1);
    EXPECT_TRUE(FolderState(h.root / "work") == work);
    EXPECT_TRUE(FolderState(h.root / "data") == data);
  }
}

// Commands over files alone are not stopped: each asks its first question
// and never speaks of a drawing.
TEST(NoDrawingOpen, CommandsOverFilesAloneGoOn) {
  const struct {
    const char *command;
    int fileRequests, folderPrompts, inputPrompts;
  } cases[] = {
      {"zhuobiaozhuanhuan_Click", 1, 0, 0},  // a coordinate list into watch.txt
      {"outfilezb_Click", 1, 0, 0},          // a point script
      {"dwar_gpsjx_Click", 1, 0, 0},         // GPS results, drawn only where a drawing is open
      {"addtujhbgongshipl_Click", 0, 1, 0},  // a folder of drawings
      {"updatejm_Click", 0, 0, 1},           // a CASS file
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    NoDrawing h;
    ASSERT_EQ(h.registry.needs(c.command), CommandNeeds::Nothing);
    h.registry.run(h.session, c.command);
    for (const auto &m : h.ui.messages) EXPECT_NE(m.text, cad::kNoDrawingText);
    EXPECT_EQ(int(h.ui.fileRequests.size()), c.fileRequests);
    EXPECT_EQ(int(h.ui.folderPrompts.size()), c.folderPrompts);
    EXPECT_EQ(int(h.ui.inputPrompts.size()), c.inputPrompts);
  }
}

// Without a host the commands keep their own ways: the host's message where
// they give it, never the one about a drawing.
TEST(NoDrawingOpen, WithoutAHostTheHostsMessageStaysTheOne) {
  for (const char *command : {"arealiangshan_Click", "setjmdlenght_Click"}) {
    SCOPED_TRACE(command);
    NoDrawing h(false);
    h.registry.run(h.session, command);
    ASSERT_EQ(h.ui.messages.size(), 1u);
    EXPECT_EQ(h.ui.messages[0].text, cad::kNoHostText);
  }
}

// Those that only look whether a drawing is open say nothing.
TEST(NoDrawingOpen, LookingWithoutNeedingOneIsSilent) {
  NoDrawing h;
  EXPECT_EQ(cad::ActiveDocumentIfAny(h.session), nullptr);
  EXPECT_TRUE(h.ui.messages.empty());
  // Outside a command run each asking command is told.
  EXPECT_EQ(cad::ActiveDocument(h.session), nullptr);
  EXPECT_EQ(cad::ActiveDocument(h.session), nullptr);
  EXPECT_EQ(h.ui.messages.size(), 2u);
}

}  // namespace
}  // namespace varnoth

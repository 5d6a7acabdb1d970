#pragma once

// The commands of the traverse editor, over the editor's state: the two grids,
// the grade and contour-interval boxes and the station-count label. The window
// DxJs wires its menus and button to these; tests drive them with MemoryEditor.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "traverse/grid.h"

namespace varnoth {
class UiServices;
class Paths;
class CsSet;
namespace office::word {
class RunningWord;
}
}  // namespace varnoth

namespace varnoth::traverse {

// What the traverse commands need of the program.
struct TraverseContext {
  UiServices &ui;
  const Paths &paths;     // WinDir (read.dx, watch.txt) and the mapping of Windows paths
  const CsSet &settings;  // MydxfileSavepath=, QW_PM=, QW_GC=, the report header, Dxxc_*
  // Shows (true) or hides (false) the main window's busy panel; may be empty.
  std::function<void(bool)> showBusy;
  // The running word processor (the commands over result documents); set by
  // the program before each of those commands.
  office::word::RunningWord *word = nullptr;
  // Shows a progress text in the main window's title; the empty text sets
  // the window's own title back. May be empty.
  std::function<void(const std::string &)> showCaption{};

  // showCaption(text) when the program gave one.
  void caption(const std::string &text) const {
    if (showCaption) showCaption(text);
  }
};

// The editor as the commands see it.
class TraverseEditor {
 public:
  virtual ~TraverseEditor() = default;
  virtual TextGrid &known() = 0;                     // BIAOGE1
  virtual TextGrid &observations() = 0;              // BIAOGE2
  virtual std::string gradeText() const = 0;         // Combo1
  virtual std::string contourText() const = 0;       // Combo2
  virtual std::string stationCountText() const = 0;  // Label1(2)
  virtual void setStationCountText(const std::string &text) = 0;

  // The file name last chosen in any of the editor's file dialogs; offered again.
  std::string dialogFileName;
};

// An editor held in memory (tests, the headless runner).
class MemoryEditor : public TraverseEditor {
 public:
  MemoryEditor();
  TextGrid &known() override { return known_; }
  TextGrid &observations() override { return obs_; }
  std::string gradeText() const override { return grade; }
  std::string contourText() const override { return contour; }
  std::string stationCountText() const override { return label; }
  void setStationCountText(const std::string &text) override { label = text; }

  std::string grade = "等级";
  std::string contour = "等高距";
  std::string label;

 private:
  MemoryGrid known_, obs_;
};

std::filesystem::path TempTraversePath(const TraverseContext &ctx);  // <WinDir>/read.dx

// Writes both grids to read.dx. False (after its message) when a grid holds no
// data, a cell holds a comma, or the file cannot be written.
bool Savebiaoge(TraverseContext &ctx, TraverseEditor &ed);

// 文件 menu.
void dxjs_newfiles_Click(TraverseContext &ctx, TraverseEditor &ed);
void dxjs_openfiles_Click(TraverseContext &ctx, TraverseEditor &ed);
void Dxjs_files_saveas_Click(TraverseContext &ctx, TraverseEditor &ed);
void dxjs_opendxfiles_Click(TraverseContext &ctx, TraverseEditor &ed);
void Dxjs_files_savetempfile_Click(TraverseContext &ctx, TraverseEditor &ed);
void dxjs_openkzjlfile_Click(TraverseContext &ctx, TraverseEditor &ed);
// 操作 > 清空数据. Returns whether the grids were cleared.
bool dxjs_chaozhuao_qingkong_Click(TraverseContext &ctx, TraverseEditor &ed);
// 分析 menu.
void dxjs_fenxi_jlgs_Click(TraverseContext &ctx, TraverseEditor &ed);
void dxjs_fenxi_jdgs_Click(TraverseContext &ctx, TraverseEditor &ed);
void dxjs_fenxi_zhengfanjishuang_Click(TraverseContext &ctx, TraverseEditor &ed);
// The button 平差计算, and the adjustment of a traverse file with its report.
void Command4_Click(TraverseContext &ctx, TraverseEditor &ed);
void DXPC(TraverseContext &ctx, TraverseEditor &ed, const std::filesystem::path &filename_pub);
// 加一常数 on the observation grid's selected block.
void AddConstantCommand(TraverseContext &ctx, TextGrid &grid, GridBlock block);

}  // namespace varnoth::traverse

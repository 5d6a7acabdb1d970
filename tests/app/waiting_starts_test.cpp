// Every procedure of the program that works on the drawing, whatever its
// room (map editing, parcels, land use, sheets, checks, geodesy, ...),
// started again while it waits for a pick, a point or a selection: the
// second start is refused with one message, asks and changes nothing, and
// the first goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cad/automation/host.h"
#include "program_host.h"
#include "waiting_input.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

using test::WaitingInput;

// A drawing with what the rooms' procedures pick: notes and points on the
// CASS layers, parcels' outlines, a circle, a block reference; a coordinate
// file every file dialog answers with.
struct Waiting : test::ProgramHost {
  WaitingInput waiting;
  Waiting() : ProgramHost("waiting_starts") {
    app.input = &waiting;
    for (const char *l : {"JMD", "ZJ", "gcd", "KZD", "JZD", "JZX", "DLSS", "tk"})
      doc->GetLayers().Add(l);
    doc->Blocks().Add("gc200");
    cad::ModelSpace ms = doc->GetModelSpace();
    cad::EntityRef note = ms.AddText("12.5", {10, 10, 0}, 2).value;
    note.SetLayer("gcd");
    cad::EntityRef parcel = ms.AddLightWeightPolyline({0, 0, 20, 0, 20, 20, 0, 20}).value;
    parcel.SetLayer("JZX");
    ms.AddCircle({5, 5, 0}, 2);
    ms.InsertBlock({3, 3, 0}, "gc200", 1, 1, 1, 0);
    const fs::path points = root / "work" / "1.txt";
    fs::create_directories(points.parent_path());
    std::ofstream(points, std::ios::binary) << "P1,,100.000,200.000,10.000\r\n";
    for (int i = 0; i < 4; ++i) {
      ui.fileAnswers.push_back({points.string()});
      ui.inputAnswers.push_back("1");
    }
  }
  std::string Refusal(const std::string &procedure, int index) const {
    return "“" + registry.captionOf(procedure, index) +
           "”没有运行：绘图窗口中的命令正在等待输入，请先完成它或按 Esc 取消，再运行。";
  }
};

TEST(WaitingStarts, EveryProcedureOfEveryRoomStartedWhileItWaitsIsRefused) {
  std::vector<std::string> onDrawing;
  {
    Waiting h;
    for (const std::string &name : h.registry.names())
      if (h.registry.needs(name) == CommandNeeds::Drawing) onDrawing.push_back(name);
  }
  ASSERT_GT(onDrawing.size(), 150u);
  std::vector<std::string> waited;
  for (const std::string &name : onDrawing) {
    SCOPED_TRACE(name);
    Waiting h;
    int starts = 0;
    test::StartAgainWhileWaiting(h, name, h.Refusal(name, 0), 1, starts);
    h.registry.run(h.session, name);
    if (starts > 0) waited.push_back(name);
  }
  // Most procedures on the drawing pick or select, in every room: the map
  // editing, the parcels' checks and boundary points, the map checks, the
  // land use's areas, the geodesy's windows.
  EXPECT_GT(waited.size(), 100u);
  for (const char *room :
       {"shougongzhenshigaocheng_Click", "CASSCHECK.Command1_Click", "frmzb.Command1_Click",
        "MAPcheck.Command2_Click", "TongjiareaSelect_Click", "HDcal.Command2_Click",
        "zbfy.Command22_Click", "Ment_sz.Command1_Click"})
    EXPECT_NE(std::find(waited.begin(), waited.end(), room), waited.end()) << room;
  std::cout << waited.size() << " of " << onDrawing.size()
            << " procedures on the drawing waited for the drawing:";
  for (const std::string &n : waited) std::cout << " " << n;
  std::cout << "\n";
}

}  // namespace
}  // namespace varnoth

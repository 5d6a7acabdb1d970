#include "parcels/boundary_commands.h"

#include <gtest/gtest.h>

#include "cad/automation/user_input.h"
#include "common/textfile.h"
#include "parcel_host.h"

namespace varnoth::parcels {
namespace {

using cad::InputAnswer;
using test::ParcelHost;

std::vector<std::string> ResultLines(ParcelHost &h) {
  return SplitLines(ReadText(h.paths.resultFile()));
}

TEST(BoundaryCommands, LandApprovalFileOfAPickedParcel) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(50, 30, 100, 50);
  FrmzbValues v;
  v.prefix = "j";
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
  FrmzbCommand6(h.session, v);
  auto lines = ResultLines(h);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[3].substr(0, 22), "数据产生日期= 20");  // the day of the run
  EXPECT_EQ(lines[3].size(), 30u);
  EXPECT_EQ(lines[12], "4,0.5000,J,地块J,面,F50-??,公路城市道路,,@");
  EXPECT_EQ(lines[16], "J0004,1,80.000,50.000");
  ASSERT_EQ(h.ui.opened.size(), 1u);

  // Esc writes and opens nothing.
  h.input.answers.push_back(InputAnswer::Esc());
  FrmzbCommand6(h.session, v);
  EXPECT_EQ(h.ui.opened.size(), 1u);
}

TEST(BoundaryCommands, LabelsOutsideAndThePointList) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(0, 0, 10, 10);
  FrmzbValues v;
  v.prefix = "J";
  h.input.answers.push_back(InputAnswer::Pick(p.handleValue()));
  FrmzbCommand5(h.session, v);
  EXPECT_EQ(ResultLines(h),
            (std::vector<std::string>{"J0001,0.000,0.000", "J0002,0.000,10.000",
                                      "J0003,10.000,10.000", "J0004,10.000,0.000"}));
  // A text is no parcel line.
  h.input.answers.push_back(InputAnswer::Pick(h.labels.front().handleValue()));
  FrmzbCommand5(h.session, v);
  EXPECT_EQ(h.ui.opened.size(), 1u);
}

TEST(BoundaryCommands, LineCoordinatesAndPrintScript) {
  ParcelHost h;
  cad::EntityRef p = h.Rect(0, 0, 10, 10);
  FrmzbValues v;
  v.lowerBound = "10";
  h.input.answers.push_back(InputAnswer::Selection({p.handleValue()}));
  auto lists = FrmzbCommand1(h.session, v);
  EXPECT_EQ(lists.longer.size(), 3u);
  EXPECT_EQ(ResultLines(h).front(), "0001,.000,.000");
  // An empty selection opens nothing.
  h.input.answers.push_back(InputAnswer::Esc());
  FrmzbCommand1(h.session, v);
  EXPECT_EQ(h.ui.opened.size(), 1u);

  for (auto a :
       {InputAnswer::AtPoint({5, 7, 0}), InputAnswer::AtPoint({215, 7, 0}), InputAnswer::Text("0"),
        InputAnswer::Text("2"), InputAnswer::Text("x"), InputAnswer::Text("n")})
    h.input.answers.push_back(a);
  jzdtoprints_Click(h.session);
  const std::string script = ReadBytes(h.paths.ProgramFolder() / "jzd.scr");
  EXPECT_EQ(script, TablePlotScript({5, 7}, {215, 7}, 2, false));
}

}  // namespace
}  // namespace varnoth::parcels

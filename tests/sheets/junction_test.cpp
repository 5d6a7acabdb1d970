#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheets/junction.h"
#include "sheets/sheet_commands.h"
#include "sheets/sheet_files.h"

namespace varnoth::sheets {
namespace {

struct Cell {
  const char *text;
  double x, y;
};

void ExpectCells(const std::array<JunctionCell, 8> &got, const std::vector<Cell> &want, double z) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k + 1);
    ASSERT_TRUE(got[k].text.has_value());
    EXPECT_EQ(*got[k].text, want[k].text);
    EXPECT_NEAR(got[k].at.x, want[k].x, 1e-6);
    EXPECT_NEAR(got[k].at.y, want[k].y, 1e-6);
    EXPECT_EQ(got[k].at.z, z);
  }
}

TEST(JunctionTableCells, DialogFramesInWritingOrder) {
  // 50-40: the frame at the sheet's corner, the table 7.7 m above its top edge.
  ExpectCells(JunctionTable({438500, 2530200, 0}, JhbParams(FrameOption::k5040).geometry,
                            NumberFunction::kSheet),
              {{"2530.00-438.25", 438500.2, 2530409.3},
               {"2530.20-438.25", 438500.2, 2530413.3},
               {"2530.40-438.25", 438500.2, 2530417.3},
               {"2530.00-438.50", 438507.7, 2530409.3},
               {"2530.40-438.50", 438507.7, 2530417.3},
               {"2530.00-438.75", 438515.2, 2530409.3},
               {"2530.20-438.75", 438515.2, 2530413.3},
               {"2530.40-438.75", 438515.2, 2530417.3}},
              0);
  // 50-50: neighbours 250 m apart both ways, 7.5 m above the top edge; z kept.
  ExpectCells(JunctionTable({438500, 2530250, 12.5}, JhbParams(FrameOption::k5050).geometry,
                            NumberFunction::kSheet),
              {{"2530.00-438.25", 438500.2, 2530509.1},
               {"2530.25-438.25", 438500.2, 2530513.1},
               {"2530.50-438.25", 438500.2, 2530517.1},
               {"2530.00-438.50", 438507.7, 2530509.1},
               {"2530.50-438.50", 438507.7, 2530517.1},
               {"2530.00-438.75", 438515.2, 2530509.1},
               {"2530.25-438.75", 438515.2, 2530513.1},
               {"2530.50-438.75", 438515.2, 2530517.1}},
              12.5);
  // Off the grid: numbers rounded to 10 m, positions following P unchanged.
  auto off = JunctionTable({438503, 2530198, 0}, JhbParams(FrameOption::k5040).geometry,
                           NumberFunction::kSheet);
  EXPECT_EQ(*off[0].text, "2530.00-438.25");
  EXPECT_NEAR(off[0].at.x, 438503.2, 1e-6);
}

TEST(JunctionTableCells, CassFramesAndCompanyNumbers) {
  // The CASS frame lies 207.5 m north of the corner: rows at P.y + 1.8, 5.8, 9.8.
  ExpectCells(
      JunctionTable({438250, 2530407.5, 0}, CassBatchParams().geometry, NumberFunction::kSheet),
      {{"2530.00-438.00", 438250.2, 2530409.3},
       {"2530.20-438.00", 438250.2, 2530413.3},
       {"2530.40-438.00", 438250.2, 2530417.3},
       {"2530.00-438.25", 438257.7, 2530409.3},
       {"2530.40-438.25", 438257.7, 2530417.3},
       {"2530.00-438.50", 438265.2, 2530409.3},
       {"2530.20-438.50", 438265.2, 2530413.3},
       {"2530.40-438.50", 438265.2, 2530417.3}},
      0);
  // The single command with the 50-50 option: lowest row at P.y + 51.6.
  auto square = JunctionTable({438250, 2530457.5, 0}, CassSingleParams(FrameOption::k5050).geometry,
                              NumberFunction::kSheet);
  EXPECT_NEAR(square[0].at.y, 2530457.5 + 51.6, 1e-6);
  EXPECT_EQ(*square[0].text, "2530.00-438.00");

  auto company =
      JunctionTable({438500, 2530407.5, 0}, CompanyParams().geometry, NumberFunction::kCompany);
  EXPECT_EQ(*company[0].text, "2530-438-18");  // south-west, the sheet 2530.00-438.25
  EXPECT_EQ(*company[4].text, "2530-438-11");  // north
  // At the north edge of a kilometre square the northern row is in the next one.
  auto edge =
      JunctionTable({438500, 2531007.5, 0}, CompanyParams().geometry, NumberFunction::kCompany);
  EXPECT_EQ(*edge[2].text, "2531-438-18");
  EXPECT_EQ(*edge[4].text, "2531-438-19");
  EXPECT_EQ(*edge[7].text, "2531-438-20");
  // Off the grid: no company numbers at all.
  for (const JunctionCell &c :
       JunctionTable({438600, 2530407.5, 0}, CompanyParams().geometry, NumberFunction::kCompany))
    EXPECT_FALSE(c.text.has_value());
}

TEST(JunctionTableCells, ValuesOfEachFamily) {
  struct Case {
    const char *what;
    JunctionParams p;
    const char *block;
    double offset, h, base, height;
    bool erase;
    NumberFunction numbers;
  };
  const Case cases[] = {
      {"dialog 50-40", JhbParams(FrameOption::k5040), "ac45tk", 0, 200, 207.7, 0.7, false,
       NumberFunction::kSheet},
      {"dialog 50-50", JhbParams(FrameOption::k5050), "ac50tk", 0, 250, 257.5, 0.7, false,
       NumberFunction::kSheet},
      {"CASS single", CassSingleParams(kJhbStartFrame), "ACDJTK6B", -207.5, 200, 207.7, 0.8, false,
       NumberFunction::kSheet},
      {"CASS batch", CassBatchParams(), "actkf1", -207.5, 200, 207.7, 0.8, true,
       NumberFunction::kSheet},
      {"company", CompanyParams(), "actkf1", -207.5, 200, 207.7, 0.8, true,
       NumberFunction::kCompany},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.p.frameBlock, c.block);
    EXPECT_EQ(c.p.geometry.cornerOffset, c.offset);
    EXPECT_EQ(c.p.geometry.sheetHeight, c.h);
    EXPECT_EQ(c.p.geometry.tableBase, c.base);
    EXPECT_EQ(c.p.textHeight, c.height);
    EXPECT_EQ(c.p.widthFactor, 0.8);
    EXPECT_EQ(c.p.layer, "tk");
    EXPECT_EQ(c.p.eraseOldTable, c.erase);
    EXPECT_EQ(c.p.numbers, c.numbers);
  }
  EXPECT_EQ(OldTableWindow({438250, 2530407.5, 3}),
            (std::vector<double>{438250, 2530407.5, 0, 438250, 2530419.5, 0, 438272.5, 2530419.5, 0,
                                 438272.5, 2530407.5, 0, 438250, 2530407.5, 0}));
}

TEST(SheetFiles, NamesReadBackAsCorners) {
  struct Case {
    const char *path;
    double e, n;
  };
  const Case cases[] = {
      {"/maps/2530.20-438.50.dxf", 438500, 2530200},
      {"2530.20-438.50.dxf", 438500, 2530200},
      {"/地图/2530.20-438.50.dxf", 438500, 2530200},
      // Names of another form read as their characters say.
      {"/maps/530.20-438.50.dxf", 438500, 0},  // "/530.20" and "438.50"
      {"/maps/2530.2-438.5.dxf", -438500, 0},  // "s/2530." and "-438.5"
      {"/maps/notes-of-a-sheet.dxf", 0, 0},    // nothing readable
      {"a.dxf", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    SheetCorner got = SheetFileCorner(c.path);
    EXPECT_NEAR(got.e, c.e, 1e-6);
    EXPECT_NEAR(got.n, c.n, 1e-6);
  }
  EXPECT_EQ(SheetCentre(SheetFileCorner("/m/2530.20-438.50.dxf")),
            (cad::Point3{438625, 2530300, 0}));
  EXPECT_EQ(SheetCentre(SheetFileCorner("/m/x.dxf")), (cad::Point3{125, 100, 0}));
  EXPECT_EQ(SheetFileName(SnapTfh500(438300, 2530250)), "2530.20-438.25.dxf");
  EXPECT_EQ(SheetOutline({438500, 2530200}),
            (std::array<double, 12>{438500, 2530200, 0, 438750, 2530200, 0, 438750, 2530400, 0,
                                    438500, 2530400, 0}));
}

TEST(SheetFiles, LabelsOfOutlineCorners) {
  const SheetLabel l = SheetLabelOf({438249.996, 2530200.004, 0});
  EXPECT_EQ(l.text, "2530.20-438.25");
  EXPECT_NEAR(l.at.x, 438274.996, 1e-6);
  EXPECT_NEAR(l.at.y, 2530290.004, 1e-6);
  EXPECT_EQ(SheetLabelOf({438500, 2530200, 4}).at.z, 4);
}

}  // namespace
}  // namespace varnoth::sheets

/*
 * Checks the spreadsheet model and its .xlsx files: DisplayText and the built-in format codes give
 * the text a spreadsheet shows for a value, sheet geometry turns character widths into pixels and
 * points, and Range covers addressing, typed entry, merges, borders and closing. The file tests
 * make workbooks with python3 openpyxl or with the model itself, save them through
 * Workbook::SaveAs, and read them back with openpyxl, LibreOffice's CSV export or a second
 * Application, skipping when a tool is missing. The last test compares a large sheet saved in
 * pieces with the same sheet read whole, byte for byte.
 */
#include "office/workbook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "office/cell_format.h"
#include "office/package.h"
#include "test_support.h"

namespace varnoth::office {
namespace {

namespace fs = std::filesystem;

TEST(DisplayText, NumbersTextsAndDatesShowAsTheSpreadsheetShowsThem) {
  struct Case {
    CellValue value;
    const char *format;
    const char *shown;
  };
  // Under General a number fits in 11 characters: 1/3 shows nine decimals, the minus sign of -2/3
  // costs one digit, and the 12-digit 123456789012 turns to 1.23457E+11 while the 11-digit
  // 12345678901 stays whole. 1.005 under 0.00 gives 1.01 although the double lies just below
  // 1.005.
  const Case cases[] = {
      {CellValue::Number(1.15), "General", "1.15"},
      {CellValue::Number(1.0 / 3), "General", "0.333333333"},
      {CellValue::Number(-2.0 / 3), "General", "-0.66666667"},
      {CellValue::Number(123456789012.0), "General", "1.23457E+11"},
      {CellValue::Number(12345678901.0), "General", "12345678901"},
      {CellValue::Number(0.000012), "General", "1.2E-05"},
      {CellValue::Number(1.23e-12), "General", "1.23E-12"},
      {CellValue::Number(25000), "General", "25000"},
      {CellValue::Number(0), "General", "0"},
      {CellValue::Text("011"), "General", "011"},
      {CellValue::Text("地类"), "0.00", "地类"},
      {CellValue::Boolean(true), "General", "TRUE"},
      {CellValue::Error("#N/A"), "0.00", "#N/A"},
      {CellValue{}, "0.00", ""},
      {CellValue::Number(1.005), "0.00", "1.01"},
      {CellValue::Number(1234567.891), "#,##0.00", "1,234,567.89"},
      {CellValue::Number(-1234.5), "#,##0", "-1,235"},
      {CellValue::Number(0.256), "0.0%", "25.6%"},
      {CellValue::Number(12345), "0.00E+00", "1.23E+04"},
      {CellValue::Number(0.00012), "0.00E+00", "1.20E-04"},
      {CellValue::Number(-5), "0.00;(0.00)", "(5.00)"},
      {CellValue::Number(0), "0.00;-0.00;\"零\"", "零"},
      {CellValue::Text("abc"), "0;-0;0;\"[\"@\"]\"", "[abc]"},
      {CellValue::Text("x"), "@", "x"},
      {CellValue::Number(1.5), "\"约\"0.0\"亩\"", "约1.5亩"},
      {CellValue::Number(-3), "[Red]0;[Blue]-0", "-3"},
      {CellValue::Number(150), "[>100]\"大\";\"小\"", "大"},
      {CellValue::Number(1500), "#,##0,", "2"},
      {CellValue::Number(1.25), "# ?/?", "1 1/4"},
      {CellValue::Number(45292), "yyyy\"年\"m\"月\"d\"日\"", "2024年1月1日"},
      {CellValue::Number(45292), "yyyy年m月d日", "2024年1月1日"},
      {CellValue::Number(45292.75), "yyyy-mm-dd hh:mm:ss", "2024-01-01 18:00:00"},
      {CellValue::Number(45292.75), "h:mm AM/PM", "6:00 PM"},
      {CellValue::Number(60), "yyyy-mm-dd", "1900-02-29"},
      {CellValue::Number(1.5), "[h]:mm", "36:00"},
      {CellValue::Number(2.5), "0_);(0)", "3 "},
  };
  // Other cases worked through: a trailing comma in #,##0, divides by 1000, so 1500 becomes 1.5
  // and rounds to 2; a second section drops the minus sign, giving (5.00) for -5; a third section
  // serves zero and a fourth, with @, serves text; serial 45292 is 1 January 2024 and its .75 is
  // 18:00; serial 60 shows the 29 February 1900 that serial dates count; [h] counts elapsed hours,
  // so 1.5 days is 36:00; _) leaves a space as wide as ), so 2.5 under 0_);(0) shows 3 and a
  // space.
  for (const Case &c : cases) EXPECT_EQ(DisplayText(c.value, c.format), c.shown) << c.format;
  // Built-in formats by number.
  EXPECT_EQ(DisplayText(CellValue::Number(0.5), BuiltinFormatCode(9)), "50%");
  // Built-in id 14 is a short date with slashes and no zero padding, and id 31 the long date with
  // 年月日.
  EXPECT_EQ(DisplayText(CellValue::Number(45292), BuiltinFormatCode(14)), "2024/1/1");
  EXPECT_EQ(DisplayText(CellValue::Number(45292), BuiltinFormatCode(31)), "2024年1月1日");
  EXPECT_EQ(DisplayText(CellValue::Number(1234.5), BuiltinFormatCode(4)), "1,234.50");
  EXPECT_EQ(BuiltinFormatCode(23), "General");
}

TEST(SheetGeometry, WidthsAndHeightsInPoints) {
  Application app;
  Workbook *book = app.AddWorkbook();
  Worksheet *s = book->ActiveSheet();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Name(), "Sheet1");
  EXPECT_EQ(book->look(0).fontName, "宋体");
  struct Case {
    double chars;
    int px;
  };
  // Widths are in characters of a font whose digits are 7 pixels wide: 8.43 characters make 59
  // pixels, 13 make 91, 20.7109375 make 145, and zero stays zero.
  const Case cases[] = {{9.140625, 64}, {8.43, 59}, {13, 91}, {0, 0}, {20.7109375, 145}};
  for (const Case &c : cases) EXPECT_EQ(ColumnWidthPixels(c.chars, 7), c.px) << c.chars;
  // The default of 8 characters gives 64 pixels, which at 0.75 point per pixel is the 48 points
  // checked next.
  EXPECT_EQ(DefaultColumnPixels(8, 7), 64);
  EXPECT_DOUBLE_EQ(s->columnWidthPoints(1), 48);
  EXPECT_DOUBLE_EQ(s->rowHeightPoints(1), 13.5);
  s->setColumnWidthChars(2, 13);
  s->setRowHeightPoints(3, 20);
  Range c3 = s->GetRange("C3");
  // C3 starts after column A at the default 48 points and column B, set to 13 characters, at 91
  // pixels × 0.75 = 68.25 points.
  EXPECT_DOUBLE_EQ(c3.Left(), 48 + 91 * 0.75);
  // Rows 1 and 2 keep the default 13.5 points, so row 3 starts at 2 × 13.5 = 27.
  EXPECT_DOUBLE_EQ(c3.Top(), 27);
  EXPECT_DOUBLE_EQ(c3.Height(), 20);
  // A1:B2 spans the same two columns, 48 + 68.25 points wide.
  EXPECT_DOUBLE_EQ(s->GetRange("A1:B2").Width(), 48 + 68.25);
  s->setColumnWidthPoints(4, 48);
  EXPECT_DOUBLE_EQ(s->columnWidthPoints(4), 48);
}

TEST(RangeModel, OffsetsResizesOrderAndTypedEntry) {
  Application app;
  app.AddWorkbook();
  Worksheet *s = app.ActiveSheet();
  Range r = s->GetRange("B2:D4");
  EXPECT_EQ(r.Row(), 2);
  EXPECT_EQ(r.Column(), 2);
  // Rows(n) counts from 1 within the range, so Rows(3) of B2:D4 is its last row, the same row the
  // Offset and Resize pair below reaches.
  EXPECT_EQ(r.Rows(r.RowsCount()).Address(), "B4:D4");
  EXPECT_EQ(r.Offset(r.RowsCount() - 1, 0).Resize(1, r.ColumnsCount()).Address(), "B4:D4");
  EXPECT_EQ(r.Offset(0, r.ColumnsCount() - 1).Resize(r.RowsCount(), 1).Address(), "D2:D4");
  // Item counts cells row by row across the range: 1 is B2, 2 is C2, 3 is D2, 4 is B3.
  EXPECT_EQ(r.Item(4).Address(), "B3");
  // Stepping above row 1, or naming row 0, gives a range whose valid() is false.
  EXPECT_FALSE(s->GetRange("A1").Offset(-1, 0).valid());
  EXPECT_FALSE(s->GetRange("A0").valid());
  // CellsInOrder follows the same row-by-row order, so the second cell is C2.
  std::vector<Range> cells = r.CellsInOrder();
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[1].Address(), "C2");

  // Enter reads text as typed input: 011 becomes the number 11, a leading apostrophe keeps the
  // text 011 without the apostrophe, 25% is stored so it shows as 25%, and TRUE becomes a boolean.
  s->GetRange("A1").Enter("011");
  EXPECT_EQ(s->GetRange("A1").Value(), CellValue::Number(11));
  s->GetRange("A1").Enter("'011");
  EXPECT_EQ(s->GetRange("A1").Value(), CellValue::Text("011"));
  s->GetRange("A2").Enter("25%");
  EXPECT_EQ(s->GetRange("A2").Text(), "25%");
  s->GetRange("A3").Enter("TRUE");
  EXPECT_EQ(s->GetRange("A3").Value(), CellValue::Boolean(true));

  s->GetRange("B2:C3").Merge();
  EXPECT_EQ(s->GetRange("C3").MergeArea().Address(), "B2:C3");
  // C3:D4 overlaps the merged B2:C3, and that merge is refused.
  EXPECT_FALSE(s->GetRange("C3:D4").Merge().ok());
  // A bottom border shows as the top border of the cell below.
  s->GetRange("E5").SetBorderLineStyle(kEdgeBottom, kLineContinuous);
  EXPECT_EQ(s->GetRange("E6").BorderLineStyle(kEdgeTop), kLineContinuous);
  EXPECT_EQ(s->GetRange("E6").BorderLineStyle(kEdgeBottom), kLineNone);
  // A left border on a range goes on its left edge only: F2 gets it, G2 inside the range does not.
  s->GetRange("F1:G2").SetBorderLineStyle(kEdgeLeft, kLineDash);
  EXPECT_EQ(s->GetRange("F2").BorderLineStyle(kEdgeLeft), kLineDash);
  EXPECT_EQ(s->GetRange("G2").BorderLineStyle(kEdgeLeft), kLineNone);
  // An unsaved workbook is not closed unless told.
  Workbook *book = app.ActiveWorkbook();
  EXPECT_FALSE(book->Close().ok());
  EXPECT_TRUE(book->Close(Workbook::CloseMode::DiscardChanges).ok());
  // With its only workbook closed the application has no active workbook, and ActiveCell is
  // invalid.
  EXPECT_EQ(app.ActiveWorkbook(), nullptr);
  EXPECT_FALSE(app.ActiveCell().valid());
}

// ---- files -------------------------------------------------------------------------

bool Have(const char *what) { return test::RunShell(what).ok(); }

using test::RunPython;

// LibreOffice's filter for a sheet as CSV: UTF-8, cells as shown.
const char *const kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true";

TEST(XlsxFile, ChangedCellsSaveAndEverythingElseStays) {
  if (!Have("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1"))
    GTEST_SKIP() << "python3-openpyxl is not installed";
  test::TempDir dir("office_xlsx");
  const std::string in = (dir.path / "in.xlsx").string(), out = (dir.path / "out.xlsx").string();
  // openpyxl builds a two-sheet workbook with a formula, a merge, a comment, a chart and a print
  // area; the package is then rewritten in place to add a calcChain part together with its content
  // type override and its workbook relationship.
  const std::string made =
      RunPython(R"(
import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '面积表'
ws['A1'] = '地类'; ws['C5'] = '011'; ws['C6'] = ' a1 '; ws['D5'] = 2.5; ws['E5'] = '=D5*2'
ws['A2'] = 1; ws['A3'] = 2; ws['A4'] = 3
ws.merge_cells('A10:C11')
ws.column_dimensions['B'].width = 13
ws.row_dimensions[3].height = 20
ws['A1'].comment = Comment('备注', 'me')
ws.print_area = 'A1:E20'
ch = BarChart(); ch.add_data(Reference(ws, min_col=1, min_row=2, max_row=4)); ws.add_chart(ch, 'G2')
ws2 = wb.create_sheet('其他'); ws2['B2'] = 'keep'; ws2['B3'] = '=1+1'
wb.save(')" + in +
                R"(')
# A calculation chain, as a spreadsheet program writes one.
import zipfile
src = zipfile.ZipFile(')" +
                in + R"('); items = [(i, src.read(i.filename)) for i in src.infolist()]; src.close()
out = zipfile.ZipFile(')" +
                in + R"(', 'w', zipfile.ZIP_DEFLATED)
for info, data in items:
    if info.filename == '[Content_Types].xml':
        data = data.replace(b'</Types>', b'<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>')
    if info.filename == 'xl/_rels/workbook.xml.rels':
        data = data.replace(b'</Relationships>', b'<Relationship Id="rId99" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>')
    out.writestr(info, data)
out.writestr('xl/calcChain.xml', '<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="E5" i="1"/><c r="B3" i="2"/></calcChain>')
out.close()
print('ok')
)");
  ASSERT_NE(made.find("ok"), std::string::npos) << made;

  Application app;
  auto opened = app.OpenWorkbook(in);
  ASSERT_TRUE(opened.ok()) << opened.error;
  Workbook *book = opened.value;
  ASSERT_EQ(book->SheetCount(), 2);
  Worksheet *s = book->Sheet("面积表");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetRange("C5").Value(), CellValue::Text("011"));
  EXPECT_EQ(s->GetRange("E5").Formula(), "=D5*2");
  EXPECT_EQ(s->GetRange("B10").MergeArea().Address(), "A10:C11");
  EXPECT_DOUBLE_EQ(s->rowHeightPoints(3), 20);
  // Column B was set to width 13, wider than the default column A.
  EXPECT_GT(s->columnWidthPoints(2), s->columnWidthPoints(1));

  s->GetRange("D5").SetValue(CellValue::Number(1.15));
  // The text 0.3500 must stay text and read back unchanged, not become the number 0.35.
  s->GetRange("D6").SetValue(CellValue::Text("0.3500"));
  s->GetRange("E5").SetValue(CellValue::Number(7));  // overwrites the formula
  s->GetRange("F7").SetValue(CellValue::Text("新值"));
  s->GetRange("F7").SetFontSize(14);
  s->GetRange("F7").SetHorizontalAlignment(kAlignCenter);
  s->GetRange("F7").SetBorderLineStyle(kEdgeTop, kLineContinuous);
  // Selecting D7 sets the active cell that the saved sheet view records.
  s->GetRange("D7").Select();
  ASSERT_TRUE(book->SaveAs(out).ok());

  const std::string check = RunPython(R"(
import openpyxl, zipfile
wb = openpyxl.load_workbook(')" + out +
                                      R"(')
ws = wb['面积表']
print('D5', ws['D5'].value, 'D6', ws['D6'].value, 'E5', ws['E5'].value, 'C5', ws['C5'].value)
print('F7', ws['F7'].value, ws['F7'].font.sz, ws['F7'].alignment.horizontal, ws['F7'].border.top.style)
print('merge', [str(m) for m in ws.merged_cells.ranges], 'sel', ws.sheet_view.selection[0].activeCell)
print('other', wb['其他']['B2'].value, wb['其他']['B3'].value)
a = zipfile.ZipFile(')" + in + R"('); b = zipfile.ZipFile(')" +
                                      out + R"(')
same = [n for n in a.namelist() if n in b.namelist() and a.read(n) == b.read(n)]
print('same', sorted(same))
print('calc', b'fullCalcOnLoad="1"' in b.read('xl/workbook.xml'))
print('chain', 'xl/calcChain.xml' in b.namelist(), b'calcChain' in b.read('xl/_rels/workbook.xml.rels'), b'calcChain' in b.read('[Content_Types].xml'))
)");
  // C5 kept its text 011 and E5 now holds the number 7 in place of its formula.
  EXPECT_NE(check.find("D5 1.15 D6 0.3500 E5 7 C5 011"), std::string::npos) << check;
  EXPECT_NE(check.find("F7 新值 14.0 center thin"), std::string::npos) << check;
  EXPECT_NE(check.find("merge ['A10:C11'] sel D7"), std::string::npos) << check;
  EXPECT_NE(check.find("other keep =1+1"), std::string::npos) << check;
  // Parts the save left alone must be byte-identical to the input, so each must appear in the
  // printed same list.
  for (const char *part :
       {"xl/worksheets/sheet2.xml", "xl/charts/chart1.xml", "xl/comments/comment1.xml",
        "xl/drawings/drawing1.xml", "docProps/core.xml"})
    EXPECT_NE(check.find(std::string("'") + part + "'"), std::string::npos) << part << "\n"
                                                                            << check;
  // The saved workbook asks for a full recalculation on load.
  EXPECT_NE(check.find("calc True"), std::string::npos) << check;
  // The calculation chain is gone from all three places: the part itself, the workbook
  // relationships and the content types.
  EXPECT_NE(check.find("chain False False False"), std::string::npos) << check;

  // LibreOffice reads the changed workbook too.
  if (Have("command -v soffice >/dev/null 2>&1")) {
    const test::ProgramRun lo =
        test::RunSoffice({"--convert-to", kCsvFilter, "out.xlsx"}, dir.path);
    ASSERT_TRUE(lo.ok()) << lo.exitCode << lo.err;
    std::ifstream csv(dir.path / "out.csv");
    std::string all((std::istreambuf_iterator<char>(csv)), {});
    // Row 5 as LibreOffice shows it: C5's text 011, D5's new 1.15 and E5's 7.
    EXPECT_NE(all.find("011,1.15,7"), std::string::npos) << all;
  }

  // Opened again: what was saved reads back.
  Application app2;
  auto again = app2.OpenWorkbook(out);
  ASSERT_TRUE(again.ok()) << again.error;
  Worksheet *s2 = again.value->Sheet("面积表");
  EXPECT_EQ(s2->GetRange("D6").Text(), "0.3500");
  EXPECT_DOUBLE_EQ(s2->GetRange("F7").FontSize(), 14);
  // CellRef takes row then column, so D7 is {7, 4}.
  EXPECT_EQ(s2->activeCell(), (CellRef{7, 4}));
}

TEST(XlsxFile, OtherFilesAreRefusedWithTheirNameAndNothingChanges) {
  test::TempDir dir("office_bad");
  struct Case {
    const char *name;
    std::string bytes;
    const char *says;
  };
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 encrypted or old", 24);
  // The same leading bytes get a different message by name: an .xls name is told about .xlsx, an
  // .xlsx name is taken as encrypted. The missing case has no bytes, so no file is written for it.
  const Case cases[] = {
      {"old.xls", ole, ".xlsx"},
      {"locked.xlsx", ole, "已加密"},
      {"text.xlsx", "plain text", "不是 .xlsx"},
      {"missing.xlsx", "", "找不到"},
  };
  for (const Case &c : cases) {
    const fs::path p = dir.path / c.name;
    if (!c.bytes.empty()) std::ofstream(p, std::ios::binary) << c.bytes;
    Application app;
    auto r = app.OpenWorkbook(p.string());
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error.find(c.name), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // A refused file leaves the application with no workbook.
    EXPECT_EQ(app.WorkbookCount(), 0);
  }
  // A damaged part is named with its line.
  Application app;
  Workbook *book = app.AddWorkbook();
  book->ActiveSheet()->GetRange("A1").SetValue(CellValue::Number(1));
  const std::string good = (dir.path / "good.xlsx").string();
  ASSERT_TRUE(book->SaveAs(good).ok());
  if (Have("command -v zip >/dev/null 2>&1")) {
    const fs::path work = dir.path / "unz";
    fs::create_directories(work / "xl/worksheets");
    std::ofstream(work / "xl/worksheets/sheet1.xml")
        << "<worksheet>\n<sheetData>\n<row></sheetData>";
    const std::string bad = (dir.path / "bad.xlsx").string();
    fs::copy_file(good, bad);
    // zip run inside the work folder stores the entry under the path xl/worksheets/sheet1.xml,
    // replacing that part in the copy of good.xlsx.
    ASSERT_TRUE(
        test::RunShell("cd " + work.string() + " && zip -q " + bad + " xl/worksheets/sheet1.xml")
            .ok());
    auto r = app.OpenWorkbook(bad);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("xl/worksheets/sheet1.xml 第 3 行"), std::string::npos) << r.error;
  }
  // A failed save says so and leaves no file.
  EXPECT_FALSE(book->SaveAs((dir.path / "no/such/folder/x.xlsx").string()).ok());
}

TEST(XlsxFile, NewWorkbookOpensInLibreOffice) {
  if (!Have("command -v soffice >/dev/null 2>&1"))
    GTEST_SKIP() << "libreoffice-calc-nogui is not installed";
  test::TempDir dir("office_lo");
  Application app;
  Workbook *book = app.AddWorkbook();
  Worksheet *s = book->ActiveSheet();
  s->GetRange("C5").SetValue(CellValue::Text("011"));
  s->GetRange("D5").SetValue(CellValue::Text("1.1500"));
  s->GetRange("A1").SetValue(CellValue::Number(2.5));
  s->GetRange("A1").SetNumberFormat("0.00");
  const std::string path = (dir.path / "new.xlsx").string();
  ASSERT_TRUE(book->SaveAs(path).ok());
  const test::ProgramRun lo = test::RunSoffice({"--convert-to", kCsvFilter, "new.xlsx"}, dir.path);
  ASSERT_TRUE(lo.ok()) << lo.exitCode << lo.err;
  std::ifstream csv(dir.path / "new.csv");
  std::string all((std::istreambuf_iterator<char>(csv)), {});
  // Cells reach the CSV as shown: 2.5 under 0.00 as 2.50, and the texts 011 and 1.1500 unchanged
  // rather than read as numbers.
  EXPECT_NE(all.find("2.50"), std::string::npos) << all;
  EXPECT_NE(all.find("011,1.1500"), std::string::npos) << all;
}

// A sheet of some megabytes is read and written a piece of its rows at a
// time. Changes falling in every piece, new rows between stored ones and past
// the last, and a new shared string give the same bytes as the same changes
// made to the sheet taken whole (which a sheet naming the mark of the rows'
// place in a comment is): with its rows in order, with rows stored out of
// order and a row number twice, in pieces far apart (a change goes to the
// later row of that number), and with a comment that no cut into pieces
// leaves whole.
TEST(XlsxFile, ABigSheetSavesAsTheSheetTakenWhole) {
  test::TempDir dir("office_xlsx_pieces");
  const std::string made = (dir.path / "made.xlsx").string();
  {
    Application app;
    Worksheet *s = app.AddWorkbook()->ActiveSheet();
    // 30000 rows of 6 cells with each hundredth row left out, so later changes can fall on rows
    // that are not stored; odd columns hold r + c × 0.5 and even ones text keyed on r % 37.
    for (int r = 1; r <= 30000; ++r)
      if (r % 100 != 0)
        for (int c = 1; c <= 6; ++c)
          s->Cells(r, c).SetValue(c % 2 ? CellValue::Number(r + c * 0.5)
                                        : CellValue::Text("地类" + std::to_string(r % 37)));
    ASSERT_TRUE(app.ActiveWorkbook()->SaveAs(made).ok());
  }
  // Returns where a row's element starts and its length through </row>, 6 characters; rows 1,
  // 2001, 5001, 15001, 17001 and 25001 all exist since none is a multiple of 100.
  const auto rowText = [](const std::string &sheet, int row) {
    const size_t at = sheet.find("<row r=\"" + std::to_string(row) + "\"");
    return std::pair(at, sheet.find("</row>", at) + 6 - at);
  };
  const struct {
    const char *name;
    std::function<void(std::string &)> rows;
  } cases[] = {
      {"in order", [](std::string &) {}},
      {"out of order and twice",
       [&](std::string &sheet) {
         // Rows 1 … 2000 after the last, and row 15001 again after row 25001.
         const size_t first = rowText(sheet, 1).first;
         const size_t rest = rowText(sheet, 2001).first;
         const std::string moved = sheet.substr(first, rest - first);
         sheet.erase(first, rest - first);
         // Positions are looked up again after the erase, because erasing and inserting shift
         // every later offset.
         const auto [twice, twiceLen] = rowText(sheet, 15001);
         const std::string again = sheet.substr(twice, twiceLen);
         const auto [after, afterLen] = rowText(sheet, 25001);
         sheet.insert(after + afterLen, again);
         // The moved rows 1 to 2000 go last, so the copy of 15001 sits after 25001 and before
         // them.
         sheet.insert(sheet.find("</sheetData>"), moved);
       }},
      {"a comment over a MB of rows",
       [&](std::string &sheet) {
         const size_t from = rowText(sheet, 5001).first, to = rowText(sheet, 17001).first;
         ASSERT_GT(to - from, size_t(1) << 20);
         // The closing marker goes in first, at the later offset, so that inserting <!-- at from
         // does not shift to.
         sheet.insert(to, "-->");
         sheet.insert(from, "<!--");
       }},
  };
  ZipReader madeZip(made);
  ASSERT_TRUE(madeZip.z);
  const std::string madeSheet = ReadEntry(madeZip.z, "xl/worksheets/sheet1.xml").value_or("");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pieces = (dir.path / "pieces.xlsx").string();
    const std::string whole = (dir.path / "whole.xlsx").string();
    std::string sheet = madeSheet;
    c.rows(sheet);
    for (const std::string &path : {pieces, whole}) {
      // The mark goes in only after the pieces package is built, since pieces comes first in the
      // loop; the whole package then carries it before <sheetViews>.
      if (path == whole) {
        const size_t views = sheet.find("<sheetViews>");
        ASSERT_NE(views, std::string::npos);
        sheet.insert(views, "<!--varnoth-rows-->");
      }
      std::string twin;
      // Rebuilds made's package with the edited text in place of xl/worksheets/sheet1.xml; an
      // empty returned string means success, as the assert requires.
      ASSERT_EQ(BuildPackage(ReadPackage(made), EntryNames(madeZip.z),
                             {{"xl/worksheets/sheet1.xml", sheet}}, &twin),
                "");
      std::ofstream(path, std::ios::binary | std::ios::trunc) << twin;
    }
    std::string sheetXml[2], strings[2];
    for (int i = 0; i < 2; ++i) {
      const std::string &in = i ? whole : pieces;
      const std::string out = in + ".saved.xlsx";
      Application app;
      auto opened = app.OpenWorkbook(in);
      ASSERT_TRUE(opened.ok()) << opened.error;
      Worksheet *s = opened.value->ActiveSheet();
      EXPECT_EQ(s->Cells(29999, 2).Value(), CellValue::Text("地类" + std::to_string(29999 % 37)));
      // The changed rows reach every part of the sheet: stored rows early and late, 15001 that one
      // case doubles, 30000 that was never stored, and 30500 and 31000 past the last stored row;
      // the column is 1 + r % 6 and the value r × 2.
      for (int r : {1, 2, 700, 12345, 15001, 20000, 29999, 30000, 30500, 31000})
        s->Cells(r, 1 + r % 6).SetValue(CellValue::Number(r * 2.0));
      // Row 15000 is not stored, so this adds a row between stored ones and a string the shared
      // table lacks; 29950 column 3 then turns a number into that same text.
      s->Cells(15000, 8).SetValue(CellValue::Text("新地类"));
      s->Cells(29950, 3).SetValue(CellValue::Text("新地类"));
      // Row 100 is unstored too, so its new height goes on a row the file does not have.
      s->setRowHeightPoints(100, 30);
      ASSERT_TRUE(opened.value->SaveAs(out).ok());
      ZipReader zr(out);
      ASSERT_TRUE(zr.z);
      sheetXml[i] = ReadEntry(zr.z, "xl/worksheets/sheet1.xml").value_or("");
      strings[i] = ReadEntry(zr.z, "xl/sharedStrings.xml").value_or("");
      Application again;
      auto reopened = again.OpenWorkbook(out);
      ASSERT_TRUE(reopened.ok()) << reopened.error;
      Worksheet *t = reopened.value->ActiveSheet();
      EXPECT_EQ(t->Cells(30500, 1 + 30500 % 6).Value(), CellValue::Number(61000));
      EXPECT_EQ(t->Cells(20000, 1 + 20000 % 6).Value(), CellValue::Number(40000));
      EXPECT_EQ(t->Cells(700, 1 + 700 % 6).Value(), CellValue::Number(1400));
      EXPECT_EQ(t->Cells(29950, 3).Value(), CellValue::Text("新地类"));
      // The cell above the changed one keeps its number, 29949 + 3 × 0.5.
      EXPECT_EQ(t->Cells(29949, 3).Value(), CellValue::Number(29949 + 1.5));
    }
    ASSERT_GT(sheetXml[0].size(), size_t(3) << 20);  // several pieces
    const std::string mark = "<!--varnoth-rows-->";
    const size_t at = sheetXml[1].find(mark);
    ASSERT_NE(at, std::string::npos);
    // The mark survives the save, so it is cut out before the two sheets are compared.
    sheetXml[1].erase(at, mark.size());
    // EXPECT_TRUE keeps a failure from printing both multi-megabyte texts.
    EXPECT_TRUE(sheetXml[0] == sheetXml[1]);
    EXPECT_EQ(strings[0], strings[1]);
    if (std::string(c.name) == "out of order and twice") {
      // The change of row 15001 went to its later row, once.
      const size_t later = sheetXml[0].rfind("<row r=\"15001\"");
      const std::string changed = "<v>30002</v>";
      // 30002 is 15001 × 2; its first occurrence lying at or after the later row 15001 means the
      // earlier copy did not take the change.
      EXPECT_EQ(sheetXml[0].find(changed), sheetXml[0].find(changed, later));
      // Two missing finds would also compare equal above, so the value must be present at all.
      EXPECT_NE(sheetXml[0].find(changed, later), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace varnoth::office

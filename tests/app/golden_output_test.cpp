// What every command that writes a file or draws makes of one sound input,
// kept byte for byte beside the test (golden/<row>.<output>). Each input
// holds what its command copies as written: names in GBK whose bytes read as
// UTF-8 too (站3, 路, 平潭, 梅陇), "*****", an empty field, a code, 1.5E+3, a
// value with blanks around it, each where the command copies that field.
// A change to any of these outputs fails its row, naming the first line that
// differs; a change meant has to be argued, and its copy renewed on purpose:
//
//   VARNOTH_UPDATE_GOLDEN=1 build/tests/app_tests --gtest_filter='Golden*'
//
// writes what the commands make now over the copies (never done otherwise).
// A drawing command's output is a listing of the entities it added, one
// line each (see cases::EntityListing); a document's is its text and main
// part (cases::DocumentContent).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <tuple>

#include "cad/automation/host.h"
#include "command_cases.h"
#include "common/textfile.h"
#include "handle_sweep.h"
#include "parcels/parcels.h"
#include "session_host.h"
#include "test_support.h"
#include "word_fixture.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;
using cases::BoundaryTemplate;
using cases::CassFolders;
using cases::HeightRow;
using cases::HouseOutline;
using cases::Outcome;
using cases::PickedPolyline;
using cases::Scripted;
using cases::Setup;

// Lines as a file of the program's kind holds them: GBK, CR LF.
std::string Gbk(const std::vector<std::string> &lines) { return Utf8ToGbk(JoinLines(lines)); }

// One command run on its sound input. Paths are relative to the case's
// folder, whose "in" holds the inputs; the work folder is "work", the
// program's data folder "data".
struct GoldenRow {
  std::string name;  // the row, and the start of its copies' names
  const char *procedure;
  int index = 0;
  std::vector<std::pair<std::string, std::string>> files = {};  // path, bytes
  std::vector<std::string> answers = {};                        // of the file dialogs
  std::vector<std::optional<std::string>> inputs = {};
  std::vector<MsgResult> boxAnswers = {};
  // The files whose bytes are kept (a .docx by its content), and whether the
  // entities added are kept too.
  std::vector<std::string> outputs = {};
  bool draws = false;
  Setup prepare = nullptr;
};

// A traverse list.
const std::vector<std::string> kTraverseList = {"站3", "平潭"};

// ---- the drawings and picks the commands work on ---------------------------------

// A check point on gcd1 (12.3) and the map note picked for it, its height
// written as 1.2E+1.
void ElevationPicks(test::SessionHost &h, const fs::path &) {
  cases::CheckPointAndNote(h, "1.2E+1");
}

// The names of a levelling network as texts of the drawing.
void LevelNames(test::SessionHost &h, const fs::path &) {
  cad::ModelSpace ms = h.doc->GetModelSpace();
  ms.AddText("站3", {1000, 2000, 0}, 2);
  ms.AddText("梅陇", {1100, 2200, 0}, 2);
  ms.AddText(" 平潭 ", {1200, 2000, 0}, 2);
  ms.AddText("路", {1300, 2100, 0}, 2);
}

// A result document named 平潭: its table of points (name, X, Y, H,
// remark), an X with blanks around it, a Y written 1.5E+3, a height of
// stars, a known point last.
const std::vector<std::vector<std::string>> kResultRows = {
    {"点名", "X", "Y", "H", "备注"},
    {"站3", " 3512345.678 ", "1.5E+3", "*****", ""},
    {"路", "3512355.678", "512355.678", "12.3", ""},
    {"梅陇", "3512375.678", "512375.678", "13.5", "已知点"}};
void ResultDocument(test::SessionHost &, const fs::path &root) {
  test::SaveWordDocument((root / "in" / "平潭.docx").string(),
                         test::WordParagraph("平差报告") + test::WordTable(kResultRows));
}

// Texts picked for the text output: blanks around a height, a name with
// stars, a name of one character.
void PickedTexts(test::SessionHost &h, const fs::path &) {
  cad::ModelSpace ms = h.doc->GetModelSpace();
  std::string picks = "select";
  for (const char *text : {" 12.3 ", "站3 *****", "路"})
    picks.append(" ").append(ms.AddText(text, {0, 0, 0}, 2).value.Handle());
  h.input.answers.push_back(*cad::ScriptedInput::Parse(picks));
}

// The result document of each traverse of kTraverseList beside it: its
// precision figures after their phrases, the route through names in GBK,
// the average side written 1.5E+2.
void PrecisionDocuments(test::SessionHost &, const fs::path &root) {
  std::string body;
  for (const char *p :
       {"未知坐标点个数：5", "路径：-站3-路-平潭-梅陇-", "方位角闭合差=-7.84(s),限差=±24.49(s)",
        "总边长[s]=1234.567(m),全长相对闭合差K=1/12345,平均边长=1.5E+2(m)",
        "高程路线闭合差=-12.3(mm),高程路线允许闭合差（等外水准±40√L）= ±34.6(mm)"})
    body += test::WordParagraph(p);
  for (const char *name : {"站3", "平潭"})
    test::SaveWordDocument((root / "in" / (std::string(name) + ".docx")).string(), body);
}

// A document named 平潭 whose table is laid out fixed, its rows kept whole
// on a page: names in GBK, stars, 1.5E+3.
void FixedTableDocument(test::SessionHost &, const fs::path &root) {
  std::string table = "<w:tbl><w:tblPr><w:tblLayout w:type=\"fixed\"/></w:tblPr>";
  for (const auto &row : kResultRows) {
    table += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
    for (const std::string &cell : row) table += "<w:tc>" + test::WordParagraph(cell) + "</w:tc>";
    table += "</w:tr>";
  }
  test::SaveWordDocument((root / "in" / "平潭.docx").string(),
                         test::WordParagraph("平差报告") + table + "</w:tbl>");
}

// A calculation book: its cover, its notes, the table of its networks
// (page numbers in column 4), then each network's result on a page of its
// own under its heading.
void CalculationBook(test::SessionHost &, const fs::path &root) {
  std::string body = test::WordTable({{"封面"}}) + test::WordTable({{"说明"}}) +
                     test::WordTable({{"序号", "控制网", "类型", "页码"},
                                      {"1", "站3", "导线", ""},
                                      {"2", "梅陇", "导线", ""}});
  for (const char *name : {"站3", "梅陇"})
    body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
            test::WordParagraph(std::string("控 制 网 平差报告 ") + name) +
            test::WordParagraph("  P3   180.0000  1.5E+3  *****");
  test::SaveWordDocument((root / "in" / "平潭.docx").string(), body);
}

// The result documents of the traverses of kTraverseList beside the list,
// and the template they are merged into.
void BookParts(test::SessionHost &, const fs::path &root) {
  for (const std::string &name : kTraverseList)
    test::SaveWordDocument((root / "in" / (name + ".docx")).string(),
                           test::WordParagraph("控 制 网 平差报告 " + name) +
                               test::WordTable({{"点名", "X", "Y"}, {name, " 12.3 ", "1.5E+3"}}));
  test::SaveWordDocument((root / "in" / "梅陇.docx").string(),
                         test::WordParagraph("平差计算手簿") + test::WordParagraph("*****"));
}

// The record blocks of an observation book, each under its title line, the
// stations named in GBK.
const std::vector<std::string> kRecordLines = {"          观测记录手簿          ",
                                               "2024-05-01  天气：晴",
                                               "测站：站3" + std::string(20, ' ') + "仪器高1.52",
                                               "  P2   90.3015   1.5E+3",
                                               "          观测记录手簿          ",
                                               "测站：平潭" + std::string(20, ' ') + "仪器高*****",
                                               "  P3   180.0000  98.765",
                                               "          观测记录手簿          ",
                                               "测站：梅陇" + std::string(20, ' ') + "仪器高1.50",
                                               "  P4   45.0000   10.000"};
std::string RecordParagraphs(bool pages) {
  std::string body;
  for (const std::string &line : kRecordLines) {
    if (pages && line.find("观测记录手簿") != std::string::npos)
      body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    body += test::WordParagraph(line);
  }
  return body;
}
// The blocks following each other, before pagination.
void RecordBlocks(test::SessionHost &, const fs::path &root) {
  test::SaveWordDocument((root / "in" / "平潭.docx").string(), RecordParagraphs(false));
}
// The finished book: its two tables, an index table of 25 rows of four
// name and page pairs, then each block on a page of its own.
void RecordBook(test::SessionHost &, const fs::path &root) {
  std::vector<std::vector<std::string>> index(26, std::vector<std::string>(11));
  index[0] = {"点名", "页码", "", "点名", "页码", "", "点名", "页码", "", "点名", "页码"};
  test::SaveWordDocument((root / "in" / "平潭.docx").string(),
                         test::WordTable({{"封面"}}) + test::WordTable({{"说明"}}) +
                             test::WordTable(index) + RecordParagraphs(true));
}

// Check points on gcd1 and the map notes around them on gcd: 12.3 with the
// notes 12.00 (kept, within 0.31) and 13.0; 1.5E+1 with the notes " 14.5"
// (kept, flagged) and 16. The search half-width is 5.
void ElevationNotes(test::SessionHost &h, const fs::path &) {
  cad::ModelSpace ms = h.doc->GetModelSpace();
  for (const char *layer : {"gcd1", "gcd"}) h.doc->GetLayers().Add(layer);
  std::string picks = "select";
  for (const auto &[text, x, y] : {std::tuple{"12.3", 50.0, 50.0}, {"1.5E+1", 200.0, 200.0}}) {
    cad::EntityRef check = ms.AddText(text, {x, y, 0}, 2).value;
    check.SetLayer("gcd1");
    picks += " " + check.Handle();
  }
  for (const auto &[text, x, y] : {std::tuple{"12.00", 52.0, 51.0},
                                   {"13.0", 45.0, 48.0},
                                   {" 14.5", 201.0, 202.0},
                                   {"16", 198.0, 199.0}})
    ms.AddText(text, {x, y, 0}, 2).value.SetLayer("gcd");
  h.input.answers.push_back(*cad::ScriptedInput::Parse(picks));
  h.input.answers.push_back(*cad::ScriptedInput::Parse("int 5"));
}

// CASS installed in the case's folder, its command-alias file there.
void CassInstalled(test::SessionHost &h, const fs::path &root) {
  h.settings.SaveCsSet("CASSPATH=", (root / "cass").string());
  fs::create_directories(root / "cass" / "system");
  WriteBytes(root / "cass" / "system" / "acad.pgp", "; the office's own aliases\r\n");
}

// Three parcels of the cadastral layer with their records and note
// records: owners 站3, 刘䶮 (䶮 is no GBK character) and " 平潭 " with
// blanks around it; a location 路; a floor area written 1.5E+3; "*****"
// as a competent department; an empty grade on the third; a registration
// date whose month is 13.
void ParcelsOwnedBy(test::SessionHost &h, const std::array<std::string, 3> &owners) {
  cad::NamedTable apps = h.doc->RegisteredApplications();
  apps.Add("SOUTH");
  for (auto key : parcels::ParcelKeys()) apps.Add(std::string(key));
  h.doc->GetLayers().Add("jzd");
  std::string picks = "select";
  for (int k = 0; k < 3; ++k) {
    const double x = 438500 + 100 * k, y = 2530200;
    cad::EntityRef p = h.doc->GetModelSpace()
                           .AddLightWeightPolyline({x, y, x + 20, y, x + 20, y + 15, x, y + 15})
                           .value;
    p.SetClosed(true);
    p.SetLayer("jzd");
    std::array<std::string, parcels::kParcelItems> v;
    v[2] = "01020003" + std::to_string(7 + k);
    v[3] = owners[static_cast<std::size_t>(k)];
    v[4] = k == 1 ? "071城镇住宅用地" : "71";
    v[6] = k == 2 ? "" : "b";
    v[8] = "*****";
    v[24] = k == 0 ? "路" : " 平潭镇 ";
    v[36] = "住宅";
    v[42] = "0037";
    v[44] = "平潭国用（2005）第" + std::to_string(k + 1) + "号";
    v[46] = "2006.3.15";
    v[48] = k == 1 ? "2006.13.10" : "2006.3.10";
    v[64] = "1.5E+3";
    p.SetXData(parcels::BuildParcelXData(v));
    parcels::WriteParcelNote(p,
                             {"附记\r\n" + owners[static_cast<std::size_t>(k)] + "的宗地，界址清楚",
                              "界址线类别：界址线\r\n位置：中", "300"});
    picks += " " + p.Handle();
  }
  h.input.answers.push_back(*cad::ScriptedInput::Parse(picks));
}

void Parcels(test::SessionHost &h, const fs::path &) {
  ParcelsOwnedBy(h, {"站3", "刘\xE4\xB6\xAE", " 平潭 "});
}

// The same parcels, two owners holding a control character: 站3<LF>路² and
// 刘<NUL>䶮 (the notes that name them too).
void ParcelsWithControls(test::SessionHost &h, const fs::path &) {
  ParcelsOwnedBy(h, {"站3\n路\xC2\xB2", "刘" + std::string(1, '\0') + "\xE4\xB6\xAE", " 平潭 "});
}

// ---- the inputs ------------------------------------------------------------------

// A point list parted by blanks: a height of stars, an X written 1.5E+3
// with a code after the height, blanks around a line, a height missing.
const std::vector<std::string> kBlankPoints = {
    "站3   3512345.678   512345.678   *****", "路 1.5E+3 512355.678 12.5 K12",
    "  平潭   3512365.678   512365.678   13.5  ", "梅陇 3512375.678 512375.678"};

// The same points parted by commas and by tabs, an empty height last.
const std::vector<std::string> kCommaPoints = {
    "站3,3512345.678,512345.678,*****", "路,1.5E+3,512355.678, 12.3 ",
    "平潭,3512365.678,512365.678,13.5", "梅陇,3512375.678,512375.678,"};
const std::vector<std::string> kTabPoints = {
    "站3\t3512345.678\t512345.678\t*****", "路\t1.5E+3\t512355.678\t 12.3 ",
    "平潭\t3512365.678\t512365.678\t13.5", "梅陇\t3512375.678\t512375.678\t"};

// A field book: three detail points (the first's Y written 1.5E+3), a
// control point of stars for its height named with six characters, an
// elevation point whose height has blanks around it.
const std::vector<std::string> kFieldBook = {
    "HEADER",         "F 12", "100.5", "1.5E+3", "F 12",        "101",        "201",
    "W 01",           "102",  "202",   "KXY",    "3401800.235", "502480.612", "*****",
    "  导线梅陇站3 ", "DXY",  "HXY",   "10",     "20",          " 12.3 ",     "END"};

// A drawing exchanged as DXF: one line on a layer named 路; the values of
// its x at lines 20 and 26, of its y at lines 22 and 28.
const std::vector<std::string> kDxfLine = {
    "  0",         "SECTION", "  2",    "HEADER", "  9",        "$ACADVER",   "  1",
    "AC1015",      "  0",     "ENDSEC", "  0",    "SECTION",    "  2",        "ENTITIES",
    "  0",         "LINE",    "  8",    "路",     " 10",        "512345.678", " 20",
    "3512345.678", " 30",     "0.0",    " 11",    "512355.678", " 21",        "3512355.678",
    " 31",         "0.0",     "  0",    "ENDSEC", "  0",        "EOF"};
// Its points as the adjustment program gives them back: DXF line, new Y
// (northing), new X (easting); blanks around a field, a value 1.5E+3.
const std::vector<std::string> kExchangeBack = {"[EARTHKNOWNDATA]", "[EARTHUNKNOWNDATA]",
                                                "20, 3401800.235 ,502480.612,",
                                                "26,3401810.5,1.5E+3,", ""};

// Lines of a text file the text tools copy as they stand.
const std::vector<std::string> kTextLines = {"站3,3512345.678,512345.678,*****", "", " 12.3 ",
                                             "路 1.5E+3 K12", "平潭\t梅陇"};

// Lines whose first fields repeat: 站3 twice.
const std::vector<std::string> kRepeatedNames = {"站3 3512345.678 512345.678 *****",
                                                 "路 1.5E+3 512355.678 12.3", "站3 1 2 3"};

// A CASS point file: codes F1, a link, W1 (its Y written 1.5E+3), an
// elevation point, a control point named 站3, a lower-case code, U1.
const std::vector<std::string> kCassPoints = {"1,F1,512345.678,3512345.678,0",
                                              "2,+,512355.678,3512355.678,0",
                                              "3,W1,1.5E+3,3512365.678,0",
                                              "4,H1,512375.678,3512375.678, 12.3 ",
                                              "5,C1-站3,502480.612,3401800.235,*****",
                                              "6,f1,512385.678,3512385.678,0",
                                              "7,U1,512395.678,3512395.678,0"};

// Levelling sections of NASEW, three lines each, parted by blanks and tabs:
// start, end, a word not read, the height difference; the distance third
// on the second line; a third line not read.
const std::vector<std::string> kNasewSections = {
    "站3\t梅陇\t*****\t1.5E-2", "a b 123.6",    "路 *****",
    "平潭  路  K12  -0.01234",  "a\tb\t1.5E+3", ""};
// The same sections as the adjustment program's comma table: start, end,
// a field not read, distance, height difference.
const std::vector<std::string> kPcySections = {"站3,梅陇,*****,123.6,1.5E-2",
                                               "平潭,路,,1.5E+3,-0.01234"};

// A GPS network result: two stations named in Chinese, one X written
// 1.5E+3, each followed by its baseline to the other.
const std::string kGpsPad(20, ' ');
const std::vector<std::string> kGpsNetwork = {"GPS网平差计算结果",
                                              "二维平差最后的结果",
                                              "-----------------",
                                              "点名  X(m)  Y(m)",
                                              "-----------------",
                                              "",
                                              "",
                                              "站3   3512345.6784  512345.6785  *****",
                                              kGpsPad + "  站3  梅陇",
                                              "梅陇  1.5E+3  512355.6781",
                                              kGpsPad + "  梅陇  站3",
                                              "",
                                              "终"};

// Approximate values (station, target, ..., the value ninth) and the data
// file of the adjustment program whose observations take them.
const std::vector<std::string> kApproxValues = {"站3,梅陇,a,b,c,d,e,f,1.5E+3",
                                                "平潭,路,1,2,3,4,5,6, 12.3 "};
const std::vector<std::string> kPcyData = {"[NET]",
                                           "平潭网",
                                           "[STATION]",
                                           "站3,11,1,2,3",
                                           "",
                                           "[OBSER]",
                                           "站3,梅陇,x,100.5,5,6,7,8,9,10,11,12,13,14",
                                           " 平潭 , 路 ,x,*****,5,6,7,8,9,10,11,12,13,14,15"};

// A field observation file: a station block whose first value line is led
// by 站3 (a Chinese character is one column), the horizontal values 12.5
// apart, the angle text after column 49; two vertical sets, their index
// errors 1.5E+1 and -31.
const std::vector<std::string> kSjObservations = {
    "ML    0001  站3", "站3" + std::string(30, ' ') + "   100.500",
    "路 second line",  std::string(32, ' ') + "    88.000" + std::string(7, ' ') + "45.0001 梅陇",
    "< 1 >",           "平潭" + std::string(33, ' ') + "  1.5E+1  90 00 00",
    "< 1 >",           std::string(35, ' ') + "     -31  90 00 10"};

// The observation text of each traverse of kTraverseList beside the list.
const std::vector<std::string> kStationObservations = {"测站：站3", "  P2   90.3015   *****",
                                                       " 12.3 ", " 测站：梅陇", "路 1.5E+3"};
void ObservationTexts(test::SessionHost &, const fs::path &root) {
  for (const std::string &name : kTraverseList)
    WriteBytes(root / "in" / (name + "gc.txt"), Gbk(kStationObservations));
}

// Stations that follow themselves: 梅陇 twice, 路 twice (once with a blank
// after it), with an observation between.
const std::vector<std::string> kRepeatedStations = {
    "测站：梅陇", "  P2   90.3015   *****", "测站：梅陇", "测站：路", "测站：路 ", "测站：站3"};

// Known points of the office, and those the result documents used: 站3's
// Y differs, 路 the same as numbers (1.5E+3 and 1500, " 12.3 " and 12.30),
// 梅陇's H differs, g9 unknown.
const std::vector<std::string> kOfficeKnownPoints = {
    "点号,X坐标,Y坐标,高程", "站3,3512345.678,512345.679,10.5", "路,1500,512355.678,12.30",
    "梅陇,3512375.678,512375.678,13.6"};
const std::vector<std::string> kUsedKnownPoints = {
    "站3,3512345.678,512345.678,10.5,导线:平潭.docx", "路,1.5E+3,512355.678, 12.3 ,导线:平潭.docx",
    "梅陇,3512375.678,512375.678,13.5,导线:梅陇.docx", "g9,1,2,3,导线:梅陇.docx"};

// Table A (站3 with a height of stars, 梅陇 written 1.5E+1), then table B
// (路, its height the last eight characters).
const std::vector<std::string> kFittedHeights = {
    "GPS高程拟合结果",
    "点号            纬度              经度    大地高    正常高      差值",
    HeightRow("站3", "*****  "),
    HeightRow("梅陇", "1.5E+1 "),
    "",
    "点号           概略纬度           概略经度      大地高      正常高",
    "--------",
    "路      30 114 20      15.1    12.34567",
    ""};
// The coordinates that get the heights: a name in the first four
// characters; g9 has no height.
const std::vector<std::string> kGpsCoordinates = {
    "站3   3512345.678   512345.678", "梅陇   1.5E+3   512355.678", "路   1   2", "g9 *****"};

// Side ends to sort by the number before their first comma: 1.5E+3 first,
// the lines that lead with no number last.
const std::vector<std::string> kSideEnds = {" 12.3 ", "站3,1", "1.5E+3", "路", "7,b"};

// Boundary points by name, X and Y: names in GBK, an X written 1.5E+3.
const std::vector<std::string> kBoundaryPoints = {"站3,1,5", "路,1.5E+3,5", "平潭,3,5", "梅陇,4,5"};

// A drawing exchanged as DXF whose line lies on a layer named 路.
std::string DxfLine() { return Gbk(kDxfLine); }

// A 1:500 sheet with its frame and junction table.
std::string Sheet() { return ReadBytes(test::fixture("sheets/2530.20-438.50.dxf")); }

// ---- the rows --------------------------------------------------------------------

const std::vector<GoldenRow> &Rows() {
  static const std::vector<GoldenRow> rows = {
      // 工具
      {.name = "heightzhidong",
       .procedure = "heightzhidong_Click",
       .outputs = {"work/watch.txt"},
       .draws = true,
       .prepare = ElevationNotes},
      {.name = "heightshougong",
       .procedure = "heightshougong_Click",
       .outputs = {"work/watch.txt"},
       .prepare = ElevationPicks},
      // An empty file, shown in the editor.
      {.name = "newfiles", .procedure = "newfiles_Click", .outputs = {"work/新建文本文件.txt"}},
      {.name = "setnumber",
       .procedure = "setnumber_Click",
       .files = {{"in/lines.txt", Gbk(kTextLines)}},
       .answers = {"in/lines.txt"},
       .outputs = {"work/watch.txt"}},
      {.name = "addfilepl",
       .procedure = "addfilepl_Click",
       .files = {{"in/lines.txt", Gbk(kTextLines)}},
       .answers = {"in/lines.txt"},
       .outputs = {"work/watch.txt"}},
      // By the first column; the report is not shown.
      {.name = "checkshu",
       .procedure = "checkshu_Click",
       .files = {{"in/lines.txt", Gbk(kRepeatedNames)}},
       .answers = {"in/lines.txt"},
       .boxAnswers = {MsgResult::No, MsgResult::Cancel},
       .outputs = {"work/watch.txt"}},
      {.name = "shengchengfilespath",
       .procedure = "shengchengfilespath_Click",
       .files = {{"in/站3.txt", ""}, {"in/梅陇.dat", ""}},
       .inputs = {"txt"},
       .outputs = {"work/watch.txt"}},
      {.name = "zhdxlxpl",
       .procedure = "zhdxlxpl_Click",
       .files = {{"in/route.xyh", Gbk(kBlankPoints)}},
       .answers = {"in/route.xyh"},
       .inputs = {"2.5"},
       .draws = true},
      // 导线
      {.name = "printoutgxb",
       .procedure = "printoutgxb_Click",
       .files = {{"in/approx.txt", Gbk(kApproxValues)}, {"in/data.txt", Gbk(kPcyData)}},
       .answers = {"in/approx.txt", "in/data.txt"},
       .outputs = {"in/data.txt", "work/bak1.txt"}},
      {.name = "dxchecksjfile",
       .procedure = "dxchecksjfile_Click",
       .files = {{"in/obs.SJ", Gbk(kSjObservations)}},
       .answers = {"in/obs.SJ"},
       .outputs = {"work/watch.txt"}},
      {.name = "hubinggcsj",
       .procedure = "hubinggcsj_Click",
       .files = {{"in/list.txt", Gbk(kTraverseList)}},
       .answers = {"in/list.txt"},
       .outputs = {"work/watch.txt"},
       .prepare = ObservationTexts},
      {.name = "findchongfucezhan",
       .procedure = "findchongfucezhan_Click",
       .files = {{"in/obs.txt", Gbk(kRepeatedStations)}},
       .answers = {"in/obs.txt"},
       .outputs = {"work/watch.txt"}},
      // 转换
      {.name = "outfilezb",
       .procedure = "outfilezb_Click",
       .files = {{"in/points.txt", Gbk(kBlankPoints)}},
       .answers = {"in/points.txt"},
       .outputs = {"data/zd.scr"}},
      {.name = "djdaoxiao0",
       .procedure = "djdaoxiao_Click",
       .index = 0,
       .files = {{"in/points.txt", Gbk(kBlankPoints)}},
       .answers = {"in/points.txt"},
       .inputs = {"所有", "1"},
       .outputs = {"data/zd.scr"}},
      {.name = "djdaoxiao1",
       .procedure = "djdaoxiao_Click",
       .index = 1,
       .files = {{"in/points.txt", Gbk(kCommaPoints)}},
       .answers = {"in/points.txt"},
       .inputs = {"所有", "2"},
       .outputs = {"data/zd.scr"}},
      // Only the names led by 梅 (a mark of one Chinese character).
      {.name = "djdaoxiao2",
       .procedure = "djdaoxiao_Click",
       .index = 2,
       .files = {{"in/points.txt", Gbk(kTabPoints)}},
       .answers = {"in/points.txt"},
       .inputs = {"梅", "3"},
       .outputs = {"data/zd.scr"}},
      {.name = "zhuanhuanwyczwj",
       .procedure = "zhuanhuanwyczwj_Click",
       .files = {{"in/book.500", Gbk(kFieldBook)}},
       .answers = {"in/book.500"},
       .outputs = {"in/book.DAT"}},
      // The same conversion, its point file copied, its first points drawn.
      {.name = "shujujianhuiyijiantong",
       .procedure = "shujujianhuiyijiantong_Click",
       .files = {{"in/book.500", Gbk(kFieldBook)}},
       .answers = {"in/book.500"},
       .outputs = {"in/book.DAT", "work/展绘一键通数据.dat"},
       .draws = true,
       .prepare = CassFolders},
      {.name = "zhuobiaohuandai1scjhwj",
       .procedure = "zhuobiaohuandai1scjhwj_Click",
       .files = {{"in/in.dxf", Gbk(kDxfLine)}},
       .answers = {"in/in.dxf", "work/jh.txt"},
       .outputs = {"work/jh.txt"}},
      {.name = "zhuobiaohuandai1schdhwj",
       .procedure = "zhuobiaohuandai1schdhwj_Click",
       .files = {{"in/in.dxf", Gbk(kDxfLine)}, {"in/out.txt", Gbk(kExchangeBack)}},
       .answers = {"in/in.dxf", "in/out.txt", "work/out.dxf"},
       .outputs = {"work/out.dxf"}},
      {.name = "zhuobiaozhuanhuan",
       .procedure = "zhuobiaozhuanhuan_Click",
       .files = {{"in/points.txt", Gbk(kBlankPoints)}},
       .answers = {"in/points.txt"},
       .outputs = {"work/watch.txt"}},
      {.name = "zhanhuidandianwei",
       .procedure = "zhanhuidandianwei_Click",
       .files = {{"in/points.DAT", Gbk(kCassPoints)}},
       .answers = {"in/points.DAT"},
       .draws = true},
      {.name = "NASEWnumtoCAD",
       .procedure = "NASEWnumtoCAD_Click",
       .files = {{"in/level.txt", Gbk(kNasewSections)}},
       .answers = {"in/level.txt"},
       .outputs = {"work/watch.txt", "in/level.txt"},
       .draws = true,
       .prepare = LevelNames},
      {.name = "PCYnumbertoAutocad",
       .procedure = "PCYnumbertoAutocad_Click",
       .files = {{"in/level.txt", Gbk(kPcySections)}},
       .answers = {"in/level.txt"},
       .draws = true,
       .prepare = LevelNames},
      {.name = "dwar_gpsjx_pmcg",
       .procedure = "dwar_gpsjx_pmcg_Click",
       .files = {{"in/net.RES", Gbk(kGpsNetwork)}},
       .answers = {"in/net.RES"},
       .outputs = {"work/watch.txt"}},
      {.name = "dwar_gpsjx",
       .procedure = "dwar_gpsjx_Click",
       .files = {{"in/net.txt", Gbk(kGpsNetwork)}},
       .answers = {"in/net.txt"},
       .outputs = {"work/watch.txt", "work/66.txt"},
       .draws = true},
      // "No": the coordinates are a file of their own.
      {.name = "dwar_gpsjx_gc",
       .procedure = "dwar_gpsjx_gc_Click",
       .files = {{"in/xy.RES", Gbk(kGpsCoordinates)}, {"in/h.RES", Gbk(kFittedHeights)}},
       .answers = {"in/xy.RES", "in/h.RES"},
       .boxAnswers = {MsgResult::No},
       .outputs = {"work/watch.txt"}},
      {.name = "dwar_gpsjx_nh",
       .procedure = "dwar_gpsjx_nh_Click",
       .files = {{"in/h.txt", Gbk(kFittedHeights)}},
       .answers = {"in/h.txt"},
       .draws = true,
       .prepare = LevelNames},
      // 编图
      {.name = "setjmdlenght",
       .procedure = "setjmdlenght_Click",
       .outputs = {"work/1.txt"},
       .draws = true,
       .prepare = HouseOutline},
      {.name = "lenghtbiaozhu",
       .procedure = "lenghtbiaozhu_Click",
       .outputs = {"work/1.txt"},
       .draws = true,
       .prepare = PickedPolyline},
      {.name = "shandianpaixu",
       .procedure = "shandianpaixu_Click",
       .files = {{"work/1.txt", Gbk(kSideEnds)}},
       .outputs = {"work/2.txt"}},
      {.name = "updataacadpgp",
       .procedure = "updataacadpgp_Click",
       .outputs = {"cass/system/acad.pgp"},
       .prepare = CassInstalled},
      {.name = "DWGtextoutput",
       .procedure = "DWGtextoutput_Click",
       .outputs = {"work/watch.txt"},
       .prepare = PickedTexts},
      // 图幅, 宗地: the folder jobs work on the drawings of the folder picked.
      {.name = "biaohuitufushu",
       .procedure = "biaohuitufushu_Click",
       .files = {{"in/梅陇2530.20-438.50.dxf", Sheet()}},
       .draws = true},
      {.name = "addtujhbgongshipl",
       .procedure = "addtujhbgongshipl_Click",
       .files = {{"in/2530.20-438.50.dxf", Sheet()}},
       .outputs = {"in/2530.20-438.50.dxf"}},
      {.name = "cehuigongshidingyi",
       .procedure = "cehuigongshidingyi_Click",
       .files = {{"in/2530.20-438.50.dxf", Sheet()}},
       .outputs = {"in/2530-438-15.dxf"}},
      {.name = "zoomalldwg",
       .procedure = "zoomalldwg_Click",
       .files = {{"in/路.dxf", DxfLine()}},
       .outputs = {"in/路.dxf"}},
      {.name = "tongyituyanse",
       .procedure = "tongyituyanse_Click",
       .files = {{"in/路.dxf", DxfLine()}},
       .outputs = {"in/路.dxf"}},
      {.name = "Autosavejzmk",
       .procedure = "Autosavejzmk_Click",
       .outputs = {"work/界址点坐标成果表.DXF"}},
      {.name = "jzdbgxxxxx",
       .procedure = "jzdbgxxxxx_Click",
       .files = {{"in/points.txt", Gbk(kBoundaryPoints)}},
       .answers = {"in/points.txt"},
       .draws = true,
       .prepare = BoundaryTemplate},
      // 导线 > 检查, 成果输出
      {.name = "DXcheckprintout_yzd",
       .procedure = "DXcheckprintout_yzd_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"work/watch.txt"},
       .prepare = ResultDocument},
      {.name = "DXcheckprintout_outputyzd",
       .procedure = "DXcheckprintout_outputyzd_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"work/watch.txt"},
       .prepare = ResultDocument},
      {.name = "DXcheckprintout_checkyzdzb",
       .procedure = "DXcheckprintout_checkyzdzb_Click",
       .files = {{"in/known.txt", Gbk(kOfficeKnownPoints)}, {"in/used.txt", Gbk(kUsedKnownPoints)}},
       .answers = {"in/known.txt", "in/used.txt"},
       .outputs = {"work/watch.txt"}},
      {.name = "outputpcynumber",
       .procedure = "outputpcynumber_Click",
       .files = {{"in/list.txt", Gbk({"站3", "平潭"})}},
       .answers = {"in/list.txt"},
       .outputs = {"work/watch.txt"},
       .prepare = PrecisionDocuments},
      // 导线 > 计算手簿: the book's documents, written beside the one chosen.
      {.name = "tableshiying",
       .procedure = "tableshiying_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"in/平潭-结果.docx"},
       .prepare = FixedTableDocument},
      {.name = "tiquyimapcsj",
       .procedure = "tiquyimapcsj_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"in/平潭-结果.docx"},
       .prepare = CalculationBook},
      // 导线 > 观测手簿
      {.name = "guanceshoubufy",
       .procedure = "guanceshoubufy_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"in/平潭-结果.docx"},
       .prepare = RecordBlocks},
      {.name = "cezhanymtobiaoge",
       .procedure = "cezhanymtobiaoge_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"in/平潭-结果.docx"},
       .prepare = RecordBook},
      // The list first, then the template.
      {.name = "hebingworddoc",
       .procedure = "hebingworddoc_Click",
       .files = {{"in/list.txt", Gbk(kTraverseList)}},
       .answers = {"in/list.txt", "in/梅陇.docx"},
       .outputs = {"in/梅陇-结果.docx"},
       .prepare = BookParts},
      // The document Word holds: here the one chosen.
      {.name = "shuchudangqiancg",
       .procedure = "shuchudangqiancg_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"work/watch.txt"},
       .prepare = ResultDocument},
      {.name = "piliangoutcg",
       .procedure = "piliangoutcg_Click",
       .answers = {"in/平潭.docx"},
       .outputs = {"work/watch.txt", "work/bak1.txt"},
       .prepare = ResultDocument},
      // 宗地: the parcel lists, files and backups, a character GBK lacks written as "?"
      {.name = "CASSCHECK_Command17",
       .procedure = "CASSCHECK.Command17_Click",
       .outputs = {"work/watch.txt"},
       .prepare = Parcels},
      {.name = "CASSCHECK_Command22",
       .procedure = "CASSCHECK.Command22_Click",
       .outputs = {"work/watch.txt"},
       .prepare = Parcels},
      {.name = "CASSCHECK_Command23",
       .procedure = "CASSCHECK.Command23_Click",
       .outputs = {"work/watch.txt"},
       .prepare = Parcels},
      {.name = "CASSCHECK_Command25",
       .procedure = "CASSCHECK.Command25_Click",
       .outputs = {"work/watch.txt"},
       .prepare = Parcels},
      {.name = "CASSCHECK_Command25_21",
       .procedure = "CASSCHECK.Command25_Click",
       .index = 21,
       .outputs = {"work/watch.txt"},
       .prepare = Parcels},
      {.name = "CASSCHECK_Command3",
       .procedure = "CASSCHECK.Command3_Click",
       .outputs = {"work/权利人.txt", "work/主管部门.txt", "work/土地座落.txt", "work/登记日期.txt",
                   "work/建筑面积.txt"},
       .prepare = Parcels},
      {.name = "CASSCHECK_Command11",
       .procedure = "CASSCHECK.Command11_Click",
       .outputs = {"work/watch.txt"},
       .prepare = Parcels},
      {.name = "CASSZDBAK",
       .procedure = "CASSZDBAK_Click",
       .outputs = {"in/宗地备份-1.txt", "in/宗地备份-2.txt", "in/宗地备份-3.txt"},
       .prepare = Parcels},
      // Owners holding a line feed and a NUL: each written as "?", every
      // line kept beside its parcel; a note's own line breaks stay.
      {.name = "CASSCHECK_Command23_controls",
       .procedure = "CASSCHECK.Command23_Click",
       .outputs = {"work/watch.txt"},
       .prepare = ParcelsWithControls},
      {.name = "CASSCHECK_Command22_controls",
       .procedure = "CASSCHECK.Command22_Click",
       .outputs = {"work/watch.txt"},
       .prepare = ParcelsWithControls},
      {.name = "CASSCHECK_Command25_controls",
       .procedure = "CASSCHECK.Command25_Click",
       .outputs = {"work/watch.txt"},
       .prepare = ParcelsWithControls},
      {.name = "CASSCHECK_Command3_controls",
       .procedure = "CASSCHECK.Command3_Click",
       .outputs = {"work/权利人.txt"},
       .prepare = ParcelsWithControls},
      {.name = "CASSZDBAK_controls",
       .procedure = "CASSZDBAK_Click",
       .outputs = {"in/宗地备份-1.txt", "in/宗地备份-2.txt"},
       .prepare = ParcelsWithControls},
  };
  return rows;
}

// ---- running the rows ------------------------------------------------------------

struct RowRun {
  fs::path root;
  pid_t pid = 0;
  std::optional<test::ProgressWatch> watch;
  Outcome outcome;
  std::map<std::string, std::string> made;  // output name -> what was made
};

fs::path GoldenFolder() { return fs::path(VARNOTH_FIXTURES).parent_path() / "app" / "golden"; }

// The copy a row keeps of an output (a file name, or "drawn.txt"); a
// document's content is text.
std::string GoldenName(const GoldenRow &row, const std::string &output) {
  return row.name + "." + output + (output.ends_with(".docx") ? ".txt" : "");
}

// Starts the run of a row in a child over the fresh folder `root`: its
// inputs written there, its answers scripted. `host` and `saveAs` as in
// Scripted.
pid_t StartRow(const GoldenRow &row, const fs::path &root, const std::string &host = {},
               const std::string &saveAs = {}) {
  for (const char *d : {"in", "work", "data"}) fs::create_directories(root / d);
  for (const auto &[path, bytes] : row.files) {
    fs::create_directories((root / path).parent_path());
    WriteBytes(root / path, bytes);
  }
  Scripted s;
  for (const std::string &a : row.answers) s.files.push_back((root / a).string());
  s.folders = {(root / "in").string(), (root / "in").string()};
  s.inputs = row.inputs;
  s.answers = row.boxAnswers;
  s.host = host;
  s.saveAs = saveAs;
  return cases::StartCase(root, row.procedure, row.index, s, row.prepare, row.draws);
}

// The runs of the rows this process runs, all in parallel children, made on
// first use.
std::map<std::string, RowRun> &Runs() {
  static std::map<std::string, RowRun> runs;
  static bool done = false;
  if (done) return runs;
  done = true;
  // The rows selected: under CTest one process runs one row.
  std::set<std::string> selected;
  const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
    if (std::string(suite.name()).find("GoldenOutput") == std::string::npos) continue;
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo &info = *suite.GetTestInfo(j);
      if (!info.should_run()) continue;
      const std::string name = info.name();
      selected.insert(name.substr(name.find('/') + 1));
    }
  }
  std::vector<const GoldenRow *> todo;
  for (const GoldenRow &row : Rows())
    if (selected.count(row.name)) todo.push_back(&row);
  const std::size_t parallel = 6;
  std::size_t next = 0;
  std::vector<const GoldenRow *> active;
  while (next < todo.size() || !active.empty()) {
    while (active.size() < parallel && next < todo.size()) {
      const GoldenRow &row = *todo[next++];
      RowRun &r = runs[row.name];
      r.root = test::FreshTestFolder("golden");
      r.pid = StartRow(row, r.root);
      r.watch = cases::CaseWatch(r.pid, 60);
      active.push_back(&row);
    }
    for (auto it = active.begin(); it != active.end();) {
      RowRun &r = runs[(*it)->name];
      if (!cases::FinishCase(r.pid, r.root, *r.watch, r.outcome)) {
        ++it;
        continue;
      }
      for (const std::string &output : (*it)->outputs) {
        const fs::path file = r.root / output;
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        r.made[file.filename().string()] =
            file.extension() == ".docx" ? cases::DocumentContent(file) : ReadBytes(file);
      }
      if ((*it)->draws) {
        std::string listing;
        for (const std::string &line : r.outcome.drawn) listing += line + "\n";
        r.made["drawn.txt"] = listing;
      }
      // The case's folder, which differs from run to run, stands as "@".
      const std::string root = r.root.string();
      for (auto &[output, bytes] : r.made)
        for (auto at = bytes.find(root); at != std::string::npos; at = bytes.find(root, at))
          bytes.replace(at, root.size(), 1, '@');
      std::error_code ec;
      fs::remove_all(r.root, ec);
      it = active.erase(it);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return runs;
}

// A line shown whole: control characters and (in a file of the program's
// kind) the bytes of GBK escaped, the GBK text after it. A listing of
// entities is UTF-8.
std::string Shown(const std::string &line, bool gbk) {
  std::string out;
  bool high = false;
  for (unsigned char c : line) {
    char b[8];
    if (c < 0x20 || c == 0x7F || (gbk && c >= 0x80)) {
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
      high = high || c >= 0x80;
    } else {
      out += char(c);
    }
  }
  if (high) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    out += "   (as GBK: " + GbkToUtf8(text) + ")";
  }
  return out;
}

// Where two outputs part: the first line (parted by LF, its CR kept) that
// differs, both ways.
std::string FirstDifference(const std::string &kept, const std::string &made, bool gbk) {
  std::size_t at = 0, line = 1;
  while (true) {
    const std::size_t a = kept.find('\n', at), b = made.find('\n', at);
    const std::string x = kept.substr(at, a == std::string::npos ? a : a + 1 - at);
    const std::string y = made.substr(at, b == std::string::npos ? b : b + 1 - at);
    if (x != y || a == std::string::npos)
      return "line " + std::to_string(line) + "\n      kept: " + Shown(x, gbk) +
             "\n      made: " + Shown(y, gbk);
    at = a + 1;
    ++line;
  }
}

class GoldenOutput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GoldenOutput, MatchesItsKeptCopy) {
  const GoldenRow &row = Rows()[GetParam()];
  const RowRun &run = Runs()[row.name];
  const Outcome &o = run.outcome;
  ASSERT_TRUE(o.finished) << row.name << ": did not finish";
  ASSERT_FALSE(o.crashed) << row.name << ": crashed";
  std::vector<std::string> outputs;
  for (const std::string &output : row.outputs)
    outputs.push_back(fs::path(output).filename().string());
  if (row.draws) outputs.push_back("drawn.txt");
  const bool update = [] {
    const char *v = std::getenv("VARNOTH_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
  }();
  std::string said;
  for (const auto &m : o.messages) said += "\n    box: " + m.text;
  for (const std::string &output : outputs) {
    const fs::path golden = GoldenFolder() / GoldenName(row, output);
    const auto made = run.made.find(output);
    if (update) {
      if (made != run.made.end()) WriteBytes(golden, made->second);
      continue;
    }
    ASSERT_NE(made, run.made.end()) << row.name << ": " << output << " not written" << said;
    ASSERT_TRUE(fs::is_regular_file(golden)) << row.name << ": no kept copy " << golden;
    const std::string kept = ReadBytes(golden);
    EXPECT_TRUE(kept == made->second)
        << row.name << ": " << output << " differs from " << golden.filename() << " at "
        << FirstDifference(kept, made->second, output != "drawn.txt" && !output.ends_with(".docx"))
        << said;
  }
}

// Every drawing row run in a new drawing, in R12 drawings with and without
// handles and in an R2000 drawing in GBK, each saved and then swept
// (handle_sweep.h): no handle held twice, none named and missing.
TEST(WrittenDrawings, EveryHandleHeldOnceThroughEraseOopsUndoInsertAndExplode) {
  const std::vector<std::string> hosts = {"", test::fixture("cad/kept/r12_no_handles.dxf"),
                                          test::fixture("cad/r12_gbk.dxf"),
                                          test::fixture("cad/parcels_gbk_r2000.dxf")};
  const fs::path saved = test::FreshTestFolder("written");
  std::vector<fs::path> written;
  long added = 0;
  for (const GoldenRow &row : Rows()) {
    if (!row.draws) continue;
    for (std::size_t h = 0; h < hosts.size(); ++h) {
      SCOPED_TRACE(row.name + " in " + (hosts[h].empty() ? "a new drawing" : hosts[h]));
      const fs::path root = test::FreshTestFolder("written-row");
      const fs::path file = saved / (row.name + "-" + std::to_string(h) + ".dxf");
      const pid_t pid = StartRow(row, root, hosts[h], file.string());
      test::ProgressWatch watch = cases::CaseWatch(pid, 60);
      Outcome o;
      while (!cases::FinishCase(pid, root, watch, o))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(o.finished && !o.crashed);
      added += o.entitiesAdded;
      if (fs::is_regular_file(file)) written.push_back(file);
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  }
  cad::Application app;
  app.Start();
  cad::CommandInterpreter interp;
  cad::ScriptedInput input;
  app.commandLine = &interp;
  app.input = &input;
  cad::HandleSweep sweep;
  for (const fs::path &file : written) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_TRUE(sweep.run(app, interp, input, file, saved));
  }
  EXPECT_GE(sweep.drawings, 40);
  EXPECT_GE(added, 200);
  std::cout << sweep.counts() << " (" << added << " entities the commands added)\n";
  std::error_code ec;
  fs::remove_all(saved, ec);
}

INSTANTIATE_TEST_SUITE_P(Rows, GoldenOutput, ::testing::Range<std::size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                           return Rows()[info.param].name;
                         });

}  // namespace
}  // namespace varnoth

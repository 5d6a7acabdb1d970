// Every command that reads or writes a file, run against every kind of
// damage to its input and every kind of target that cannot be written. One
// harness, the cases as data: each case runs in a child process of its own
// under a watch that judges it hung when it stops making progress (never by
// how long it takes), so that a crash or a hang fails that case alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "app/command_table.h"
#include "app/shell_commands.h"
#include "cad/automation/host.h"
#include "command_cases.h"
#include "common/textfile.h"
#include "session_host.h"
#include "test_support.h"
#include "word_fixture.h"

namespace varnoth {
namespace {

namespace fs = std::filesystem;

// The child that runs a case, and its report.
using cases::BoundaryTemplate;
using cases::CassFolders;
using cases::DocumentContent;
using cases::FilesUnder;
using cases::FinishCase;
using cases::HeightRow;
using cases::HouseOutline;
using cases::Outcome;
using cases::PickedPolyline;
using cases::RunCase;
using cases::Scripted;
using cases::Setup;
using cases::Snapshot;
using cases::StartCase;

// ---- the damage --------------------------------------------------------------

// The kinds of damage to a command's input, and the targets it cannot write.
enum class Kind {
  Sound,  // the undamaged input: the control that shows what a result is
  Empty,
  Missing,
  Folder,
  RandomBytes,
  BadGbkLine3,
  Utf8WithMark,
  Utf8,
  Utf16,
  Nul,
  CutInChinese,
  NonFinite,
  Huge,
  TextForNumber,
  FieldMissing,
  GbkLikeUtf8,  // the names in GBK whose bytes are valid UTF-8 (站3, 路, 平潭)
  MixedLines,   // the first line in UTF-8, the others in GBK
  Growing,      // the sound file, growing while it is read (another process appending)
  LongLine,
  MillionLines,
  TargetFolder,
  TargetReadOnly,
  TargetFullDisk,
  TargetMissingFolder,
};

struct KindInfo {
  Kind kind;
  const char *name;
  bool lineMatters;  // a refusal names the line
  bool target;       // the input is sound, the target cannot be written
};

constexpr KindInfo kKinds[] = {
    {Kind::Sound, "sound", false, false},
    {Kind::Empty, "empty", false, false},
    {Kind::Missing, "missing", false, false},
    {Kind::Folder, "folder", false, false},
    {Kind::RandomBytes, "random", false, false},
    {Kind::BadGbkLine3, "badgbk3", true, false},
    {Kind::Utf8WithMark, "utf8bom", false, false},
    {Kind::Utf8, "utf8", false, false},
    {Kind::Utf16, "utf16", false, false},
    {Kind::Nul, "nul", true, false},
    {Kind::CutInChinese, "cut", false, false},
    {Kind::NonFinite, "nonfinite", true, false},
    {Kind::Huge, "1.79e308", false, false},
    {Kind::TextForNumber, "text", true, false},
    {Kind::FieldMissing, "field", true, false},
    {Kind::GbkLikeUtf8, "gbk~utf8", false, false},
    {Kind::MixedLines, "mixed", false, false},
    {Kind::Growing, "growing", false, false},
    {Kind::LongLine, "16MiB", false, false},
    {Kind::MillionLines, "1e6lines", false, false},
    {Kind::TargetFolder, "t:folder", false, true},
    {Kind::TargetReadOnly, "t:0444", false, true},
    {Kind::TargetFullDisk, "t:full", false, true},
    {Kind::TargetMissingFolder, "t:nodir", false, true},
};

// A command's own input: its sound lines (UTF-8 here), the lines that
// replace some of them for the kinds that damage a value or a field, and how
// the lines become the file's bytes. The kinds that damage bytes act on the
// encoded lines: bad GBK at the fourth byte of line 3, a NUL at the ninth of
// line 2, the file cut after the first byte of the last line's first
// character that is not ASCII. Each format keeps ASCII at those bytes.
struct Format {
  std::vector<std::string> sound;
  std::map<Kind, std::vector<std::pair<std::size_t, std::string>>> damaged;
  // A line's bytes as the file holds them, and the file made of the lines;
  // `text` false for a file that is no text file (its encodings kinds give
  // the sound file).
  std::string (*encode)(const std::string &) = [](const std::string &l) { return Utf8ToGbk(l); };
  std::string (*pack)(const std::vector<std::string> &) = JoinLines;
  bool text = true;
  // A name of the sound input that the command's result holds.
  const char *name = "导线点T15";
};

// The input's names in GBK whose bytes are valid UTF-8 too, as short
// Chinese names often are. The first keeps its length in characters, for
// the formats whose fields stand in fixed columns.
std::string LikeUtf8(std::string line) {
  for (const auto &[from, to] : {std::pair{"导线点T15", "水准站3T1"},
                                 {"梅陇", "平潭"},
                                 {"终点", "路"},
                                 {"导线", "图"},
                                 {"终", "路"}}) {
    for (auto at = line.find(from); at != std::string::npos; at = line.find(from, at))
      line.replace(at, std::string_view(from).size(), to);
  }
  return line;
}

// The point list most commands read: numbered points with names,
// coordinates and heights, a Chinese name first and last.
const Format kPointList = {
    {"1,导线点T15,3512345.678,512345.678,10.5", "2,站3,3512355.678,512355.678,11.5",
     "3,P3,3512365.678,512365.678,12.5", "4,梅陇,3512375.678,512375.678,13.5"},
    {{Kind::NonFinite,
      {{0, "1,导线点T15,1e999,512345.678,10.5"},
       {1, "2,P2,nan,512355.678,11.5"},
       {2, "3,P3,3512365.678,inf,12.5"}}},
     {Kind::Huge,
      {{0, "1,导线点T15,1.79e308,-1.79e308,10.5"}, {1, "2,P2,-1.79e308,1.79e308,11.5"}}},
     {Kind::TextForNumber, {{1, "2,P2,abc,512355.678,11.5"}}},
     {Kind::FieldMissing, {{1, "2,P2,3512355.678"}}}}};

// A traverse coordinate table: name, X, Y and height parted by blanks.
const Format kXyhTable = {
    {"导线点T15 3512345.678 512345.678 10.5", "站3 3512355.678 512355.678 11.5",
     "P3 3512365.678 512365.678 12.5", "梅陇 3512375.678 512375.678 13.5"},
    {{Kind::NonFinite,
      {{0, "导线点T15 1e999 512345.678 10.5"},
       {1, "P2 nan 512355.678 11.5"},
       {2, "P3 3512365.678 inf 12.5"}}},
     {Kind::Huge, {{0, "导线点T15 1.79e308 -1.79e308 10.5"}, {1, "P2 -1.79e308 1.79e308 11.5"}}},
     {Kind::TextForNumber, {{1, "P2 abc 512355.678 11.5"}}},
     {Kind::FieldMissing, {{1, "P2 3512355.678"}}}}};

// A field observation file (.SJ): a station block (ML, its two readings in
// characters 33 to 42 of its first and third lines) and a vertical set
// (< 1 >, its index error in characters 36 to 43).
const std::string kSjPad(30, ' ');
const Format kSjFile = {
    {"ML    0001  A1", "P2" + kSjPad + "   100.500", "P3 second line",
     "C1" + kSjPad + "    88.000       45.0001", "< 1 >",
     "导线点T15" + std::string(29, ' ') + "      10  90 00 00", "终点"},
    {{Kind::NonFinite, {{1, "P2" + kSjPad + "       nan"}, {3, "C1" + kSjPad + "     1e999"}}},
     {Kind::Huge, {{1, "P2" + kSjPad + "  1.79e308"}}},
     {Kind::TextForNumber, {{5, "导线点T15" + std::string(29, ' ') + "     abc  90 00 00"}}},
     {Kind::FieldMissing, {{3, "C1"}}}}};

// A GPS network adjustment result: the section "二维平差最后的结果", five
// lines of heading, then stations (a name in the first 20 characters, X, Y)
// each followed by its baselines.
const std::string kGpsPad(20, ' ');
const Format kGpsResult = {
    {"GPS网平差计算结果", "二维平差最后的结果", "-----------------", "点名  X(m)  Y(m)",
     "-----------------", "", "", "G01  3512345.678  512345.678", kGpsPad + "  G01 G02",
     "G02  3512355.678  512355.678", kGpsPad + "  G02 G01", "", "终"},
    {{Kind::NonFinite, {{7, "G01  1e999  512345.678"}, {9, "G02  nan  512355.678"}}},
     {Kind::Huge, {{7, "G01  1.79e308  -1.79e308"}}},
     {Kind::TextForNumber, {{9, "G02  abc  512355.678"}}},
     {Kind::FieldMissing, {{9, "G02  3512355.678"}}}},
    [](const std::string &l) { return Utf8ToGbk(l); },
    JoinLines,
    true,
    "G01"};

// A GPS height-fitting result: table A under its heading, each row's
// height (正常高) in characters 52 to 62 (a Chinese character is one; see
// cases::HeightRow).
const Format kGpsHeights = {
    {"GPS高程拟合结果", "点号            纬度              经度    大地高    正常高      差值",
     HeightRow("G01", "15.6789"), HeightRow("G02", "16.6789"), HeightRow("G03", "17.6789"), "",
     "终"},
    {{Kind::NonFinite, {{2, HeightRow("G01", "nan    ")}, {3, HeightRow("G02", "inf    ")}}},
     {Kind::Huge, {{2, HeightRow("G01", "1.79e308")}}},
     {Kind::TextForNumber, {{3, HeightRow("G02", "abc    ")}}},
     {Kind::FieldMissing, {{3, "G02  30 114 20"}}}},
    [](const std::string &l) { return Utf8ToGbk(l); },
    JoinLines,
    true,
    "G01"};

// The heights of a point list's points, 站3 and 梅陇 among them.
const Format kGpsHeightsOfList = {
    {"GPS高程拟合结果", "点号            纬度              经度    大地高    正常高      差值",
     HeightRow("站3", "15.6789"), HeightRow("G02", "16.6789"), HeightRow("G03", "17.6789"),
     HeightRow("梅陇", "18.6789"), "", "终"},
    {}};

// The point list that gets its heights: a name in the first four
// characters, X and Y.
const Format kGpsPointList = {
    {"站3   3512345.678   512345.678", "G02   3512355.678   512355.678",
     "G03   3512365.678   512365.678", "梅陇   3512375.678   512375.678"},
    {{Kind::NonFinite, {{0, "站3   1e999   512345.678"}, {1, "G02   nan   512355.678"}}},
     {Kind::Huge, {{0, "站3   1.79e308   -1.79e308"}}},
     {Kind::TextForNumber, {{1, "G02   abc   512355.678"}}},
     {Kind::FieldMissing, {{1, "G02   3512355.678"}}}},
    [](const std::string &l) { return Utf8ToGbk(l); },
    JoinLines,
    true,
    "站3"};

// A drawing exchanged as DXF: one line from (512345.678, 3512345.678) to
// (512355.678, 3512355.678), its layer named in Chinese.
const Format kDxfDrawing = {
    {"  0",         "SECTION", "  2",    "HEADER", "  9",        "$ACADVER",   "  1",
     "AC1015",      "  0",     "ENDSEC", "  0",    "SECTION",    "  2",        "ENTITIES",
     "  0",         "LINE",    "  8",    "导线",   " 10",        "512345.678", " 20",
     "3512345.678", " 30",     "0.0",    " 11",    "512355.678", " 21",        "3512355.678",
     " 31",         "0.0",     "  0",    "ENDSEC", "  0",        "EOF"},
    {{Kind::NonFinite, {{19, "nan"}, {21, "1e999"}}},
     {Kind::Huge, {{19, "1.79e308"}}},
     {Kind::TextForNumber, {{25, "abc"}}},
     {Kind::FieldMissing, {{27, ""}}}}};
// The exchange file the adjustment program gives back for it: the DXF line
// of each point's X, the new Y and X.
const Format kExchangeResult = {{"[EARTHKNOWNDATA]", "[EARTHUNKNOWNDATA]",
                                 "20,3512000.000,512000.000,", "26,3512010.000,512010.000,", ""},
                                {}};

// A field book of the E500: point records (a code, X, Y), a control point
// named in Chinese, and the closing mark.
const Format kFieldBook = {
    {"HEADER", "F 12", "100.5", "200.25",    "F 12", "101", "201", "W 01", "102", "202", "KXY",
     "1",      "2",    "3",     "导线点T15", "DXY",  "HXY", "10",  "20",   "5.5", "END"},
    {{Kind::NonFinite, {{2, "nan"}, {3, "1e999"}}},
     {Kind::Huge, {{2, "1.79e308"}}},
     {Kind::TextForNumber, {{5, "abc"}}}}};

// A CASS point file: number, code, Y, X and height.
const Format kCassPoints = {
    {"1,F1,512345.678,3512345.678,10.5", "2,U1,512355.678,3512355.678,11.5",
     "3,X1,512365.678,3512365.678,12.5", "4,F2,512375.678,3512375.678,13.5"},
    {{Kind::NonFinite, {{0, "1,F1,1e999,3512345.678,10.5"}, {1, "2,U1,nan,3512355.678,11.5"}}},
     {Kind::Huge, {{0, "1,F1,1.79e308,-1.79e308,10.5"}}},
     {Kind::TextForNumber, {{1, "2,U1,abc,3512355.678,11.5"}}},
     {Kind::FieldMissing, {{1, "2,U1,512355.678"}}}},
    [](const std::string &l) { return Utf8ToGbk(l); },
    JoinLines,
    true,
    "F1"};

// Observation records: each station opened by "测站：" and its name.
const Format kObservations = {{"测站：导线点T15", "  P2   90.3015   123.456",
                               "  P3   180.0000  98.765", "测站：梅陇", "  P4   45.0000   10.000"},
                              {{Kind::NonFinite, {{1, "  P2   nan   123.456"}}},
                               {Kind::Huge, {{1, "  P2   1.79e308   123.456"}}},
                               {Kind::TextForNumber, {{2, "  P3   abc  98.765"}}}}};

// Observation records where a station follows itself: 导线点T15 twice.
const Format kRepeatedStation = {
    {"测站：导线点T15", "  P2   90.3015   123.456", "  P3   180.0000  98.765", "测站：导线点T15",
     "  P4   45.0000   10.000", "测站：站3", "测站：梅陇"},
    {{Kind::NonFinite, {{1, "  P2   nan   123.456"}}},
     {Kind::Huge, {{1, "  P2   1.79e308   123.456"}}},
     {Kind::TextForNumber, {{2, "  P3   abc  98.765"}}}}};

// A list of traverse names, each with its observations in "<name>gc.txt"
// beside the list.
const Format kTraverseNames = {{"导线点T15", "P2222", "P3333", "梅陇"}, {}};

// The names of a list, as the sound list and the list of names whose GBK
// bytes read as UTF-8 hold them: the side files are there for both.
std::vector<std::string> ListedNames(const Format &f) {
  std::vector<std::string> names = f.sound;
  for (const std::string &name : f.sound) names.push_back(LikeUtf8(name));
  return names;
}

void ObservationFiles(test::SessionHost &, const fs::path &root) {
  for (const std::string &name : ListedNames(kTraverseNames))
    WriteBytes(root / "in" / (name + "gc.txt"), JoinLines(kObservations.sound));
}

// The result document of each listed traverse beside the list: its
// precision figures after their phrases, the route through 导线点T15.
void PrecisionDocuments(test::SessionHost &, const fs::path &root) {
  std::string body;
  for (const char *p :
       {"未知坐标点个数：5", "路径：-导线点T15-G2-G3-G4-", "方位角闭合差=-7.84(s),限差=±24.49(s)",
        "总边长[s]=1234.567(m),全长相对闭合差K=1/12345,平均边长=123.456(m)",
        "高程路线闭合差=-12.3(mm),高程路线允许闭合差（等外水准±40√L）= ±34.6(mm)"})
    body += test::WordParagraph(p);
  for (const std::string &name : ListedNames(kTraverseNames))
    test::SaveWordDocument((root / "in" / (name + ".docx")).string(), body);
}

// Boundary points by name, X and Y.
const Format kBoundaryPoints = {{"导线点T15,1,5", "J2,2,5", "J3,3,5", "梅陇,4,5"},
                                {{Kind::NonFinite, {{1, "J2,1e999,5"}, {2, "J3,3,nan"}}},
                                 {Kind::Huge, {{1, "J2,1.79e308,5"}}},
                                 {Kind::TextForNumber, {{1, "J2,abc,5"}}},
                                 {Kind::FieldMissing, {{1, "J2,2"}}}}};

// A 1:500 sheet with its frame and junction table in the folder picked.
void SheetInFolder(test::SessionHost &, const fs::path &root) {
  fs::copy_file(test::fixture("sheets/2530.20-438.50.dxf"), root / "in" / "2530.20-438.50.dxf");
}

// The texts that name the points of a list in the drawing.
void NamedPoints(test::SessionHost &h, const fs::path &) {
  cad::ModelSpace ms = h.doc->GetModelSpace();
  double x = 0;
  for (const char *name : {"1", "导线点T15", "2", "站3", "G01", "G02", "G03"})
    ms.AddText(name, {x += 100, 50, 0}, 2);
}

// A check point on gcd1 (12.3) and the map note picked for it (12.00).
void ElevationPicks(test::SessionHost &h, const fs::path &) {
  cases::CheckPointAndNote(h, "12.00");
}

// A sheet's drawing in the folder picked, its name led by Chinese: the
// sheet is read from the name's last 18 characters.
void SheetDrawingInFolder(test::SessionHost &, const fs::path &root) {
  fs::copy_file(test::fixture("sheets/2530.20-438.50.dxf"), root / "in" / "梅陇2530.20-438.50.dxf");
}

// A text picked for the text output.
void PickedText(test::SessionHost &h, const fs::path &) {
  cad::EntityRef t = h.doc->GetModelSpace().AddText("导线点T15", {0, 0, 0}, 2).value;
  h.input.answers.push_back(*cad::ScriptedInput::Parse("select " + t.Handle()));
}

// A document's package with `body` as its main part's body, written as
// given (damaged bytes and all) into the package of a document saved once,
// with the further `parts` (name and bytes) given.
std::string DocumentPackage(const std::string &body,
                            const std::vector<std::pair<std::string, std::string>> &parts = {}) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body + "<w:p/><w:sectPr/></w:body></w:document>";
  const fs::path file = test::FreshTestFolder("docx") / "d.docx";
  EXPECT_TRUE(test::SaveWordDocument(file.string(), "<w:p/>"));
  int error = 0;
  zip_t *z = zip_open(file.c_str(), 0, &error);
  for (const auto &[name, bytes] : parts) {
    zip_source_t *part = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    zip_file_add(z, name.c_str(), part, ZIP_FL_OVERWRITE);
  }
  zip_source_t *part = zip_source_buffer(z, xml.data(), xml.size(), 0);
  zip_file_add(z, "word/document.xml", part, ZIP_FL_OVERWRITE);
  zip_close(z);
  const std::string bytes = ReadBytes(file);
  fs::remove_all(file.parent_path());
  return bytes;
}

// A table of the rows, the cells parted by commas, each row with `rowProperties`.
std::string TableOf(const std::vector<std::string> &rows, const std::string &properties = "",
                    const std::string &rowProperties = "") {
  std::string xml = "<w:tbl>" + properties;
  for (const std::string &row : rows) {
    xml += "<w:tr>" + rowProperties;
    std::size_t from = 0;
    for (std::size_t comma = 0; comma != std::string::npos; from = comma + 1) {
      comma = row.find(',', from);
      xml += "<w:tc><w:p><w:r><w:t>" + row.substr(from, comma - from) + "</w:t></w:r></w:p></w:tc>";
    }
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

// A result document: one table, a line a row.
std::string ResultDocument(const std::vector<std::string> &rows) {
  return DocumentPackage(TableOf(rows));
}

// The lines as paragraphs; each holding `newPage` (when given) starts a page.
std::string Paragraphs(const std::vector<std::string> &lines, std::string_view newPage = {}) {
  std::string body;
  for (const std::string &line : lines) {
    if (!newPage.empty() && line.find(newPage) != std::string::npos)
      body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    body += test::WordParagraph(line);
  }
  return body;
}

const Format kResultDocument = {
    {"点名,X,Y,H,备注", "导线点T15,3512345.678,512345.678,10.5,",
     "站3,3512355.678,512355.678,11.5,", "P3,3512365.678,512365.678,12.5,",
     "梅陇,3512375.678,512375.678,13.5,"},
    {{Kind::NonFinite,
      {{1, "导线点T15,1e999,512345.678,10.5,"},
       {2, "P2,nan,512355.678,11.5,"},
       {3, "P3,3512365.678,inf,12.5,"}}},
     {Kind::Huge, {{1, "导线点T15,1.79e308,-1.79e308,10.5,"}}},
     {Kind::TextForNumber, {{2, "P2,abc,512355.678,11.5,"}}},
     {Kind::FieldMissing, {{2, "P2,3512355.678,,11.5,"}}}},
    [](const std::string &l) { return l; },
    ResultDocument,
    false};

// The same table in a fixed layout, its rows kept whole on a page.
const Format kFixedTable = {
    kResultDocument.sound, kResultDocument.damaged, kResultDocument.encode,
    [](const std::vector<std::string> &rows) {
      return DocumentPackage(TableOf(rows, "<w:tblPr><w:tblLayout w:type=\"fixed\"/></w:tblPr>",
                                     "<w:trPr><w:cantSplit/></w:trPr>"));
    },
    false};

// The record blocks of an observation book, each under its title line.
const std::vector<std::string> kRecordLines = {
    "          观测记录手簿          ",
    "2024-05-01  天气：晴",
    "J2-1 仪器：DJ2",
    "测站：导线点T15" + std::string(20, ' ') + "仪器高1.52",
    "  P2   90.3015   123.456",
    "          观测记录手簿          ",
    "测站：站3" + std::string(20, ' ') + "仪器高1.48",
    "  P3   180.0000  98.765",
    "          观测记录手簿          ",
    "测站：梅陇" + std::string(20, ' ') + "仪器高1.50",
    "  P4   45.0000   10.000"};
// Blocks that follow each other on the page, before pagination.
const Format kRecordBlocks = {
    kRecordLines,
    {},
    [](const std::string &l) { return l; },
    [](const std::vector<std::string> &lines) { return DocumentPackage(Paragraphs(lines)); },
    false};
// The finished book: its two tables and an index table with a header row
// and 25 rows of four name and page pairs, then each block on a page of its own.
const Format kRecordBook = {kRecordLines,
                            {},
                            [](const std::string &l) { return l; },
                            [](const std::vector<std::string> &lines) {
                              std::vector<std::string> index(26, std::string(10, ','));
                              index[0] = "点名,页码,,点名,页码,,点名,页码,,点名,页码";
                              return DocumentPackage(TableOf({"封面,"}) + TableOf({"说明,"}) +
                                                     TableOf(index) +
                                                     Paragraphs(lines, "观测记录手簿"));
                            },
                            false};

// A calculation book: its two tables and the table of its networks, whose
// fourth column takes their pages, then each network's result on a page of
// its own under its heading.
const Format kCalculationBook = {
    {"控 制 网 平差报告 导线点T15", "Points: 5 未知点", "Azimuth 方位角闭合差=-7.84(s)",
     "控 制 网 平差报告 站3", "  P3   180.0000  98.765", "控 制 网 平差报告 梅陇",
     "总边长[s]=1234.567(m)"},
    {},
    [](const std::string &l) { return l; },
    [](const std::vector<std::string> &lines) {
      return DocumentPackage(
          TableOf({"封面,"}) + TableOf({"说明,"}) +
          TableOf({"序号,控制网,类型,页码", "1,导线点T15,导线,", "2,站3,导线,", "3,梅陇,导线,"}) +
          Paragraphs(lines, "控 制 网"));
    },
    false};

// The template of a calculation book, into which results are merged.
const Format kBookTemplate = {
    {"平差计算手簿", "Traverse results 成果", "Year 2024 年度"},
    {},
    [](const std::string &l) { return l; },
    [](const std::vector<std::string> &lines) { return DocumentPackage(Paragraphs(lines)); },
    false};

// The same template whose styles are no XML: it cannot take the documents
// merged into it.
const Format kBookTemplateUnreadableStyles = {
    kBookTemplate.sound,
    {},
    [](const std::string &l) { return l; },
    [](const std::vector<std::string> &lines) {
      return DocumentPackage(
          Paragraphs(lines),
          {{"word/_rels/document.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
            "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/styles\" Target=\"styles.xml\"/></Relationships>"},
           {"word/styles.xml", "<w:styles this is not xml"}});
    },
    false};

// The result document of each listed traverse beside the list (also under
// the names that a list whose names read as UTF-8 too gives), its network
// heading naming the traverse.
void TraverseDocuments(test::SessionHost &, const fs::path &root) {
  for (const std::string &name : ListedNames(kTraverseNames))
    test::SaveWordDocument((root / "in" / (name + ".docx")).string(),
                           test::WordParagraph("控 制 网 平差报告 " + name) +
                               test::WordTable({{"点名", "X", "Y"}, {name, "1", "2"}}));
}

// The office's known points in a text file: the result table's header and
// rows (name, X, Y, height).
const Format kKnownPoints = {kResultDocument.sound, kResultDocument.damaged};
// The known points the result documents used, each with its traverse: one
// as known, one whose Y differs, one the office does not know.
const Format kDocKnownPoints = {
    {"导线点T15,3512345.678,512345.678,10.5,导线:梅陇", "站3,3512355.678,512355.679,11.5,导线:梅陇",
     "G9,3512395.678,512395.678,15.5,导线:梅陇"},
    {}};

std::string Utf16(const std::string &utf8) {
  std::string out = "\xFF\xFE";
  const QString q = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  for (QChar c : q) {
    out += char(c.unicode() & 0xFF);
    out += char(c.unicode() >> 8);
  }
  return out;
}

// The damaged bytes of a kind in a format (not for Missing, Folder and the
// big ones, which are the same for every format).
std::string Damaged(Kind kind, const Format &f = kPointList) {
  std::vector<std::string> l = f.sound;
  if (auto it = f.damaged.find(kind); it != f.damaged.end())
    for (const auto &[at, line] : it->second) l[at] = line;
  if (kind == Kind::GbkLikeUtf8)
    for (auto &line : l) line = LikeUtf8(line);
  switch (kind) {
    case Kind::Empty:
      return "";
    case Kind::RandomBytes: {
      std::string b;
      unsigned x = 12345;
      for (int i = 0; i < 4096; ++i) b += char((x = x * 1103515245u + 12345u) >> 16);
      return b;
    }
    case Kind::Utf8WithMark:
      if (f.text) return "\xEF\xBB\xBF" + JoinLines(l);
      break;
    case Kind::Utf8:
      if (f.text) return JoinLines(l);
      break;
    case Kind::Utf16:
      if (f.text) return Utf16(JoinLines(l));
      break;
    default:
      break;
  }
  for (std::size_t i = 0; i < l.size(); ++i)
    if (i > 0 || kind != Kind::MixedLines) l[i] = f.encode(l[i]);
  switch (kind) {
    case Kind::BadGbkLine3:
      l[2].insert(3, "\x81\x20");
      break;
    case Kind::Nul:
      if (l[1].size() < 9) l[1].resize(9, ' ');
      l[1][8] = '\0';
      break;
    case Kind::CutInChinese: {
      std::string &last = l.back();
      const auto at = std::find_if(last.begin(), last.end(), [](char c) { return c & 0x80; });
      if (at == last.end() || !f.text) {  // no Chinese at the end: cut in the middle
        const std::string b = f.pack(l);
        return b.substr(0, b.size() / 2);
      }
      last.erase(at + 1, last.end());
      const std::string b = f.pack(l);
      return b.substr(0, b.rfind(last) + last.size());
    }
    default:
      break;
  }
  return f.pack(l);
}

// ---- the commands ---------------------------------------------------------------

// One command that reads or writes a file. `answers` feeds its file dialogs
// in turn: 'D' the (damaged) input, 'T' the target, 'S' a second sound input.
// The folder picker gets the input's folder; input boxes get `inputs`.
struct Row {
  const char *procedure;
  int index = 0;
  const char *inputName = "in.txt";
  const char *target = "work/watch.txt";  // relative to the case's folder
  const char *answers = "DDDD";
  std::vector<std::optional<std::string>> inputs = {};
  std::vector<MsgResult> boxAnswers = {};
  const Format *format = &kPointList;  // of the input 'D'
  const Format *second = &kPointList;  // of the sound input 'S'
  // False for a command that reads no value of its input (it fits or pages
  // a document): a value damaged is no damage to it, and it must do what
  // it does with the sound input.
  bool readsValues = true;
  // The command's real result of the sound input: `result` (relative to
  // the case's folder; null: the target) written, holding `holds` in GBK
  // (null: the input's name; empty: any bytes), a .docx in its text or its
  // main part (see DocumentContent); or, with `draws`, entities added to
  // the drawing.
  const char *result = nullptr;
  const char *holds = nullptr;
  bool draws = false;
  // A text a box or the command line must show instead (a count, a mark).
  const char *says = nullptr;
  // With `opens`, the result file (as above) is written, empty or not, and
  // shown in the editor.
  bool opens = false;
  // Where the input 'D' lies (relative to the case's folder; null:
  // in/`inputName`), for a command that reads a file of fixed name.
  const char *inputAt = nullptr;
  // The drawing and the picks the command works on, set up before it runs.
  Setup prepare = nullptr;
};

// The commands of the table that ask for a file or write one (see
// ListFileCommands below). Not here: 打开文本文件 (opentextfile) and the
// common file's choice (publicfiles), which pass the name on without reading
// it, and the commands that open a window (systemset, DX_diaoxianfenxi,
// fangshi2zbzh, massboss, addjiehebiaozb, insertdwg, zb_xxxx, guanyu,
// updatariji, youxishou and the game's level files), whose buttons have
// tests of their own.
const std::vector<Row> &Rows() {
  static const std::vector<Row> rows = {
      // 工具
      {.procedure = "checkshu_Click", .says = "没发现重复数据！"},
      {"setnumber_Click"},
      {.procedure = "shengchengfilespath_Click",
       .answers = "",
       .inputs = {"*.*"},
       .holds = "in.txt"},
      {"addfilepl_Click"},
      // The check reads the drawing: its report is the flat-ground line.
      {.procedure = "heightshougong_Click",
       .readsValues = false,
       .holds = " 平地高程->原图 12.3 实测 12.00 差值:30.0",
       .prepare = ElevationPicks},
      {.procedure = "newfiles_Click",
       .target = "work/新建文本文件.txt",
       .readsValues = false,
       .opens = true},
      {.procedure = "zhdxlxpl_Click",
       .inputName = "in.xyh",
       .answers = "D",
       .inputs = {"10"},
       .format = &kXyhTable,
       .draws = true},
      // 导线
      {.procedure = "hubinggcsj_Click",
       .format = &kTraverseNames,
       .readsValues = false,
       .holds = "测站：导线点T15",
       .prepare = ObservationFiles},
      {.procedure = "huoqucezhanshu_Click",
       .format = &kObservations,
       .readsValues = false,
       .says = "总测站2个"},
      {.procedure = "findchongfucezhan_Click", .format = &kRepeatedStation, .readsValues = false},
      {.procedure = "dxchecksjfile_Click", .inputName = "in.SJ", .format = &kSjFile},
      {"printoutgxb_Click", 0, "in.txt", "work/bak1.txt"},
      // Its tables' layout fitted to their text: the result's main part says so.
      {.procedure = "tableshiying_Click",
       .inputName = "in.docx",
       .format = &kFixedTable,
       .readsValues = false,
       .result = "in/in-结果.docx",
       .holds = "w:type=\"autofit\""},
      {.procedure = "DXcheckprintout_yzd_Click",
       .inputName = "in.docx",
       .format = &kResultDocument},
      {.procedure = "DXcheckprintout_outputyzd_Click",
       .inputName = "in.docx",
       .format = &kResultDocument},
      {.procedure = "shuchudangqiancg_Click", .inputName = "in.docx", .format = &kResultDocument},
      // The known points first, then those the documents used.
      {.procedure = "DXcheckprintout_checkyzdzb_Click",
       .answers = "DS",
       .format = &kKnownPoints,
       .second = &kDocKnownPoints,
       .holds = "导线:梅陇  错误点:站3  -Y"},
      // 转换
      {.procedure = "outfilezb_Click", .target = "data/zd.scr", .format = &kXyhTable},
      {.procedure = "djdaoxiao_Click",
       .target = "data/zd.scr",
       .answers = "D",
       .inputs = {"所有", "1"},
       .format = &kXyhTable},
      {.procedure = "zhuanhuanwyczwj_Click",
       .inputName = "in.500",
       .target = "in/in.DAT",
       .format = &kFieldBook,
       .holds = "5,C1-"},
      {.procedure = "zhanhuidandianwei_Click",
       .inputName = "in.DAT",
       .format = &kCassPoints,
       .draws = true},
      {.procedure = "shujujianhuiyijiantong_Click",
       .inputName = "in.500",
       .format = &kFieldBook,
       .draws = true,
       .prepare = CassFolders},
      {"NASEWnumtoCAD_Click"},
      {.procedure = "PCYnumbertoAutocad_Click", .draws = true, .prepare = NamedPoints},
      {"zhuobiaozhuanhuan_Click"},
      {.procedure = "zhuobiaohuandai1scjhwj_Click",
       .inputName = "in.dxf",
       .target = "work/jh.txt",
       .answers = "DT",
       .format = &kDxfDrawing,
       .holds = ""},
      {.procedure = "zhuobiaohuandai1schdhwj_Click",
       .inputName = "in.dxf",
       .target = "work/out.dxf",
       .answers = "DST",
       .format = &kDxfDrawing,
       .second = &kExchangeResult,
       .holds = ""},
      {.procedure = "dwar_gpsjx_pmcg_Click", .format = &kGpsResult},
      {.procedure = "dwar_gpsjx_Click", .target = "work/66.txt", .format = &kGpsResult},
      // "No": the coordinates are not the last result but the file chosen,
      // then the heights.
      {.procedure = "dwar_gpsjx_gc_Click",
       .answers = "DS",
       .boxAnswers = {MsgResult::No},
       .format = &kGpsPointList,
       .second = &kGpsHeightsOfList,
       .readsValues = false,
       .holds = "站3   3512345.678   512345.678    15.6789*"},
      // It reads the names of table A only: a row cut short of its height is
      // no damage to it.
      {.procedure = "dwar_gpsjx_nh_Click",
       .format = &kGpsHeights,
       .readsValues = false,
       .says = "全部的数据已处理,共 3 个",
       .prepare = NamedPoints},
      // 编图, 图幅, 宗地
      // The side lengths come from the drawing; the sort reads the file
      // they are written to.
      {.procedure = "setjmdlenght_Click",
       .target = "work/1.txt",
       .readsValues = false,
       .holds = " 10 \r\n 0 \r\n 10 \r\n 8 ",
       .prepare = HouseOutline},
      {.procedure = "lenghtbiaozhu_Click",
       .target = "work/1.txt",
       .readsValues = false,
       .holds = "",
       .prepare = PickedPolyline},
      {.procedure = "shandianpaixu_Click",
       .target = "work/2.txt",
       .readsValues = false,
       .inputAt = "work/1.txt"},
      // The text comes from the drawing, whatever the input.
      {.procedure = "DWGtextoutput_Click", .holds = "导线点T15", .prepare = PickedText},
      {.procedure = "biaohuitufushu_Click",
       .readsValues = false,
       .draws = true,
       .prepare = SheetDrawingInFolder},
      {.procedure = "addtujhbgongshipl_Click",
       .readsValues = false,
       .result = "in/2530.20-438.50.dxf",
       .holds = "2530.20-438.25",
       .prepare = SheetInFolder},
      {.procedure = "cehuigongshidingyi_Click",
       .readsValues = false,
       .result = "in/2530-438-15.dxf",
       .holds = "2530-438-11",
       .prepare = SheetInFolder},
      {.procedure = "jzdbgxxxxx_Click",
       .format = &kBoundaryPoints,
       .draws = true,
       .prepare = BoundaryTemplate},
      {.procedure = "Autosavejzmk_Click", .target = "work/界址点坐标成果表.DXF", .holds = ""},
      // the folder jobs: a drawing in the folder picked
      {.procedure = "zoomalldwg_Click",
       .inputName = "in.dxf",
       .format = &kDxfDrawing,
       .result = "in/in.dxf",
       .holds = ""},
      {.procedure = "tongyituyanse_Click",
       .inputName = "in.dxf",
       .format = &kDxfDrawing,
       .result = "in/in.dxf",
       .holds = ""},
      // 成果 documents and workbooks
      // A block after the first starts a page, its title trimmed.
      {.procedure = "guanceshoubufy_Click",
       .inputName = "in.docx",
       .format = &kRecordBlocks,
       .readsValues = false,
       .result = "in/in-结果.docx",
       .holds = "\f观测记录手簿"},
      // The second station, on the book's third page, in the index's third row.
      {.procedure = "cezhanymtobiaoge_Click",
       .inputName = "in.docx",
       .format = &kRecordBook,
       .readsValues = false,
       .result = "in/in-结果.docx",
       .holds = "|站3|2|"},
      // The list first, then the book it is merged into.
      {.procedure = "hebingworddoc_Click",
       .answers = "DS",
       .format = &kTraverseNames,
       .second = &kBookTemplate,
       .readsValues = false,
       .result = "in/sound-结果.docx",
       .prepare = TraverseDocuments},
      // The list sound, the template damaged: a template that cannot be read,
      // or whose styles cannot take the documents, is named and nothing merged.
      {.procedure = "hebingworddoc_Click",
       .inputName = "book.docx",
       .answers = "SD",
       .format = &kBookTemplate,
       .second = &kTraverseNames,
       .readsValues = false,
       .result = "in/book-结果.docx",
       .holds = "控 制 网 平差报告 导线点T15",  // a document merged, whatever the template
       .prepare = TraverseDocuments},
      {.procedure = "hebingworddoc_Click",
       .inputName = "book.docx",
       .answers = "SD",
       .format = &kBookTemplateUnreadableStyles,
       .second = &kTraverseNames,
       .readsValues = false,
       .says = "无法粘贴到文档“",
       .prepare = TraverseDocuments},
      // The second network's page in the fourth column of its row.
      {.procedure = "tiquyimapcsj_Click",
       .inputName = "in.docx",
       .format = &kCalculationBook,
       .readsValues = false,
       .result = "in/in-结果.docx",
       .holds = "|站3|导线|2|"},
      {.procedure = "outputpcynumber_Click",
       .format = &kTraverseNames,
       .readsValues = false,
       .holds = "导线点T15→G2…G3→G4 1234.567 6 123.46",
       .prepare = PrecisionDocuments},
      {.procedure = "piliangoutcg_Click", .inputName = "in.docx", .format = &kResultDocument},
  };
  return rows;
}

// ---- the checks ---------------------------------------------------------------

bool Has(const std::string &text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool SaysFailure(const ScriptedUi::Message &m) {
  return m.icon == MsgIcon::Stop || Has(m.text, "错误") || Has(m.text, "Err") ||
         Has(m.text, "无法") || Has(m.text, "未能") || Has(m.text, "不能");
}
bool SaysSuccess(const std::string &text) {
  return Has(text, "完成") || Has(text, "成功") || Has(text, "已经生成") || Has(text, "已生成");
}

// A value that is no finite number, as a word of its own in a file.
bool HoldsNonFinite(const std::string &bytes) {
  std::string lower;
  for (char c : bytes) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view word : {"nan", "inf", "1e999"}) {
    for (std::size_t at = lower.find(word); at != std::string::npos;
         at = lower.find(word, at + 1)) {
      const auto isWord = [&](std::size_t i) {
        return i < lower.size() && std::isalnum(static_cast<unsigned char>(lower[i]));
      };
      if ((at == 0 || !isWord(at - 1)) && !isWord(at + word.size())) return true;
    }
  }
  return false;
}

// Whether a file written is a text file (no document, workbook or drawing).
bool TextResult(const fs::path &file) {
  const std::string ext = file.extension().string();
  return ext != ".docx" && ext != ".xlsx" && ext != ".dxf" && ext != ".DXF";
}

// Bytes of a text file that show the input was read in the wrong encoding:
// UTF-8 bytes of its Chinese name (read as GBK and written back) or its mark.
bool Garbled(const fs::path &file, const std::string &bytes) {
  return TextResult(file) && (Has(bytes, "导线点") || Has(bytes, "\xEF\xBB\xBF"));
}

struct Case {
  const Row *row = nullptr;
  KindInfo kind{};
  fs::path root{};
  fs::path input{};
  fs::path target{};
  std::map<fs::path, std::string> before{};
  pid_t pid = 0;
  std::optional<test::ProgressWatch> watch{};
  Outcome outcome{};
  std::string failure{};     // empty: passed
  bool namesTarget = false;  // a box names the target
  bool wroteTarget = false;  // the target was written
  bool made = false;         // the row's real result was made (MadeResult)
  std::string wrote{};       // the files written, for the record of a failure
};

// Whether a case made its row's real result from an input whose name is
// `name`: the result file written and holding the name (or the row's text)
// in GBK (in UTF-8 where `utf8`; a document in its text or its main part),
// entities drawn, or the result file written and shown in the editor.
bool MadeResult(const Case &c, const std::vector<std::pair<fs::path, std::string>> &written,
                const std::string &name, bool utf8 = false) {
  const Row &r = *c.row;
  if (r.draws) return c.outcome.entitiesAdded > 0;
  const fs::path file = r.result ? c.root / r.result : c.target;
  if (r.opens)
    return c.outcome.opened > 0 && std::any_of(written.begin(), written.end(),
                                               [&](const auto &w) { return w.first == file; });
  if (r.says) {
    for (const auto &m : c.outcome.messages)
      if (Has(m.text, r.says)) return true;
    for (const auto &p : c.outcome.prompts)
      if (Has(p, r.says)) return true;
    return false;
  }
  const std::string holds = r.holds ? r.holds : name;
  for (const auto &[p, bytes] : written) {
    if (p != file || bytes.empty()) continue;
    if (holds.empty()) return true;
    if (p.extension() == ".docx") return Has(DocumentContent(p), holds);
    return Has(bytes, utf8 ? holds : Utf8ToGbk(holds));
  }
  return false;
}

// The rows whose commands copy lines or cells as they are (text tools, the
// point list made CASS lines token for token, the coordinates and heights
// of result documents and of the height merge): what they write is the
// input itself, not numbers read from it.
bool CopiesText(const Row &row) {
  static const std::set<std::string> copying = {
      "checkshu_Click", "setnumber_Click", "addfilepl_Click", "hubinggcsj_Click",
      "zhuobiaozhuanhuan_Click", "dwar_gpsjx_gc_Click", "DXcheckprintout_yzd_Click",
      "DXcheckprintout_outputyzd_Click", "shuchudangqiancg_Click", "piliangoutcg_Click",
      // the length records' sort copies bytes
      "shandianpaixu_Click"};
  return copying.count(row.procedure) > 0;
}

// The rows whose commands copy a line's words on as they stand and read as
// numbers only the values they convert, compare or draw (a data file's
// lines converted, a levelling file cleaned of its tabs, a line the
// known-point comparison names as not compared): a word "nan" they write is
// the input's own.
bool CopiesWords(const Row &row) {
  static const std::set<std::string> copying = {"printoutgxb_Click", "NASEWnumtoCAD_Click",
                                                "DXcheckprintout_checkyzdzb_Click"};
  return copying.count(row.procedure) > 0;
}

// The rows whose commands copy the input's bytes, never decoding them: a
// file mixing UTF-8 and GBK lines comes out mixed as it went in.
bool CopiesBytes(const Row &row) {
  static const std::set<std::string> copying = {"checkshu_Click", "setnumber_Click",
                                                "addfilepl_Click", "shandianpaixu_Click"};
  return copying.count(row.procedure) > 0;
}

// The input is no result, but where the command changes it in place. A
// growing input is never read back.
fs::path SkippedInput(const Case &c) {
  if (c.kind.kind == Kind::Growing) return c.input;
  return c.row->result && c.root / c.row->result == c.input ? fs::path() : c.input;
}

// Makes the case's folder: the input of its kind, the target that cannot be
// written for the target kinds.
void Prepare(Case &c, const fs::path &shared) {
  c.root = test::FreshTestFolder("damage");
  for (const char *d : {"in", "work", "data"}) fs::create_directories(c.root / d);
  c.input = c.row->inputAt ? c.root / c.row->inputAt : c.root / "in" / c.row->inputName;
  c.target = c.root / c.row->target;
  switch (c.kind.kind) {
    case Kind::Missing:
      break;
    case Kind::Folder:
      fs::create_directories(c.input);
      break;
    case Kind::LongLine:
    case Kind::MillionLines: {
      const fs::path big = shared / (c.kind.kind == Kind::LongLine ? "long.txt" : "million.txt");
      std::error_code ec;
      fs::create_hard_link(big, c.input, ec);
      if (ec) fs::copy_file(big, c.input);
      break;
    }
    default:
      WriteBytes(c.input, Damaged(c.kind.target ? Kind::Sound : c.kind.kind, *c.row->format));
  }
  WriteBytes(c.root / "in" / "sound.txt", Damaged(Kind::Sound, *c.row->second));
  if (c.kind.target) {
    fs::create_directories(c.target.parent_path());
    fs::remove(c.target);
    switch (c.kind.kind) {
      case Kind::TargetFolder:
        fs::create_directories(c.target);
        break;
      case Kind::TargetReadOnly:
        WriteBytes(c.target, "keep");
        fs::permissions(c.target,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
      case Kind::TargetFullDisk:
        fs::create_symlink("/dev/full", c.target);
        break;
      default:
        fs::create_symlink(c.root / "nowhere" / c.target.filename(), c.target);
    }
  }
  c.before = Snapshot(c.root, SkippedInput(c));
}

Scripted ScriptOf(const Case &c) {
  Scripted s;
  for (const char *a = c.row->answers; *a; ++a)
    s.files.push_back((*a == 'D'   ? c.input
                       : *a == 'T' ? c.target
                                   : c.root / "in" / "sound.txt")
                          .string());
  s.folders = {(c.root / "in").string(), (c.root / "in").string()};
  s.inputs = c.row->inputs;
  s.answers = c.row->boxAnswers;
  return s;
}

bool TargetAsMade(const Case &c) {
  std::error_code ec;
  switch (c.kind.kind) {
    case Kind::TargetFolder:
      return fs::is_directory(c.target, ec) && fs::is_empty(c.target, ec);
    case Kind::TargetReadOnly:
      return ReadBytes(c.target) == "keep";
    case Kind::TargetFullDisk:
      return fs::is_symlink(c.target, ec) && fs::read_symlink(c.target, ec) == "/dev/full";
    default:
      return fs::is_symlink(c.target, ec) && !fs::exists(c.root / "nowhere", ec);
  }
}

// The first fault of a finished case, or "ok"; notes whether a box names
// the target and whether the target was written. Whether a failed write was
// said is decided later, against the sound input's case.
std::string Judge(Case &c) {
  const Outcome &o = c.outcome;
  if (!o.finished) return "hang";
  if (o.crashed) return "crash";
  // What was written or changed, from what the preparation left.
  for (const auto &[p, bytes] : o.prepared) c.before[p] = bytes;
  std::vector<std::pair<fs::path, std::string>> written;
  for (auto &[p, bytes] : Snapshot(c.root, SkippedInput(c))) {
    if (p.filename() == "Varnoth.ini") continue;
    auto was = c.before.find(p);
    if (was == c.before.end() || was->second != bytes) written.emplace_back(p, std::move(bytes));
  }
  // An empty file "written" to a full disk fails nothing: only a target
  // written with bytes counts.
  for (const auto &w : written)
    c.wroteTarget = c.wroteTarget || (w.first == c.target && !w.second.empty());
  for (const auto &[p, bytes] : written)
    c.wrote += "\n    wrote: " + fs::relative(p, c.root).string() + " (" +
               std::to_string(bytes.size()) + " bytes)";
  const std::string name = c.row->format->name;
  // The mixed file's first line, which holds the name, is in UTF-8.
  c.made = MadeResult(c, written, c.kind.kind == Kind::GbkLikeUtf8 ? LikeUtf8(name) : name,
                      c.kind.kind == Kind::MixedLines && CopiesBytes(*c.row));
  for (const auto &[p, bytes] : written) {
    // No text file gets a NUL, not even from a command that copies bytes:
    // no input it reads holds one.
    if (TextResult(p) && bytes.find('\0') != std::string::npos) return "nul";
    if (CopiesText(*c.row)) continue;
    if (HoldsNonFinite(bytes) && !CopiesWords(*c.row)) return "nan";
    if (Garbled(p, bytes)) return "garbled";
  }
  // Never a success after a failure, in the boxes or on the command line.
  bool failed = false;
  for (const auto &m : o.messages) {
    if (failed && SaysSuccess(m.text)) return "success-after-failure";
    failed = failed || SaysFailure(m);
  }
  if (failed)
    for (const auto &p : o.prompts)
      if (SaysSuccess(p)) return "success-after-failure";
  const auto names = [&](const fs::path &file) {
    for (const auto &m : o.messages)
      if (Has(m.text, file.filename().string())) return &m;
    return static_cast<const ScriptedUi::Message *>(nullptr);
  };
  c.namesTarget = names(c.target) != nullptr;
  if (c.kind.target) return TargetAsMade(c) ? "ok" : "target-changed";
  // The sound input reaches the command's real work: the control of every
  // other kind.
  if (c.kind.kind == Kind::Sound) return c.made ? "ok" : "no-result";
  // A result: a file written, entities drawn, a file shown in the editor, or
  // the row's own result (the marks a box counts).
  const bool result = !written.empty() || o.entitiesAdded > 0 || o.opened > 0 || c.made;
  const ScriptedUi::Message *refusal = names(c.input);
  // A document's refusal names the place in it: "表1第3行", or the line of
  // its damaged part.
  if (refusal && c.kind.lineMatters && !result && !Has(refusal->text, "行")) return "no-line";
  if (!refusal && !result) return o.messages.empty() ? "silent" : "file-unnamed";
  return "ok";
}

// The kinds that hold the sound input's text in another encoding.
bool SameText(Kind kind) {
  return kind == Kind::Utf8WithMark || kind == Kind::Utf8 || kind == Kind::Utf16;
}

// The kinds that damage a value or a field, not the bytes of the file.
bool ValueDamage(Kind kind) {
  return kind == Kind::NonFinite || kind == Kind::Huge || kind == Kind::TextForNumber ||
         kind == Kind::FieldMissing;
}

// What a case said, in boxes and on the command line, its folder left out.
std::string Said(const Case &c) {
  std::string said;
  for (const auto &m : c.outcome.messages) said += "M" + m.text + "\n";
  for (const auto &p : c.outcome.prompts) said += "P" + p + "\n";
  const std::string root = c.root.string();
  for (auto at = said.find(root); at != std::string::npos; at = said.find(root, at))
    said.replace(at, root.size(), 1, '@');
  return said;
}

// Another process appending to a file: each call makes it 16 MiB longer, up
// to 4 GiB. The file is sparse: its new bytes are zeros that take no room.
void Grow(const fs::path &file) {
  constexpr std::uintmax_t step = 16u << 20, most = std::uintmax_t{4} << 30;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (!ec && fs::is_regular_file(file, ec) && size < most)
    fs::resize_file(file, std::min(size + step, most), ec);
}

TEST(FileDamage, EveryFileCommandAgainstEveryDamage) {
  // The big inputs, made once for every row.
  const fs::path shared = test::FreshTestFolder("damage_shared");
  {
    std::string line = "1,P1," + std::string(16u << 20, '7') + ",512345.678,10.5\r\n";
    WriteBytes(shared / "long.txt", line);
    std::string many;
    const std::string one = "2,P2,3512355.678,512355.678,11.5\r\n";
    many.reserve(one.size() * 1000000);
    for (int i = 0; i < 1000000; ++i) many += one;
    WriteBytes(shared / "million.txt", many);
  }
  std::vector<Case> cases;
  for (const Row &row : Rows())
    for (const KindInfo &k : kKinds) cases.push_back({&row, k});

  // A few children at a time, each under its watch.
  const std::size_t parallel = 6;
  std::size_t next = 0, running = 0, done = 0;
  std::vector<std::size_t> active;
  while (done < cases.size()) {
    while (running < parallel && next < cases.size()) {
      Case &c = cases[next];
      Prepare(c, shared);
      const bool big = c.kind.kind == Kind::LongLine || c.kind.kind == Kind::MillionLines ||
                       c.kind.kind == Kind::Growing;
      c.pid = StartCase(c.root, c.row->procedure, c.row->index, ScriptOf(c), c.row->prepare);
      // Processor seconds far past what the work takes: a million lines take
      // a few, the small inputs a fraction of one.
      c.watch = cases::CaseWatch(c.pid, big ? 300 : 60);
      active.push_back(next++);
      ++running;
    }
    for (auto it = active.begin(); it != active.end();) {
      Case &c = cases[*it];
      if (c.kind.kind == Kind::Growing) Grow(c.input);
      if (FinishCase(c.pid, c.root, *c.watch, c.outcome)) {
        c.failure = Judge(c);
        c.before.clear();
        std::error_code ec;
        fs::remove_all(c.root, ec);
        it = active.erase(it);
        --running;
        ++done;
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The sound input shows whether the command writes its target at all;
  // where it does, a target that cannot be written must be said.
  std::map<const Row *, bool> controlWrote, controlMade;
  std::map<const Row *, std::string> controlSaid;
  for (const Case &c : cases)
    if (c.kind.kind == Kind::Sound) {
      controlWrote[c.row] = c.wroteTarget;
      controlMade[c.row] = c.made;
      controlSaid[c.row] = Said(c);
    }

  // The outcome, commands × kinds, printed for the record.
  std::string table = "command";
  for (const KindInfo &k : kKinds) table += std::string(" | ") + k.name;
  table += "\n";
  const Row *row = nullptr;
  for (Case &c : cases) {
    const std::string key = c.row->procedure + std::to_string(c.row->index);
    if (c.failure == "ok" && c.kind.target && controlWrote[c.row] && !c.namesTarget)
      c.failure = "unsaid";
    // The same points in UTF-8 or UTF-16 are the sound input: what the
    // command says of them is what it says of the sound one.
    if ((c.failure == "silent" || c.failure == "file-unnamed") && SameText(c.kind.kind) &&
        Said(c) == controlSaid[c.row])
      c.failure = "ok";
    // So are damaged values to a command that reads none.
    if (!c.row->readsValues && ValueDamage(c.kind.kind) && c.failure != "hang" &&
        c.failure != "crash" && Said(c) == controlSaid[c.row])
      c.failure = "ok";
    // Names whose GBK bytes read as UTF-8 too are read as GBK: the result is
    // the sound one's. A file mixing encodings is read line by line, or
    // refused naming the line.
    if (c.failure == "ok" && controlMade[c.row] && !c.made) {
      bool namedLine = false;
      for (const auto &m : c.outcome.messages)
        namedLine = namedLine || (Has(m.text, c.input.filename().string()) && Has(m.text, "行"));
      if (c.kind.kind == Kind::GbkLikeUtf8 || (c.kind.kind == Kind::MixedLines && !namedLine))
        c.failure = "misread";
    }
    if (c.failure == "ok") c.failure.clear();
    if (row != c.row) {
      if (row) table += "\n";
      row = c.row;
      table += key;
    }
    table += " | " + (c.failure.empty() ? std::string("ok") : c.failure);
    if (!c.failure.empty()) {
      std::string said;
      for (const auto &m : c.outcome.messages) said += "\n    box: " + m.text;
      for (const auto &p : c.outcome.prompts) said += "\n    line: " + p;
      ADD_FAILURE() << key << " / " << c.kind.name << ": " << c.failure << said << c.wrote
                    << "\n    drew: " << c.outcome.entitiesAdded;
    }
  }
  std::printf("%s\n", table.c_str());
  std::error_code ec;
  fs::remove_all(shared, ec);
}

// ---- discovery ----------------------------------------------------------------
// Not a test: lists the commands of the table that ask for a file or write
// one, to keep the rows above complete. Run with
//   app_tests --gtest_filter='*ListFileCommands' --gtest_also_run_disabled_tests

TEST(FileDamage, DISABLED_ListFileCommands) {
  std::set<std::pair<std::string, int>> seen;
  for (const MenuEntry &e : CommandTable()) {
    if (e.procedure.empty()) continue;
    const std::pair<std::string, int> key{std::string(e.procedure), e.index < 0 ? 0 : e.index};
    if (!seen.insert(key).second) continue;
    const fs::path root = test::FreshTestFolder("probe");
    fs::create_directories(root / "in");
    WriteBytes(root / "in" / "a.txt", Damaged(Kind::Sound));
    Scripted s;
    for (int i = 0; i < 6; ++i) s.files.push_back((root / "in" / "a.txt").string());
    s.folders = {(root / "in").string(), (root / "in").string()};
    const Outcome o = RunCase(root, key.first, key.second, s, 60);
    std::string written;
    for (const auto &[p, b] : Snapshot(root))
      if (p.parent_path() != root / "in" && p.filename() != "Varnoth.ini")
        written += " " + fs::relative(p, root).string();
    if (o.fileRequests > 0 || !written.empty() || !o.finished)
      std::printf("ROW %s %d files=%d finished=%d wrote=%s\n", key.first.c_str(), key.second,
                  o.fileRequests, o.finished, written.c_str());
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace varnoth

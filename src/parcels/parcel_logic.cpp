/*
 * Rules behind the parcel commands, kept free of the drawing: the table of record checks, the
 * lines each output writes, the backup file's lines, the banding and numbering of pre-numbers,
 * land-use normalisation and small labels. Every function takes a record, text or coordinates and
 * returns a value, so the commands in parcel_commands.cpp can run them while walking and the
 * results can be checked without a drawing.
 */
#include "parcels/parcel_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "common/fields.h"
#include "common/numfmt.h"
#include "parcels/boundary_points.h"
#include "sheets/sheets.h"

namespace varnoth::parcels {

namespace {

// A blank item counts as empty; Shorter measures in TextLength units after trimming.
bool Empty(const ParcelXData &r, int i) { return r.trimmed(i).empty(); }
bool Shorter(const ParcelXData &r, int i, int n) { return TextLength(r.trimmed(i)) < n; }

}  // namespace

const std::vector<ParcelCheck> &ParcelChecks() {
  // Each row pairs the check's number, the button that runs it and a test that is true when the
  // record fails.
  static const std::vector<ParcelCheck> checks = {
      {2, "Command19", [](const ParcelXData &r) { return r.size() != kParcelItems; }},
      {4, "Command4",
       [](const ParcelXData &r) {
         // The number must be present and exactly nine characters long, the length PreNumberText's
         // two, two and five digit patterns add up to.
         return Empty(r, kItemNumber) || TextLength(r.trimmed(kItemNumber)) != 9;
       }},
      {5, "Command5", [](const ParcelXData &r) { return Empty(r, kItemLandUse); }},
      {6, "Command6", [](const ParcelXData &r) { return Empty(r, kItemOwner); }},
      {7, "Command7",
       [](const ParcelXData &r) {
         // Grades A to D pass in either case; a blank grade fails.
         const std::string g = UpperAscii(r.trimmed(kItemGrade));
         return g != "A" && g != "B" && g != "C" && g != "D";
       }},
      {8, "Command8", [](const ParcelXData &r) { return Shorter(r, kItemPreNumber, 4); }},
      {9, "Command2", [](const ParcelXData &r) { return Shorter(r, kItemCertificate, 9); }},
      {10, "Command9", [](const ParcelXData &r) { return Shorter(r, kItemUse, 2); }},
      {11, "Command1",
       [](const ParcelXData &r) {
         return Empty(r, kItemEast) || Empty(r, kItemSouth) || Empty(r, kItemWest) ||
                Empty(r, kItemNorth);
       }},
      {12, "Command15",
       [](const ParcelXData &r) {
         return Empty(r, kItemReviewDate) || Empty(r, kItemRegisterDate);
       }},
  };
  return checks;
}

const ParcelCheck *FindParcelCheck(std::string_view button) {
  // A linear search over the table; a button with no row gives nullptr.
  for (const ParcelCheck &c : ParcelChecks())
    if (c.button == button) return &c;
  return nullptr;
}

bool FailsStreetBlock(const ParcelXData &record, std::string_view key) {
  // The first four characters of the number must equal the key, e.g. key "0105" passes number
  // "010500930".
  return CharLeft(record.trimmed(kItemNumber), 4) != key;
}

// ---- outputs

const std::array<AttributeRow, 24> &AttributeOptions() {
  using E = EmptyRule;
  // Indexed by Option1 of the check window: caption, record item and what to do when the item is
  // empty.
  static const std::array<AttributeRow, 24> rows = {{
      {"权利人", 3, E::Marker},    {"预编号", 42, E::Marker},         {"主管部门", 8, E::NoLine},
      {"批准用途", 36, E::Marker}, {"法人代表", 10, E::NoLine},       {"法人身份证", 12, E::NoLine},
      {"法人电话", 14, E::NoLine}, {"代理人", 16, E::NoLine},         {"代理身份证", 18, E::NoLine},
      {"代理电话", 20, E::NoLine}, {"单位性质", 52, E::Marker},       {"权属性质", 54, E::Marker},
      {"权属来源", 34, E::NoLine}, {"土地所有者", 38, E::NoLine},     {"使用权类型", 56, E::Marker},
      {"门排号", 60, E::NoLine},   {"通讯地址", 22, E::NoLine},       {"标定地价", 66, E::NoLine},
      {"申请地价", 68, E::NoLine}, {"申报建筑物权属", 40, E::NoLine}, {"土地证号", 44, E::Marker},
      {"登记日期", 48, E::Date},   {"审核日期", 46, E::Date},         {"终止日期", 50, E::Date},
  }};
  return rows;
}

const std::array<AttributeRow, 26> &AttributeFiles() {
  using E = EmptyRule;
  // Each caption is also the path Command3 writes that attribute to.
  static const std::array<AttributeRow, 26> rows = {{
      {"d:\\权利人.txt", 3, E::Marker},        {"d:\\主管部门.txt", 8, E::NoLine},
      {"d:\\法人代表.txt", 10, E::NoLine},     {"d:\\法人身份证.txt", 12, E::NoLine},
      {"d:\\法人电话.txt", 14, E::NoLine},     {"d:\\代理人.txt", 16, E::NoLine},
      {"d:\\代理人身份证.txt", 18, E::NoLine}, {"d:\\代理人电话.txt", 20, E::NoLine},
      {"d:\\通信地址.txt", 22, E::NoLine},     {"d:\\土地座落.txt", 24, E::NoLine},
      {"d:\\权属来源.txt", 34, E::NoLine},     {"d:\\批准用途.txt", 36, E::Marker},
      {"d:\\土地所有者.txt", 38, E::NoLine},   {"d:\\申报建筑物权属.txt", 40, E::NoLine},
      {"d:\\预编号.txt", 42, E::Marker},       {"d:\\土地证号.txt", 44, E::Marker},
      {"d:\\审核日期.txt", 46, E::Date},       {"d:\\登记日期.txt", 48, E::Date},
      {"d:\\终止日期.txt", 50, E::Date},       {"d:\\单位性质.txt", 52, E::NoLine},
      {"d:\\权属性质.txt", 54, E::Marker},     {"d:\\土地等级.txt", 58, E::NoLine},
      {"d:\\门牌号.txt", 60, E::NoLine},       {"d:\\建筑面积.txt", 64, E::NoLine},
      {"d:\\标定地价.txt", 66, E::NoLine},     {"d:\\申报地价.txt", 68, E::NoLine},
  }};
  return rows;
}

std::optional<std::string> ParcelDateCheck(const ParcelXData &record, int item, int tolerance) {
  const std::string number = record.trimmed(kItemNumber);
  const std::string date = record.trimmed(item);
  const std::string year = TrimBlanks(CharMid(record.trimmed(kItemCertificate), 6, 4));
  // An empty end date is allowed; every other date must be there.
  if (item == kItemEndDate && date.empty()) return std::nullopt;
  std::vector<std::string> parts;
  if (!date.empty()) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t dot = date.find('.', from);
      // Splits on dots, e.g. "2003.5.12" gives "2003", "5" and "12"; missing parts read as empty.
      parts.push_back(date.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
  }
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  std::string flags;
  if (parts.size() < 3) flags = "数据不完整 ";
  // Assignments rather than appends: an empty date replaces the incomplete-data flag, and a year
  // off by more than tolerance replaces both; month and day flags are added after.
  if (date.empty()) flags = std::string(26, '*');
  if (std::fabs(BoxNumber(year) - BoxNumber(part(0))) > tolerance) flags = "[年?] ";
  const double month = BoxNumber(part(1)), day = BoxNumber(part(2));
  // E.g. certificate year "2003", date "2003.13.5" and tolerance 0 flag only "[月?] ".
  if (!(month > 0 && month <= 12)) flags += "[月?] ";
  if (!(day > 0 && day <= 31)) flags += "[日?]";
  if (flags.empty()) return std::nullopt;
  return number + ": 证年份" + year + "  " + date + " " + flags;
}

std::optional<std::string> AttributeLine(const ParcelXData &record, const AttributeRow &row,
                                         int markerLength) {
  // Date rows run their own check and give a line only for a faulty date.
  if (row.empty == EmptyRule::Date)
    return ParcelDateCheck(record, row.item, DateTolerance(row.item));
  std::string value = record.trimmed(row.item);
  if (value.empty()) {
    if (row.empty == EmptyRule::NoLine) return std::nullopt;
    // An empty item gives markerLength asterisks where the rule keeps a line for it.
    value = std::string(static_cast<std::size_t>(markerLength), '*');
  }
  return record.trimmed(kItemNumber) + ": " + value;
}

std::optional<std::string> NoteListLine(const ParcelXData &record, const std::string &note) {
  // A note of seven characters or fewer after trimming gives no line, as does a record missing any
  // of the four items.
  if (TextLength(TrimBlanks(note)) <= 7) return std::nullopt;
  for (int i : {kItemNumber, kItemOwner, kItemGrade, kItemCertificate})
    if (!record.has(i)) return std::nullopt;
  return record.text(kItemNumber) + " [" + record.text(kItemGrade) + "] " +
         record.text(kItemCertificate) + " " + record.text(kItemOwner) + " " + note;
}

std::optional<std::string> InfoListLine(const ParcelXData &record) {
  if (!record.has(kItemRegisterDate)) return std::nullopt;
  std::string line;
  // These items, each followed by a space, then the register date; a record without that date
  // gives no line.
  for (int i : {2, 42, 3, 36, 6, 44, 24}) line += record.text(i) + " ";
  return line + record.text(kItemRegisterDate);
}

// ---- backup

std::vector<std::string> BackupLines(const cad::XItems &items,
                                     const std::vector<std::pair<double, double>> &vertices,
                                     const std::optional<ParcelNote> &note) {
  std::vector<std::string> lines;
  // The extra four hold the EOF line and up to three note lines.
  lines.reserve(items.size() + vertices.size() + 4);
  // One line per item: its index from 0, its code and its value, comma separated.
  for (std::size_t i = 0; i < items.size(); ++i)
    lines.push_back(PlainNumber(static_cast<double>(i)) + "," +
                    PlainNumber(static_cast<double>(items[i].code)) + "," +
                    cad::VariantText(items[i].value));
  for (const auto &[x, y] : vertices) lines.push_back(PlainNumber(x) + "," + PlainNumber(y));
  lines.emplace_back("EOF");
  // The three note entries follow EOF, or one line saying there is no extension dictionary.
  if (note) {
    lines.push_back("附记：" + (*note)[0]);
    lines.push_back("界址线类别：" + (*note)[1]);
    lines.push_back("使用权面积：" + (*note)[2]);
  } else {
    lines.emplace_back("扩展字典：无");
  }
  return lines;
}

// ---- pre-numbering

std::vector<NumberedText> PreNumberBands(const std::vector<std::pair<double, double>> &positions) {
  const std::size_t n = positions.size();
  std::vector<NumberedText> list(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Positions are rounded to two decimals before banding, so texts that differ below that share
    // a row.
    list[i].x = std::strtod(NumberPattern(positions[i].first, "0.00").c_str(), nullptr);
    list[i].y = std::strtod(NumberPattern(positions[i].second, "0.00").c_str(), nullptr);
  }
  if (n == 0) return list;
  double top = list[0].y, bottom = list[0].y;
  for (const NumberedText &t : list) {
    if (t.y > top) top = t.y;
    if (t.y < bottom) bottom = t.y;
  }
  // Sorted once from the top down; each band is then a run of this order.
  std::vector<std::size_t> byY(n);
  std::iota(byY.begin(), byY.end(), 0);
  std::stable_sort(byY.begin(), byY.end(),
                   [&](std::size_t a, std::size_t b) { return list[a].y > list[b].y; });
  int serial = 1;
  std::size_t next = 0;
  std::vector<std::size_t> band;
  // Bands six units high from the top down; each takes every text above Y − 6 not yet taken. E.g.
  // y values 100, 97, 93 and 88 give bands {100, 97}, {93} and {88}, numbered 1 2, 3 and 4.
  for (double Y = top; Y >= bottom && next < n; Y -= 6) {
    band.clear();
    while (next < n && list[byY[next]].y > Y - 6) band.push_back(byY[next++]);
    // A band with no text uses no serial.
    if (band.empty()) continue;
    std::sort(band.begin(), band.end());  // the order of the position list
    // Within a band the texts go left to right by x.
    for (std::size_t a = 0; a < band.size(); ++a)
      for (std::size_t b = a + 1; b < band.size(); ++b)
        if (list[band[b]].x < list[band[a]].x) std::swap(band[a], band[b]);
    for (std::size_t i : band) list[i].serial = serial++;
  }
  // Numbered in serial order.
  std::vector<NumberedText> out;
  out.reserve(n);
  // Only entries a band gave a serial above zero are kept, then ordered by serial.
  for (const NumberedText &t : list)
    if (t.serial > 0) out.push_back(t);
  std::sort(out.begin(), out.end(),
            [](const NumberedText &a, const NumberedText &b) { return a.serial < b.serial; });
  return out;
}

std::string PreNumberText(long street, long block, int serial) {
  return NumberPattern(static_cast<double>(street), "00") +
         NumberPattern(static_cast<double>(block), "00") +
         NumberPattern(static_cast<double>(serial), "00000");
}

// ---- normalisation, find, labels

LandUseFix NormaliseLandUse(const std::string &trimmedValue) {
  LandUseFix fix{trimmedValue};
  // Values of at most three characters are rewritten through pattern "000"; anything still longer
  // than three afterwards is marked for a person.
  if (TextLength(fix.value) <= 3) {
    fix.value = NumberPattern(fix.value, "000");
    fix.rewritten = true;
  }
  fix.marked = TextLength(fix.value) > 3;
  return fix;
}

bool RecordHolds(const ParcelXData &record, const std::string &text) {
  // Any item equal to the text counts; no trimming is done here.
  for (int i = 0; i < record.size(); ++i)
    if (record.text(i) == text) return true;
  return false;
}

std::optional<std::string> DifferenceLabel(const std::string &useArea,
                                           const std::string &parcelArea) {
  // A blank use area gives no label; otherwise the use area minus the parcel area, in pattern
  // "0.00".
  if (TrimBlanks(useArea).empty()) return std::nullopt;
  return "差值" + NumberPattern(BoxNumber(useArea) - BoxNumber(parcelArea), "0.00");
}

std::string ParcelSheet(double e, double n) {
  // The point is snapped to its sheet's corner first, and the name is formed from that corner.
  const sheets::SheetCorner c = sheets::SnapTfh500(e, n);
  return sheets::FormatTfh500(c.e, c.n);
}

}  // namespace varnoth::parcels

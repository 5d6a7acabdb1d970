/*
 * Converts between places and sheet numbers of the national map series. MAPname gives the
 * ten-character new number of the sheet holding a point. NewTfhToOld and oldTOnewMAP translate new
 * numbers to the dash-separated old form and back for 1:100 000 to 1:10 000; on a bad number they
 * return nullopt, or, in their UiServices overloads, show an error box and return empty text.
 * SheetExtentOf turns a new number back into its edges, which ProjectSheetCorners projects.
 * ComputeHistoryBookHeader chains these steps to fill a map-history book header.
 */
#include "geodesy/sheets.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/angles.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/ui.h"
#include "common/vberror.h"

namespace varnoth::geodesy {

namespace {

// Each row pairs a denominator with its letter and the sheet size as packed angles (1:250 000 has
// 1.0 and 1.3, that is 1° and 1°30′). The lookups below search the rows in order and return
// nullptr when nothing matches.
constexpr std::array<SheetScale, 7> kScales{{
    {500000, 'B', 2.0, 3.0, 12800},
    {250000, 'C', 1.0, 1.3, 6400},
    {100000, 'D', 0.2, 0.3, 3200},
    {50000, 'E', 0.1, 0.15, 1600},
    {25000, 'F', 0.05, 0.073, 800},
    {10000, 'G', 0.023, 0.0345, 400},
    {5000, 'H', 0.0115, 0.01525, 200},
}};

// The 1:25 000 suffixes by the sheet's place k (1 to 16) inside its
// 1:100 000 sheet, counted row by row from the north-west.
constexpr std::array<std::string_view, 16> kSuffix25k{"A-1", "A-2", "B-1", "B-2", "A-3", "A-4",
                                                      "B-3", "B-4", "C-1", "C-2", "D-1", "D-2",
                                                      "C-3", "C-4", "D-3", "D-4"};

// Sheets along each side of a 1:100 000 sheet, by scale letter.
int SubSheetsPerSide(char letter) {
  // Returns zero for letters with no old-form conversion, which NewTfhToOld takes as a bad number.
  switch (letter) {
    case 'D':
      return 1;
    case 'E':
      return 2;
    case 'F':
      return 4;
    case 'G':
      return 8;
    default:
      return 0;
  }
}

// A whole number written in three digits.
std::string ThreeDigits(double v) { return NumberPattern(v, "000"); }

// A field that must hold a whole number (digits only).
std::optional<int> WholeNumber(std::string_view text) {
  // At most six digits keep v below a million, so the int cannot overflow; signs and blanks are
  // rejected.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

int CeilDiv(int a, int b) { return a / b + (a % b != 0 ? 1 : 0); }
// Gives the remainder counted from 1 instead of 0: ModOrDivisor(24, 12) = 12 and ModOrDivisor(13,
// 12) = 1.
int ModOrDivisor(int a, int b) {
  const int r = a % b;
  return r == 0 ? b : r;
}

void ShowBadNumber(UiServices &ui) {
  ui.messageBox(std::string(kBadSheetNumberText), "错误", MsgIcon::Stop);
}

}  // namespace

const std::array<SheetScale, 7> &SheetScales() { return kScales; }

const SheetScale *ScaleByDenominator(int denominator) {
  for (const SheetScale &s : kScales) {
    if (s.denominator == denominator) return &s;
  }
  return nullptr;
}

const SheetScale *ScaleByLetter(char letter) {
  for (const SheetScale &s : kScales) {
    if (s.letter == letter) return &s;
  }
  return nullptr;
}

// The point's 4° band gives the row letter, and its 6° column plus 31 gives the zone; rows inside
// the band count from the north. At 1:10 000 (2′30″ by 3′45″), 39°30′N 116°30′E gives band 9 (J),
// zone 19 + 31 = 50, row 96 − 84 = 12 and column 40 + 1 = 41, so J50G012041.
NationalSheetNumber MAPname(double jingdu, double weidu, int biliche) {
  const SheetScale *scale = ScaleByDenominator(biliche);
  if (scale == nullptr) throw std::invalid_argument("sheet scale");
  const double dB = DmsToDeg(scale->packedHeight);
  const double dL = DmsToDeg(scale->packedWidth);
  const double b = DmsToDeg(weidu);
  const double l = DmsToDeg(jingdu);
  double rowBand = std::floor(b / 4);
  double zone = std::floor(l / 6) + 31;
  const double rows = 4 / dB;
  // The added 0.0001 puts a point within a ten-thousandth of a sheet south (west) of a sheet line
  // into the sheet north (east) of that line.
  double row = rows - std::floor((b - 4 * rowBand) / dB + 0.0001);
  double column = std::floor((l - 6 * std::trunc(l / 6)) / dL + 0.0001) + 1;
  // The sheet-line tolerance may carry a point a hair inside the south (west)
  // edge of the next 1:1 000 000 sheet into that sheet: row "000" becomes the
  // southernmost row of the sheet to the north, a column past the last the
  // first column of the sheet to the east.
  if (std::lround(row) < 1) {
    rowBand += 1;
    row = rows;
  }
  if (std::lround(column) > std::lround(6 / dL)) {
    zone += 1;
    column = 1;
  }
  std::string result(1, static_cast<char>('A' + static_cast<int>(rowBand)));
  result += PlainNumber(zone);
  result += scale->letter;
  result += ThreeDigits(row);
  result += ThreeDigits(column);
  return result;
}

NationalSheetNumber MAPname(std::string_view jingdu, std::string_view weidu, int biliche) {
  return MAPname(ReadNumber(jingdu), ReadNumber(weidu), biliche);
}

std::optional<NationalSheetNumber> NewTfhToOld(std::string_view number) {
  const std::string s = UpperAscii(number);
  // Lengths are checked before indexing. The letter sits at index 3 and the row at 4 to 6, while
  // the column is the last three characters, whatever the length.
  if (s.size() < 4) return std::nullopt;
  const char letter = s[3];
  const int f = SubSheetsPerSide(letter);
  if (f == 0) return std::nullopt;
  if (s.size() < 7) return std::nullopt;
  // Row and column are read as numbers: blanks around the digits do not count
  // ("F40E010010 " reads the column "10 " as 10).
  const std::optional<int> r = WholeNumber(TrimBlanks(std::string_view(s).substr(4, 3)));
  const std::optional<int> c = WholeNumber(TrimBlanks(std::string_view(s).substr(s.size() - 3)));
  if (!r || !c) return std::nullopt;
  // A row or column outside the grid of the scale names no sheet.
  const int grid = 12 * f;
  if (*r < 1 || *r > grid || *c < 1 || *c > grid) return std::nullopt;
  // n is the 1:100 000 sheet inside the 1:1 000 000 sheet, and k is the place inside n; both count
  // from 1, row by row from the north-west. For F40E010010, f = 2, n = 4 × 12 + 5 = 53 and k = 1 ×
  // 2 + 2 = 4, giving F-40-53-D.
  const int n = (CeilDiv(*r, f) - 1) * 12 + CeilDiv(*c, f);
  const int k = (ModOrDivisor(*r, f) - 1) * f + ModOrDivisor(*c, f);
  std::string suffix;
  switch (letter) {
    case 'E':
      suffix = std::string("-") + static_cast<char>('A' + k - 1);
      break;
    case 'F':
      suffix = "-" + std::string(kSuffix25k[k - 1]);
      break;
    case 'G':
      suffix = "-(" + PlainNumber(k) + ")";
      break;
    default:
      break;
  }
  return s.substr(0, 1) + "-" + s.substr(1, 2) + "-" + PlainNumber(n) + suffix;
}

NationalSheetNumber NewTfhToOld(std::string_view number, UiServices &ui) {
  std::optional<NationalSheetNumber> r = NewTfhToOld(number);
  if (!r) {
    ShowBadNumber(ui);
    return {};
  }
  return *r;
}

namespace {

std::optional<NationalSheetNumber> OldToNew(std::string_view oldTOnewSTR, int BLC) {
  const std::string s = UpperAscii(oldTOnewSTR);
  char letter = 0;
  int f = 0;
  // The scale picks the new letter and f, the number of sheets per side of a 1:100 000 sheet;
  // other denominators name no sheet.
  switch (BLC) {
    case 10000:
      letter = 'G';
      f = 8;
      break;
    case 25000:
      letter = 'F';
      f = 4;
      break;
    case 50000:
      letter = 'E';
      f = 2;
      break;
    case 100000:
      letter = 'D';
      f = 1;
      break;
    default:
      return std::nullopt;
  }
  int k = 0;
  // 1:50 000 takes k from its last letter, A to D. 1:25 000 looks its last three characters up in
  // kSuffix25k, so B-3 gives 7.
  if (BLC == 50000) {
    if (s.empty()) return std::nullopt;
    const char last = s.back();
    if (last < 'A' || last > 'D') return std::nullopt;
    k = last - 'A' + 1;
  } else if (BLC == 25000) {
    if (s.size() < 3 || s[s.size() - 2] != '-' ||
        static_cast<unsigned char>(s.back()) > static_cast<unsigned char>('4')) {
      return std::nullopt;
    }
    const std::string_view tail = std::string_view(s).substr(s.size() - 3);
    for (int i = 0; i < 16; ++i) {
      if (kSuffix25k[i] == tail) k = i + 1;
    }
    if (k == 0) return std::nullopt;  // "A-0" and the like name no sheet
  }
  std::vector<std::string> fields;
  {
    std::size_t start = 0;
    while (true) {
      // The text is split at every dash, with empty pieces kept: J-49-21-(21) gives J, 49, 21 and
      // (21).
      const std::size_t dash = s.find('-', start);
      fields.push_back(
          s.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
      if (dash == std::string::npos) break;
      start = dash + 1;
    }
  }
  if (fields.size() < 3) return std::nullopt;
  const std::optional<double> nValue = TryReadNumber(fields[2]);
  if (!nValue || *nValue != std::floor(*nValue) || *nValue < 1 || *nValue > 144) {
    return std::nullopt;
  }
  const int n = static_cast<int>(*nValue);
  // The fourth field loses its first and last characters, the brackets, since the text must end in
  // ')'.
  if (BLC == 10000) {
    if (s.back() != ')' || fields.size() < 4 || fields[3].size() < 2) return std::nullopt;
    const std::optional<double> kValue =
        TryReadNumber(std::string_view(fields[3]).substr(1, fields[3].size() - 2));
    if (!kValue || *kValue != std::floor(*kValue) || *kValue < 1 || *kValue > 64) {
      return std::nullopt;
    }
    k = static_cast<int>(*kValue);
  }
  int row = 0;
  int column = 0;
  const int nc = ModOrDivisor(n, 12);
  // Rows and columns count sheets of the target scale across the 1:1 000 000 sheet. For
  // J-49-21-(21) at 1:10 000, n = 21 gives band row 2 and column 9. With k = 21, row = 1 × 8 + 3 =
  // 11 and column = 8 × 8 + 5 = 69, so J49G011069.
  if (BLC == 100000) {
    row = CeilDiv(n, 12);
    column = nc;
  } else {
    row = (CeilDiv(n, 12) - 1) * f + CeilDiv(k, f);
    column = (nc - 1) * f + ModOrDivisor(k, f);
  }
  return fields[0] + fields[1] + letter + ThreeDigits(row) + ThreeDigits(column);
}

}  // namespace

std::optional<NationalSheetNumber> oldTOnewMAP(std::string_view oldTOnewSTR, int BLC) {
  try {
    return OldToNew(oldTOnewSTR, BLC);
  } catch (const VbError &) {
    return std::nullopt;  // a sheet number beyond the range of a number
  }
}

NationalSheetNumber oldTOnewMAP(std::string_view oldTOnewSTR, int BLC, UiServices &ui) {
  std::optional<NationalSheetNumber> r = oldTOnewMAP(oldTOnewSTR, BLC);
  if (!r) {
    ShowBadNumber(ui);
    return {};
  }
  return *r;
}

std::optional<SheetExtent> SheetExtentOf(std::string_view number) {
  // Reverses MAPname: the west edge is the zone's 6° column plus c − 1 widths, and the south edge
  // is the letter's 4° band (A as 0) plus the rows below r. J50G012041 gives 114 + 40 × 0.0625 =
  // 116.5 and 36 + 84 × 2′30″ = 39.5 degrees.
  if (number.size() != 10) return std::nullopt;
  const char rowLetter = number[0];
  if (rowLetter < 'A' || rowLetter > 'Z') return std::nullopt;
  const SheetScale *scale = ScaleByLetter(number[3]);
  const std::optional<int> z = WholeNumber(number.substr(1, 2));
  const std::optional<int> r = WholeNumber(number.substr(4, 3));
  const std::optional<int> c = WholeNumber(number.substr(7, 3));
  if (scale == nullptr || !z || !r || !c) return std::nullopt;
  const double dB = DmsToDeg(scale->packedHeight);
  const double dL = DmsToDeg(scale->packedWidth);
  SheetExtent e;
  e.scale = scale;
  e.west = 6 * (*z - 31) + (*c - 1) * dL;
  e.south = 4 * (rowLetter - 64 - 1) + (4 / dB - *r) * dB;
  e.east = e.west + dL;
  e.north = e.south + dB;
  return e;
}

SheetCorners ProjectSheetCorners(const SheetExtent &e, double l0,
                                 const ProjectionSettings &settings) {
  // Edges are decimal degrees, so DegToDms makes the packed angles the projection reads; l0 is
  // taken as packed. Corners come back SW, SE, NE, NW.
  auto corner = [&](double b, double l) {
    return ZuoBiaoZhengSuan(DegToDms(b), DegToDms(l), l0, settings);
  };
  return {corner(e.south, e.west), corner(e.south, e.east), corner(e.north, e.east),
          corner(e.north, e.west)};
}

std::array<std::string, 5> CornerListLines(std::string_view number, const SheetCorners &c) {
  auto line = [](std::string_view name, const PlanePoint &p) {
    return std::string(name) + "：   X：" + NumberPattern(p.x, ".000") + "   Y：" +
           NumberPattern(p.y, ".000");
  };
  return {"图号：" + std::string(number), line("西南", c.sw), line("东南", c.se),
          line("东北", c.ne), line("西北", c.nw)};
}

namespace {

// d°mm′ss″ of decimal degrees, the seconds cut (not rounded) after a nudge of
// 0.036″ that keeps a whole second from falling to the one below.
std::string DegreeText(double degrees) {
  // 116.5 becomes about 116.300036 packed; its fraction cut at four digits gives 3000, written
  // 116°30′00″.
  const double p = DegToDms(degrees + 0.00001);
  const double whole = std::floor(p);
  const std::string mmss = NumberPattern(std::floor((p - whole) * 10000), "0000");
  return PlainNumber(whole) + "°" + mmss.substr(0, 2) + "′" + mmss.substr(2, 2) + "″";
}

double Distance(const PlanePoint &a, const PlanePoint &b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

std::optional<HistoryBookHeader> ComputeHistoryBookHeader(std::string_view text,
                                                          const ProjectionSettings &settings) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  const std::string s = UpperAscii(t);
  const std::optional<SheetExtent> e = SheetExtentOf(s);
  if (!e) return std::nullopt;
  HistoryBookHeader h;
  h.number = s;
  // the book's meridian follows the dialog's suggestion from the packed west
  // edge (111°52′30″ counts as 112 and gives 114; 111°45′ gives 111)
  h.centralMeridian = SuggestedZoneMeridian(DegToDms(e->west));
  h.west = DegreeText(e->west);
  h.south = DegreeText(e->south);
  h.east = DegreeText(e->east);
  h.north = DegreeText(e->north);
  const SheetCorners c = ProjectSheetCorners(*e, h.centralMeridian, settings);
  // Distances in metres divided by 10 are millimetres at 1:10 000.
  h.northSide = Distance(c.ne, c.nw) / 10;
  h.southSide = Distance(c.sw, c.se) / 10;
  h.westSide = Distance(c.sw, c.nw) / 10;
  h.eastSide = Distance(c.se, c.ne) / 10;
  h.diagonalSwNe = Distance(c.sw, c.ne) / 10;
  h.diagonalSeNw = Distance(c.se, c.nw) / 10;
  // Each neighbour is the 1:10 000 sheet holding a point 0.003° past one edge, near a corner of
  // that edge, whatever the scale of the sheet itself.
  auto neighbour = [](double l, double b) { return MAPname(DegToDms(l), DegToDms(b), 10000); };
  h.eastSheet = neighbour(e->east + 0.003, e->south + 0.003);
  h.southSheet = neighbour(e->west + 0.003, e->south - 0.003);
  h.westSheet = neighbour(e->west - 0.003, e->south + 0.003);
  h.northSheet = neighbour(e->west + 0.003, e->north + 0.003);
  return h;
}

std::array<HistoryBookHeader::Cell, 16> HistoryBookHeader::Cells() const {
  // Each cell is its row and column in the book's header table; lengths get two decimals and mm.
  auto mm = [](double v) { return NumberPattern(v, "0.00") + "mm"; };
  return {{{1, 4, number},
           {2, 2, PlainNumber(centralMeridian) + "°00′00″"},
           {3, 3, "X:" + west},
           {4, 3, "Y:" + south},
           {5, 3, "X:" + east},
           {6, 3, "Y:" + north},
           {7, 3, mm(northSide)},
           {7, 5, mm(southSide)},
           {8, 3, mm(westSide)},
           {8, 5, mm(eastSide)},
           {9, 4, mm(diagonalSwNe)},
           {9, 6, mm(diagonalSeNw)},
           {21, 3, eastSheet},
           {21, 4, southSheet},
           {21, 5, westSheet},
           {21, 6, northSheet}}};
}

}  // namespace varnoth::geodesy

/*
 * Turns measured areas, layer names and sheet cells into the texts and tables of the area
 * commands, with no drawing or sheet access of its own. Numbers arrive as arguments and cell reads
 * through a callback. The report functions format square metres and mu with fixed patterns, and
 * the land-class functions build a code table from layer names, then add each polygon's area to
 * it. The analysis functions sort parsed records and pair neighbours, and DrawTable maps sheet
 * cell geometry to drawing lines and texts.
 */
#include <algorithm>
#include <cmath>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "landuse/area.h"

namespace varnoth::landuse {

namespace {

// The form that codes and cell texts take before any comparison; both sides of every comparison
// pass through it.
std::string Key(std::string_view s) { return UpperAscii(TrimBlanks(s)); }

}  // namespace

// ---- report texts --------------------------------------------------------------

std::string MeasureReport(long count, long invalid, double total) {
  // The counts are always printed; an infinite or NaN total gives the out-of-range words in place
  // of the area line. A total of 250.5 gives "250.50" m² and 250.5 × 0.0015 = 0.37575, printed
  // "0.376" mu.
  return "\r\n共获取实体数:" + StrNumber(double(count)) +
         " 个 : 其中无效实体:" + StrNumber(double(invalid)) + "\r\n\r\n" +
         (std::isfinite(total) ? "面积:" + NumberPattern(total, "0.00") + "平方米(合" +
                                     NumberPattern(total * kMuPerSquareMetre, "0.000") + "亩)"
                               : std::string(kTotalBeyondRange));
}

std::string FormulaAreaLine(long serial, double area, bool forFile) {
  // forFile puts "." after the serial instead of ":"; the mu figure keeps two decimals here, so
  // 123.45 m² gives 0.185175, printed "0.19".
  return StrNumber(double(serial)) + (forFile ? ".面积:" : ":面积:") + NumberPattern(area, "0.00") +
         "平方米(合" + NumberPattern(area * kMuPerSquareMetre, "0.00") + "亩)";
}

std::string FormulaTotalLine(double total) {
  if (!std::isfinite(total)) return std::string(kTotalBeyondRange);
  return " 总面积:" + NumberPattern(total, "0.00") + "平方米(合" +
         NumberPattern(total * kMuPerSquareMetre, "0.00") + "亩)";
}

std::string ColourTotalText(float total) {
  if (!std::isfinite(total)) return std::string(kTotalBeyondRange);
  // The area is printed from the float itself, while the mu figure is computed in double from that
  // float.
  return "面积总计：" + PlainSingle(total) + "(" +
         NumberPattern(double(total) * kMuPerSquareMetre, "0.000") + "亩)";
}

std::string DifferenceText(double difference) {
  return "差别:" + PlainNumber(difference) + "平方米";
}

std::string ReconcileEndText(long mismatches, long unchecked) {
  const std::string found = "共发现:" + std::to_string(mismatches) + "个。红色线为面积不相符!";
  // Without unchecked polygons the text is the all-clear or the count, e.g. (3, 0) gives
  // "共发现:3个。…". With unchecked ones the all-clear never appears: (0, 2) gives only the unchecked
  // line, (3, 2) the count, CR LF, then that line.
  if (unchecked == 0) return mismatches == 0 ? "没有发现面积有错误！" : found;
  const std::string notCompared =
      "有" + std::to_string(unchecked) + "条多义线的面积数值超出范围，未能核对。";
  return mismatches == 0 ? notCompared : found + "\r\n" + notCompared;
}

std::string AreaNoteText(double area) {
  return NumberPattern(area * kMuPerSquareMetre, "0.000") + "(亩)";
}

std::string HectaresText(float area) {
  // The division is done in float before widening, so the hectare figure carries single-precision
  // rounding; 12345 m² prints as "1.2345".
  return NumberPattern(double(area / 10000.0f), kHectaresPattern);
}

std::string MuText(double area) { return NumberPattern(area * kMuPerSquareMetre, kMuPattern); }

// ---- land-class totals ------------------------------------------------------------

bool IsClassLayer(std::string_view name) { return name.starts_with("地类_"); }
bool IsIslandLayer(std::string_view name) { return name.starts_with("宗地岛_"); }

// Up to eight characters from the fourth on, the part after the three-character prefix "地类_".
std::string LayerAreaCode(std::string_view layerName) { return Key(CharMid(layerName, 4, 8)); }

// Splits at the first three underscores: "宗地岛_A_B_C" gives a "A" and b "B", and the rest is
// ignored. "宗地岛_A" leaves b absent, and a name without "_" leaves a empty and b absent.
IslandFields IslandLayerFields(std::string_view name) {
  IslandFields f;
  const size_t first = name.find('_');
  if (first == std::string_view::npos) return f;
  const size_t second = name.find('_', first + 1);
  f.a = Key(name.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (second != std::string_view::npos) {
    const size_t third = name.find('_', second + 1);
    f.b = Key(name.substr(
        second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
  }
  return f;
}

std::vector<ClassEntry> LandClassTotals(const std::vector<std::string> &layerNames,
                                        const std::vector<ClassPolygon> &polygons) {
  std::vector<ClassEntry> table;
  auto find = [&](const std::string &code) -> ClassEntry * {
    for (ClassEntry &e : table)
      if (e.code == code) return &e;
    return nullptr;
  };
  // One entry per code: layers whose codes agree in their first eight
  // characters share it.
  for (const std::string &name : layerNames)
    if (IsClassLayer(name) && !find(LayerAreaCode(name))) table.push_back({LayerAreaCode(name), 0});
  // Only these first classCount entries, the class layers, receive ordinary polygons; entries
  // appended later are reached only through the island pass.
  const size_t classCount = table.size();
  for (const ClassPolygon &p : polygons) {
    const std::string code = LayerAreaCode(p.layer);
    for (size_t j = 0; j < classCount; ++j)
      if (table[j].code == code) {
        // Each add goes through double and back to float, so the running sum keeps single
        // precision; a polygon whose code matches no class layer adds nothing.
        table[j].area = float(double(table[j].area) + p.area);
        break;
      }
  }
  // An empty island field stands for the first free entry, which follows
  // every listed code.
  for (const std::string &name : layerNames)
    if (IsIslandLayer(name)) {
      const IslandFields f = IslandLayerFields(name);
      if (!f.a.empty() && !find(f.a)) table.push_back({f.a, 0});
    }
  // A known code returns its entry and an unknown non-empty code returns null, so that side of the
  // island is ignored. An empty code appends one empty-code entry on first use, which find returns
  // afterwards.
  auto entryOf = [&](const std::string &code) -> ClassEntry * {
    if (ClassEntry *e = find(code)) return e;
    if (!code.empty()) return nullptr;
    table.push_back({code, 0});
    return &table.back();
  };
  for (const ClassPolygon &p : polygons) {
    if (!IsIslandLayer(p.layer)) continue;
    const float a = float(p.area);
    const IslandFields f = IslandLayerFields(p.layer);
    // A 30 m² polygon on "宗地岛_B_A" with class A at 100 leaves B at 30 and A at 70.
    if (ClassEntry *own = entryOf(f.a)) own->area = own->area + a;
    if (f.b)
      if (ClassEntry *outer = entryOf(*f.b)) outer->area = outer->area - a;
  }
  return table;
}

// Zero entries and entries that are infinite or NaN are skipped, so {A 70, B 30, C inf} totals
// 100.
float ClassTableTotal(const std::vector<ClassEntry> &table) {
  float total = 0;
  for (const ClassEntry &e : table)
    if (e.area != 0 && ClassAreaUsable(e)) total = total + e.area;
  return total;
}

std::optional<int> FindCodeRow(int firstRow, std::string_view code,
                               const std::function<std::optional<std::string>(int row)> &cellText) {
  const std::string want = Key(code);
  // Rows start at no less than 1 and stop at 200; a firstRow of 0 searches rows 1 to 200, and a
  // cell that gives nullopt is passed over.
  for (int row = std::max(firstRow, 1); row <= kAreaTableLastRow; ++row) {
    const std::optional<std::string> text = cellText(row);
    if (text && Key(*text) == want) return row;
  }
  return std::nullopt;
}

// ---- area analysis ----------------------------------------------------------------

std::string AreaRecord(double area, double minx, double miny, double maxx, double maxy) {
  // The area is rounded to two decimals by formatting and re-reading, then narrowed to float, so
  // 123.456 becomes 123.46 before PlainSingle prints it.
  const float rounded = float(LeadingNumberOr0(NumberPattern(area, "0.00")));
  return PadRightW(PlainSingle(rounded), 8) + ", " + NumberPattern(minx, "0") + ", " +
         NumberPattern(miny, "0") + ", " + NumberPattern(maxx, "0") + ", " +
         NumberPattern(maxy, "0");
}

double ToleranceOf(std::string_view text) { return LeadingNumberOr0(text); }

AreaCheckLists AnalyseAreas(std::vector<std::string> records, double tolerance) {
  const size_t n = records.size();
  std::vector<double> area(n);
  // Field 1 is the area; a record whose first field is no number sorts as 0.
  for (size_t i = 0; i < n; ++i) area[i] = LeadingNumberOr0(GetField(records[i], 1));
  // area[] and records[] are swapped together, so each record stays beside its parsed area,
  // largest first.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (area[i] < area[j]) {
        std::swap(area[i], area[j]);
        std::swap(records[i], records[j]);
      }
  AreaCheckLists out;
  out.all.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    // Only neighbours after sorting are compared. With tolerance 1, areas 10.5, 10.0 and 9.2 give
    // two pairs, and 10.0 appears in both; a tolerance of 0 or less gives no pairs.
    if (k + 1 < n && std::fabs(area[k] - area[k + 1]) < tolerance) {
      std::string mark;
      for (int field = 1; field <= 3; ++field)
        if (GetField(records[k], field) == GetField(records[k + 1], field))
          mark += field == 1 ? " ,*" : ",*";
      // The mark is appended before the record goes into `all`, so a marked record carries it in
      // both lists.
      records[k] += mark;
      out.similar.push_back(records[k]);
      out.similar.push_back(records[k + 1]);
      out.similar.emplace_back(kPairSeparator);
    }
    out.all.push_back(records[k]);
  }
  return out;
}

std::optional<ZoomBox> ZoomOfLine(std::string_view line, bool fromSimilarList) {
  // In List2 a line beginning with "-" is a separator. Fields 2 to 5 must all read as numbers,
  // otherwise there is no box.
  if (fromSimilarList && line.starts_with("-")) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<std::string> f = TryGetField(line, i + 2);
    const std::optional<double> d = f ? ReadNumberOrNone(*f) : std::nullopt;
    if (!d) return std::nullopt;
    v[i] = *d;
  }
  if (fromSimilarList) return ZoomBox{v[0] - 20, v[1] - 20, v[2] + 20, v[3] + 20};
  // For the List1 line "123.46  , 10, 20, 30, 40" this gives (-40, -10, 60, 70).
  return ZoomBox{v[0] - 50, v[1] - 30, v[2] + 30, v[3] + 30};
}

std::vector<double> LeaderVertices(double px, double py, double minx, double miny, double maxx,
                                   double maxy) {
  // A box with y from 0 to 5 gives d = 1, so the underline runs from (minx-1, -1) to (maxx+1, -1);
  // each vertex has a z of 0.
  const double d = 0.2 * (maxy - miny);
  return {px, py, 0, minx - d, miny - d, 0, maxx + d, miny - d, 0};
}

// ---- sheet table to drawing ------------------------------------------------------------

namespace {

// Thousands separators are dropped before the test, so "1,234.5" counts as a number and is
// right-aligned under the general alignment.
bool TextReadsAsNumber(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ',') s += c;
  return ReadNumberOrNone(s).has_value();
}

constexpr int kContinuous = 1;

}  // namespace

TableDrawing DrawTable(double offset, const std::vector<TableCell> &cells,
                       const std::vector<TableCell> &lastRow,
                       const std::vector<TableCell> &lastColumn) {
  TableDrawing d;
  const double h = offset;
  for (const TableCell &c : cells) {
    // y = offset - top turns the sheet's downward-growing tops into drawing y that grows upward.
    const double top = h - c.top, bottom = h - c.top - c.height;
    // Each cell draws only its top and left edges; the last row's bottoms and the last column's
    // rights follow after the loop, so a shared edge is drawn once.
    if (c.edgeTop == kContinuous) d.lines.push_back({c.left, top, c.left + c.width, top});
    if (c.edgeLeft == kContinuous) d.lines.push_back({c.left, top, c.left, bottom});
    // A blank cell still gives its edges, but no text.
    if (TrimBlanks(c.text).empty()) continue;
    const double y = h - c.top - c.height / 2;
    // -4108 centres the text. -4131, or the general alignment 1 with non-numeric text, aligns it
    // left 2 points in, and anything else aligns it right 2 points in; a general "合计" goes left
    // and a general "1,234" goes right.
    if (c.alignment == -4108) {
      d.texts.push_back({c.text, c.left + c.width / 2, y, c.fontSize, 10});
    } else if (c.alignment == -4131 || (c.alignment == 1 && !TextReadsAsNumber(c.text))) {
      d.texts.push_back({c.text, c.left + 2, y, c.fontSize, 9});
    } else {
      d.texts.push_back({c.text, c.left + c.width - 2, y, c.fontSize, 11});
    }
  }
  for (const TableCell &c : lastRow)
    if (c.edgeBottom == kContinuous)
      d.lines.push_back({c.left, h - c.top - c.height, c.left + c.width, h - c.top - c.height});
  for (const TableCell &c : lastColumn)
    if (c.edgeRight == kContinuous)
      d.lines.push_back({c.left + c.width, h - c.top, c.left + c.width, h - c.top - c.height});
  return d;
}

}  // namespace varnoth::landuse

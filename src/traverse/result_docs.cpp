#include "traverse/result_docs.h"

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "office/word_document.h"

namespace varnoth::traverse {

namespace {

constexpr const char *kKnownPoint = "已知点";

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

std::string HeightText(const std::string &h) { return NumberPattern(h, "0.000"); }

// The text without its last `n` characters; error 5 when it has fewer.
std::string DropLast(std::string_view text, int n) {
  return SubText(text, 1, TextLength(text) - n);
}

}  // namespace

std::vector<std::string> TableCellTexts(const office::word::Table &table) {
  using namespace office::word;
  std::vector<std::string> texts;
  for (int r = 1; r <= table.RowCount(); ++r) {
    Cell cell;
    for (int c = 1; table.GetCell(r, c, &cell); ++c) {
      Range range = cell.GetRange();
      range.MoveEnd(kUnitCharacter, -1);
      texts.push_back(range.Text());
    }
  }
  return texts;
}

std::vector<ResultRow> ResultRows(const std::vector<std::string> &cells) {
  std::vector<ResultRow> rows;
  const size_t count = cells.size() / 5;
  for (size_t r = 1; r < count; ++r) {
    const std::string *c = &cells[5 * r];
    rows.push_back({c[0], c[1], c[2], c[3], c[4]});
  }
  return rows;
}

bool IsKnownPointRemark(std::string_view remark) {
  return StartsWith(TrimBlanks(remark), kKnownPoint);
}

std::string ResultRowLine(const ResultRow &row, int blanksAfterName) {
  return row.name + std::string(size_t(blanksAfterName), ' ') + row.x + "  " + row.y + "  " +
         HeightText(row.h);
}

std::vector<std::string> AdjustedPointLines(const std::vector<std::string> &cells,
                                            int blanksAfterName) {
  std::vector<std::string> lines;
  for (const ResultRow &row : ResultRows(cells))
    if (!IsKnownPointRemark(row.remark)) lines.push_back(ResultRowLine(row, blanksAfterName));
  return lines;
}

std::string TableCountLogLine(int position, const std::string &fileName, int tables) {
  return std::to_string(position) + fileName + "成果表格:" + std::to_string(tables);
}

std::vector<std::string> KnownPointCheckLines(const std::string &fileName, bool hasTable,
                                              const std::vector<std::string> &cells) {
  std::vector<std::string> lines{"", "导线:" + fileName};
  if (!hasTable) return lines;
  for (const ResultRow &row : ResultRows(cells)) lines.push_back(ResultRowLine(row, 3));
  return lines;
}

std::vector<std::string> DocKnownPointList(const std::string &fileName,
                                           const std::vector<std::string> &cells) {
  std::vector<std::string> lines;
  for (const ResultRow &row : ResultRows(cells))
    lines.push_back(row.name + "," + row.x + "," + row.y + "," + HeightText(row.h) +
                    ",导线:" + fileName);
  return lines;
}

std::string SubText(std::string_view text, int start, int count) {
  if (start < 1 || count < 0) throw VbError(kErrInvalidCall, "Invalid procedure call or argument");
  return CharMid(text, start, count);
}

bool ScanPrecisionParagraph(const std::string &paragraph, PrecisionFigures &f) {
  const std::string_view withoutMark =
      std::string_view(paragraph).substr(0, paragraph.empty() ? 0 : paragraph.size() - 1);
  if (TrimBlanks(withoutMark) == "序号:<2>:无定向导线") return false;
  const std::string t = TrimBlanks(paragraph);
  const int l = TextLength(paragraph);
  if (StartsWith(t, "未知坐标点个数：")) {
    f.unknownPoints = SubText(t, 9, l - 9);
  } else if (StartsWith(t, "路径：")) {
    if (!f.routeTaken) {
      f.route = SubText(t, 4, l - 4);
      f.routeTaken = true;
    }
  } else if (StartsWith(t, "方位角闭合差=")) {
    const std::string a = SubText(t, 8, l - 7);
    f.azimuthMisclosure = DropLast(GetField(a, 1), 3);
    const std::string limit = GetField(a, 2);
    f.azimuthLimit = SubText(limit, 4, TextLength(limit) - 7);
  } else if (StartsWith(t, "总边长[s]=")) {
    const std::string s = SubText(t, 7, l - 7);
    const std::string length = GetField(s, 1);
    f.sideLength = SubText(length, 2, TextLength(length) - 4);
    const std::string relative = GetField(s, 2);
    f.relativeMisclosure = SubText(relative, 10, TextLength(relative));
    const std::string mean = GetField(s, 3);
    f.meanSide = NumberPattern(SubText(mean, 6, TextLength(mean) - 8), "0.00");
  } else if (StartsWith(t, "高程路线闭合差=")) {
    const std::string h = SubText(t, 8, l - 8);
    const std::string misclosure = GetField(h, 1);
    f.heightMisclosure = SubText(misclosure, 2, TextLength(misclosure) - 5);
    const std::string limit = GetField(h, 2);
    f.heightLimit = SubText(limit, 23, TextLength(limit) - 26);
    return false;
  }
  return true;
}

std::string RouteDisplay(const std::string &route) {
  const std::string second = GetDashField(route, 2), third = GetDashField(route, 3);
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t dash = route.find('-', from);
    parts.push_back(route.substr(from, dash == std::string::npos ? dash : dash - from));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  const size_t m = parts.size() - 1;  // at least 2: three fields were found
  return second + "→" + third + "…" + parts[m - 2] + "→" + parts[m - 1];
}

std::string PrecisionLine(const PrecisionFigures &f) {
  // The points of the traverse: the unknown ones and one more.
  const std::string points =
      f.unknownPoints.empty() ? std::string() : PlainNumber(ReadNumber(f.unknownPoints) + 1);
  const std::string values[] = {
      RouteDisplay(f.route), f.sideLength,        points,         f.meanSide,
      f.unknownPoints,       f.azimuthMisclosure, f.azimuthLimit, f.relativeMisclosure,
      f.heightMisclosure,    f.heightLimit};
  std::string line = values[0];
  for (size_t i = 1; i < std::size(values); ++i) line += " " + values[i];
  return line;
}

}  // namespace varnoth::traverse

/*
 * Converts between the two editor grids and the comma-separated traverse file. MakeTraverseLines
 * joins grid rows into lines that end with "EOF". LoadTraverseLines splits such lines back into
 * grid cells. ReadTraverseRecord turns them into the string fields the computations read. Row 1 of
 * each grid holds captions, so data rows start at row 2.
 */
#include "traverse/traverse_file.h"

#include "common/fields.h"
#include "common/vberror.h"

namespace varnoth::traverse {

TraverseLines MakeTraverseLines(const TextGrid &known, const TextGrid &observations) {
  TraverseLines out;
  int last = observations.lastDataRow();
  if (last <= 1 || known.lastDataRow() <= 1) {
    out.empty = true;
    return out;
  }
  // Any comma inside a cell aborts the whole join and records that cell, because the comma would
  // shift every later field of the line.
  auto join = [&](const TextGrid &g, int grid, int row, int cols) -> std::optional<std::string> {
    std::string line;
    for (int c = 1; c <= cols; ++c) {
      std::string t = g.text(c, row);
      if (t.find(',') != std::string::npos) {
        out.commaCell = CellRef{grid, c, row};
        return std::nullopt;
      }
      if (c > 1) line += ',';
      line += t;
    }
    return line;
  };
  std::vector<std::string> lines;
  for (int r = 2; r <= 3; ++r) {
    auto l = join(known, 1, r, 8);
    // Returning here leaves out.lines empty with only commaCell set, so callers never receive a
    // partial file.
    if (!l) return out;
    lines.push_back(*l);
  }
  // Rows 2 to last-1 give nine fields each, and row `last` gives only name and angle. For example,
  // last = 5 gives 2 known lines, 3 station lines, 1 end line and "EOF", which is 7 lines.
  for (int r = 2; r < last; ++r) {
    auto l = join(observations, 2, r, 9);
    if (!l) return out;
    lines.push_back(*l);
  }
  auto endLine = join(observations, 2, last, 2);
  if (!endLine) return out;
  lines.push_back(*endLine);
  lines.push_back("EOF");
  out.lines = std::move(lines);
  return out;
}

std::string CellName(const CellRef &cell) {
  std::string grid = cell.grid == 1 ? "已知数据" : "观测数据";
  return grid + "第" + std::to_string(cell.row) + "行第" + std::to_string(cell.col) + "列";
}

std::string CommaCellMessage(const CellRef &cell) {
  return CellName(cell) + "的内容含有逗号，逗号是导线文件的分隔符，请删除后再试！";
}

std::optional<std::vector<std::string>> LinesToMarker(const std::vector<std::string> &lines,
                                                      bool exactMarker) {
  for (size_t k = 0; k < lines.size(); ++k) {
    bool hit = exactMarker ? lines[k] == "EOF" : TrimBlanks(lines[k]) == "EOF";
    if (hit) return std::vector<std::string>(lines.begin(), lines.begin() + k + 1);
  }
  return std::nullopt;
}

namespace {

void PutFields(const std::string &line, int count, TextGrid &grid, int row) {
  for (int c = 1; c <= count; ++c) {
    auto f = TryGetField(line, c);
    if (!f) break;
    grid.setText(c, row, *f);
  }
}

}  // namespace

void LoadTraverseLines(const std::vector<std::string> &lines, TextGrid &known,
                       TextGrid &observations) {
  size_t stop = lines.size();
  // Only a trailing marker is dropped. Without one, the final line is taken as the end line.
  if (stop > 0 && TrimBlanks(lines[stop - 1]) == "EOF") --stop;
  if (lines.size() > 0) PutFields(lines[0], 8, known, 2);
  if (lines.size() > 1) PutFields(lines[1], 8, known, 3);
  int row = 2;
  for (size_t k = 2; k < stop; ++k, ++row) {
    const std::string &line = lines[k];
    if (line.empty()) break;  // an empty line stands for the end line
    if (k + 1 == stop) {
      PutFields(line, 2, observations, row);  // the end line
      break;
    }
    PutFields(line, 9, observations, row);
  }
}

TraverseRecord ReadTraverseRecord(const std::vector<std::string> &lines) {
  size_t count = 0;
  while (count < lines.size()) {
    ++count;
    if (TrimBlanks(lines[count - 1]) == "EOF") break;
  }
  int n = static_cast<int>(count) - 3;
  if (n < 1 || lines.size() < static_cast<size_t>(n) + 2) throw SubscriptError();
  TraverseRecord rec;
  // Only seven of the eight known columns are read, so the eighth column (H of B and D) never
  // reaches the record.
  for (int f = 0; f < 7; ++f) {
    rec.start[f] = GetField(lines[0], f + 1);
    rec.end[f] = GetField(lines[1], f + 1);
  }
  for (int k = 0; k < n - 1; ++k) {
    const std::string &l = lines[2 + k];
    rec.stations.push_back({GetField(l, 1), GetField(l, 2), GetField(l, 3), GetField(l, 4),
                            GetField(l, 5), GetField(l, 6), GetField(l, 7), GetField(l, 8),
                            GetField(l, 9)});
  }
  const std::string &e = lines[2 + n - 1];
  TraverseStation last;
  last.name = GetField(e, 1);
  last.beta = GetField(e, 2);
  rec.stations.push_back(last);
  return rec;
}

}  // namespace varnoth::traverse

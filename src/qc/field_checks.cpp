#include "qc/field_checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::qc {

double ScratchValue(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return std::strtod(buf, nullptr);
}

std::vector<FieldVertex> ScratchVertices(const std::vector<FieldVertex> &vertices) {
  std::vector<FieldVertex> out;
  out.reserve(vertices.size());
  for (const FieldVertex &v : vertices) out.push_back({ScratchValue(v.x), ScratchValue(v.y)});
  return out;
}

std::size_t PairInsertPosition(std::size_t i, std::size_t inserted) { return i + 1 + inserted; }

double PairDistanceCm(const FieldVertex &first, const FieldVertex &second) {
  const double dx = first.y - second.y;
  const double dy = first.x - second.x;
  return 100.0 * std::sqrt(dx * dx + dy * dy);
}

std::string DistanceField(double d, double tolerance) {
  std::string field = FormatDec(d, 1);
  if (d >= tolerance) field += "*";
  return field;
}

namespace {

std::string Coord(double v, int width) { return PadRightW(FormatDec(v, 3), width); }

std::string Number(std::size_t n) { return PlainNumber(static_cast<double>(n)); }

}  // namespace

std::string PairReportLine(std::string_view number, const FieldVertex &first,
                           const FieldVertex &second, std::string_view distance) {
  std::string line = " ";
  line += number;
  line += "    ";
  line += Coord(first.y, 17);
  line += Coord(first.x, 16);
  line += Coord(second.y, 16);
  line += Coord(second.x, 13);
  line += distance;
  return line;
}

PlaneReport PlaneAccuracyReport(const std::vector<FieldVertex> &vertices, double tolerance) {
  PlaneReport report;
  std::size_t n = 0;
  const std::size_t pairs = vertices.size() / 2;
  for (std::size_t k = 0; k < pairs; ++k) {
    const FieldVertex &a = vertices[2 * k];
    const FieldVertex &b = vertices[2 * k + 1];
    const double d = PairDistanceCm(a, b);
    if (d == 0) continue;
    ++n;
    if (d >= tolerance) report.flagged.push_back(a);
    report.lines.push_back(PairReportLine(Number(n), a, b, DistanceField(d, tolerance)));
  }
  if (vertices.size() % 2 == 1) {
    const FieldVertex &last = vertices.back();
    report.lines.push_back(std::string(" ") + Number(++n) + "    " + Coord(last.y, 17) +
                           FormatDec(last.x, 3));
  }
  return report;
}

PairLabel OddCountLabel(std::size_t k) {
  if (k % 2 == 1) return {Number(k), 1};
  return {Number(k - 1), 7};
}

std::size_t TwoLineCount(const std::vector<FieldVertex> &line) {
  return line.empty() ? 1 : line.size();
}

std::vector<std::string> TwoLineReport(const std::vector<FieldVertex> &line1,
                                       const std::vector<FieldVertex> &line2) {
  std::vector<std::string> lines{std::string(kTwoLineHeader)};
  if (line2.empty()) return lines;
  lines.reserve(line1.size() + 1);
  for (std::size_t i = 0; i < line1.size(); ++i) {
    const FieldVertex &a = line1[i];
    const FieldVertex &b = line2[std::min(i, line2.size() - 1)];
    const double d = PairDistanceCm(a, b);
    lines.push_back(
        PairReportLine(PadRightW(Number(i + 1), 4), a, b, DistanceField(d, kTwoLineThresholdCm)));
  }
  return lines;
}

LabelHeights TwoLineLabelHeights(bool countsAgree) {
  if (countsAgree) return {0.5, 0.5};
  return {0.2, 0.3};
}

std::string TwoLineSelectionError() {
  return "错误：目标选择错误！\r如果选择正确,"
         "图形中两个实体将会变成红和青色。\r或者没有启动Cad系统。";
}

std::string TwoLineCountQuestion(std::size_t c1, std::size_t c2) {
  return "两条线的点数不一致,分别为" + Number(c1) + "个折点和" + Number(c2) +
         "个折点."
         "\r请检查图形中是否有其它为Pline线的实体存在！\r这样引致的后果是后面的数据将会是错误的！"
         "\r数据的生成将以第一条线的点数为准。\r" +
         std::string(kTwoLineLabelQuestion);
}

// ---- elevations ----------------------------------------------------------

double TextValue(std::string_view text) { return LeadingNumberOr0(text); }

std::optional<ElevationMatch> AutoElevationMatch(double height,
                                                 const std::vector<ElevationNote> &notes) {
  if (notes.size() < 2) return std::nullopt;
  // The first note is kept before any comparison, so notes that all differ
  // by 1000 m or more still name the one nearest in height.
  std::size_t kept = 0;
  double best = std::abs(height - TextValue(notes[0].text));
  for (std::size_t i = 1; i < notes.size(); ++i) {
    const double d = std::abs(height - TextValue(notes[i].text));
    if (d < best) {
      best = d;
      kept = i;
    }
  }
  ElevationMatch m;
  m.note = notes[kept];
  m.flagged = best > kElevationTolerance;
  m.line = std::string(m.flagged ? "*" : " ") + "检测," + PlainNumber(height) + ",原测," +
           m.note.text + ",差," + NumberPattern(best * 100, "0");
  if (m.flagged)
    m.line += ",位置," + NumberPattern(m.note.x, "0.0") + "," + NumberPattern(m.note.y, "0.0");
  return m;
}

std::string HillyElevationLine(std::string_view checkText, std::string_view heightText) {
  const double diff = std::abs(TextValue(checkText) - TextValue(heightText)) * 100;
  return "山地->检测高程：" + std::string(checkText) + " 图面高程：" + std::string(heightText) +
         " 差值：" + NumberPattern(diff, "0.0");
}

std::optional<std::string> FlatElevationLine(std::string_view checkText,
                                             std::string_view noteText) {
  if (TextValue(noteText) == 0) return std::nullopt;
  const auto check = ReadNumberOrNone(checkText);
  const auto note = ReadNumberOrNone(noteText);
  if (!check || !note) return std::nullopt;
  return " 平地高程->原图 " + std::string(checkText) + " 实测 " + std::string(noteText) +
         " 差值:" + NumberPattern(std::abs(*check - *note) * 100, "0.0");
}

}  // namespace varnoth::qc

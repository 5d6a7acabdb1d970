#include "traverse/adjustment.h"

#include <cmath>

#include "common/angles.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::traverse {

double RoundTo(double x, int decimals) {
  std::string pattern = decimals > 0 ? "0." + std::string(decimals, '0') : "0";
  double r = ReadNumber(NumberPattern(x, pattern));
  return r == 0 ? 0.0 : r;
}

std::string SafeFileName(const std::string &name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 ||
        std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      out += '_';
    else
      out += static_cast<char>(c);
  }
  for (size_t p = out.find(".."); p != std::string::npos; p = out.find(".."))
    out.replace(p, 2, "__");
  if (TrimBlanks(out).empty()) out = "_";
  return out;
}

namespace {

const AdjustmentStop kDataStop{"数据为空或非法的数字或字符。\r请检查数字是否包括了字符或缺少数据！",
                               "提示"};

double Azimuth(const std::string &x1, const std::string &y1, const std::string &x2,
               const std::string &y2) {
  NumberOrEmpty az = FangWeiJiao(ReadCoordinateAt(x1, 0), ReadCoordinateAt(y1, 0),
                                 ReadCoordinateAt(x2, 0), ReadCoordinateAt(y2, 0), 3);
  if (az.isEmpty()) throw AdjustmentStop{"已知点与其定向点重合，无法计算方位角！", "错误"};
  return az.value();
}

// A pattern text read back as a number; a text without digits ("." or "-.")
// reads as 0.
double ReadPatternText(const std::string &text) {
  if (text.find_first_of("0123456789") == std::string::npos) return 0;
  return ReadNumber(text);
}

}  // namespace

AdjustmentResult ComputeAdjustment(const std::vector<std::string> &fileLines,
                                   const std::string &grade, const std::string &contour,
                                   const SettingLookup &setting) {
  AdjustmentResult r;
  // 1. Count the stations.
  size_t count = 0;
  while (count < fileLines.size()) {
    ++count;
    if (TrimBlanks(fileLines[count - 1]) == "EOF") break;
  }
  int n = static_cast<int>(count) - 3;
  // 2, 3. Grade and contour interval.
  if (grade == kGradePrompt) throw AdjustmentStop{"未选择导线等级！", "错误"};
  if (contour == kContourPrompt) throw AdjustmentStop{"未选择测图基本等高距！", "错误"};
  try {
    double k = 0, p = 0;
    if (grade == "8秒导线") {
      r.gradeCode = "8", k = 0.05, p = 16;
    } else if (grade == "一级图根") {
      r.gradeCode = "tugen1", k = 0.1, p = 24;
    } else if (grade == "二级图根") {
      r.gradeCode = "tugen2", k = 0.1, p = 40;
    } else if (grade == "自定义") {
      r.gradeCode = "qi_ta";
      k = ReadNumber(setting("Dxxc_gc="));
      p = ReadNumber(setting("Dxxc_pm="));
    }
    if (n < 2) throw AdjustmentStop{"导线至少要有两个测站（起点和终点）！", "错误"};
    // 4. Limits.
    if (!r.gradeCode.empty()) {
      double hd = ReadNumber(contour);
      r.waLimit = NumberPattern(p * std::sqrt(static_cast<double>(n)), "###.00");
      r.fhLimit = k * hd * std::sqrt(static_cast<double>(n - 1));
    }
    // 5, 7. Known stations and observations.
    r.rec = ReadTraverseRecord(fileLines);
    const TraverseRecord &rec = r.rec;
    r.n = n;
    // Coordinates beyond range are refused before their differences overflow.
    double xa = ReadCoordinateAt(rec.start[1], 0), ya = ReadCoordinateAt(rec.start[2], 0);
    double ha = ReadCoordinateAt(rec.start[3], 0);
    double xc = ReadCoordinateAt(rec.end[1], 0), yc = ReadCoordinateAt(rec.end[2], 0);
    double hc = ReadCoordinateAt(rec.end[3], 0);
    // 6. Known azimuths, kept with nine decimals at most.
    std::string azAB = NumberPattern(
        Azimuth(rec.start[1], rec.start[2], rec.start[5], rec.start[6]), "###.#########");
    std::string azCD =
        NumberPattern(Azimuth(rec.end[1], rec.end[2], rec.end[5], rec.end[6]), "###.#########");
    std::vector<double> beta(n + 1, 0), s(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
      // An angle or distance past the coordinates' range is no observation.
      beta[i] = ReadCoordinateAt(rec.stations[i - 1].beta, 0);
      if (i < n) s[i] = ReadCoordinateAt(rec.stations[i - 1].s, 0);
    }
    // 8. Azimuth chain.
    auto &alpha = r.alpha;
    alpha.assign(n + 1, 0);
    double t = ReadPatternText(azAB) + 180;
    if (t >= 360) t -= 360;
    for (int i = 1; i <= n; ++i) {
      t = t >= 180 ? t - 180 : t + 180;
      double a = DmsToDeg(beta[i] + 0.00000001);
      r.sumS += s[i];
      alpha[i] = t + a;
      if (alpha[i] >= 360) alpha[i] -= 360;
      t = ReadNumber(PlainNumber(alpha[i]));
    }
    // 9. Angle closure, taken the short way round.
    r.wa = alpha[n] - ReadPatternText(azCD);
    if (r.wa > 180) r.wa -= 360;
    if (r.wa < -180) r.wa += 360;
    double va = -r.wa / n;
    for (int i = 1; i <= n; ++i) alpha[i] += i * va;
    // 10. Increments.
    r.x.assign(n + 1, 0), r.y.assign(n + 1, 0), r.dx.assign(n + 1, 0), r.dy.assign(n + 1, 0);
    r.x[1] = xa, r.y[1] = ya;
    for (int i = 2; i <= n; ++i) {
      double th = DmsToRad(DegToDms(alpha[i - 1]));
      r.dx[i - 1] = s[i - 1] * std::cos(th);
      r.dy[i - 1] = s[i - 1] * std::sin(th);
      r.x[i] = r.x[i - 1] + r.dx[i - 1];
      r.y[i] = r.y[i - 1] + r.dy[i - 1];
    }
    // 11. Closure and precision.
    r.wx = RoundTo(r.x[n] - xc, 3);
    r.wy = RoundTo(r.y[n] - yc, 3);
    r.ws = RoundTo(std::sqrt(r.wx * r.wx + r.wy * r.wy), 3);
    r.k = r.ws > 0 ? "1: " + PlainNumber(std::floor(r.sumS / r.ws)) : "1: ∞";
    // 12. Corrections.
    r.vx.assign(n + 1, 0), r.vy.assign(n + 1, 0);
    double kx = -r.wx / r.sumS, ky = -r.wy / r.sumS, svx = 0, svy = 0;
    for (int i = 2; i <= n - 1; ++i) {
      r.vx[i - 1] = kx * s[i - 1];
      r.vy[i - 1] = ky * s[i - 1];
      svx += r.vx[i - 1];
      svy += r.vy[i - 1];
      r.x[i] = RoundTo(r.x[i] + svx, 4);
      r.y[i] = RoundTo(r.y[i] + svy, 4);
    }
    r.vx[n - 1] = kx * s[n - 1];
    r.vy[n - 1] = ky * s[n - 1];
    r.x[n] = xc, r.y[n] = yc;

    // 13-16. Heights of the legs.
    r.f.assign(n + 1, 0), r.hgo.assign(n + 1, 0), r.hback.assign(n + 1, 0);
    r.d.assign(n + 1, 0), r.m.assign(n + 1, 0), r.t.assign(n + 1, 0), r.over.assign(n + 1, false);
    for (int i = 1; i <= n - 1; ++i) {
      const TraverseStation &st = rec.stations[i - 1];
      double af = ReadCoordinateAt(st.af, 0), ab = ReadCoordinateAt(st.ab, 0);
      r.f[i] = 0.89 * s[i] * s[i] / (2 * 6363260.0);
      r.hgo[i] = RoundTo(
          s[i] * std::tan(DmsToRad(af)) + LeadingNumberOr0(st.i) - LeadingNumberOr0(st.v) + r.f[i],
          4);
      r.hback[i] = RoundTo(s[i] * std::tan(DmsToRad(ab)) + LeadingNumberOr0(st.i2) -
                               LeadingNumberOr0(st.v2) + r.f[i],
                           4);
      double tol = 0;
      if (r.gradeCode == "8" || r.gradeCode == "qi_ta")
        tol = s[i] > 100 ? RoundTo(0.1 * s[i] / 1000, 4) : 0.01;
      else if (r.gradeCode == "tugen1" || r.gradeCode == "tugen2")
        tol = s[i] > 100 ? RoundTo(0.4 * s[i] / 1000, 4) : 0.04;
      r.t[i] = tol;
      r.d[i] = RoundTo(std::fabs(r.hgo[i]) - std::fabs(r.hback[i]), 4);
      double mean = RoundTo((std::fabs(r.hgo[i]) + std::fabs(r.hback[i])) / 2, 4);
      r.m[i] = r.hgo[i] < 0 ? -mean : mean;
      r.over[i] = std::fabs(r.d[i]) > std::fabs(tol);
    }
    // 17. Height closure.
    double sumM = 0;
    for (int i = 1; i <= n - 1; ++i) sumM += r.m[i];
    r.fh = RoundTo((ha + sumM) - hc, 4);
    double vh = -r.fh / r.sumS;
    // 18. Heights, held in double precision.
    r.h.assign(n + 1, 0), r.vh.assign(n + 1, 0);
    r.h[1] = ha;
    for (int i = 1; i <= n - 1; ++i) {
      r.vh[i + 1] = RoundTo(s[i] * vh, 4);
      r.h[i + 1] = RoundTo(r.h[i] + r.m[i] + r.vh[i + 1], 4);
    }
    r.h[n] = hc;
    r.fhOver = std::fabs(r.fh) > std::fabs(r.fhLimit);

    // The angle closure in seconds, as the report prints it.
    std::string packed = NumberPattern(DegToDms(r.wa), "###.#######");
    r.waSeconds = packed.find_first_of("0123456789") == std::string::npos
                      ? 0
                      : ReadNumber(FormatDec(LeadingNumber(DmsToSec(packed)), 2, 0));
    r.waOver = std::fabs(r.waSeconds) > LeadingNumberOr0(r.waLimit);
  } catch (const VbError &) {
    AdjustmentStop stop = kDataStop;
    stop.text = NamingFirstBadCell(stop.text, fileLines);
    throw stop;
  }
  return r;
}

std::string NamingFirstBadCell(std::string text, const std::vector<std::string> &fileLines) {
  std::optional<CellRef> cell;
  try {
    cell = FirstBadCell(ReadTraverseRecord(fileLines));
  } catch (const VbError &) {
    cell.reset();  // a line too short to read: no cell to name
  }
  if (cell) text += "\r首个有误的单元格：" + CellName(*cell) + "。";
  return text;
}

std::optional<CellRef> FirstBadCell(const TraverseRecord &rec) {
  auto failsAs = [](double (*read)(std::string_view, int), const std::string &text) {
    try {
      read(text, 0);
      return false;
    } catch (const VbError &) {
      return true;
    }
  };
  // Every value within the coordinates' range: one past it (1e200) reads as a
  // number but overflows the computation.
  auto bad = [&](const std::string &text) { return failsAs(ReadCoordinateAt, text); };
  auto badHeight = [](const std::string &text) {
    return std::fabs(LeadingNumberOr0(text)) > kMaxCoordinate;
  };
  // The known rows: X, Y, H of the station and X, Y of its orientation, each
  // within the coordinates' range.
  const std::array<const std::array<std::string, 7> *, 2> known = {&rec.start, &rec.end};
  for (int k = 0; k < 2; ++k)
    for (int field : {1, 2, 3, 5, 6})
      if (failsAs(ReadCoordinateAt, (*known[k])[field])) return CellRef{1, field + 1, k + 2};
  // The observation rows: the angle at every station; distance and the two
  // vertical angles on every leg, with the heights of instrument and target
  // (which read as 0 when empty).
  const int n = rec.n();
  for (int i = 0; i < n; ++i) {
    const TraverseStation &st = rec.stations[i];
    if (bad(st.beta)) return CellRef{2, 2, i + 2};
    if (i == n - 1) continue;
    const std::pair<int, const std::string *> cells[] = {
        {3, &st.s}, {4, &st.af}, {5, &st.i}, {6, &st.v}, {7, &st.ab}, {8, &st.i2}, {9, &st.v2}};
    for (const auto &[col, text] : cells)
      if (col == 5 || col == 6 || col == 8 || col == 9 ? badHeight(*text) : bad(*text))
        return CellRef{2, col, i + 2};
  }
  return std::nullopt;
}

namespace {

std::string Rep(char c, int k) { return std::string(k, c); }
std::string Blanks(int k) { return std::string(k, ' '); }
std::string PR(const std::string &t, int w) { return PadRightW(t, w); }
std::string FD(double x, int d) { return FormatDec(x, d, 0); }
std::string FDp(double x, int d) { return FormatDec(x, d, 1); }

// Labels placed at fixed 1-based columns; every character counts as one column.
std::string Tabbed(const std::vector<std::pair<int, std::string>> &labels) {
  std::string line;
  int col = 1;
  for (const auto &[at, label] : labels) {
    if (col < at) line += Blanks(at - col), col = at;
    line += label;
    col += TextLength(label);
  }
  return line;
}

}  // namespace

std::vector<std::string> ReportLines(const AdjustmentResult &r, const SettingLookup &setting) {
  std::vector<std::string> out;
  const TraverseRecord &rec = r.rec;
  const int n = r.n;
  int q = static_cast<int>(LeadingNumber(setting("QW_PM=")));
  int g = static_cast<int>(LeadingNumber(setting("QW_GC=")));
  auto sText = [&](int leg) { return leg >= 1 ? rec.stations[leg - 1].s : std::string(); };

  out.push_back(Blanks(32) + "导 线 平 差 计 算");
  out.push_back("");
  out.push_back("导线编号：1");
  out.push_back(Rep('=', 76));
  out.push_back("");
  out.push_back("工程名称:" + Blanks(6) + setting("gongcheng="));
  out.push_back("测量单位:" + Blanks(6) + setting("danwei="));
  out.push_back("坐标系统:" + Blanks(6) + setting("zbxt="));
  out.push_back("高程系统:" + Blanks(6) + setting("gcxt="));
  out.push_back("中央经度:" + Blanks(6) + setting("zyjd="));
  out.push_back("");
  out.push_back(Rep('=', 76));
  out.push_back(Rep('-', 32) + "已知点数据" + Rep('-', 34));
  out.push_back("");
  auto known = [&](const std::array<std::string, 7> &p, int base, bool withH) {
    std::string l = Blanks(9) + PR(p[base], 7) + "  X=" + FD(LeadingNumberOr0(p[base + 1]), 4) +
                    "    Y=" + FD(LeadingNumberOr0(p[base + 2]), 4);
    if (withH) l += "    H=" + FD(LeadingNumberOr0(p[base + 3]), 3);
    out.push_back(l);
  };
  known(rec.start, 0, true);
  known(rec.start, 4, false);
  known(rec.end, 0, true);
  known(rec.end, 4, false);
  out.push_back("");
  out.push_back(Rep('-', 32) + "观 测 数 据" + Rep('-', 33));
  out.push_back("");
  out.push_back(Blanks(22) + "[ Name ]    [   β   ]  [  S  ]" + Blanks(2));
  for (int i = 1; i <= n; ++i) {
    const TraverseStation &st = rec.stations[i - 1];
    out.push_back(Blanks(23) + PR(st.name, 11) + PR(st.beta, 11) + PR(st.s, 11));
  }
  out.push_back("");
  out.push_back(Tabbed({{1, "[ Name ]"},
                        {12, "[ S ]"},
                        {23, "[V往]"},
                        {33, "[i]"},
                        {42, "[ ν ]"},
                        {52, "[V返]"},
                        {62, "[i]"},
                        {71, "[ν]"}}));
  for (int i = 1; i <= n; ++i) {
    int leg = i - 1;
    TraverseStation st = leg >= 1 ? rec.stations[leg - 1] : TraverseStation{};
    out.push_back(std::string(" ") + PR(rec.stations[i - 1].name, 9) +
                  PR(FD(LeadingNumberOr0(sText(leg)), 3), 11) +
                  PR(FDp(LeadingNumberOr0(st.af), 4), 11) + PR(FD(LeadingNumberOr0(st.i), 3), 10) +
                  PR(FD(LeadingNumberOr0(st.v), 3), 9) + PR(FDp(LeadingNumberOr0(st.ab), 4), 11) +
                  PR(FD(LeadingNumberOr0(st.i2), 3), 9) + PR(FD(LeadingNumberOr0(st.v2), 3), 4));
  }
  out.push_back("");
  out.push_back(Rep('-', 32) + "平 差 计 算" + Rep('-', 33));
  out.push_back("");
  out.push_back("[ 点 号 ]  [ △X ]    [ Vx ]  [ △Y ]     [Vy ]     [  X  ]        [  Y  ]");
  out.push_back(Blanks(2) +
                "Name       (m)       (mm)     (m)       (mm)        (m)            (m)");
  for (int i = 1; i <= n; ++i) {
    int leg = i - 1;
    out.push_back(std::string(" ") + PR(rec.stations[i - 1].name, 9) + PR(FDp(r.dx[leg], 4), 13) +
                  PR(FDp(1000 * r.vx[leg], 1), 7) + PR(FDp(r.dy[leg], 4), 12) +
                  PR(FDp(1000 * r.vy[leg], 1), 9) + PR(FD(r.x[i], q), 15) + FD(r.y[i], q));
  }
  out.push_back("");
  out.push_back(Tabbed({{1, "[点 号]"},
                        {10, "[ S ]"},
                        {19, "[ R ]"},
                        {28, "[△h往]"},
                        {36, "[△h返]"},
                        {44, "[△h中]"},
                        {52, "[ v ]"},
                        {61, "[ H ]"}}));
  out.push_back(Blanks(1) +
                "Name       (m)     (mm)       (m)       (m)      (m)      (mm)      (m)");
  for (int i = 1; i <= n; ++i) {
    int leg = i - 1;
    std::string mean = FDp(r.m[leg], 4);
    if (leg >= 1 && r.over[leg]) mean = "[" + mean + "]*";
    out.push_back(std::string(" ") + PR(rec.stations[i - 1].name, 9) +
                  PR(FD(LeadingNumberOr0(sText(leg)), 3), 10) + PR(FDp(1000 * r.f[leg], 1), 9) +
                  PR(FDp(r.hgo[leg], 4), 10) + PR(FDp(r.hback[leg], 4), 10) + PR(mean, 10) +
                  PR(FDp(1000 * r.vh[i], 1), 9) + FD(r.h[i], g));
  }
  out.push_back("");
  out.push_back(Rep('-', 32) + "导 线 精 度" + Rep('-', 33));
  out.push_back("");
  std::string waText = FDp(r.waSeconds, 2) + (r.waOver ? "**" : "");
  std::string fhText = FDp(100 * r.fh, 2);
  if (r.fhOver) fhText = "*" + fhText + "*";
  double waLimit = LeadingNumberOr0(r.waLimit);
  const std::string lead = Blanks(23);
  out.push_back(lead + "方位角闭合差" + Blanks(4) + "：Wa=" + waText + "(″)");
  out.push_back(lead + "方位角限差" + Blanks(6) + "：Wa允=" + "±" + FD(waLimit, 2) + "(″)");
  out.push_back(lead + "高程闭合差" + Blanks(6) + "：" + fhText + "(cm)");
  out.push_back(lead + "高程闭合差限差" + Blanks(2) + "：" + "±" + FD(100 * r.fhLimit, 2) + "(cm)");
  out.push_back(lead + "导线总长" + Blanks(8) + "：S =" + Blanks(3) + FD(r.sumS / 1000, 3) +
                "(Km)");
  out.push_back(lead + "导线平均边长" + Blanks(4) + "：D =" + Blanks(3) + FD(r.sumS / (n - 1), 3) +
                "(m)");
  out.push_back(lead + "纵向坐标闭合差" + Blanks(2) + "：Wx=" + Blanks(2) + FDp(r.wx, 3) + "(m)");
  out.push_back(lead + "横向坐标闭合差" + Blanks(2) + "：Wy=" + Blanks(2) + FDp(r.wy, 3) + "(m)");
  out.push_back(lead + "导线坐标闭合差" + Blanks(2) + "：Ws=" + Blanks(2) + FDp(r.ws, 3) + "(m)");
  out.push_back(lead + "全长相对闭合差" + Blanks(2) + "：K =" + Blanks(3) + r.k);
  out.push_back("");
  out.push_back(Rep('-', 32) + Blanks(4) + "End" + Blanks(4) + Rep('-', 33));
  return out;
}

}  // namespace varnoth::traverse

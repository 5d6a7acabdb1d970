#include "traverse/searches.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/angles.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "traverse/adjustment.h"

namespace varnoth::traverse {

PlaneTraverse ReadPlaneTraverse(const TraverseRecord &rec) {
  PlaneTraverse t;
  t.n = rec.n();
  t.names.assign(t.n + 1, "");
  t.beta.assign(t.n + 1, 0);
  t.s.assign(t.n + 1, 0);
  // A value past the coordinates' range (1e200) is refused as the
  // adjustment refuses it, before the trials' squares overflow.
  auto read = [](const std::string &text) { return ReadCoordinateAt(text, 0); };
  t.xa = read(rec.start[1]), t.ya = read(rec.start[2]);
  t.xb = read(rec.start[5]), t.yb = read(rec.start[6]);
  t.xc = read(rec.end[1]), t.yc = read(rec.end[2]);
  t.xd = read(rec.end[5]), t.yd = read(rec.end[6]);
  for (int i = 1; i <= t.n; ++i) {
    t.names[i] = rec.stations[i - 1].name;
    t.beta[i] = read(rec.stations[i - 1].beta);
    if (i < t.n) t.s[i] = read(rec.stations[i - 1].s);
  }
  return t;
}

std::optional<double> RoundedAzimuth(const std::array<std::string, 7> &pair) {
  NumberOrEmpty az = FangWeiJiao(pair[1], pair[2], pair[5], pair[6], 3);
  if (az.isEmpty()) return std::nullopt;
  return RoundTo(az.value(), 5);
}

namespace {

double Reduce180(double w) {
  if (w > 180) w -= 360;
  if (w < -180) w += 360;
  return w;
}

// A single-precision value written with seven significant digits and read back.
double Seven(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return ReadNumber(buf);
}

}  // namespace

SearchAzimuthResult SearchAzimuths(const std::vector<double> &beta, const std::vector<double> &s,
                                   double azAB, double azCD) {
  int n = static_cast<int>(beta.size()) - 1;
  SearchAzimuthResult r;
  r.az.assign(n + 1, 0.0f);
  double t = azAB + 180;
  if (t >= 360) t -= 360;
  for (int i = 1; i <= n; ++i) {
    t = t >= 180 ? t - 180 : t + 180;
    double a = DmsToDeg(beta[i] + 0.00001);
    if (i < n) r.sumS += s[i];
    float az = static_cast<float>(t + a);
    if (az >= 360) az = static_cast<float>(az - 360.0);
    r.az[i] = az;
    t = Seven(az);
  }
  // The angular misclosure, taken the short way round.
  double w = Reduce180(static_cast<double>(r.az[n]) - azCD);
  for (int i = 1; i <= n; ++i) r.az[i] = static_cast<float>(r.az[i] + i * (-w / n));
  return r;
}

ClosureResult SearchClosure(const std::vector<float> &az, const std::vector<double> &trialS,
                            double sumS, double xa, double ya, double xc, double yc, bool round) {
  int n = static_cast<int>(az.size()) - 1;
  double x = xa, y = ya;
  for (int i = 2; i <= n; ++i) {
    double th = DmsToRad(DegToDms(static_cast<double>(az[i - 1])));
    x += trialS[i - 1] * std::cos(th);
    y += trialS[i - 1] * std::sin(th);
  }
  ClosureResult r;
  r.fx = x - xc;
  r.fy = y - yc;
  if (round) r.fx = RoundTo(r.fx, 3), r.fy = RoundTo(r.fy, 3);
  double fs = std::sqrt(r.fx * r.fx + r.fy * r.fy);
  r.n = fs > 0 ? std::floor(sumS / fs) : std::numeric_limits<double>::infinity();
  return r;
}

std::string MessageNumber(double v) {
  if (std::isinf(v)) return v > 0 ? " ∞" : "-∞";
  return StrNumber(v);
}

AngleSearchResult AngleSearch(const PlaneTraverse &t, double azAB, double azCD, double delta) {
  AngleSearchResult r;
  for (int k = 1; k <= t.n && t.n > 1; ++k) {
    std::vector<double> beta = t.beta;
    beta[k] = RoundTo(DegToDms(DmsToDeg(t.beta[k]) + delta), 4);
    SearchAzimuthResult az = SearchAzimuths(beta, t.s, azAB, azCD);
    ClosureResult c = SearchClosure(az.az, t.s, az.sumS, t.xa, t.ya, t.xc, t.yc, true);
    if (c.n > r.best) r.best = c.n, r.station = t.names[k];
  }
  return r;
}

std::string AngleSearchMessage(const AngleSearchResult &r, double v) {
  return "在[ " + r.station + " ]站的水平角更改了[ " + StrNumber(v) + "″]之后，\r" +
         "导线全长相对闭合差=1：" + MessageNumber(r.best) + "，导线的精度为最好！";
}

DistanceSearchResult DistanceSearch(const PlaneTraverse &t, double azAB, double azCD, double limit,
                                    const std::function<bool()> &stop) {
  DistanceSearchResult r;
  SearchAzimuthResult az = SearchAzimuths(t.beta, t.s, azAB, azCD);
  double step = std::fabs(limit) > 10 ? 0.05 : 0.02;
  if (limit < 0) step = -step;
  for (double d = 0; step > 0 ? d <= limit : d >= limit; d += step) {
    if (stop && stop()) {
      r.aborted = true;
      break;
    }
    ++r.passes;
    for (int j = 1; j <= t.n - 1; ++j) {
      std::vector<double> trial = t.s;
      trial[j] += d;
      ClosureResult c = SearchClosure(az.az, trial, az.sumS, t.xa, t.ya, t.xc, t.yc, false);
      if (c.n > r.best) r.best = c.n, r.station = t.names[j], r.bestD = d;
    }
  }
  return r;
}

SearchMessage DistanceSearchMessage(const DistanceSearchResult &r, double limit) {
  std::string verdict;
  if (r.best < 10000)
    verdict = "但全长相对闭合差值太小，请输入" + StrNumber(-limit) + "再试！\r" +
              "如果仍然精度不良,请增大距离改正上限值,或检查观测角度值的正确性。\r" +
              "因为距离值与角度值同时影响着导线的精度！";
  else if (r.best > 15000)
    verdict = "\r已成功获取距离改正值。请核实资料！";
  if (r.best > 15000 && r.bestD == 0) return {"距离值不用改正！！！", "分析结果", true};
  return {"在[" + r.station + "]站的距离加上[" + FormatDec(r.bestD, 3, 0) +
              "m]之后,导线的精度为最好。\r" + "导线全长相对闭合差为[1：" + MessageNumber(r.best) +
              "]。\r" + verdict,
          "分析报告", false};
}

ForwardBackwardResult ForwardBackward(const PlaneTraverse &t, double azAB, double azCD) {
  const int n = t.n;
  ForwardBackwardResult r;
  // Forward azimuths and coordinates.
  std::vector<float> a(n + 1, 0.0f), b(n + 1, 0.0f);
  double tt = azAB + 180;
  if (tt >= 360) tt -= 360;
  for (int k = 1; k <= n; ++k) {
    tt = tt >= 180 ? tt - 180 : tt + 180;
    float v = static_cast<float>(tt + DmsToDeg(t.beta[k] + 0.00001));
    if (v >= 360) v = static_cast<float>(v - 360.0);
    a[k] = v;
    tt = v;
  }
  std::vector<double> x(n + 1, 0), y(n + 1, 0), u(n + 1, 0), w(n + 1, 0);
  x[1] = t.xa, y[1] = t.ya;
  for (int k = 2; k <= n; ++k) {
    double th = DmsToRad(DegToDms(static_cast<double>(a[k - 1])));
    x[k] = x[k - 1] + t.s[k - 1] * std::cos(th);
    y[k] = y[k - 1] + t.s[k - 1] * std::sin(th);
  }
  // Backward: every angle taken from its other side.
  tt = azCD + 180;
  if (tt >= 360) tt -= 360;
  for (int j = 1; j <= n; ++j) {
    TextOrNumber turned = AngleMinus360(t.beta[n - j + 1]);
    double rj = turned.isText ? ReadNumber(turned.text) : turned.number;
    tt = tt >= 180 ? tt - 180 : tt + 180;
    float v = static_cast<float>(tt + DmsToDeg(rj + 0.00001));
    if (v >= 360) v = static_cast<float>(v - 360.0);
    b[j] = v;
    tt = v;
  }
  u[1] = t.xc, w[1] = t.yc;
  for (int j = 2; j <= n; ++j) {
    double th = DmsToRad(DegToDms(static_cast<double>(b[j - 1])));
    u[j] = u[j - 1] + t.s[n - j + 1] * std::cos(th);
    w[j] = w[j - 1] + t.s[n - j + 1] * std::sin(th);
  }
  for (int k = 2; k <= n - 1; ++k) {
    int j = n - k + 1;
    double d = std::hypot(x[k] - u[j], y[k] - w[j]);
    if (d < r.minD) r.minD = d, r.minStation = t.names[k];
    if (d > r.maxD) r.maxD = d, r.maxStation = t.names[k];
  }
  auto line = [](const std::string &name, double cx, double cy) {
    std::string head = PadRightW(name, 8);
    // A long name is kept apart from the X value by one blank.
    if (TextLength(TrimBlanks(name)) >= 8) head += ' ';
    return head + PadZeros(NumberPattern(cx, "###.###"), 3) + "   " +
           PadZeros(NumberPattern(cy, "###.###"), 3) + "      0.00";
  };
  for (int k = 2; k <= n - 1; ++k) r.watchLines.push_back(line(t.names[k], x[k], y[k]));
  for (int j = 2; j <= n - 1; ++j) r.watchLines.push_back(line(t.names[n - j + 1], u[j], w[j]));
  return r;
}

std::string ForwardBackwardMessage(const ForwardBackwardResult &r, const std::string &watchPath) {
  return "在[ " + r.minStation + " ]的位移量为最小，值为 " + FormatDec(r.minD * 100, 2, 0) +
         "(Cm)\r" + "在[ " + r.maxStation + " ]的位移量为最大，值为 " +
         FormatDec(r.maxD * 100, 2, 0) + "(Cm)\r" + "检查在[" + r.minStation +
         "]测站角度的正确性。\r" + "已经生成" + watchPath + "坐标文件。";
}

}  // namespace varnoth::traverse

#include "geodesy/similarity.h"

#include <cmath>
#include <utility>

#include "common/angles.h"
#include "common/fields.h"
#include "common/textfile.h"
#include "common/vberror.h"
#include "geodesy/projection.h"

namespace varnoth::geodesy {

void MatrixTrans(const Matrix &a, Matrix &t) {
  for (int i = 1; i <= a.rows(); ++i) {
    for (int j = 1; j <= a.cols(); ++j) t(j, i) = a(i, j);
  }
}

void Matrix_Multy(Matrix &c, const Matrix &a, const Matrix &b) {
  for (int i = 1; i <= a.rows(); ++i) {
    for (int j = 1; j <= b.cols(); ++j) {
      double sum = c(i, j);
      for (int k = 1; k <= a.cols(); ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  }
}

void Matrix_Multy(Vector &c, const Matrix &a, const Vector &b) {
  for (int i = 1; i <= a.rows(); ++i) {
    double sum = c[i - 1];
    for (int j = 1; j <= a.cols(); ++j) sum += a(i, j) * b[j - 1];
    c[i - 1] = sum;
  }
}

void Matrix_Multy(Vector &c, const Vector &a, const Matrix &b) {
  for (int j = 1; j <= b.cols(); ++j) {
    double sum = c[j - 1];
    for (int i = 1; i <= b.rows(); ++i) sum += a[i - 1] * b(i, j);
    c[j - 1] = sum;
  }
}

void Matrix_Multy(Matrix &c, const Matrix &a, double b) {
  for (int i = 1; i <= a.rows(); ++i) {
    for (int j = 1; j <= a.cols(); ++j) c(i, j) = a(i, j) * b;
  }
}

void Matrix_Multy(Matrix &c, double a, const Matrix &b) { Matrix_Multy(c, b, a); }

SolveStatus MajorInColGuass(Matrix &a, Vector &b, Vector &x) {
  const int n = a.rows();
  if (a.cols() != n) return SolveStatus::NotSquare;
  if (static_cast<int>(b.size()) != n) return SolveStatus::SizeMismatch;
  // M(i, j), the coefficient of variable j in equation i, is A(j, i).
  auto m = [&a](int i, int j) -> double & { return a(j, i); };
  auto divide = [](double p, double q) {
    if (q == 0) throw DivisionByZeroError();
    return p / q;
  };
  for (int k = 1; k <= n - 1; ++k) {
    int p = 0;
    for (int i = k + 1; i <= n; ++i) {
      if (std::fabs(m(i, k)) > std::fabs(m(k, k))) p = i;
    }
    if (p > k) {
      for (int j = k; j <= n; ++j) std::swap(m(k, j), m(p, j));
      std::swap(b[k - 1], b[p - 1]);
    }
    for (int i = k + 1; i <= n; ++i) {
      const double f = divide(m(i, k), m(k, k));
      for (int j = k; j <= n; ++j) m(i, j) = m(i, j) - f * m(k, j);
      b[i - 1] = b[i - 1] - f * b[k - 1];
    }
  }
  x.assign(n, 0.0);
  x[n - 1] = divide(b[n - 1], m(n, n));
  for (int i = n - 1; i >= 1; --i) {
    double s = 0;
    for (int j = n; j >= i + 1; --j) s += x[j - 1] * m(i, j);
    x[i - 1] = divide(b[i - 1] - s, m(i, i));
  }
  return SolveStatus::Ok;
}

std::vector<ControlPoint> ParseControlPointLines(const std::vector<std::string> &lines) {
  if (lines.empty()) throw SubscriptError();
  const double count = std::nearbyint(LeadingNumber(lines[0]));  // halves to even
  if (count < 1 || 2 * count > 32767) throw OverflowError();
  const int n = static_cast<int>(count);
  if (static_cast<int>(lines.size()) < n + 1) throw SubscriptError();
  std::vector<ControlPoint> points;
  points.reserve(n);
  for (int i = 1; i <= n; ++i) {
    const std::string &line = lines[i];
    ControlPoint p;
    p.x = LeadingNumber(GetField(line, 1));
    p.y = LeadingNumber(GetField(line, 2));
    p.xt = LeadingNumber(GetField(line, 3));
    p.yt = LeadingNumber(GetField(line, 4));
    points.push_back(p);
  }
  return points;
}

std::vector<ControlPoint> ReadControlPointFile(const std::filesystem::path &path) {
  return ParseControlPointLines(ReadLines(path));
}

IllConditionedError::IllConditionedError() : std::runtime_error(kIllConditionedText) {}

void RotationAndScale(double a, double b, double &theta, double &k) {
  if (a == 0 && b == 0) {
    theta = 9.42477796076937 / 2;  // no rotation to speak of; the scale is 0
  } else if (std::fabs(a) < 1e-8) {
    // Near a quarter or three-quarter turn; θ from both terms, since a
    // snapped π/2 would be up to 1e-8 rad (centimetres at 2500 km) off.
    theta = b > 0 ? kPi / 2 - std::atan(a / b) : 9.42477796076937 / 2 - std::atan(a / b);
  } else {
    const double t = std::atan(b / a);
    if (a > 0 && b >= 0) {
      theta = t;
    } else if (a > 0 && b < 0) {
      theta = t + 6.28318530717958;
    } else if (a < 0 && b != 0) {
      theta = t + kPi;
    } else {
      theta = t;  // a < 0, b = 0: θ = 0 and k = a
    }
  }
  // Both terms: k·cos θ = a and k·sin θ = b hold for every θ above, and the
  // scale stays meaningful near 90° and 270°, where cos θ vanishes.
  k = a * std::cos(theta) + b * std::sin(theta);
}

PlaneParameters EstimatePlaneParameters(const std::vector<ControlPoint> &points) {
  const int n = static_cast<int>(points.size());
  if (n < 1) throw SubscriptError();
  double sx = 0, sy = 0, tx = 0, ty = 0;
  for (const ControlPoint &p : points) {
    sx += p.x;
    sy += p.y;
    tx += p.xt;
    ty += p.yt;
  }
  sx /= n;
  sy /= n;
  tx /= n;
  ty /= n;
  // Spread of the source points about their centroid: with all points at
  // one place the rotation and the scale are not determined.
  double spread = 0;
  for (const ControlPoint &p : points) {
    spread += (p.x - sx) * (p.x - sx) + (p.y - sy) * (p.y - sy);
  }
  const double rms = std::sqrt(spread / n);
  // Coordinates whose sums or squares leave the range of a number.
  if (!std::isfinite(rms) || !std::isfinite(tx) || !std::isfinite(ty)) throw OverflowError();
  if (!(rms > 1e-8 * (std::fabs(sx) + std::fabs(sy)) + 1e-9)) throw IllConditionedError();

  Matrix bm(2 * n, 4);
  Vector l(2 * n);
  for (int i = 1; i <= n; ++i) {
    const ControlPoint &p = points[i - 1];
    const double x = p.x - sx, y = p.y - sy;
    bm(2 * i - 1, 1) = 1;
    bm(2 * i - 1, 3) = x;
    bm(2 * i - 1, 4) = y;
    bm(2 * i, 2) = 1;
    bm(2 * i, 3) = y;
    bm(2 * i, 4) = -x;
    l[2 * i - 2] = p.xt - tx;
    l[2 * i - 1] = p.yt - ty;
  }
  Matrix t(4, 2 * n);
  MatrixTrans(bm, t);
  Matrix nm(4, 4);
  Vector w(4, 0.0);
  Matrix_Multy(nm, t, bm);
  Matrix_Multy(w, t, l);
  Vector u;
  MajorInColGuass(nm, w, u);
  const double a = u[2], b = u[3];
  PlaneParameters r;
  double k = 0;
  RotationAndScale(a, b, r.theta, k);
  if (!(std::fabs(k) > 1e-12)) throw IllConditionedError();  // targets at one place
  r.m = k - 1;
  // back from the centroids to the origin
  r.dx = tx + u[0] - (a * sx + b * sy);
  r.dy = ty + u[1] - (-b * sx + a * sy);
  for (double v : {r.m, r.theta, r.dx, r.dy})
    if (!std::isfinite(v)) throw OverflowError();
  return r;
}

Plane PlaneForward(const PlaneParameters &p, double x, double y) {
  const double c = std::cos(p.theta), s = std::sin(p.theta);
  return {(x * c + y * s) * (1 + p.m) + p.dx, (y * c - x * s) * (1 + p.m) + p.dy};
}

std::optional<Plane> PlaneInverse(const PlaneParameters &p, double xt, double yt) {
  if (1 + p.m == 0) return std::nullopt;
  const double c = std::cos(p.theta), s = std::sin(p.theta);
  const double u = xt - p.dx, v = yt - p.dy;
  return Plane{(u * c - v * s) / (1 + p.m), (u * s + v * c) / (1 + p.m)};
}

double DoToHu(double packed) {
  // Every fraction of a second is kept; the guards only keep 0.0130 (held
  // as 0.012999…) from splitting into 0°01′29.99…″.
  return PackedToDegrees(packed) * kPi / 180;
}

float HuToDo(double radians) {
  const double deg = radians * 180 / kPi;
  double d = std::trunc(deg);
  const double t = (deg - d) * 60;
  double mi = std::trunc(t);
  double s = std::round((t - mi) * 60);  // halves away from zero
  if (std::fabs(s) >= 60) {
    mi += s > 0 ? 1 : -1;
    s = 0;
  }
  if (std::fabs(mi) >= 60) {
    d += mi > 0 ? 1 : -1;
    mi = 0;
  }
  return static_cast<float>(d + mi / 100 + s / 10000);
}

Rotation RotationMatrix(double ex, double ey, double ez) {
  const double cx = std::cos(ex), sx = std::sin(ex);
  const double cy = std::cos(ey), sy = std::sin(ey);
  const double cz = std::cos(ez), sz = std::sin(ez);
  return {{{cy * cz, cy * sz, -sy},
           {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
           {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}}};
}

Spatial SpatialForward(const SpatialParameters &p, const Spatial &v) {
  const Rotation r = RotationMatrix(DoToHu(p.ex), DoToHu(p.ey), DoToHu(p.ez));
  const double in[3] = {v.x, v.y, v.z};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] = (1 + p.k) * (r.r[i][0] * in[0] + r.r[i][1] * in[1] + r.r[i][2] * in[2]);
  }
  return {out[0] + p.dx, out[1] + p.dy, out[2] + p.dz};
}

std::optional<Spatial> SpatialInverse(const SpatialParameters &p, const Spatial &v) {
  if (1 + p.k == 0) return std::nullopt;
  const Rotation r = RotationMatrix(DoToHu(p.ex), DoToHu(p.ey), DoToHu(p.ez));
  const double in[3] = {v.x - p.dx, v.y - p.dy, v.z - p.dz};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] = (r.r[0][i] * in[0] + r.r[1][i] * in[1] + r.r[2][i] * in[2]) / (1 + p.k);
  }
  return Spatial{out[0], out[1], out[2]};
}

}  // namespace varnoth::geodesy

#include <cmath>

#include "landuse/landuse.h"

namespace varnoth::landuse {

double PtAzimuth(double px, double py, double x, double y) {
  double dy = y - py;
  if (dy == 0) dy = 1e-12;
  double dx = x - px;
  double t = std::atan(std::fabs(dx / dy));
  if (dx >= 0 && dy > 0) return t;
  if (dx <= 0 && dy < 0) return kAreaPi + t;
  if (dx < 0 && dy > 0) return (kAreaPi + kAreaPi) - t;
  return kAreaPi - t;  // dx > 0, dy < 0
}

bool PointInPoly(int n, std::span<const double> x, std::span<const double> y, double px,
                 double py) {
  if (n < 0) return false;
  auto azimuth = [&](int i) { return PtAzimuth(px, py, x[i], y[i]); };
  double s = 0;
  double first = azimuth(0);
  double previous = first;
  for (int j = 0; j <= n; ++j) {
    // The sides 0-1, …, (n-1)-n, then the closing side n-0.
    double next = j < n ? azimuth(j + 1) : first;
    double d = next - previous;
    if (d > kAreaPi) d = d - kAreaPi - kAreaPi;
    if (d < -kAreaPi) d = d + kAreaPi + kAreaPi;
    if (std::fabs(std::fabs(d) - kAreaPi) < 1e-10) return true;
    s += d;
    previous = next;
  }
  return std::fabs(s) >= 1e-10;
}

double FormulaArea(std::span<const double> coordinates) {
  std::size_t n = coordinates.size() / 2;
  if (n < 3) return 0;
  auto xAt = [&](std::size_t i) { return coordinates[2 * (i % n)]; };
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += coordinates[2 * i + 1] * (xAt(i + 1) - xAt(i + n - 1));
  return std::fabs(sum / 2);
}

}  // namespace varnoth::landuse

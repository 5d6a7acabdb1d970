#include "cad/geometry/proxy_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace varnoth::cad {

namespace {
constexpr double kPi = geom::kPi;
}  // namespace

// Chords per full turn when arcs are drawn as line pieces.
int chordsFor(double sweep) {
  return std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (2 * kPi) * 96)), 4, 400);
}

std::vector<geom::Point2> arcPoints(geom::Point2 c, double r, double a0, double sweep) {
  std::vector<geom::Point2> out;
  int n = chordsFor(sweep);
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

namespace {
template <class T>
bool ReadAt(const std::string &b, std::size_t at, T &out) {
  if (at + sizeof(T) > b.size()) return false;
  std::memcpy(&out, b.data() + at, sizeof(T));  // little-endian, as the files hold it
  return true;
}
}  // namespace

std::vector<ProxyShape> ReadProxyGraphics(const std::string &b) {
  std::vector<ProxyShape> out;
  std::int32_t total = 0, count = 0;
  if (!ReadAt(b, 0, total) || !ReadAt(b, 4, count)) return out;
  std::size_t at = 8;
  for (std::int32_t n = 0; n < count && at + 8 <= b.size() && out.size() < 100000; ++n) {
    std::int32_t size = 0, type = 0;
    ReadAt(b, at, size);
    ReadAt(b, at + 4, type);
    if (size < 8 || at + static_cast<std::size_t>(size) > b.size()) break;
    const std::size_t d = at + 8, end = at + static_cast<std::size_t>(size);
    auto point = [&](std::size_t k) {
      double x = 0, y = 0;
      ReadAt(b, k, x);
      ReadAt(b, k + 8, y);
      return geom::Point2{x, y};
    };
    if (type == 6 || type == 7) {  // polyline, polygon: a count and 3-D points
      std::int32_t nv = 0;
      ReadAt(b, d, nv);
      if (nv > 0 && d + 4 + static_cast<std::size_t>(nv) * 24 <= end) {
        ProxyShape s;
        for (std::int32_t k = 0; k < nv; ++k)
          s.points.push_back(point(d + 4 + static_cast<std::size_t>(k) * 24));
        s.closed = type == 7;
        out.push_back(std::move(s));
      }
    } else if (type == 2 && d + 56 <= end) {  // circle: centre, radius, normal
      ProxyShape s;
      s.points.push_back(point(d));
      ReadAt(b, d + 24, s.radius);
      s.circle = s.radius > 0 && std::isfinite(s.radius);
      if (s.circle) out.push_back(std::move(s));
    } else if (type == 4 && d + 88 <= end) {  // arc: centre, radius, normal, start, sweep
      const geom::Point2 c = point(d), start = point(d + 56);
      double r = 0, sweep = 0;
      ReadAt(b, d + 24, r);
      ReadAt(b, d + 80, sweep);
      if (r > 0 && std::isfinite(r) && std::isfinite(sweep) && std::fabs(sweep) <= 2 * kPi) {
        ProxyShape s;
        s.points = arcPoints(c, r, std::atan2(start.y, start.x), sweep);
        out.push_back(std::move(s));
      }
    }
    at = end;
  }
  return out;
}

}  // namespace varnoth::cad

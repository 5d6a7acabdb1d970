#pragma once

// Geometry shared by the scene builder, the renderer and the snaps: arcs as
// chords, bulged polyline segments, elliptic arc pieces and spline points.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cad/geometry/geom.h"
#include "cad/geometry/proxy_graphics.h"
#include "cad/model/entity.h"

namespace varnoth::cad {

// Points of a bulged segment from p to q, p left out, q included.
void bulgeArc(geom::Point2 p, geom::Point2 q, double bulge, std::vector<geom::Point2> &out);

// An elliptic arc as an arc piece keeps it: c + u·cos t + v·sin t.
struct ArcGeom {
  geom::Point2 c, u, v;
  double t0 = 0, sweep = 0;
  geom::Point2 at(double t) const;
  double radius() const;
};

// The arc kept at pts[a] … pts[a + 3].
ArcGeom arcOf(const std::vector<geom::Point2> &pts, std::uint32_t a);

// Chords for an arc of the radius given in pixels: as many as keep every
// chord within a quarter pixel of the curve, however short the arc (so an
// arc zoomed to fill the view shows no corners), up to kMostArcChords to a
// full turn (within a pixel up to a radius of some three million pixels).
inline constexpr int kMostArcChords = 4096;
int arcChords(double sweep, double radiusPx);

// The n + 1 points of the arc at n chords (a full turn ends where it began).
void arcPolyline(const ArcGeom &g, int n, std::vector<geom::Point2> &out);

// The box around the arc: its ends and the extremes the sweep passes.
geom::Box2 arcBox(const ArcGeom &g);

// A point of a rational B-spline by de Boor's algorithm.
geom::Point2 deBoor(int p, const std::vector<double> &U, const std::vector<Point3> &P,
                    const std::vector<double> &W, double t);

// Whether p lies inside the ring of count points from pts[first] (even-odd).
bool inRing(geom::Point2 p, const std::vector<geom::Point2> &pts, std::uint32_t first,
            std::uint32_t count);

// Walks along a line with a dash pattern (lengths in the line's units:
// positive a dash, negative a gap, zero a dot), segment after segment so
// that the pattern runs on across vertices. A pattern whose lengths add up
// to nothing is walked as one dash.
class DashWalker {
 public:
  // `scale` multiplies the pattern's lengths; at most maxPieces dashes and
  // dots are given out, then the rest is one dash.
  DashWalker(const std::vector<double> &dashes, double scale, std::size_t maxPieces)
      : d_(dashes.data()), n_(dashes.size()), scale_(scale), max_(maxPieces) {
    for (double v : dashes) length_ += std::fabs(v) * scale_;
    if (!(length_ > 0) || !std::isfinite(length_)) n_ = 0;
    restart();
  }
  // The pattern's length.
  double length() const { return length_; }
  // Back to the pattern's start.
  void restart() {
    k_ = 0;
    left_ = n_ == 0 ? 0 : std::fabs(d_[0]) * scale_;
    starting_ = true;
  }
  // Moves the pattern on by a length drawn nowhere (a segment out of sight).
  void skip(double len) {
    if (n_ == 0 || cut()) return;
    if (len < left_) {
      left_ -= len;
      return;
    }
    len = std::fmod(len - left_, length_);
    k_ = (k_ + 1) % n_;
    left_ = std::fabs(d_[k_]) * scale_;
    while (len >= left_ && len > 0) {
      len -= left_;
      k_ = (k_ + 1) % n_;
      left_ = std::fabs(d_[k_]) * scale_;
    }
    left_ -= len;
  }
  // The segment from a to b: dash(p, q) for each piece drawn, dot(p) for
  // each dot.
  template <class Dash, class Dot>
  void segment(geom::Point2 a, geom::Point2 b, Dash &&dash, Dot &&dot) {
    const double len = geom::distance(a, b);
    if (n_ == 0 || cut()) {
      dash(a, b);
      return;
    }
    if (len <= 0) return;
    const geom::Point2 dir = (b - a) * (1 / len);
    double t = 0;
    if (starting_ && onElement) onElement(k_, a, dir);
    starting_ = false;
    while (t < len) {
      if (cut()) {
        dash(a + dir * t, b);
        return;
      }
      const double v = d_[k_];
      if (v == 0) {
        dot(a + dir * t);
        ++pieces_;
        next();
        if (onElement) onElement(k_, a + dir * t, dir);
        continue;
      }
      const double step = std::min(left_, len - t);
      if (v > 0) {
        dash(a + dir * t, a + dir * (t + step));
        ++pieces_;
      }
      t += step;
      left_ -= step;
      if (left_ <= 1e-12 * length_) {
        next();
        if (onElement && t < len) onElement(k_, a + dir * t, dir);
      }
    }
  }
  // Called with the element, the point and the unit direction where an
  // element of the pattern starts (null: not called).
  std::function<void(std::size_t, geom::Point2, geom::Point2)> onElement;

  // Whether the piece limit was reached.
  bool cut() const { return pieces_ >= max_; }
  bool dashed() const { return n_ != 0; }

 private:
  void next() {
    k_ = (k_ + 1) % n_;
    left_ = std::fabs(d_[k_]) * scale_;
  }
  const double *d_;
  std::size_t n_;
  double scale_, length_ = 0, left_ = 0;
  std::size_t k_ = 0, max_, pieces_ = 0;
  bool starting_ = true;
};

}  // namespace varnoth::cad

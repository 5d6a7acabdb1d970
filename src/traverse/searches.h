#pragma once

// The error searches of the traverse editor: the shared plane computation
// (SearchAzimuths, SearchClosure), the angle error search, the distance error
// search and the forward and backward computation.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "traverse/traverse_file.h"

namespace varnoth::traverse {

// The observed plane data of a traverse, as numbers (stations 1..n, index 0 unused).
struct PlaneTraverse {
  int n = 0;
  std::vector<std::string> names;  // names[1..n]
  std::vector<double> beta;        // packed angles
  std::vector<double> s;           // s[i]: leg from station i to i+1, i < n
  double xa = 0, ya = 0, xb = 0, yb = 0, xc = 0, yc = 0, xd = 0, yd = 0;
};
// Raises VbError for an angle, distance or coordinate that is no number (type
// mismatch) or past the coordinates' range (overflow).
PlaneTraverse ReadPlaneTraverse(const TraverseRecord &rec);

// The orientation azimuth of a known row (station X, Y and orientation X, Y
// at fields 2, 3, 6, 7) rounded to five decimals of a degree. nullopt when
// the points coincide or a coordinate is no number.
std::optional<double> RoundedAzimuth(const std::array<std::string, 7> &pair);

struct SearchAzimuthResult {
  std::vector<float> az;  // az[1..n], single precision
  double sumS = 0;
};
SearchAzimuthResult SearchAzimuths(const std::vector<double> &beta, const std::vector<double> &s,
                                   double azAB, double azCD);

struct ClosureResult {
  double fx = 0, fy = 0;
  double n = 0;  // denominator of 1:N; +infinity for a closure of zero
};
ClosureResult SearchClosure(const std::vector<float> &az, const std::vector<double> &trialS,
                            double sumS, double xa, double ya, double xc, double yc, bool round);

// Angle error search over stations 1..n with the change delta (degrees,
// already rounded to five decimals).
struct AngleSearchResult {
  double best = 0;
  std::string station;
};
AngleSearchResult AngleSearch(const PlaneTraverse &t, double azAB, double azCD, double delta);
std::string AngleSearchMessage(const AngleSearchResult &r, double v);

// Distance error search with the limit L (metres, signed). `stop` is polled
// once per pass; when it answers true the scan ends and `aborted` is set.
struct DistanceSearchResult {
  double best = 0;
  std::string station;
  double bestD = 0;
  bool aborted = false;
  long passes = 0;
};
DistanceSearchResult DistanceSearch(const PlaneTraverse &t, double azAB, double azCD, double limit,
                                    const std::function<bool()> &stop = {});
// The message box of the distance search: text, title and whether it is the
// "no correction needed" warning.
struct SearchMessage {
  std::string text;
  std::string title;
  bool warning = false;
};
SearchMessage DistanceSearchMessage(const DistanceSearchResult &r, double limit);

// Forward and backward computation.
struct ForwardBackwardResult {
  std::vector<std::string> watchLines;
  std::string minStation, maxStation;
  double minD = 100000, maxD = 0;
};
ForwardBackwardResult ForwardBackward(const PlaneTraverse &t, double azAB, double azCD);
std::string ForwardBackwardMessage(const ForwardBackwardResult &r, const std::string &watchPath);

// The number written in a message: its shortest decimal form with one blank
// before it when not negative ("∞" for an infinite denominator).
std::string MessageNumber(double v);

}  // namespace varnoth::traverse

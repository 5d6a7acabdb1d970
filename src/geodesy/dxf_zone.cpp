#include "geodesy/dxf_zone.h"

#include <cmath>
#include <optional>

#include "cad/model/dxf_text_points.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::geodesy {

namespace {

// The zone change of the text of `in`, given to `out` as it is made.
DxfZoneChangeStats RewriteDxfZoneText(cad::DxfLineStream &in, const DxfZoneChange &change,
                                      const cad::DxfTextSink &out) {
  DxfZoneChangeStats st;
  const double l0Rad = AngleChangeToRadian(change.l0);
  auto convert = [&](double northing, double easting) {
    double b = 0, l = 0;
    InverseRadians(northing, easting, l0Rad, change.settings, b, l);
    // through the packed form, as the single-point computation does
    return ZuoBiaoZhengSuan(RadianChangeToAngle(b), RadianChangeToAngle(l), change.l0New,
                            change.settings);
  };
  std::size_t baseRecord = 0;  // the record whose first point is `base`; 0 for none
  PlanePoint base, baseNew;    // that point before and after
  const auto visit = [&](const cad::DxfTextPoint &p) -> std::optional<cad::DxfPointValues> {
    // A point that stays as read: an x without its y (another group after
    // it), a value that is no number, or a point
    // the projection cannot carry (which would otherwise be written as "nan").
    auto left = [&] {
      if (st.leftLine == 0) st.leftLine = p.xLine;
      ++st.pointsLeft;
    };
    if (!p.paired) {
      left();
      return std::nullopt;
    }
    const std::optional<double> ev = ReadNumberOrNone(p.x), nv = ReadNumberOrNone(p.y);
    if (!ev || !nv) {
      left();
      return std::nullopt;
    }
    PlanePoint converted;
    if (p.direction) {
      // A direction without a point of its own stays as it is.
      if (baseRecord != p.record) return std::nullopt;
      // Turn the direction by the change of grid north at the entity's
      // point: project a point a short step along the direction.
      const double len = std::hypot(*ev, *nv);
      double newE = *ev, newN = *nv;
      if (len > 0) {
        const double h = 10.0;
        const PlanePoint q = convert(base.x + h * *nv / len, base.y + h * *ev / len);
        const double turn = std::atan2(q.x - baseNew.x, q.y - baseNew.y) - std::atan2(*nv, *ev);
        newE = *ev * std::cos(turn) - *nv * std::sin(turn);
        newN = *ev * std::sin(turn) + *nv * std::cos(turn);
      }
      converted = PlanePoint{newN, newE};
    } else {
      converted = convert(*nv, *ev);
    }
    if (!(std::isfinite(converted.x) && std::isfinite(converted.y))) {
      left();
      return std::nullopt;
    }
    if (!p.direction && p.code == 10) {
      baseRecord = p.record;
      base = {*nv, *ev};
      baseNew = converted;
    }
    ++(p.direction ? st.directionsRotated : st.pointsConverted);
    return cad::DxfPointValues{PlainNumber(converted.y), PlainNumber(converted.x)};
  };
  st.entitiesFound =
      cad::WalkDxfTextPoints(in, cad::DxfPointScope::kFromEntities, visit, out).entitiesFound;
  return st;
}

}  // namespace

std::string RewriteDxfZone(std::string_view dxf, const DxfZoneChange &change,
                           DxfZoneChangeStats *stats, const std::string &name) {
  cad::DxfLineStream in(dxf, name);
  std::string out;
  out.reserve(dxf.size());
  const DxfZoneChangeStats st =
      RewriteDxfZoneText(in, change, [&](std::string_view bytes) { out.append(bytes); });
  if (stats) *stats = st;
  return out;
}

DxfZoneChangeStats RewriteDxfZoneFile(const std::filesystem::path &input,
                                      const std::filesystem::path &output,
                                      const DxfZoneChange &change) {
  cad::DxfLineStream in(input);
  DxfZoneChangeStats stats;
  WriteBytesWith(output,
                 [&](const cad::DxfTextSink &out) { stats = RewriteDxfZoneText(in, change, out); });
  return stats;
}

}  // namespace varnoth::geodesy

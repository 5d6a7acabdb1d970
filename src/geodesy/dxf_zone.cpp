#include "geodesy/dxf_zone.h"

#include <cmath>
#include <optional>
#include <vector>

#include "cad/model/dxf_text_points.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::geodesy {

std::string RewriteDxfZone(std::string_view dxf, const DxfZoneChange &change,
                           DxfZoneChangeStats *stats, const std::string &name) {
  DxfZoneChangeStats local;
  DxfZoneChangeStats &st = stats ? *stats : local;
  st = {};
  const cad::DxfTextLines lines{std::string(dxf), name};
  const cad::DxfTextScan scan = cad::ScanDxfTextPoints(lines, cad::DxfPointScope::kFromEntities);
  st.entitiesFound = scan.entitiesFound;
  const double l0Rad = AngleChangeToRadian(change.l0);
  auto convert = [&](double northing, double easting) {
    double b = 0, l = 0;
    InverseRadians(northing, easting, l0Rad, change.settings, b, l);
    // through the packed form, as the single-point computation does
    return ZuoBiaoZhengSuan(RadianChangeToAngle(b), RadianChangeToAngle(l), change.l0New,
                            change.settings);
  };
  std::vector<cad::DxfPointValues> values;
  std::size_t baseRecord = 0;  // the record whose first point is `base`; 0 for none
  PlanePoint base, baseNew;    // that point before and after
  for (const cad::DxfTextPoint &p : scan.points) {
    // A point that stays as read: an x without its y (the file cut short,
    // or another group after it), a value that is no number, or a point
    // the projection cannot carry (which would otherwise be written as "nan").
    auto left = [&] {
      if (st.leftLine == 0) st.leftLine = static_cast<long>(p.xLine + 1);
      ++st.pointsLeft;
    };
    if (!p.complete || !p.paired) {
      left();
      continue;
    }
    const std::optional<double> ev = ReadNumberOrNone(p.x), nv = ReadNumberOrNone(p.y);
    if (!ev || !nv) {
      left();
      continue;
    }
    PlanePoint converted;
    if (p.direction) {
      // A direction without a point of its own stays as it is.
      if (baseRecord != p.record) continue;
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
      continue;
    }
    if (!p.direction && p.code == 10) {
      baseRecord = p.record;
      base = {*nv, *ev};
      baseNew = converted;
    }
    values.push_back({p.xLine, PlainNumber(converted.y), PlainNumber(converted.x)});
    ++(p.direction ? st.directionsRotated : st.pointsConverted);
  }
  return cad::RewriteDxfTextPoints(lines, values);
}

DxfZoneChangeStats RewriteDxfZoneFile(const std::filesystem::path &input,
                                      const std::filesystem::path &output,
                                      const DxfZoneChange &change) {
  const std::string text = ReadTextBytes(input);
  DxfZoneChangeStats stats;
  const std::string rewritten = RewriteDxfZone(text, change, &stats, input.string());
  WriteBytes(output, rewritten);
  return stats;
}

}  // namespace varnoth::geodesy

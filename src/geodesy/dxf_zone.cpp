#include "geodesy/dxf_zone.h"

#include <cmath>
#include <optional>
#include <vector>

#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::geodesy {

namespace {

struct Lines {
  std::vector<std::string_view> items;
  std::string_view eol;
};

Lines SplitKeepingBytes(std::string_view text) {
  Lines r;
  const bool crlf = text.find("\r\n") != std::string_view::npos;
  r.eol = crlf ? "\r\n" : "\n";
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(r.eol, start);
    if (end == std::string_view::npos) {
      r.items.push_back(text.substr(start));
      break;
    }
    r.items.push_back(text.substr(start, end - start));
    start = end + r.eol.size();
  }
  return r;
}

std::string TrimUpper(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string u(s);
  for (char &c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

bool IsDirectionEntity(const std::string &type) {
  return type == "MTEXT" || type == "ELLIPSE" || type == "XLINE" || type == "RAY";
}

}  // namespace

std::string RewriteDxfZone(std::string_view dxf, const DxfZoneChange &change,
                           DxfZoneChangeStats *stats) {
  DxfZoneChangeStats local;
  DxfZoneChangeStats &st = stats ? *stats : local;
  st = {};
  const Lines in = SplitKeepingBytes(dxf);
  std::string out;
  out.reserve(dxf.size() + dxf.size() / 8);
  auto write = [&](std::string_view line) {
    out.append(line);
    out.append(in.eol);
  };
  std::size_t i = 0;
  const std::size_t n = in.items.size();
  // Copy up to and including the ENTITIES line.
  while (i < n) {
    const std::string_view line = in.items[i++];
    write(line);
    if (TrimUpper(line) == "ENTITIES") {
      st.entitiesFound = true;
      break;
    }
  }
  const double l0Rad = AngleChangeToRadian(change.l0);
  auto convert = [&](double northing, double easting) {
    double b = 0, l = 0;
    InverseRadians(northing, easting, l0Rad, change.settings, b, l);
    // through the packed form, as the single-point computation does
    return ZuoBiaoZhengSuan(RadianChangeToAngle(b), RadianChangeToAngle(l), change.l0New,
                            change.settings);
  };
  std::string entityType;
  bool haveBase = false;
  PlanePoint base, baseNew;  // the entity's first point before and after
  while (st.entitiesFound && i < n) {
    const std::string_view c = in.items[i++];
    write(c);
    std::optional<std::string_view> e;
    if (c == " 10" || c == " 11") {
      if (i < n) e = in.items[i++];
    }
    if (i >= n) {
      if (e) write(*e);
      break;
    }
    const std::string_view d = in.items[i++];
    std::optional<std::string_view> north;
    if (d == " 20" || d == " 21") {
      if (i < n) north = in.items[i++];
    }
    if (c == "  0") {
      entityType = TrimUpper(d);
      haveBase = false;
    }
    double ev = 0, nv = 0;
    bool numbers = false;
    if (e && north) {
      try {
        const std::optional<double> a = TryReadNumber(*e), b = TryReadNumber(*north);
        numbers = a.has_value() && b.has_value();
        if (numbers) {
          ev = *a;
          nv = *b;
        }
      } catch (const VbError &) {
        numbers = false;  // beyond the range of a number: copied as read
      }
    }
    // The converted easting and northing; none for a pair that stays as read
    // (a direction without a point of its own, or a value that the
    // projection cannot carry, which would otherwise be written as "nan").
    std::optional<PlanePoint> converted;
    bool rotated = false;
    if (numbers) {
      const bool direction = c == " 11" && d == " 21" && IsDirectionEntity(entityType);
      if (direction && haveBase) {
        // Turn the direction by the change of grid north at the entity's
        // point: project a point a short step along the direction.
        const double len = std::hypot(ev, nv);
        double newE = ev, newN = nv;
        if (len > 0) {
          const double h = 10.0;
          const PlanePoint q = convert(base.x + h * nv / len, base.y + h * ev / len);
          const double turn = std::atan2(q.x - baseNew.x, q.y - baseNew.y) - std::atan2(nv, ev);
          newE = ev * std::cos(turn) - nv * std::sin(turn);
          newN = ev * std::sin(turn) + nv * std::cos(turn);
        }
        converted = PlanePoint{newN, newE};
        rotated = true;
      } else if (!direction) {
        const PlanePoint p = convert(nv, ev);
        if (c == " 10" && d == " 20" && std::isfinite(p.x) && std::isfinite(p.y)) {
          haveBase = true;
          base = {nv, ev};
          baseNew = p;
        }
        converted = p;
      }
      if (converted && !(std::isfinite(converted->x) && std::isfinite(converted->y))) {
        converted.reset();
      }
    }
    if (converted) {
      write(PlainNumber(converted->y));
      write(d);
      write(PlainNumber(converted->x));
      ++(rotated ? st.directionsRotated : st.pointsConverted);
    } else {
      if (e) write(*e);
      write(d);
      if (north) write(*north);
    }
  }
  // A file that ends without a last line end keeps it that way.
  if (!dxf.empty() && dxf.substr(dxf.size() - std::min(dxf.size(), in.eol.size())) != in.eol &&
      out.size() >= in.eol.size()) {
    out.resize(out.size() - in.eol.size());
  }
  return out;
}

DxfZoneChangeStats RewriteDxfZoneFile(const std::filesystem::path &input,
                                      const std::filesystem::path &output,
                                      const DxfZoneChange &change) {
  const std::string text = ReadTextBytes(input);
  DxfZoneChangeStats stats;
  const std::string rewritten = RewriteDxfZone(text, change, &stats);
  WriteBytes(output, rewritten);
  return stats;
}

}  // namespace varnoth::geodesy

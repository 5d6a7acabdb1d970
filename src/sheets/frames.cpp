#include "sheets/frames.h"

#include <algorithm>
#include <cmath>
#include "cad/automation/acad_link.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::sheets {

namespace {

std::vector<double> Flat(std::initializer_list<Point3> points) {
  std::vector<double> out;
  for (const Point3 &p : points) out.insert(out.end(), {p.x, p.y, p.z});
  return out;
}

bool EndsWithSeparator(const std::string &s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Every occurrence of `from`, left to right, not overlapping.
std::string ReplaceAll(const std::string &s, const std::string &from, const std::string &to) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t at = s.find(from, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos).append(to);
    pos = at + from.size();
  }
  return out.append(s, pos, std::string::npos);
}

}  // namespace

EngineeringFrame EngineeringFrameOf(long width, long height, long scale) {
  // The three values are held in single precision, as the prompts give them.
  const double W = static_cast<float>(width), H = static_cast<float>(height);
  const double k = static_cast<float>(static_cast<float>(scale) / 1000.0f);
  EngineeringFrame f;
  f.k = k;
  f.inner = Flat({{0, 0, 0}, {W, 0, 0}, {W, H, 0}, {0, H, 0}, {0, 0, 0}});
  f.outerWidth = 0.5 * k;
  f.titleOutline = Flat({{W, 10 * k, 0}, {W - 300 * k, 10 * k, 0}, {W - 300 * k, 0, 0}});
  for (double mm : {60.0, 86.0, 116.0, 180.0, 256.0})
    f.dividers.push_back({Point3{W - mm * k, 0, 0}, Point3{W - mm * k, 10 * k, 0}});
  const std::string fs = "仿宋体";
  auto text = [&](std::string t, double dx, double y, double h, std::string style = {}) {
    return FrameText{std::move(t), {W - dx * k, y * k, 0}, h * k, style.empty() ? fs : style};
  };
  f.titleTexts = {
      text("vodirazuvored", 58.2715, 3.0062, 4),
      text("公路用地图", 115.5332, 3.0062, 4, "等线体"),
      text("国土主干线中南绕城公路南环段", 178.239, 3.0062, 4),
      text("测量单位：Orlanthe", 253.6052, 3.0062, 4),
      text("日期：2009.04", 82.8749, 6.1842, 3),
      text("坐标系：1980西安坐标系", 299.4528, 6.1842, 3),
      text("比例：1：" + std::to_string(scale), 82.8749, 1.0915, 3),
      text("高程基准：1985国家高程基准", 299.4528, 1.0915, 3),
  };
  f.titleTexts[1].widthFactor = true;
  f.numberBox = Flat({{W, H - 6 * k, 0}, {W - 16 * k, H - 6 * k, 0}, {W - 16 * k, H, 0}});
  f.numberText = {"图号001", {W - 15.7146 * k, H - 4.9543 * k, 0}, 4 * k, fs};
  return f;
}

std::optional<std::array<Point3, 4>> FirstFourVertices(const std::vector<double> &coords,
                                                       bool lightweight) {
  const size_t stride = lightweight ? 2 : 3;
  if (coords.size() < 4 * stride) return std::nullopt;
  std::array<Point3, 4> v;
  for (size_t i = 0; i < 4; ++i) v[i] = {coords[i * stride], coords[i * stride + 1], 0};
  return v;
}

std::vector<double> ClosedFence(const std::array<Point3, 4> &v) {
  return Flat({v[0], v[1], v[2], v[3], v[0]});
}

std::vector<double> CrossingPolygon(const std::array<Point3, 4> &v) {
  return Flat({v[0], v[1], v[2], v[3]});
}

std::string JoinFolder(const std::string &folder, const std::string &name) {
  return EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

std::string TrimFileName(double counter) { return "Trim" + PlainNumber(counter) + ".dxf"; }

double StartNumber(const std::string &answer) { return LeadingNumberOr0(answer); }

std::string FinishText(double counter) { return "\r\nfinish:" + StrNumber(counter); }

std::string RunNames::take(const std::string &name) {
  if (taken_.insert(name).second) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    std::string other = stem + "(" + std::to_string(n) + ")" + ext;
    if (taken_.insert(other).second) return other;
  }
}

std::string PointText(double x, double y) { return PlainNumber(x) + "," + PlainNumber(y); }

std::string ThroughPoint(const std::vector<double> &xy, double d) {
  if (xy.size() < 2) return PointText(-d, -d);
  double minX = xy[0], minY = xy[1];
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    minX = std::min(minX, xy[i]);
    minY = std::min(minY, xy[i + 1]);
  }
  return PointText(minX - d, minY - d);
}

std::string OffsetString(const std::string &handleText, const std::string &through) {
  return "_offset\rThrough\r" + handleText + "\r" + through + "\r\r";
}

std::string FenceText(const std::vector<double> &xy) {
  std::string f;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) f += PointText(xy[i], xy[i + 1]) + "\r";
  if (xy.size() >= 2) f += PointText(xy[0], xy[1]);
  return f + "\r\r\r";
}

std::string TrimString(const std::string &handleText, const std::string &fence) {
  return "_trim\r" + handleText + "\r\rf\r" + fence;
}

std::string RotateString(const std::string &s1, const std::string &s2) {
  return "Rotate\rAll\r\r" + s1 + "\rR\r" + s1 + "\r" + s2 + "\r0\r";
}

PrintFrameSize PrintFrameSizeOf(double paper, const std::string &reverse,
                                std::optional<double> denominator, std::optional<double> customW,
                                std::optional<double> customH) {
  const bool turned = reverse == "Y" || reverse == "y";
  const double k = denominator ? *denominator / 1000 : 1;
  if (paper == 1)
    return turned ? PrintFrameSize{285 * k, 400 * k} : PrintFrameSize{400 * k, 285 * k};
  if (paper == 2)
    return turned ? PrintFrameSize{201 * k, 279 * k} : PrintFrameSize{279 * k, 201 * k};
  if (paper == 3 && customW && customH) return {*customW, *customH};
  return {};
}

std::vector<std::vector<double>> PrintFrames(const Point3 &p1, const Point3 &p2,
                                             const PrintFrameSize &size) {
  std::vector<std::vector<double>> frames;
  const double w = size.w, h = size.h;
  if (w == 0 || h == 0 || !std::isfinite(w) || !std::isfinite(h)) return frames;
  const double nx = std::floor((p2.x - p1.x) / w) + 1, ny = std::floor((p2.y - p1.y) / h) + 1;
  for (double i = 0; i < nx; ++i) {
    for (double j = 0; j < ny; ++j) {
      const double x0 = p1.x + i * w, y0 = p1.y + j * h;
      frames.push_back(Flat({{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y0 + h, 0}, {x0, y0 + h, 0}}));
    }
  }
  return frames;
}

std::string ScriptPathForm(const std::string &path) {
  return std::string("*").append(ReplaceAll(ReplaceAll(path, "\\", "/"), "//", "/"));
}

std::string InsertScript(const std::vector<std::string> &paths) {
  std::string s;
  for (const std::string &p : paths)
    s += "-insert\r\n" + ScriptPathForm(p) + "\r\n0,0,0\r\n\r\n\r\n";
  return s;
}

int DrawingList::markedCount() const {
  return static_cast<int>(std::count(marked.begin(), marked.end(), true));
}

void DrawingList::append(const std::string &entry, bool mark) {
  entries.push_back(entry);
  marked.push_back(mark);
}

void DrawingList::clear() {
  entries.clear();
  marked.clear();
  current = -1;
}

void DrawingList::markAll() { std::fill(marked.begin(), marked.end(), true); }

void DrawingList::moveUp() {
  if (markedCount() == 0 || current <= 0 || current >= static_cast<int>(entries.size())) return;
  std::swap(entries[current - 1], entries[current]);
  --current;
}

void DrawingList::moveDown() {
  if (markedCount() == 0 || current < 0 || current + 1 >= static_cast<int>(entries.size())) return;
  std::swap(entries[current + 1], entries[current]);
  ++current;
}

void DrawingList::removeCurrent() {
  if (markedCount() == 0 || current < 0 || current >= static_cast<int>(entries.size())) return;
  entries.erase(entries.begin() + current);
  marked.erase(marked.begin() + current);
  if (current >= static_cast<int>(entries.size())) current = static_cast<int>(entries.size()) - 1;
}

std::string EntryTip(const std::string &entry) { return "..\\" + CharRight(entry, 20); }

std::vector<std::string> FolderDrawings(const std::string &folder, const FolderEntries &entries) {
  std::vector<std::string> paths;
  for (const std::string &n : cad::FolderDrawingNames(entries))
    paths.push_back(JoinFolder(folder, n));
  return paths;
}

std::string LiteralPattern(const std::string &name) {
  std::string out;
  for (char c : name) {
    if (std::string_view(",*?#@.~[]-`").find(c) != std::string_view::npos) out += '`';
    out += c;
  }
  return out;
}

}  // namespace varnoth::sheets

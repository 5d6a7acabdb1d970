#include "parcels/boundary_points.h"

#include <cmath>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"
#include "landuse/landuse.h"

namespace varnoth::parcels {

double BoxNumber(std::string_view text) { return LeadingNumberOr0(text); }

namespace {

std::string Join(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) line += ',';
    line += f;
    first = false;
  }
  return line;
}

}  // namespace

std::string SymbolBlockName(const FrmzbValues &values) {
  return TrimBlanks(CharMid(values.blockCaption, 9, 20));
}

std::string BoundaryPointName(double number, std::string_view digits, std::string_view prefix) {
  const double d = BoxNumber(digits);
  int width = 4;
  if (d == 1 || d == 2 || d == 3) width = static_cast<int>(d);
  const long long whole = std::llround(number);
  std::string text = std::to_string(whole < 0 ? -whole : whole);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  if (whole < 0) text.insert(text.begin(), '-');
  return TrimBlanks(prefix) + text;
}

LineCoordinateRows LineCoordinates(const std::vector<Vertex> &vertices, const FrmzbValues &values) {
  LineCoordinateRows rows;
  const double start = BoxNumber(values.start);
  const double step = values.everyOther ? 2 : 1;
  const double lower = BoxNumber(values.lowerBound);
  const double upper = BoxNumber(values.upperBound);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vertex &v = vertices[i];
    rows.scratch.push_back(PlainNumber(v.y));
    rows.scratch.push_back(PlainNumber(v.x));
    std::string length = "***";
    double written = 0;
    if (i > 0) {
      const double s = std::hypot(v.x - vertices[i - 1].x, v.y - vertices[i - 1].y);
      if (s != 0) {
        length = NumberPattern(s, "#####0.00");
        written = LeadingNumber(length);
      }
    }
    const std::string name =
        BoundaryPointName(start + static_cast<double>(i) * step, values.digits, values.prefix);
    rows.names.push_back(name);
    const std::string n = NumberPattern(v.y, ".000");
    const std::string e = NumberPattern(v.x, ".000");
    const std::string row = Join({name, n, e}) + ", S:" + length;
    if (lower != 0 && written >= lower) rows.longer.push_back(row);
    if (upper != 0 && written <= upper) rows.shorter.push_back(row);
    rows.result.push_back(values.withLength ? Join({name, n, e, length}) : Join({name, n, e}));
  }
  return rows;
}

std::vector<std::string> LandApprovalFile(const std::vector<Vertex> &vertices, double area,
                                          const FrmzbValues &values,
                                          std::string_view coordinateSystem,
                                          std::string_view date) {
  std::vector<std::string> lines = {
      "[属性描述]",
      "格式版本号=2．5版本",
      "数据产生单位=",
      "数据产生日期= " + std::string(date),
      "坐标系=" + std::string(coordinateSystem),
      "几度分带=3",
      "投影类型=高斯克吕格",
      "计量单位=米",
      "带号=38",
      "精度=3",
      "转换参数=0,0,0,0,0,0,1",
      "[地块坐标]",
  };
  const std::string prefix = UpperAscii(TrimBlanks(values.prefix));
  const std::string code = prefix.empty() ? "地块编号" : prefix;
  lines.push_back(Join({std::to_string(vertices.size()), NumberPattern(area / 10000, "0.0000"),
                        code, "地块" + code, "面", "F50-??", "公路城市道路,,@"}));
  const double start = BoxNumber(values.start);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vertex &v = vertices[i];
    lines.push_back(Join({BoundaryPointName(start + static_cast<double>(i), values.digits, prefix),
                          "1", NumberPattern(v.y, "0.000"), NumberPattern(v.x, "0.000")}));
  }
  return lines;
}

CoordinateSeparator DecideSeparator(std::string_view firstLine) {
  const std::string head = CharLeft(TrimBlanks(firstLine), 50);
  if (head.find(',') != std::string::npos) return CoordinateSeparator::Comma;
  if (head.find(' ') != std::string::npos) return CoordinateSeparator::Blanks;
  if (head.find('\t') != std::string::npos) return CoordinateSeparator::Tab;
  return CoordinateSeparator::None;
}

CoordinateLine ReadCoordinateLine(std::string_view line, CoordinateSeparator separator) {
  auto field = [&](int n) -> std::string {
    switch (separator) {
      case CoordinateSeparator::Comma:
        return TrimBlanks(TryGetField(line, n).value_or(""));
      case CoordinateSeparator::Blanks:
        return GetBlankField(line, n);
      case CoordinateSeparator::Tab: {
        std::string rest(line);
        for (int i = 1; i < n; ++i) {
          const auto tab = rest.find('\t');
          if (tab == std::string::npos) return {};
          rest.erase(0, tab + 1);
        }
        return TrimBlanks(rest.substr(0, rest.find('\t')));
      }
      case CoordinateSeparator::None:
        break;
    }
    return {};
  };
  CoordinateLine c;
  c.name = field(1);
  c.x = ReadNumberOrNone(field(2));
  c.y = ReadNumberOrNone(field(3));
  return c;
}

std::vector<Vertex> BoundaryLabelPoints(const std::vector<Vertex> &vertices, double d) {
  const double pi = landuse::kAreaPi;
  std::vector<Vertex> labels;
  if (vertices.empty()) return labels;
  const int n = static_cast<int>(vertices.size()) - 1;
  std::vector<double> xs, ys;
  for (const Vertex &v : vertices) {
    xs.push_back(v.x);
    ys.push_back(v.y);
  }
  std::vector<double> alpha(vertices.size());
  alpha[0] = landuse::PtAzimuth(xs[n], ys[n], xs[0], ys[0]);
  for (int i = 1; i <= n; ++i) alpha[i] = landuse::PtAzimuth(xs[i - 1], ys[i - 1], xs[i], ys[i]);
  for (int i = 0; i <= n; ++i) {
    const double beta = (alpha[i] + alpha[i < n ? i + 1 : 0] + pi) / 2;
    const Vertex p{xs[i] + d * std::sin(beta), ys[i] + d * std::cos(beta)};
    if (landuse::PointInPoly(n, xs, ys, p.x, p.y))
      labels.push_back({xs[i] + d * std::sin(beta + pi), ys[i] + d * std::cos(beta + pi)});
    else
      labels.push_back(p);
  }
  return labels;
}

std::string TrimFenceCommand(double cx, double cy, double radius) {
  auto point = [](double x, double y) { return PlainNumber(x) + "," + PlainNumber(y); };
  const std::string f1 = point(cx, cy - radius + 0.1);
  std::string s = "_trim\r\rf\r";
  for (const std::string &p : {f1, point(cx + radius - 0.1, cy), point(cx, cy + radius - 0.1),
                               point(cx - radius + 0.1, cy), f1})
    s += p + "\r";
  return s + "\r\r";
}

const TableTemplate &BoundaryTableTemplate() {
  static const TableTemplate t = {
      {{0, -120}, {75, -120}, {75, 5.7109}, {0, 5.7109}, {0, -120}},
      {-15, 19.1675},
      {90, -129.3325},
      {{"界址点坐标成果表", {26.2327, 8.0112}, 2},
       {"序 号", {2.3427, 3.0672}, 1.5},
       {"X坐标(m)", {14.6059, 3.0541}, 1.5},
       {"Y坐标(m)", {33.6794, 2.9747}, 1.5},
       {"距离(m)", {51.3317, 2.9747}, 1.5},
       {"备 注", {66.2456, 2.9747}, 1.5},
       {"1980西安坐标系(中央子午线114°00′)", {-0.1823, -121.0091}, 0.5}},
      {{{0, 1.7109}, {75, 1.7109}},
       {{9, 5.7109}, {9, -2.2891}},
       {{47, 5.7109}, {47, -2.2891}},
       {{28, 5.7109}, {28, -2.2891}},
       {{61, 5.7109}, {61, -2.2891}}}};
  return t;
}

TableLayout BoundaryTable(const std::vector<std::string> &lines, Vertex p, double startPage) {
  TableLayout t;
  auto field = [](const std::string &line, int n) { return TryGetField(line, n).value_or(""); };
  // A field that is no number is printed as it stands and counts as 0.
  auto value = [](const std::string &text) { return ReadNumberOrNone(text).value_or(0); };
  double prevX = 0, prevY = 0;
  int k = 0, r = 0;
  t.pages.push_back(p);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long n = static_cast<long>(i) + 1;
    // The name as the line holds it, blanks included.
    const std::string name = lines[i].substr(0, lines[i].find(','));
    const std::string x = NumberPattern(field(lines[i], 2), "0.000");
    const std::string y = NumberPattern(field(lines[i], 3), "0.000");
    if (n > 1 && (n - 1) % 40 == 0) {
      ++k;
      r = 0;
      t.pages.push_back({p.x + 105.0 * k, p.y});
    }
    const double px = p.x + 105.0 * k, top = p.y - 3.0 * r;
    t.boxes.push_back({{px, top}, 9, 3});
    t.boxes.push_back({{px + 9, top}, 19, 3});
    t.boxes.push_back({{px + 28, top}, 19, 3});
    if (n % 40 != 0) t.boxes.push_back({{px + 47, top - 1.5}, 14, 3});
    t.boxes.push_back({{px + 61, top}, 14, 3});
    t.texts.push_back({name, {px + 2.5, top - 2}, 1.2});
    t.texts.push_back({x, {px + 13, top - 2}, 1.2});
    t.texts.push_back({y, {px + 32, top - 2}, 1.2});
    const double cx = value(x), cy = value(y);
    if (n > 1)
      t.texts.push_back(
          {NumberPattern(std::hypot(cx - prevX, cy - prevY), "0.000"), {px + 51, top - 0.5}, 1.2});
    if (r == 0) t.texts.push_back({PlainNumber(startPage + k), {px + 36, p.y - 126}, 1.2});
    prevX = cx;
    prevY = cy;
    ++r;
  }
  return t;
}

std::size_t FirstBadTableLine(const std::vector<std::string> &lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto x = TryGetField(lines[i], 2), y = TryGetField(lines[i], 3);
    if (!x || !y || !ReadNumberOrNone(*x) || !ReadNumberOrNone(*y)) return i + 1;
  }
  return 0;
}

int TablePageCount(Vertex a, Vertex b) {
  const double d = std::hypot(a.x - b.x, a.y - b.y);
  return static_cast<int>(std::llround(d / 105)) + 1;
}

std::string TablePlotScript(Vertex a, Vertex b, int copies, bool orderBackward) {
  const int pages = TablePageCount(a, b);
  auto corner = [](double x, double y) { return PlainNumber(x) + "," + PlainNumber(y); };
  std::string s;
  for (int c = 1; c <= copies; ++c) {
    for (int j = 1; j <= pages; ++j) {
      const double x1 = orderBackward ? b.x - 105.0 * (j - 1) : a.x + 105.0 * (j - 1);
      const double x2 = orderBackward ? b.x - 105.0 * (j - 2) : a.x + 105.0 * j;
      s += "-PLOT Y \r\nmodel\r\n\r\r\n\r\nm\r\np\r\n W\r\n";
      s += corner(x1, a.y) + "\r\n";
      s += corner(x2, a.y - 148.5) + "\r\r\n";
      s += "0,10\r\n\r\r\n\r\r\n\r\r\nY\r\n";
    }
  }
  return s;
}

}  // namespace varnoth::parcels

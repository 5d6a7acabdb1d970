#include "mapedit/computations.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cad/automation/host.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::mapedit {

namespace {

double Angle(const Point3 &a, const Point3 &b) { return cad::Utility::AngleFromXAxis(a, b); }
double Plan(const Point3 &a, const Point3 &b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// ---- attribute tools ---------------------------------------------------------

std::optional<std::string> XDataListingLine(int index, int code, const cad::Variant &value) {
  if (std::holds_alternative<Point3>(value)) return std::nullopt;
  return StrNumber(index) + "  " + std::to_string(code) + "->" + cad::VariantText(value);
}

std::string LayerAloneCommand(std::string_view layer) {
  const std::string cr = "\r";
  return "-layer" + cr + "s" + cr + TrimBlanks(layer) + cr + "off" + cr + "*" + cr + cr + cr;
}

// ---- balconies ---------------------------------------------------------------

std::optional<std::size_t> WallEdge(const std::vector<Point3> &outline, const Point3 &pick) {
  const std::size_t n = outline.size();
  const Point3 p1{pick.x, pick.y, 0};
  for (std::size_t j = 0; j < n; ++j) {
    Point3 a{outline[j].x, outline[j].y, 0}, b{outline[(j + 1) % n].x, outline[(j + 1) % n].y, 0};
    if (NumberPattern(Angle(a, b), "0.0000") == NumberPattern(Angle(p1, b), "0.0000")) return j;
  }
  return std::nullopt;
}

std::optional<std::string> BalconyWidth(std::string_view typed) {
  std::string t = TrimBlanks(typed);
  auto n = ReadNumberOrNone(t);
  if (!n || !(*n > 0)) return std::nullopt;
  return t;
}

// ---- feature redraw ----------------------------------------------------------

std::array<Point3, 4> ReversedCircle(const Point3 &c, double radius) {
  const double r = LeadingNumber(NumberPattern(radius, "0.00"));
  return {Point3{c.x, c.y + r, 0}, Point3{c.x + r, c.y, 0}, Point3{c.x, c.y - r, 0},
          Point3{c.x - r, c.y, 0}};
}

Point3 ParallelogramCorner(const Point3 &p1, const Point3 &p2, const Point3 &p3) {
  const double theta = Angle(p2, p1);
  const double d = std::sqrt((p1.y - p2.y) * (p1.y - p2.y) + (p1.x - p2.x) * (p1.x - p2.x));
  return cad::Utility::PolarPoint(p3, theta, d);
}

// ---- CASS text notes ---------------------------------------------------------

std::optional<NoteItem> NoteMenuItem(int index) {
  switch (index) {
    case 0:
      return NoteItem{"门牌",
                      NoteInput::Real,
                      "请入门牌:",
                      "",
                      0.8,
                      3,
                      false,
                      "141101-2",
                      "属性赋于141101-2,请旋转文字。"};
    case 1:
      return NoteItem{"飘楼", NoteInput::Real, "请入飘楼:",       "", 1, 0,
                      false,  "141101-3",      "属性赋于141101-3"};
    case 2:
      return NoteItem{"村、厂名", NoteInput::Word, "请入地名:",       "", 1.75, 0,
                      true,       "141101-4",      "属性赋于141101-4"};
    default:
      break;
  }
  static const std::pair<const char *, const char *> kWords[] = {
      {"荔", "荔"}, {"荔(幼)", "荔（幼）"}, {"龙眼", "龙眼"}, {"龙眼(幼)", "龙眼（幼）"},
      {"芒", "芒"}, {"松", "松"},           {"杉", "杉"},     {"桉", "桉"},
      {"桔", "桔"}, {"水浮莲", "水浮莲"},   {"地砖", "地砖"}};
  if (index < 4 || index > 14) return std::nullopt;
  const auto &[caption, text] = kWords[index - 4];
  return NoteItem{caption, NoteInput::None, "", text, 1.5, 0, false, "", ""};
}

NoteCleanup CleanupNote(double height, std::string_view text) {
  NoteCleanup c;
  double h = height;
  if (h > 1.75) {
    h = 1.75;
    c.height = h;
  }
  const std::string t = TrimBlanks(text);
  if (t == "水泥" || t == "水 泥") {
    c.height = 1.5;
    c.rotation = 0;
  }
  if (t == "鱼") c.text = "（鱼）";
  return c;
}

std::string WaterNoteDate(int year, int month, int day) {
  return NumberPattern(year, "0000") + "." + NumberPattern(month, "00") + "." +
         NumberPattern(day, "00");
}

// ---- road-name lettering -----------------------------------------------------

int RoadDirectionRow(double deg) {
  auto in = [&](double lo, double hi) { return deg >= lo && deg <= hi; };
  if (deg == 0) return 1;
  if (in(315, 359.99)) return 2;
  if (in(270, 315)) return 3;
  if (in(0, 45)) return 4;
  if (in(225, 270)) return 5;
  if (in(135, 180)) return 6;
  if (in(90, 135)) return 7;
  if (in(45, 90)) return 8;
  if (in(180, 225)) return 9;
  return 0;
}

RoadChar RoadCharacter(const Point3 &p1, const Point3 &p2, int i, int n, int spacing, double h) {
  const Point3 a1{p1.x, p1.y, 0}, a2{p2.x, p2.y, 0};
  const double len = Plan(a1, a2);
  const double a = Angle(a1, a2), r = Angle(a2, a1);
  const double deg = a * 180 / kRoadPi;
  double d = 0;
  if (spacing != 0) {
    d = i * h * (spacing + 1);
  } else if (n > 1) {
    d = i * len / (n - 1);
  }
  const Point3 c = cad::Utility::PolarPoint(a1, a, d);
  const Point3 dd = cad::Utility::PolarPoint(a2, r, d);
  RoadChar out;
  const int row = RoadDirectionRow(deg);
  out.drawn = row != 0;
  switch (row) {
    case 1:
    case 4:
      out = {true, c, a, true, true};
      break;
    case 2:
      out = {true, c, a, false, true};
      break;
    case 3:
      out = {true, c, a + 1.5707, true, true};
      break;
    case 5:
      out = {true, c, a + 1.5707, true, false};
      break;
    case 6:
    case 9:
      out = {true, dd, r, true, true};
      break;
    case 7:
    case 8:
      out = {true, dd, r + 1.5708, true, true};
      break;
    default:
      break;
  }
  return out;
}

std::string RoadGroupName(int year, int month, int day, int hour, int minute, int second,
                          int sequence) {
  return NumberPattern(month, "00") + "-" + NumberPattern(day, "00") + "-" +
         NumberPattern(year, "0000") + "-" + std::to_string(hour) + "-" + std::to_string(minute) +
         "-" + std::to_string(second) + std::to_string(sequence);
}

std::vector<std::string> Characters(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 1;
    len = std::min(len, s.size() - i);
    out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// ---- elevation points --------------------------------------------------------

ElevationScale ElevationScaleOf(std::string_view answer) {
  if (answer == "2" || answer == "b") return {2, 1};
  if (answer == "3" || answer == "c") return {4, 2};
  return {1, 0.5};
}

// ---- elevation note tools ----------------------------------------------------

bool BeginsWithNumber(std::string_view text) {
  std::size_t i = 0;
  auto blank = [&] { return i < text.size() && (text[i] == ' ' || text[i] == '\t'); };
  auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (blank()) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (blank()) ++i;
  return digit(i) || (i < text.size() && text[i] == '.' && digit(i + 1));
}

std::string DecimalPattern(double decimals) {
  if (decimals == 1) return "0.0";
  if (decimals == 2) return "0.00";
  if (decimals == 3) return "0.000";
  return {};
}

std::string ReformatNote(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return std::string(text);
  return NumberPattern(text, pattern);
}

// ---- control points and coordinate labels ------------------------------------

LeaderLabel LeaderLayout(const Point3 &point, const Point3 &label, double k, double lowerDrop,
                         std::string_view easting) {
  const double w = (static_cast<double>(easting.size()) + 4) * k;
  LeaderLabel out;
  const bool left = label.x < point.x && label.y != point.y;
  out.bendEnd = {left ? label.x - w : label.x + w, label.y, 0};
  out.textX = left ? label.x - w : label.x;
  out.upperY = label.y + k;
  out.lowerY = label.y - lowerDrop * k;
  return out;
}

std::string ControlUpperText(double northing, double height) {
  return NorthingText(northing) + "  H=" + NumberPattern(height, "0.00");
}
std::string NorthingText(double northing) { return "X=" + NumberPattern(northing, "0.000"); }
std::string EastingText(double easting) { return "Y=" + NumberPattern(easting, "0.000"); }

std::optional<double> NoteNumber(std::string_view note) {
  try {
    return LeadingNumber(note);
  } catch (const VbError &) {
    return std::nullopt;
  }
}

bool NeedsHeightCorrection(std::string_view note, double z) {
  const std::optional<double> v = NoteNumber(note);
  if (!v) return false;
  const double d = *v - LeadingNumber(PlainNumber(z));
  return std::abs(d) > 0.0001 && std::abs(d) < 0.1;
}

std::string GridCoordinate(double v) { return TrimBlanks(StrNumber(v)); }

// ---- lengths -----------------------------------------------------------------

std::vector<SideText> SideTexts(const std::vector<Point3> &v, bool closing) {
  std::vector<SideText> out;
  const std::size_t m = v.size();
  for (std::size_t i = 1; i < m; ++i) {
    const Point3 &a = v[i - 1], &b = v[i];
    std::string s =
        NumberPattern(std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)), "0.00");
    const Point3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    if (LeadingNumber(s) > 0.5) out.push_back({s, mid, Angle(mid, Point3{b.x, b.y, 0}), false});
  }
  if (closing && m > 0) {
    const Point3 &a = v.front(), &e = v.back();
    std::string s =
        NumberPattern(std::sqrt((e.x - a.x) * (e.x - a.x) + (e.y - a.y) * (e.y - a.y)), "0.00");
    const Point3 mid{(e.x + a.x) / 2, (e.y + a.y) / 2, 0};
    if (LeadingNumber(s) > 0.5)
      out.push_back({s, mid, Angle(Point3{a.x, a.y, 0}, Point3{e.x, e.y, 0}), true});
  }
  return out;
}

std::string SideEndLine(double v) { return StrNumber(v) + " "; }

std::vector<std::string> SideEndLines(const std::vector<Point3> &v) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < v.size(); ++i)
    for (double x : {v[i - 1].x, v[i - 1].y, v[i].x, v[i].y}) out.push_back(SideEndLine(x));
  return out;
}

namespace {
constexpr std::size_t kRecord = 30;

// One record: the trimmed bytes, cut to 30 without splitting a double-byte
// character, filled with blanks.
std::string Record(std::string_view bytes) {
  const std::string trimmed = TrimBlanks(bytes);
  std::string t(GbkLeftBytes(trimmed, kRecord));
  t.resize(kRecord, ' ');
  return t;
}
}  // namespace

std::string RecordFile(const std::vector<std::string> &lines) {
  std::string out;
  if (lines.empty()) return Record("");
  for (const std::string &l : lines) out += Record(l);
  return out;
}

double RecordKey(std::string_view record) {
  std::string_view t = record.substr(0, record.find(','));
  return LeadingNumberOr0(t);
}

namespace {

// Counts over positions 0 … n-1 (a Fenwick tree): marks, the marks before a
// position, and the position of the k-th mark.
class Counts {
 public:
  explicit Counts(std::size_t n) : tree_(n + 1, 0) {}

  void Add(std::size_t at, int d) {
    for (std::size_t i = at + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += d;
  }
  // The marks at positions before `at`.
  int Before(std::size_t at) const {
    int sum = 0;
    for (std::size_t i = at; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The position of the mark of rank k (from 0).
  std::size_t Kth(int k) const {
    std::size_t at = 0, step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2)
      if (at + step < tree_.size() && tree_[at + step] <= k) k -= tree_[at += step];
    return at;
  }

 private:
  std::vector<int> tree_;
};

}  // namespace

// The exchange sort compares the record at i with each later one and
// exchanges them when the later key is greater: pass i brings the first
// record of the largest key from i on to i, and the later records of larger
// keys each one step along the chain of greater keys. So the records end in
// descending order of their keys; what is left is the order of equal keys.
//
// For the records of one key k, the records of keys greater than k are
// "larger", the others play no part: a record of key k moves only from the
// front of the records of keys k and more, to the place of the first larger
// record, which then leaves. Every larger record thus comes in its turn,
// and with c records of key k before it (in the input), it moves the first
// of the first c of them behind the other c - 1. The records of key k are
// then placed by the turns taken back from the last, each a rank among the
// places still free: O(n log n) for the whole sort, however many exchanges
// the exchange sort itself makes.
void SortRecords(std::string &records) {
  const std::size_t n = records.size() / kRecord;
  std::vector<double> keys(n);
  for (std::size_t r = 0; r < n; ++r)
    keys[r] = RecordKey(std::string_view(records).substr(r * kRecord, kRecord));
  // Largest key first, equal keys in the input's order.
  std::vector<std::size_t> byKey(n);
  for (std::size_t r = 0; r < n; ++r) byKey[r] = r;
  std::stable_sort(byKey.begin(), byKey.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
  Counts larger(n);  // the records of the keys already placed
  std::string sorted;
  sorted.reserve(records.size());
  for (std::size_t first = 0; first < n;) {
    std::size_t end = first + 1;
    while (end < n && keys[byKey[end]] == keys[byKey[first]]) ++end;
    const std::size_t m = end - first;
    const std::size_t *group = &byKey[first];  // in the input's order
    std::vector<std::size_t> placed(m);
    Counts free(m);
    for (std::size_t p = 0; p < m; ++p) free.Add(p, 1);
    // The turns, the last first: turn s brings group[s - 1] in and moves the
    // first of s as often as larger records lie between group[s - 1] and
    // group[s]. `front` is the rank among the free places of the first of
    // the s records after turn s.
    std::size_t front = 0;
    for (std::size_t s = m; s > 0; --s) {
      const std::size_t to = s < m ? group[s] : n;
      const std::size_t moves =
          static_cast<std::size_t>(larger.Before(to) - larger.Before(group[s - 1])) % s;
      const std::size_t rank = (front + s - 1 + s - moves) % s;
      const std::size_t place = free.Kth(static_cast<int>(rank));
      placed[place] = group[s - 1];
      free.Add(place, -1);
      front = s > 1 ? rank % (s - 1) : 0;
    }
    for (std::size_t r : placed) sorted.append(records, r * kRecord, kRecord);
    for (std::size_t p = first; p < end; ++p) larger.Add(byKey[p], 1);
    first = end;
  }
  sorted.append(records, n * kRecord, std::string::npos);
  records = std::move(sorted);
}

std::vector<std::string> SortedLines(const std::string &records) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r + kRecord <= records.size(); r += kRecord)
    out.push_back("0000 " + TrimBlanks(std::string_view(records).substr(r, kRecord)));
  return out;
}

// ---- distances, sequence numbers, boundaries ----------------------------------

bool DistanceAnnotationOn(std::string_view answer) {
  const std::string t = TrimBlanks(answer);
  return t.empty() || t == "y" || t == "Y";
}

std::string DistanceText(double d) { return NumberPattern(d, "0.00"); }

std::string SequenceLabel(double i) { return StrNumber(i); }

std::string AreaNote(double area) {
  return NumberPattern(area, "0.00") + "平方米(合" + NumberPattern(area * 0.0015, "0.000") + "亩)";
}

}  // namespace varnoth::mapedit

#include "mapedit/text_tools.h"

#include <string_view>

#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::mapedit {

using cad::Point3;

double TextAngleRadians(float degrees) { return static_cast<double>(degrees) * 3.1415926 / 180; }

namespace {

// One change over the selection: counts the texts the host took.
std::size_t ApplyToAll(TextEditPort &port, TextProperty p, double number, const std::string &text,
                       bool (*wanted)(TextEditPort &, std::size_t, const std::string &) = nullptr,
                       const std::string &match = {}) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < port.Count(); ++i) {
    if (wanted && !wanted(port, i, match)) continue;
    if (port.Set(i, p, number, text)) ++changed;
  }
  return changed;
}

bool StyleDiffers(TextEditPort &port, std::size_t i, const std::string &style) {
  return port.Style(i) != style;
}

bool WholeStringEquals(TextEditPort &port, std::size_t i, const std::string &s) {
  return port.Text(i) == s;
}

}  // namespace

void RunTextEditLoop(TextEditPort &port) {
  for (;;) {
    std::size_t counter = 0;
    const auto option = port.AskOption();
    if (!option || option->empty()) return;
    const std::string &o = *option;
    if (o == "Height" || o == "Width") {
      const bool height = o == "Height";
      auto v = port.AskReal(height ? "输入文字的高度:" : "输入文字的宽度:");
      if (!v) return;
      const float f = static_cast<float>(*v);
      if (f == 0) return;
      counter = ApplyToAll(port, height ? TextProperty::Height : TextProperty::Width, f, {});
    } else if (o == "Style") {
      auto name = port.AskString("输入转换后字体名:");
      if (!name || TrimBlanks(*name).empty()) return;
      const std::size_t wanted = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < port.Count(); ++i) n += StyleDiffers(port, i, *name);
        return n;
      }();
      counter = ApplyToAll(port, TextProperty::Style, 0, *name, StyleDiffers, *name);
      if (counter < wanted) port.StyleRefused(*name);
    } else if (o == "Rotate" || o == "ObliqueAngle") {
      const bool rotate = o == "Rotate";
      auto answer =
          port.AskString(rotate ? "字体旋转角度( +为逆/-为顺时针旋转):" : "字体倾斜角度:");
      if (!answer) return;
      auto v = ReadNumberOrNone(*answer);
      if (!v) return;
      const float f = static_cast<float>(*v);
      if (f == 0) return;
      counter = ApplyToAll(port, rotate ? TextProperty::Rotation : TextProperty::Oblique,
                           TextAngleRadians(f), {});
    } else if (o == "Change") {
      const std::string from = port.AskString("输入要替换的文字:").value_or("");
      const std::string to = port.AskString("输入替换后的文字:").value_or("");
      counter = ApplyToAll(port, TextProperty::String, 0, to, WholeStringEquals, from);
    } else if (o == "Insert") {
      ApplyToAll(port, TextProperty::Alignment, 10, {});
      continue;
    } else {
      continue;  // "Exit": ask again
    }
    port.Say("共处理" + std::to_string(counter) + "个");
  }
}

std::string RemoveBlanks(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

std::optional<std::vector<Point3>> CalloutOutline(const Point3 &lowerLeft, const Point3 &upperRight,
                                                  const Point3 &tip) {
  const double m = 0.2 * (upperRight.y - lowerLeft.y);
  const double x1 = lowerLeft.x - m, y1 = lowerLeft.y - m;
  const double x2 = upperRight.x + m, y2 = upperRight.y + m;
  const double w = x2 - x1;
  const double foot1 = x1 + 0.2 * w, foot2 = (x1 + 0.2 * w) + 0.1 * w;
  double edge, other;
  if (tip.y < y1) {
    edge = y1;
    other = y2;
  } else if (tip.y > y2) {
    edge = y2;
    other = y1;
  } else {
    return std::nullopt;
  }
  return std::vector<Point3>{{tip.x, tip.y, 0}, {foot1, edge, 0}, {x1, edge, 0},   {x1, other, 0},
                             {x2, other, 0},    {x2, edge, 0},    {foot2, edge, 0}};
}

std::string WipeoutCommand(const std::vector<Point3> &outline) {
  std::string s = "wipeout ";
  for (const Point3 &p : outline) s += PlainNumber(p.x) + "," + PlainNumber(p.y) + " ";
  return s + " ";
}

std::pair<Point3, Point3> NoteZoomWindow(const Point3 &lowerLeft, double k) {
  return {{lowerLeft.x - 20 * k, lowerLeft.y - 20 * k, 0},
          {lowerLeft.x + 20 * k, lowerLeft.y + 20 * k, 0}};
}

std::string TempBlockMakeCommand(bool fileExists) {
  return std::string("-wblock ") + kTempBlockFile + "\r" + (fileExists ? "Y\r" : "") + "\r0,0\r";
}

std::string TempBlockInsertCommand() { return "-insert *d:/TempDwg.dwg\r0,0\r1\r\r"; }

std::string ClipBoundaryText(const std::vector<double> &c, bool lightweight) {
  const std::size_t step = lightweight ? 2 : 3;
  if (c.size() < 2) return {};
  std::string s;
  for (std::size_t i = 0; i + step <= c.size(); i += step)
    s += PlainNumber(c[i]) + "," + PlainNumber(c[i + 1]) + "\r";
  return s + PlainNumber(c[0]) + "," + PlainNumber(c[1]) + "\r\r";
}

std::string ImageClipCommand(const std::string &imageExpression, const std::string &boundary) {
  return "_imageclip\r" + imageExpression + "\rNEW\rP\r" + boundary;
}

std::vector<std::string> AcadPgpLines() {
  std::vector<std::string> lines = {
      "CATALOG,DIR /W,0,File specification: ,0", "DEL,DEL,       0,File to delete: ,4",
      "DIR,DIR,       0,File specification: ,0", "EDIT,NOTEPAD,  0,File to edit: ,4",
      "SH,,           0,*OS Command: ,4",        "SHELL,,        0,*OS Command: ,4",
      "TYPE,TYPE,     0,File to list: ,0",       "; Command alias format:",
  };
  static const char *const kAliases[][2] = {
      {"pe", "pedit"},    {"scr", "script"},     {"de", "ddedit"},     {"dd", "ddedit"},
      {"di", "dist"},     {"ci", "circle"},      {"sc", "scale"},      {"E", "ERASE"},
      {"v", "getp"},      {"ve", "pedit"},       {"pl", "pline"},      {"M", "MOVE"},
      {"b", "brEAK"},     {"R", "REDRAW"},       {"Z", "ZOOM"},        {"C", "COPY"},
      {"P", "PAN"},       {"RE", "REGEN"},       {"OF", "OFFSET"},     {"CH", "CHANGE"},
      {"RO", "ROTATE"},   {"O", "CHANGEHEIGHT"}, {"TR", "TRIM"},       {"mi", "mirror"},
      {"in", "ddinsert"}, {"wb", "-wblock"},     {"la", "-layer"},     {"s", "putp"},
      {"h", "HUAN"},      {"off", "offset"},     {"bo", "boundary"},   {"j", "polyins"},
      {"EX", "EXTEND"},   {"exp", "explode"},    {"X", "DZPB"},        {"Y", "POLYINS"},
      {"T", "FUZHI"},     {"L", "polyjoin"},     {"ds", "EXPLODEGCD"},
  };
  for (const auto &a : kAliases) {
    std::string line = std::string(a[0]) + ",";
    line.resize(8, ' ');  // the asterisk in column 9
    lines.push_back(line + "*" + a[1]);
  }
  return lines;
}

}  // namespace varnoth::mapedit

#include "convert/point_scripts.h"

#include "common/fields.h"

namespace varnoth::convert {

ListPoint BlankListPoint(std::string_view line) {
  return {GetBlankField(line, 1), GetBlankField(line, 2), GetBlankField(line, 3),
          GetBlankField(line, 4)};
}

std::vector<std::string> PointScriptLines(const ListPoint &p) {
  std::string at = p.y + "," + p.x;
  return {"text", at, "10", "0", p.name, "insert", "点位符号", at, "", "", ""};
}

std::vector<std::string> ControlPointScriptLines(const ListPoint &p, std::string_view code) {
  return {"DD", std::string(code), p.y + "," + p.x, p.h, p.name};
}

std::string ControlPointCode(int index) {
  static const char *const kCodes[] = {"131500", "131800", "131700"};
  return index >= 0 && index < 3 ? kCodes[index] : "";
}

bool MarkSelects(std::string_view mark, std::string_view name) {
  if (mark == "所有") return true;
  std::string m = UpperAscii(TrimBlanks(mark));
  std::string n = UpperAscii(name);
  return n.size() >= m.size() && n.compare(0, m.size(), m) == 0;
}

std::string CassFormatLine(const ListPoint &p) {
  return p.name + ",131100," + p.x + "," + p.y + "," + p.h;
}

const std::vector<std::string> &JcodeDefLines() {
  static const std::vector<std::string> lines = {
      "W1,144302", "A1,140001", "C1,131800", "D1,204201", "E1,154811", "F1,162120",
      "G1,171300", "H1,202101", "I1,155221", "M1,204202", "K1,211110", "L1,144500",
      "N1,164400", "R1,163210", "S1,181101", "T1,152702", "U1,155210", "V1,216100",
      "X1,174200", "Z1,143912", "O1,174800", "M1,204202", "End"};
  return lines;
}

std::string FieldCodeConvention() {
  return "F 砼房   Y 阳台    W 围墙    L、B篱笆    O 污水蓖子(石油检修符号)\r"
         "U 路灯   S 水涯线  Z 大车路  N 内部道路  Y 阳台 I通讯线(照射灯符号)\r"
         "G 电杆   X 下水井  D 陡坎    V 地类界    E 台阶(看台符号) \r"
         "T 田埂   K 田埂    R 公路    M 加固坎    Z 柱、墩  \r\r"
         "其中：C、H 已设定为控制点和高程点，不要使用。\r\n"
         "用户必须使用以上的约定，否则地物无属性。";
}

}  // namespace varnoth::convert

#include "qc/map_rules.h"

#include <algorithm>
#include <cmath>

#include "common/fields.h"
#include "common/textfile.h"
#include "common/vberror.h"

namespace varnoth::qc {

namespace {

template <std::size_t N>
bool OneOf(std::string_view s, const std::array<std::string_view, N> &set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

}  // namespace

bool IsVegetationBoundary(std::string_view code) {
  static constexpr std::array<double, 12> kCodes{211300, 211100, 211200, 211400, 212100, 212500,
                                                 213100, 213201, 213500, 214100, 213901, 172001};
  const auto n = ReadNumberOrNone(code);
  return n && std::find(kCodes.begin(), kCodes.end(), *n) != kCodes.end();
}

PlaceNameRule PlaceNameRuleOf(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kPlaceEnds{"厂", "村", "司", "会", "场"};
  const std::string t = TrimBlanks(text);
  const int length = TextLength(t);
  const std::string last = CharRight(t, 1);
  if (length >= 3 && OneOf(last, kPlaceEnds)) return PlaceNameRule::kAutomatic;
  if (length >= 4 && t != "土地已平整" && GbkCode(last) < 47) return PlaceNameRule::kAsked;
  return PlaceNameRule::kNone;
}

bool IsHouseCode(std::string_view code) {
  static constexpr std::array<std::string_view, 8> kHouses{"141101", "141111", "141121", "141500",
                                                           "141200", "141300", "141161", "141400"};
  return OneOf(code, kHouses);
}

bool ReviewHouse(ReviewedHouse &house, const std::string &oldLinetype) {
  // Esc at the keyword prompt ends the review, as O does.
  const std::string answer = house.Ask(std::string(kReviewPrompt)).value_or("O");
  const std::string key = answer.empty() ? "N" : UpperAscii(answer);
  if (key == "O" || key == "X") {
    house.SetLinetype(oldLinetype);
    return false;
  }
  if (key == "C") {
    house.SetClosed();
    house.SetConstantWidth(0);
    house.SetLinetype("CONTINUOUS");
  } else if (key == "D") {
    house.SetVisible(false);
    const std::optional<std::string> confirm = house.Ask(std::string(kDeletePrompt));
    // Only Enter confirms; x, o, Esc and any other answer keep the house, shown again.
    const bool deleted = confirm && confirm->empty();
    house.SetVisible(true);
    house.SetLinetype("CONTINUOUS");
    if (deleted) house.Delete();
  } else if (key == "N") {
    house.DrawFlagLine();
    house.SetLinetype(oldLinetype);
  } else if (key == "F") {
    house.SetLayer("lap");
    house.SetConstantWidth(0);
    house.SetLinetype("CONTINUOUS");
  } else if (key == "P") {
    house.SetConstantWidth(0);
    house.WriteCode("141200-1");
    house.SetLinetype("CONTINUOUS");
  } else if (key == "Y") {
    house.SetConstantWidth(0);
    house.SetLinetype("X5");
    house.WriteCode("140001");
  } else if (key == "M") {
    for (;;) {
      const std::optional<std::string> typed = house.Ask(std::string(kManualPrompt));
      if (!typed) break;  // Esc leaves the loop
      const std::string command = TrimBlanks(*typed);
      if (command == "x" || command == "X") break;
      house.SendCommand(command + "\r");
    }
  }
  return true;
}

std::optional<std::string_view> StructureNote(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNotes{{
      {"141111", "砼"},
      {"141121", "砖"},
      {"141161", "混"},
      {"141300", "建"},
      {"141400", "破"},
  }};
  for (const auto &[c, note] : kNotes)
    if (c == code) return note;
  return std::nullopt;
}

bool StructureMismatch(std::string_view note, const std::vector<std::string> &textsInside) {
  return !textsInside.empty() &&
         std::find(textsInside.begin(), textsInside.end(), note) == textsInside.end();
}

bool IsRedundantPolyline(const std::vector<double> &c) {
  if (c.size() > 4) return false;
  if (c.size() < 4) return true;  // a single vertex
  return std::fabs(c[2] - c[0]) < 0.003 && std::fabs(c[3] - c[1]) < 0.003;
}

bool IsShortHouseLine(const std::vector<double> &coordinates, std::string_view linetype,
                      const std::optional<std::string> &code) {
  static constexpr std::array<std::string_view, 5> kCodes{"141111", "141121", "141500", "141200",
                                                          "141300"};
  return coordinates.size() <= 6 && linetype == "CONTINUOUS" && code && OneOf(*code, kCodes);
}

}  // namespace varnoth::qc

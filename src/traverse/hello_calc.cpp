/*
 * Provides three small helpers for the hello window: the name of the height file that goes with a
 * plane file, a slope-to-horizontal distance text, and a height difference worked out from four
 * texts.
 */
#include "traverse/hello_calc.h"

#include <cmath>

#include "common/angles.h"
#include "common/fields.h"
#include "common/numfmt.h"
#include "common/vberror.h"

namespace varnoth::traverse {

std::optional<std::string> HelloHeightFileFor(std::string_view planePath) {
  const std::string path = TrimBlanks(planePath);
  // Chosen paths are the dialog's own (either separator).
  const auto slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is looked for only in the file part, so a path like D:\a.b\C12 gives nullopt and not a
  // cut folder name.
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return folder + file.substr(0, dot) + "H.ouT";
}

std::string SlopeReductionText(std::string_view angleText, std::string_view distanceText) {
  double d = 0;
  // The angle is narrowed to float before DmsToDeg is applied. A text that cannot be read leaves
  // its value at 0, so an unreadable distance shows "0.000".
  float alpha = 0;
  try {
    d = LeadingNumber(TrimBlanks(distanceText));
  } catch (const VbError &) {
  }
  try {
    alpha = static_cast<float>(LeadingNumber(TrimBlanks(angleText)));
  } catch (const VbError &) {
  }
  return NumberPattern(d * std::cos(DmsToDeg(static_cast<double>(alpha)) * kPi / 180), "0.000");
}

std::optional<double> HeightDifference(std::string_view angle, std::string_view slope,
                                       std::string_view instrument, std::string_view target,
                                       UiServices &ui) {
  // The angle is converted first, and through ui, before the other three texts are read strictly.
  const double a = DmsToRad(angle, ui);
  const auto d = ReadNumberOrNone(slope);
  const auto i = ReadNumberOrNone(instrument);
  const auto v = ReadNumberOrNone(target);
  if (!d || !i || !v) return std::nullopt;
  const double dh = *d * std::sin(a) + *i - *v;
  // For example, a slope distance of 1e308 with an instrument height of 1e308 overflows to
  // infinity and gives nullopt.
  if (!std::isfinite(dh)) return std::nullopt;
  return dh;
}

}  // namespace varnoth::traverse

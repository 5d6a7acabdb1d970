#pragma once

// The small computations of the window hello: the height file that goes with a
// chosen plane result file, the slope-reduction display and the
// height-difference calculator.

#include <optional>
#include <string>
#include <string_view>

namespace varnoth {
class UiServices;
}

namespace varnoth::traverse {

// The height file beside a plane result file: folder + base + "H.ouT", the base
// being the file part up to its last "." (D:\导线\A12.OUT gives
// D:\导线\A12H.ouT). nullopt when the file part has no ".".
std::optional<std::string> HelloHeightFileFor(std::string_view planePath);

// The horizontal distance shown for a packed vertical angle and a slope
// distance, both read leniently (any text reads as a number): "0.000".
std::string SlopeReductionText(std::string_view angleText, std::string_view distanceText);

// Height difference d·sin(α) + i − v from the calculator's four texts: the
// angle through DmsToRad (its own message for a text that is no number), the
// others read strictly. nullopt when one of them is no number or the result
// overflows.
std::optional<double> HeightDifference(std::string_view angle, std::string_view slope,
                                       std::string_view instrument, std::string_view target,
                                       UiServices &ui);

}  // namespace varnoth::traverse

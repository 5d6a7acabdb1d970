#pragma once

// The AutoCAD Colour Index: the 256 standard colours as 0xRRGGBB, and how an
// entity's colour number becomes the colour shown on the screen.

#include <cstdint>

namespace varnoth::cad {

// The colour of an index 0 … 255 as 0xRRGGBB (index 0 is black; other values
// give white).
std::uint32_t aciRgb(int index);

// The colour shown on a dark screen for an index: 7 and the ByBlock/ByLayer
// values that reach the screen unresolved show white.
std::uint32_t aciScreenRgb(int index);

// The nearest index (1 … 255) to a colour, for true colours that must be
// shown or written as an index.
int nearestAci(std::uint32_t rgb);

}  // namespace varnoth::cad

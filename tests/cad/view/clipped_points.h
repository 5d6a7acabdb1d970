#pragma once
// Where plotting/clipped.dxf has ink and where its clipped references leave none: points on
// the lines, circles and fills of its block, each drawn or cut away by its reference's clip.
// The paper and the window read the same points.

namespace varnoth::test {

struct ClippedPoint {
  const char *what;
  double x, y;
  bool drawn;
};

inline constexpr ClippedPoint kClippedPoints[] = {
    // At (100, 0), a rectangle clipped in the world: (105, 5) to (115, 15).
    {"rectangle: the middle line inside", 110, 10, true},
    {"rectangle: the middle line below", 110, 2.5, false},
    {"rectangle: the middle line above", 110, 17.5, false},
    {"rectangle: the square's side", 100, 10, false},
    {"rectangle: the circle", 118, 10, false},
    {"rectangle: the solid", 102.5, 2.5, false},
    // At (150, 0) turned by 30° at 1.5, the triangle (0, 0), (20, 0), (0, 20) of the block.
    {"triangle: the left line inside", 148.9952, 16.7404, true},
    {"triangle: the right line inside", 167.2356, 15.1471, true},
    {"triangle: the right line outside", 161.9856, 24.2404, false},
    {"triangle: the circle inside", 145.0981, 14.4904, true},
    {"triangle: the circle outside", 165.8827, 26.4904, false},
    {"triangle: the solid", 151.3726, 5.1226, true},
    {"triangle: the square's side", 168.4808, 27.9904, false},
    // At (100, 50), the clip turned off: whole.
    {"off: the middle line", 110, 52.5, true},
    {"off: the square's side", 100, 60, true},
    {"off: the circle", 118, 60, true},
    {"off: the solid", 102.5, 52.5, true},
    // At (150, 50), an L clipped in the world while the reference stood at (0, 50).
    {"moved L: the left line inside", 155, 60, true},
    {"moved L: the left line below", 155, 50.8, false},
    {"moved L: the right line inside", 165, 55, true},
    {"moved L: the right line outside", 165, 62, false},
    {"moved L: the circle inside", 154.3431, 54.3431, true},
    {"moved L: the circle outside", 165.6569, 65.6569, false},
};

}  // namespace varnoth::test

#pragma once
// Multi-line texts laid out by counting their characters (geom::text_width_units) while it
// stands, whatever faces are installed: for the tests of the layout's own rules. The view's
// measure, the advances of the faces drawn, is put back at its end.
#include "cad/geometry/geom.h"
#include "cad/view/text_fonts.h"

namespace varnoth::test {

struct CountedMeasure {
  CountedMeasure() { cad::geom::set_text_measure(nullptr); }
  ~CountedMeasure() { cad::geom::set_text_measure(&cad::TextAdvanceUnits); }
  CountedMeasure(const CountedMeasure &) = delete;
  CountedMeasure &operator=(const CountedMeasure &) = delete;
};

}  // namespace varnoth::test

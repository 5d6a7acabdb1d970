#pragma once

// The formatting of a multi-line text's contents, read into runs of text
// that share one look: paragraphs (\P), font (\f, \F), height (\H), width
// factor (\W), oblique angle (\Q), colour (\C, \c), underline, overline and
// strike-through (\L \O \K and their ends), stacked fractions (\S), paragraph alignment,
// indents and tab stops (\p), tabs (^I) and {...} groups that keep their changes inside.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnoth::cad {

struct MTextRun {
  QString text;               // no line breaks
  bool paragraphEnd = false;  // a paragraph ends after the run
  double heightFactor = 1;    // times the text's own height
  double widthFactor = 0;     // 0: the text's own
  double oblique = 0;         // degrees
  std::string font;           // \f or \F name; empty: the style's
  bool bold = false, italic = false;
  bool underline = false, overline = false, strike = false;
  int aci = -1;  // \C; -1: the text's colour
  bool trueColor = false;
  std::uint32_t rgb = 0;  // \c, 0xRRGGBB
  // A stacked fraction: the run's text is empty, these are its parts;
  // kind '/' (a bar), '#' (a slash) or '^' (tolerance, no line).
  char stack = 0;
  QString top, bottom;
  // The paragraph's look (\p), kept by the runs of the paragraphs after until changed:
  // its alignment ('l', 'c', 'r', 'j' justified, 'd' distributed; 0: by the attachment), its
  // first line's indent from its left indent, its left and right indents and its tab stops,
  // in text heights.
  char align = 0;
  float indent = 0, left = 0, right = 0;
  std::vector<float> tabs;
  // Its line spacing ("sm", a multiple of single spacing): the spacing factor of the gaps
  // below its lines, in place of the text's own (0).
  float lineSpacing = 0;
};

// The runs of the contents (format codes read, braces gone); a text with no
// formatting is one run. `height` is the text's own height, for absolute
// \H values. A column break (\N) ends a paragraph as a line end does; every
// paragraph, empty or not, holds a line, but the empty last one of a column
// continued in a later MTEXT (`continued`, as mtextLayout counts them).
std::vector<MTextRun> ParseMText(const std::string &contents, double height,
                                 bool continued = false);

// Whether the contents hold any formatting beyond paragraphs (and column breaks, \N, unless
// `columnBreaks`).
bool MTextHasFormatting(const std::string &contents, bool columnBreaks = true);

// The contents with the codes %%d, %%c and %%p as the degree, diameter and plus-minus signs,
// and %%% as a per cent sign.
QString MTextSymbols(const QString &contents);

// One paragraph's lines at the reference width, as CAD wraps them: at spaces (which go with
// the break) and between Chinese characters, never inside a word of other letters or digits
// ("5,98" stays whole); a word wider than the width stands alone on its line. `measure` gives a
// piece's width in the width's units, so that the lines do not depend on the zoom.
std::vector<QString> WrapMTextParagraph(const QString &paragraph, double width,
                                        const std::function<double(const QString &)> &measure);

}  // namespace varnoth::cad

#pragma once

// Which installed font draws a text style's font: one table for the window
// and the plots. TrueType fonts by their family (the Windows fonts a survey
// office uses mapped to the free faces Linux has), SHX fonts (txt, hztxt,
// hzfs, simplex, gbcbig, ...) to a CJK-capable face of similar proportion.

#include <QString>

#include <string>

#include "cad/geometry/geom.h"

namespace varnoth::cad {

// The family for a style's font file (group 3, "txt.shx", "simsun.ttc",
// "Arial") and big font file (group 4, "gbcbig.shx"); the CJK font found
// on the system when nothing nearer is installed.
QString FontFamilyForStyle(const std::string &fontFile, const std::string &bigFontFile);

// The family for a text's font files as the scene keeps them ("font|big
// font"); empty for none (the drawing font draws the text).
QString FontFamilyForFiles(const QString &fontFiles);

// The family drawn for a font named in a multi-line text's \f or \F code.
QString FontFamilyForName(const std::string &name);

// How a family is drawn at a text's height: its em in text heights. Characters of Latin and
// the other narrow scripts take the em at which the family's capitals stand as tall as the
// height, as CAD sets a text's height by its capitals; full-width (CJK) characters the em of
// 1.2 heights at which the Chinese faces' ideographs stand on the height as a big font's do.
struct FontScale {
  double narrow = 1.2, wide = 1.2;
};
const FontScale &FontScaleOf(const QString &family);

// The text in the pieces drawn at one scale, in order: piece(from, length, wide).
template <class F>
void ForEachScalePiece(const QString &text, F piece) {
  qsizetype from = 0;
  int kind = -1;
  for (qsizetype i = 0; i < text.size();) {
    char32_t c = text[i].unicode();
    qsizetype n = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      n = 2;
    }
    const int k = geom::full_width(static_cast<int>(c)) ? 1 : 0;
    if (k != kind) {
      if (kind >= 0) piece(from, i - from, kind == 1);
      from = i;
      kind = k;
    }
    i += n;
  }
  if (kind >= 0) piece(from, text.size() - from, kind == 1);
}

// The width of a text in text heights at width factor 1 as the face drawing the font files
// ("font|big font"; empty: the drawing font) sets it at the scales of FontScaleOf: the measure
// the layout of multi-line texts takes (geom::text_advance_units), installed with this file.
double TextAdvanceUnits(std::string_view utf8, std::string_view fontFiles);

}  // namespace varnoth::cad

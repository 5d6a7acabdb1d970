#pragma once

// Which installed font draws a text style's font: one table for the window
// and the plots. TrueType fonts by their family (the Windows fonts a survey
// office uses mapped to the free faces Linux has), SHX fonts (txt, hztxt,
// hzfs, simplex, gbcbig, ...) to a CJK-capable face of similar proportion.

#include <QString>

#include <string>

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

}  // namespace varnoth::cad

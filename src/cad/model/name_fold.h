#pragma once

// Names of table entries and blocks compared as CAD compares them: without
// regard to the case of a letter, for ASCII and for every other letter whose
// both cases the drawing's text holds (its code page before R2007; every
// letter from R2007 on, where the text is Unicode). "Ä14" and "ä14" are one
// block in a drawing of ANSI_1252, as "Σ1" and "σ1" are in one of ANSI_936;
// a letter the code page lacks keeps its case apart.

#include <string>
#include <string_view>

namespace varnoth::cad {

class Drawing;

// The name as `d` compares it: its letters in upper case. Two names are one
// name to `d` where their folded forms are equal.
std::string FoldedName(const Drawing &d, std::string_view name);
// Whether `a` and `b` are one name to `d`. As cheap as an ASCII comparison
// for names that differ before any letter beyond ASCII.
bool SameName(const Drawing &d, std::string_view a, std::string_view b);

// The same for text of the code page `codePage` ("ANSI_1252"), or Unicode.
std::string FoldedName(std::string_view name, std::string_view codePage, bool unicode);

}  // namespace varnoth::cad

#pragma once

// The opening of an R12 drawing as CASS saves one, for the tests that build
// R12 files around it.

#include <string>
#include <string_view>

namespace varnoth::cad {

// The header (AC1009, code page ANSI_936, layer 0 current, then
// `moreHeader`: the header's handle variables, as the test wants them) and
// the tables: the linetype CONTINUOUS, the layers 0 (white) and JMD (green)
// and the text style STANDARD. The blocks and entities follow.
inline std::string R12HeaderAndTables(std::string_view moreHeader) {
  return std::string(
             "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$DWGCODEPAGE\n"
             "  3\nANSI_936\n  9\n$CLAYER\n  8\n0\n")
      .append(moreHeader)
      .append(
          "  0\nENDSEC\n"
          "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n 70\n     1\n"
          "  0\nLTYPE\n  2\nCONTINUOUS\n 70\n     0\n  3\nSolid line\n 72\n    65\n 73\n     0\n"
          " 40\n0.0\n  0\nENDTAB\n  0\nTABLE\n  2\nLAYER\n 70\n     2\n"
          "  0\nLAYER\n  2\n0\n 70\n     0\n 62\n     7\n  6\nCONTINUOUS\n"
          "  0\nLAYER\n  2\nJMD\n 70\n     0\n 62\n     3\n  6\nCONTINUOUS\n  0\nENDTAB\n"
          "  0\nTABLE\n  2\nSTYLE\n 70\n     1\n  0\nSTYLE\n  2\nSTANDARD\n 70\n     0\n 40\n0.0\n"
          " 41\n1.0\n 50\n0.0\n 71\n     0\n 42\n2.5\n  3\ntxt\n  4\n\n  0\nENDTAB\n  0\nENDSEC\n");
}

}  // namespace varnoth::cad

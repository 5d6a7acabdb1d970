#include "cad/model/dxf_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "cad/model/drawing.h"
#include "cad/model/name_fold.h"

namespace varnoth::cad {
namespace {

// Binary chunks of a damaged file give wrong bytes, never a failure.
TEST(BinaryChunk, HexPairsToBytes) {
  const struct {
    const char *hex;
    std::string bytes;
  } cases[] = {
      {"4142", "AB"},
      {"0aFf", std::string("\x0a\xff", 2)},
      {"414", "A"},                     // an odd last digit is dropped
      {"7z", std::string("\x07", 1)},   // as far as the digits go
      {"zz41", std::string("\0A", 2)},  // no digit: 0
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(binaryChunkBytes(c.hex), c.bytes) << c.hex;
}

// Names fold as CAD folds them: ASCII always, other letters where the
// drawing's code page holds both their cases (every letter in Unicode text).
TEST(NameFold, LettersTheCodePageHoldsFold) {
  const struct {
    const char *name, *codePage;
    bool unicode;
    const char *folded;
  } cases[] = {
      {"ä14", "ANSI_1252", false, "Ä14"},      {"Ä14", "ANSI_1252", false, "Ä14"},
      {"ä14", "ANSI_936", false, "ä14"},  // GBK holds ä alone
      {"σ1", "ANSI_936", false, "Σ1"},         {"σ1", "ANSI_1252", false, "σ1"},
      {"жa", "ANSI_1251", false, "ЖA"},        {"ä14", "ANSI_936", true, "Ä14"},
      {"站3路a", "ANSI_936", false, "站3路A"}, {"œ ÿ", "ANSI_1252", false, "Œ Ÿ"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FoldedName(c.name, c.codePage, c.unicode), c.folded) << c.name << " " << c.codePage;
  // A drawing compares by its own code page.
  Drawing western, chinese;
  western.setStringVariable("$DWGCODEPAGE", "ANSI_1252", 3);
  EXPECT_TRUE(SameName(western, "Ä14", "ä14"));
  EXPECT_FALSE(SameName(chinese, "Ä14", "ä14"));
  EXPECT_TRUE(SameName(chinese, "Σ路a", "σ路A"));
  EXPECT_FALSE(SameName(chinese, "站3", "站4"));
  western.addBlock("Ä14");
  EXPECT_NE(western.block("ä14"), nullptr);
  western.addLayer("Ärger");
  EXPECT_NE(western.tableEntry("LAYER", "ärger"), nullptr);
}

}  // namespace
}  // namespace varnoth::cad

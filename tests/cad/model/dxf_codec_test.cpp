#include "cad/model/dxf_codec.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace varnoth::cad

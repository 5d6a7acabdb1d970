// Runs the fuzz corpus of the DXF reader through the fuzz target's own code,
// so that every input that once crashed it stays covered.

#include <gtest/gtest.h>

#include <filesystem>

#include "../../../fuzz/dxf_fuzz.cpp"
#include "common/textfile.h"
#include "test_support.h"

namespace {

TEST(DxfFuzzCorpus, EveryInputReadsOrIsRefusedCleanly) {
  const auto dir = varnoth::test::fixture("../../fuzz/corpus/dxf");
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int n = 0;
  for (const auto &f : std::filesystem::directory_iterator(dir)) {
    const std::string data = varnoth::ReadBytes(f.path());
    SCOPED_TRACE(f.path().filename().string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
    ++n;
  }
  EXPECT_GE(n, 3);
}

}  // namespace

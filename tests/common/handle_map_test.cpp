#include "common/handle_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <unordered_set>

namespace varnoth {
namespace {

// Random sets and erases, with handles given out in runs as a drawing does and
// scattered ones, checked against the standard map after every step; now and
// then the map is emptied for as many entries again (its table wiped where it
// stands) or for far fewer (a table of its own).
TEST(HandleMap, AgreesWithANodeMapThroughSetsAndErases) {
  HandleMap<std::uint32_t> m;
  std::unordered_map<std::uint64_t, std::uint32_t> ref;
  std::mt19937_64 rng(5);
  for (int step = 0; step < 200000; ++step) {
    const std::uint64_t key =
        rng() % 3 == 0 ? rng() : 0x20 + rng() % 5000;  // scattered or a dense run
    if (step % 40000 == 39999) {
      m.clearFor(step % 80000 == 79999 ? 10 : ref.size());
      ref.clear();
      ASSERT_TRUE(m.empty());
    }
    switch (rng() % 4) {
      case 0:
        EXPECT_EQ(m.erase(key), ref.erase(key) == 1);
        break;
      default:
        m.set(key, static_cast<std::uint32_t>(step));
        ref[key] = static_cast<std::uint32_t>(step);
        break;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(m.size(), ref.size());
      for (const auto &[k, v] : ref) {
        const std::uint32_t *got = m.find(k);
        ASSERT_NE(got, nullptr) << k;
        EXPECT_EQ(*got, v);
      }
      std::size_t seen = 0;
      m.forEach([&](std::uint64_t k, std::uint32_t v) {
        ++seen;
        EXPECT_EQ(ref.at(k), v);
      });
      EXPECT_EQ(seen, ref.size());
    }
  }
}

// Handles in runs with a stride, far above the table's size, or both: each found, erased and
// found missing as it should be.
TEST(HandleMap, KeysInStridesAndHighRangesAreAllFound) {
  struct Case {
    const char *what;
    std::uint64_t base, stride;
  };
  for (const Case c :
       {Case{"dense", 0x30, 1}, Case{"every 16th", 0x100, 16},
        Case{"the table's size apart", 1, 1u << 18}, Case{"high and dense", 0x7FFF00000000ull, 1},
        Case{"high, odd stride", 0xABCDEF012345ull, 0x1003}}) {
    SCOPED_TRACE(c.what);
    HandleMap<std::uint32_t> m;
    constexpr std::uint32_t kCount = 100000;
    for (std::uint32_t i = 0; i < kCount; ++i) m.set(c.base + i * c.stride, i);
    ASSERT_EQ(m.size(), kCount);
    for (std::uint32_t i = 0; i < kCount; i += 2) ASSERT_TRUE(m.erase(c.base + i * c.stride));
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const std::uint32_t *v = m.find(c.base + i * c.stride);
      if (i % 2) {
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, i);
      } else {
        EXPECT_EQ(v, nullptr) << i;
      }
    }
    EXPECT_EQ(m.find(c.base + kCount * c.stride), nullptr);
  }
}

TEST(HandleMap, KeyZeroIsNeverHeldAndClearEmpties) {
  HandleMap<int> m;
  m.set(0, 1);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.find(0), nullptr);
  EXPECT_FALSE(m.erase(0));
  m.reserve(1000);
  for (std::uint64_t k = 1; k <= 1000; ++k) m.set(k, static_cast<int>(k));
  EXPECT_EQ(*m.find(777), 777);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find(777), nullptr);
  m.set(777, 3);
  EXPECT_EQ(*m.find(777), 3);
}

// A set of handles against the standard one, through random adds and takes:
// a dense run (kept as bits), handles just past the bits (kept apart until the
// bits grow over them) and scattered ones, key 0 among them.
TEST(HandleSet, AgreesWithANodeSetThroughAddsAndTakes) {
  HandleSet s;
  std::unordered_set<std::uint64_t> ref;
  std::mt19937_64 rng(7);
  for (int step = 0; step < 200000; ++step) {
    const std::uint64_t roll = rng() % 4;
    const std::uint64_t key = roll == 0   ? rng()
                              : roll == 1 ? 40000 + rng() % 200000
                                          : rng() % 30000;
    if (rng() % 3 == 0) {
      EXPECT_EQ(s.erase(key), ref.erase(key) == 1) << key;
    } else {
      EXPECT_EQ(s.insert(key), ref.insert(key).second) << key;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(s.size(), ref.size());
      for (const std::uint64_t k : ref) ASSERT_TRUE(s.contains(k)) << k;
      for (int i = 0; i < 100; ++i) {
        const std::uint64_t k = rng() % 300000;
        EXPECT_EQ(s.contains(k), ref.count(k) == 1) << k;
      }
    }
  }
  s.clear();
  EXPECT_EQ(s.size(), 0u);
  EXPECT_FALSE(s.contains(*ref.begin()));
}

}  // namespace
}  // namespace varnoth

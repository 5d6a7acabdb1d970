// Speed of the length records' sort (散点排序) on 10^5 and 10^6 records of
// 30 bytes: random keys with many repeats, all keys equal, keys descending
// and keys ascending (where the exchange sort makes an exchange for every
// pair of records).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "mapedit/computations.h"

namespace {

using namespace varnoth;

enum Order { kRandom, kEqual, kDescending, kAscending };

// The record file of `n` side-end lines, each keyed as `order` says and
// named in Chinese.
std::string Records(int n, Order order) {
  std::mt19937 rng(7);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int key = 5;
    if (order == kRandom) key = static_cast<int>(rng() % static_cast<unsigned>(n / 10 + 1));
    if (order == kDescending) key = n - i;
    if (order == kAscending) key = i;
    lines.push_back(Utf8ToGbk(std::to_string(key) + ",站3 " + std::to_string(i)));
  }
  return mapedit::RecordFile(lines);
}

void BM_SortRecords(benchmark::State &state) {
  const std::string records =
      Records(static_cast<int>(state.range(0)), static_cast<Order>(state.range(1)));
  for (auto _ : state) {
    std::string r = records;
    mapedit::SortRecords(r);
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortRecords)
    ->ArgNames({"records", "order"})
    ->ArgsProduct({{100000, 1000000}, {kRandom, kEqual, kDescending, kAscending}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

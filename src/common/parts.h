#pragma once

// Work split into parts run side by side on the calling thread and threads of
// their own, all finished before the call returns.

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace varnoth {

// The cores work in parts is shared over: those the machine has, at most 8.
inline size_t WorkCores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n < 8 ? n : 8;
}

// Calls work(k) for every k in [0, parts) on at most `threads` threads (all
// parts at once when 0): part 0 on the calling thread, every thread then
// taking the next part not yet taken, so that parts of uneven work keep all
// busy. A failure of a part is thrown again once all have ended (the first
// part's that failed, by number).
template <class Work>
void RunInParts(size_t parts, Work work, size_t threads = 0) {
  if (threads == 0 || threads > parts) threads = parts;
  std::vector<std::exception_ptr> errors(parts);
  std::atomic<size_t> next{1};
  auto one = [&](size_t k) {
    try {
      work(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  auto rest = [&] {
    for (size_t k; (k = next++) < parts;) one(k);
  };
  {
    std::vector<std::jthread> others;
    for (size_t t = 1; t < threads; ++t) others.emplace_back(rest);
    if (parts > 0) one(0);
    rest();
  }
  for (auto &e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace varnoth

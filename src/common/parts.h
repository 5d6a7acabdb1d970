#pragma once

// Work split into parts run side by side: part 0 on the calling thread, the
// others on threads of their own, all finished before the call returns.

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace varnoth {

// Calls work(k) for every k in [0, parts); a failure of a part is thrown
// again once all have ended (the first part's that failed, by number).
template <class Work>
void RunInParts(size_t parts, Work work) {
  std::vector<std::exception_ptr> errors(parts);
  auto run = [&](size_t k) {
    try {
      work(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (size_t k = 1; k < parts; ++k) threads.emplace_back(run, k);
    if (parts > 0) run(0);
  }
  for (auto &e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace varnoth

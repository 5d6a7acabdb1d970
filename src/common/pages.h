#pragma once

// Large blocks of memory filled as soon as they are made (a file read whole, a scene's lists):
// asked of the system in pages of 2 MB where it gives them (transparent huge pages), so that
// filling one takes one fault for each 2 MB rather than 512, which is most of the time a fresh
// block takes to fill. Only the 2 MB stretches wholly inside the block are asked for, so no
// memory is taken beyond it. Only a hint: where the system cannot, pages come as before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>

namespace varnoth {

inline void AskLargePages(const void *p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (at + kLarge - 1) & ~(kLarge - 1), to = (at + bytes) & ~(kLarge - 1);
  if (from < to) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// The same for the room a list has beyond its items.
template <class T>
void AskLargePages(const std::vector<T> &v) {
  AskLargePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace varnoth

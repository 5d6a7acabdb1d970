#pragma once

// Large blocks of memory filled as soon as they are made (a file read whole, a scene's lists):
// asked of the system in pages of 2 MB where it gives them (transparent huge pages), so that
// filling one takes one fault for each 2 MB rather than 512, which is most of the time a fresh
// block takes to fill. Only the 2 MB stretches wholly inside the block are asked for, so no
// memory is taken beyond it. Only a hint: where the system cannot, pages come as before.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <malloc.h>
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

// How the C library keeps freed memory, set once for the process by whichever
// work needs it first.

// A large drawing's scene is built in lists of several MB on several threads, which come and go
// with each build. Blocks from 1 MB are given back to the system when freed: left to itself
// the C library raises that limit after the first such block is freed and keeps later ones on
// its heaps, where the window's memory would stay at its peak.
inline void GiveLargeBlocksBack() {
#ifdef M_MMAP_THRESHOLD
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

// Called before a part is read or written in pieces: each piece's tree is some MB made and
// freed before the next. The C library gives the top of its heap back to the system once a
// little of it (128 KB, or twice the largest block it has mapped) lies free, and every piece
// would then be made in pages the system hands out anew, at a fault each. From the first such
// part on, up to 32 MB stay with the heap.
inline void KeepHeapForPieces() {
#ifdef M_TRIM_THRESHOLD
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 32 << 20); });
#endif
}

// Memory freed in large amounts (a step undone, the pieces of a scene made on threads of their
// own) given back to the system now, rather than kept on the C library's heaps beside what comes
// next.
inline void GiveFreedMemoryBack() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace varnoth

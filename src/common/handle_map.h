#pragma once

// A map from handles (non-zero 64-bit numbers) to small values, kept in two
// flat arrays with open addressing: a tenth of the memory of a node-based map
// for a city's drawing of a million entities, and no allocation per entry.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/pages.h"

namespace varnoth {

template <class V>
class HandleMap {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The highest key held, 0 where none.
  std::uint64_t highest() const {
    std::uint64_t top = 0;
    for (std::uint64_t k : keys_) top = std::max(top, k);
    return top;
  }

  void clear() {
    keys_.clear();
    values_.clear();
    size_ = 0;
  }

  // Room for n entries without growing.
  void reserve(std::size_t n) {
    if (const std::size_t want = capacityFor(n); want > keys_.size()) rehash(want);
  }

  // Takes every entry out and makes room for n. A table of about that size
  // is wiped where it stands: filling it again touches memory already in
  // use rather than fresh pages, which for a million entries cost more
  // than the filling.
  void clearFor(std::size_t n) {
    const std::size_t want = capacityFor(n);
    if (keys_.size() < want || keys_.size() > 2 * want) {
      clear();
      reserve(n);
      return;
    }
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != 0) {
        keys_[i] = 0;
        values_[i] = V();
      }
    size_ = 0;
  }

  // The value of the key, or null (key 0 is never held).
  const V *find(std::uint64_t key) const {
    if (key == 0 || keys_.empty()) return nullptr;
    for (std::size_t i = slot(key);; i = (i + 1) & mask()) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == 0) return nullptr;
    }
  }
  V *find(std::uint64_t key) { return const_cast<V *>(std::as_const(*this).find(key)); }
  bool contains(std::uint64_t key) const { return find(key) != nullptr; }

  // Sets the key's value, adding the key when new. Key 0 is not taken.
  void set(std::uint64_t key, V value) {
    if (key == 0) return;
    if ((size_ + 1) * 4 > keys_.size() * 3) rehash(keys_.empty() ? 16 : keys_.size() * 2);
    std::size_t i = slot(key);
    while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask();
    if (keys_[i] == 0) {
      keys_[i] = key;
      ++size_;
    }
    values_[i] = std::move(value);
  }

  // Takes the key out; false when it was not held.
  bool erase(std::uint64_t key) {
    if (key == 0 || keys_.empty()) return false;
    std::size_t i = slot(key);
    while (keys_[i] != key) {
      if (keys_[i] == 0) return false;
      i = (i + 1) & mask();
    }
    // The entries after it in its run move back into the hole where their
    // search would pass it (no markers left behind).
    for (std::size_t j = (i + 1) & mask(); keys_[j] != 0; j = (j + 1) & mask()) {
      const std::size_t home = slot(keys_[j]);
      if (((j - home) & mask()) >= ((j - i) & mask())) {
        keys_[i] = keys_[j];
        values_[i] = std::move(values_[j]);
        i = j;
      }
    }
    keys_[i] = 0;
    values_[i] = V();
    --size_;
    return true;
  }

  // Calls f(key, value) for every entry, in no particular order.
  template <class F>
  void forEach(F &&f) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != 0) f(keys_[i], values_[i]);
  }

 private:
  static std::size_t capacityFor(std::size_t n) {
    std::size_t want = 16;
    while (want * 3 < n * 4) want *= 2;
    return want;
  }
  std::size_t mask() const { return keys_.size() - 1; }
  std::size_t slot(std::uint64_t key) const {
    // Handles are given out in sequence. Each run of 64 handles keeps to one stretch of 64
    // slots (filling the table and walking a drawing's records stay within a few cache lines),
    // the stretches spread over the table by Fibonacci hashing, so that handles with a stride
    // or far apart do not gather.
    const std::uint64_t stretch = (key >> 6) * 0x9E3779B97F4A7C15ull >> shift_;
    return static_cast<std::size_t>((stretch ^ (key & 63)) & mask());
  }
  void rehash(std::size_t capacity) {
    // A large table is walked all over: in pages of 2 MB it stays in the processor's reach.
    std::vector<std::uint64_t> keys;
    std::vector<V> values;
    keys.reserve(capacity);
    values.reserve(capacity);
    AskLargePages(keys);
    AskLargePages(values);
    keys.resize(capacity, 0);
    values.resize(capacity);
    keys.swap(keys_);
    values.swap(values_);
    shift_ = 64 - std::countr_zero(capacity);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] == 0) continue;
      std::size_t i = slot(keys[k]);
      while (keys_[i] != 0) i = (i + 1) & mask();
      keys_[i] = keys[k];
      values_[i] = std::move(values[k]);
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<V> values_;
  std::size_t size_ = 0;
  int shift_ = 64;
};

// A set of handles: those given in sequence (a drawing's own) as one bit
// each, in an array that grows while it takes at most two words for each
// handle held; any others in a HandleMap. A step that changes every record
// of a million-entity drawing marks them in about 128 KB.
class HandleSet {
 public:
  bool contains(std::uint64_t h) const {
    const std::size_t w = static_cast<std::size_t>(h >> 6);
    return (w < bits_.size() && (bits_[w] >> (h & 63) & 1)) || far_.contains(h);
  }
  // Adds the handle; false when it was held.
  bool insert(std::uint64_t h) {
    if (contains(h)) return false;
    ++size_;
    const std::size_t w = static_cast<std::size_t>(h >> 6);
    if (w >= bits_.size() && w < std::max<std::size_t>(kFewWords, 2 * size_))
      bits_.resize(std::min(std::max(w + 1, bits_.size() * 2), std::max(kFewWords, 2 * size_)));
    if (w < bits_.size())
      bits_[w] |= std::uint64_t{1} << (h & 63);
    else
      far_.set(h, 1);
    return true;
  }
  // Takes the handle out; false when it was not held.
  bool erase(std::uint64_t h) {
    const std::size_t w = static_cast<std::size_t>(h >> 6);
    const std::uint64_t bit = std::uint64_t{1} << (h & 63);
    const bool held = (w < bits_.size() && (bits_[w] & bit)) || far_.erase(h);
    if (w < bits_.size()) bits_[w] &= ~bit;
    if (held) --size_;
    return held;
  }
  std::size_t size() const { return size_; }
  // Empties the set and gives back its memory.
  void clear() { *this = HandleSet(); }

 private:
  static constexpr std::size_t kFewWords = 512;  // the first 32 768 handles in 4 KB
  std::vector<std::uint64_t> bits_;
  HandleMap<std::uint8_t> far_;
  std::size_t size_ = 0;
};

}  // namespace varnoth

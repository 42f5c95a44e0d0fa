// Ordered storage of records that carry a `handle` field, with a handle index beside it.
//
// Records stay in insertion order (removal closes the gap as far as every observer can tell);
// lookups by handle go through a hash index and give the same answer as a front-to-back scan.
// Removed records are left as tombstones and compacted away once they outnumber the live ones,
// so removal is amortised O(1) instead of a shift of the whole list.
//
// Handles are issued from a 32-bit counter that wraps, so after 2^32 additions two live records
// may share a handle. The index keeps, per handle, the first live slot and the number of live
// records with it; the rare shared-handle cases fall back to a scan from that first slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kinetra::dynamics::rigid {

template <class T>
class HandleStore {
 public:
  /// Stores `item` under the next handle of the counter and returns that handle.
  uint32_t add(T item) {
    const uint32_t h = counter_;
    item.handle = h;
    const size_t slot = slots_.size();
    slots_.push_back(std::move(item));
    live_.push_back(1);
    ++live_count_;
    auto [it, inserted] = index_.try_emplace(h, Entry{slot, 1});
    if (!inserted) ++it->second.count;  // only after the counter has wrapped
    counter_ = h + 1;                   // unsigned: wraps from 2^32-1 to 0
    return h;
  }

  /// The first record in order whose handle is `h`, or null.
  const T* get(uint32_t h) const {
    auto it = index_.find(h);
    return it == index_.end() ? nullptr : &slots_[it->second.first];
  }
  T* get(uint32_t h) {
    auto it = index_.find(h);
    return it == index_.end() ? nullptr : &slots_[it->second.first];
  }

  /// The first record in order whose handle is `h` and for which `pred` holds, or null.
  template <class Pred>
  T* find_first(uint32_t h, Pred pred) {
    auto it = index_.find(h);
    if (it == index_.end()) return nullptr;
    const Entry& e = it->second;
    if (e.count == 1) return pred(slots_[e.first]) ? &slots_[e.first] : nullptr;
    size_t seen = 0;
    for (size_t i = e.first; i < slots_.size() && seen < e.count; ++i) {
      if (!live_[i] || slots_[i].handle != h) continue;
      ++seen;
      if (pred(slots_[i])) return &slots_[i];
    }
    return nullptr;
  }

  /// Removes every record whose handle is `h`; true when at least one was removed.
  bool remove(uint32_t h) {
    auto it = index_.find(h);
    if (it == index_.end()) return false;
    const Entry e = it->second;
    index_.erase(it);
    size_t removed = 0;
    for (size_t i = e.first; i < slots_.size() && removed < e.count; ++i) {
      if (!live_[i] || slots_[i].handle != h) continue;
      live_[i] = 0;
      slots_[i] = T{};  // release what the record owns
      ++removed;
    }
    live_count_ -= removed;
    if (slots_.size() - live_count_ > live_count_ && slots_.size() > 64) compact();
    return true;
  }

  size_t size() const { return live_count_; }
  bool empty() const { return live_count_ == 0; }
  uint32_t counter() const { return counter_; }
  /// Test seam: moves the counter, standing in for 2^32 additions to reach the wrap.
  void set_counter(uint32_t next_handle) { counter_ = next_handle; }

  /// Calls `f` on every live record, in order.
  template <class F>
  void for_each(F f) const {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (live_[i]) f(slots_[i]);
  }
  template <class F>
  void for_each_mut(F f) {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (live_[i]) f(slots_[i]);
  }

  std::vector<T> all() const {
    std::vector<T> out;
    out.reserve(live_count_);
    for_each([&](const T& t) { out.push_back(t); });
    return out;
  }

 private:
  struct Entry {
    size_t first;  // slot of the first live record with this handle
    size_t count;  // live records with this handle
  };

  void compact() {
    size_t w = 0;
    for (size_t r = 0; r < slots_.size(); ++r) {
      if (!live_[r]) continue;
      if (w != r) slots_[w] = std::move(slots_[r]);
      ++w;
    }
    slots_.resize(w);
    live_.assign(w, 1);
    index_.clear();
    index_.reserve(w);
    for (size_t i = 0; i < w; ++i) {
      auto [it, inserted] = index_.try_emplace(slots_[i].handle, Entry{i, 1});
      if (!inserted) ++it->second.count;
    }
  }

  std::vector<T> slots_;
  std::vector<unsigned char> live_;
  size_t live_count_ = 0;
  std::unordered_map<uint32_t, Entry> index_;
  uint32_t counter_ = 0;
};

}  // namespace kinetra::dynamics::rigid

// Items binned into the cells of a uniform grid, as compressed rows: count, prefix sum, fill.
// Each cell's members come out in ascending item order, which is what keeps every caller's
// visiting order (and so its sums) fixed. The buffers are kept between builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinetra {

class CellLists {
 public:
  static constexpr uint32_t kNoCell = UINT32_MAX;

  /// Bins items 0..n-1, item i into cell key_of(i) (< cell_count, or kNoCell for none).
  template <class KeyOf>
  void build(size_t cell_count, size_t n, KeyOf&& key_of) {
    key_.resize(n);
    start_.assign(cell_count + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t c = static_cast<uint32_t>(key_of(i));
      key_[i] = c;
      if (c != kNoCell) ++start_[static_cast<size_t>(c) + 1];
    }
    prefix(cell_count);
    for (size_t i = 0; i < n; ++i)
      if (key_[i] != kNoCell) items_[fill_[key_[i]]++] = static_cast<uint32_t>(i);
  }

  /// Bins items 0..n-1 that may lie in several cells: cells_of(i, emit) calls emit(c) once for
  /// each cell c of item i. It is called twice per item (count, then fill), so it must repeat
  /// itself; key() has no meaning after this build.
  template <class CellsOf>
  void build_multi(size_t cell_count, size_t n, CellsOf&& cells_of) {
    key_.clear();
    start_.assign(cell_count + 1, 0);
    for (size_t i = 0; i < n; ++i) cells_of(i, [this](size_t c) { ++start_[c + 1]; });
    prefix(cell_count);
    for (size_t i = 0; i < n; ++i)
      cells_of(i, [this, i](size_t c) { items_[fill_[c]++] = static_cast<uint32_t>(i); });
  }

  /// Replaces each stored item i by f(i); a map that keeps the order keeps every cell ascending.
  template <class F>
  void map_items(F&& f) {
    for (uint32_t& v : items_) v = static_cast<uint32_t>(f(v));
  }

  size_t cell_count() const { return start_.empty() ? 0 : start_.size() - 1; }
  /// Members of cell c are items()[begin(c)] .. items()[end(c) - 1].
  uint32_t begin(size_t c) const { return start_[c]; }
  uint32_t end(size_t c) const { return start_[c + 1]; }
  size_t size(size_t c) const { return start_[c + 1] - start_[c]; }
  const uint32_t* items() const { return items_.data(); }
  const uint32_t* starts() const { return start_.data(); }
  /// Total entries over all cells.
  size_t entries() const { return items_.size(); }
  /// The cell item i went to in the last single-cell build (kNoCell for none).
  uint32_t key(size_t i) const { return key_[i]; }

 private:
  void prefix(size_t cell_count) {
    for (size_t c = 0; c < cell_count; ++c) start_[c + 1] += start_[c];
    fill_.assign(start_.begin(), start_.end() - 1);
    items_.resize(start_[cell_count]);
  }

  std::vector<uint32_t> key_;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> fill_;
  std::vector<uint32_t> items_;
};

}  // namespace kinetra

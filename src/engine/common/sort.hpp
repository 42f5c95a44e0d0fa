// Stable merge sort that only ever asks `less(later, earlier)`. With a comparator that counts a
// comparison with NaN as "not less", this is well defined (std::sort would not be) and keeps
// equal and unordered elements in their input order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kinetra {

template <class T, class Less>
void stable_merge_sort(std::vector<T>& v, Less less) {
  const size_t n = v.size();
  if (n < 2) return;
  // Runs of 16 by insertion sort, then bottom-up merges.
  const size_t run = 16;
  for (size_t lo = 0; lo < n; lo += run) {
    size_t hi = lo + run < n ? lo + run : n;
    for (size_t i = lo + 1; i < hi; ++i) {
      T cur = std::move(v[i]);
      size_t j = i;
      while (j > lo && less(cur, v[j - 1])) {
        v[j] = std::move(v[j - 1]);
        --j;
      }
      v[j] = std::move(cur);
    }
  }
  std::vector<T> tmp(v.size());
  std::vector<T>* src = &v;
  std::vector<T>* dst = &tmp;
  for (size_t width = run; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = lo + width < n ? lo + width : n;
      size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (less((*src)[j], (*src)[i]))
          (*dst)[k++] = std::move((*src)[j++]);
        else
          (*dst)[k++] = std::move((*src)[i++]);
      }
      while (i < mid) (*dst)[k++] = std::move((*src)[i++]);
      while (j < hi) (*dst)[k++] = std::move((*src)[j++]);
    }
    std::swap(src, dst);
  }
  if (src != &v) v = std::move(*src);
}

}  // namespace kinetra

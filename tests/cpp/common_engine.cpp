// Engine check of the shared cell lists and the vector-level pick.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "engine/common/cell_lists.hpp"
#include "engine/common/simd.hpp"

using kinetra::CellLists;

namespace {

[[gnu::always_inline]] inline double sum_body(const double* v, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += v[i];
  return s;
}
KINETRA_SIMD_DISPATCH(double, ordered_sum, sum_body, (const double* v, size_t n), (v, n))

void single_cell_members_ascend() {
  const std::vector<uint32_t> key = {2, 0, CellLists::kNoCell, 2, 1, 0, 2};
  CellLists cl;
  cl.build(4, key.size(), [&](size_t i) { return key[i]; });
  CHECK(cl.cell_count() == 4);
  CHECK(cl.entries() == 6);
  const std::vector<std::vector<uint32_t>> want = {{1, 5}, {4}, {0, 3, 6}, {}};
  for (size_t c = 0; c < 4; ++c) {
    std::vector<uint32_t> got(cl.items() + cl.begin(c), cl.items() + cl.end(c));
    CHECK(got == want[c]);
  }
  CHECK(cl.key(2) == CellLists::kNoCell);
  CHECK(cl.key(6) == 2);
  // A second, smaller build reuses the buffers and forgets the first.
  cl.build(2, 2, [](size_t i) { return static_cast<uint32_t>(1 - i); });
  CHECK(cl.cell_count() == 2 && cl.entries() == 2);
  CHECK(cl.items()[cl.begin(0)] == 1 && cl.items()[cl.begin(1)] == 0);
}

void multi_cell_members_ascend() {
  // Item i covers cells i .. i+2 of five.
  CellLists cl;
  cl.build_multi(5, 3, [](size_t i, auto&& emit) {
    for (size_t c = i; c < i + 3; ++c) emit(c);
  });
  CHECK(cl.entries() == 9);
  CHECK(cl.size(0) == 1 && cl.size(2) == 3 && cl.size(4) == 1);
  CHECK(cl.items()[cl.begin(2)] == 0 && cl.items()[cl.begin(2) + 2] == 2);
}

void empty_grid() {
  CellLists cl;
  cl.build(0, 0, [](size_t) { return 0u; });
  CHECK(cl.cell_count() == 0 && cl.entries() == 0);
}

void dispatch_gives_a_named_level() {
  std::vector<double> v(1000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 1.0 / static_cast<double>(i + 1);
  CHECK(ordered_sum(v.data(), v.size()) == sum_body(v.data(), v.size()));
  const char* name = kinetra::simd::level_name(kinetra::simd::level());
  const char* cap = std::getenv("KINETRA_SIMD");
  if (cap != nullptr && std::string(cap) == "baseline") CHECK(std::string(name) == "baseline");
}

}  // namespace

int main() {
  single_cell_members_ascend();
  multi_cell_members_ascend();
  empty_grid();
  dispatch_gives_a_named_level();
  return check_result();
}

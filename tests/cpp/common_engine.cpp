// Engine check of the shared cell lists, the vector-level pick and the memory check.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "engine/common/cell_lists.hpp"
#include "engine/common/memory.hpp"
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

// Prints the level picked, which the test running this program compares with the KINETRA_SIMD
// it set: the variants' bit comparisons elsewhere mean nothing if the cap is not obeyed.
void dispatch_gives_a_named_level() {
  std::vector<double> v(1000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = 1.0 / static_cast<double>(i + 1);
  CHECK(ordered_sum(v.data(), v.size()) == sum_body(v.data(), v.size()));
  const kinetra::simd::Level l = kinetra::simd::level();
  const char* name = kinetra::simd::level_name(l);
  std::printf("vector level %s\n", name);
  const char* cap = std::getenv("KINETRA_SIMD");
  if (cap == nullptr) return;
  // Never wider than the cap (it may be narrower where the processor lacks the cap's level).
  const std::string c(cap);
  if (c == "baseline") CHECK(l == kinetra::simd::Level::kBaseline);
  if (c == "avx2") CHECK(l != kinetra::simd::Level::kAvx512);
}

// MemAvailable of /proc/meminfo in bytes, read here on its own; 0 where there is none.
uint64_t meminfo_available() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr)
    found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
  std::fclose(f);
  return found ? kib * 1024 : 0;
}

void memory_check_compares_with_what_is_available() {
  using namespace kinetra;
  const uint64_t total = physical_memory_bytes();
  CHECK(total > 0);
  CHECK(exceeds_memory(2, UINT64_MAX / 2 + 1));  // the product overflows
  CHECK(exceeds_memory(1, total + 1));
  CHECK(!exceeds_memory(kMemoryCheckFloor / 8, 8));  // left to the allocator
  if (meminfo_available() == 0) return;              // no such figure here
  // The figure moves while other programs run: keep the samples that stayed put.
  const uint64_t kSlack = uint64_t{256} << 20;
  int settled = 0;
  for (int tries = 0; tries < 50 && settled < 3; ++tries) {
    const uint64_t before = meminfo_available();
    const uint64_t got = available_memory_bytes();
    const uint64_t request = got + kSlack;
    const bool above = exceeds_memory(1, request);
    const bool half = exceeds_memory(1, got / 2 > kMemoryCheckFloor ? got / 2 : 0);
    const uint64_t after = meminfo_available();
    if (before > after + kSlack / 4 || after > before + kSlack / 4) continue;
    ++settled;
    CHECK_MSG(got + kSlack / 4 >= before && got <= before + kSlack / 4,
              "available %llu, /proc/meminfo %llu", static_cast<unsigned long long>(got),
              static_cast<unsigned long long>(before));
    CHECK(got <= total);
    // Refused while still below the machine's total: the gap where an overcommitted request
    // would be granted and then killed when touched.
    CHECK_MSG(above, "%llu bytes allowed with %llu available of %llu",
              static_cast<unsigned long long>(request), static_cast<unsigned long long>(got),
              static_cast<unsigned long long>(total));
    CHECK(!half);
  }
  CHECK(settled > 0);
}

}  // namespace

int main() {
  single_cell_members_ascend();
  multi_cell_members_ascend();
  empty_grid();
  dispatch_gives_a_named_level();
  memory_check_compares_with_what_is_available();
  return check_result();
}

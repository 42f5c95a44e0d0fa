// Engine-side timings for bench/lbm.py: the limit of a one-pass lattice step, and the steps of
// the lattice classes beside it, sampled in turns so that both see the same machine.
//
// The limit is a plane-to-plane copy of q planes of n cells (all q planes live, as in a step)
// between two aligned population sets laid out as the classes lay theirs out, with streaming
// stores at the widest vector level: every population read once and written once; once with the
// hardware prefetchers alone and once also asking for each plane 1 KiB ahead, as the streaming
// passes do. Prints one line per case, the best of the samples in seconds per pass:
//   "copy <q> <cells> <s>", "copy+prefetch <q> <cells> <s>", "step <class> <size> <cells> <s>".
// Arguments: the number of samples (7), and a text that picks the cases whose line holds it.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/simd.hpp"
#include "engine/fluids/lbm/d2q9.hpp"
#include "engine/fluids/lbm/d3q19.hpp"
#include "engine/fluids/lbm/fused.hpp"
#include "engine/fluids/lbm/lattice.hpp"
#include "engine/fluids/lbm/vec.hpp"
#include "engine/fluids/world/lbm_grid.hpp"
#include "timing.hpp"

using namespace kinetra::fluids;
namespace simd = kinetra::simd;

namespace {

template <simd::Level L>
[[gnu::always_inline]] inline void copy_body(const double* src, double* dst, size_t stride, int q,
                                             size_t n, bool prefetch) {
  constexpr int N = lbm::kWidth<L>;
  constexpr int kLine = 8;  // one cache line of every plane per turn
  const size_t whole = n / kLine * kLine;
  for (size_t x = 0; x < whole; x += kLine) {
    for (int i = 0; i < q; ++i) {
      const double* s = src + static_cast<size_t>(i) * stride + x;
      double* d = dst + static_cast<size_t>(i) * stride + x;
      if (prefetch) __builtin_prefetch(s + lbm::kPrefetchAhead, 0, 0);
#pragma GCC unroll 4
      for (int k = 0; k < kLine; k += N) lbm::store<N, true>(d + k, lbm::load<N>(s + k));
    }
  }
  for (int i = 0; i < q; ++i)
    for (size_t x = whole; x < n; ++x)
      dst[static_cast<size_t>(i) * stride + x] = src[static_cast<size_t>(i) * stride + x];
  lbm::stream_fence();
}
KINETRA_SIMD_DISPATCH_BY_LEVEL(void, copy_planes, copy_body,
                               (const double* src, double* dst, size_t stride, int q, size_t n,
                                bool prefetch),
                               (src, dst, stride, q, n, prefetch))

struct Case {
  std::string line;
  size_t reps;
  std::function<void()> pass;
  double best = 1e300;
};

Case copy_case(int q, size_t n, bool prefetch, size_t reps, std::vector<lbm::PlaneBuffers>& keep) {
  keep.emplace_back();
  lbm::PlaneBuffers& b = keep.back();
  std::vector<double> values(static_cast<size_t>(q), 1.0);
  b.init(q, n, values.data());
  const std::string name = prefetch ? "copy+prefetch " : "copy ";
  return {name + std::to_string(q) + " " + std::to_string(n), reps, [&b, q, n, prefetch] {
            copy_planes(b.cur(), b.next(), b.stride(), q, n, prefetch);
            b.swap();
          }};
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 7;
  const std::string only = argc > 2 ? argv[2] : "";  // run only the cases whose line has this
  // Scenes as bench/lbm.py builds them: body force 1e-5 along x, viscosity 0.02, a circular
  // obstacle in D2Q9, one wall plane in D3Q19; the world grid is fully periodic.
  lbm::PyLbmConfig c2 = lbm::PyLbmConfig::make(1024, 1024, 0.02);
  c2.body_force = {1e-5, 0.0};
  lbm::PyLbmSimulation sim2(c2);
  sim2.add_circular_obstacle(256, 512, 64);
  world::PyLbmConfig cw = world::PyLbmConfig::make(1024, 1024, 0.02);
  cw.body_force = {1e-5, 0.0};
  world::PyLbmGrid grid(cw);
  lbm::PyLbm3dConfig c3 = lbm::PyLbm3dConfig::make(96, 96, 96, 0.02);
  c3.body_force = {1e-5, 0.0, 0.0};
  lbm::PyLbm3dSimulation sim3(c3);
  for (uint64_t z = 0; z < 96; ++z)
    for (uint64_t x = 0; x < 96; ++x) sim3.set_boundary(x, 0, z, lbm::LbmBoundary::NoSlipWall);

  std::vector<lbm::PlaneBuffers> keep;
  keep.reserve(4);
  std::vector<Case> cases;
  cases.push_back(copy_case(9, 1024 * 1024, false, 10, keep));
  cases.push_back(copy_case(9, 1024 * 1024, true, 10, keep));
  cases.push_back({"step lbm.PyLbmSimulation 1024^2 1048576", 10, [&] { sim2.step(); }});
  cases.push_back({"step world.PyLbmGrid 1024^2 1048576", 10, [&] { grid.step(); }});
  cases.push_back(copy_case(19, 96 * 96 * 96, false, 4, keep));
  cases.push_back(copy_case(19, 96 * 96 * 96, true, 4, keep));
  cases.push_back({"step lbm.PyLbm3dSimulation 96^3 884736", 4, [&] { sim3.step(); }});
  std::vector<Case> chosen;
  for (Case& c : cases)
    if (c.line.find(only) != std::string::npos) chosen.push_back(c);
  cases = chosen;
  for (Case& c : cases) c.pass();  // touch every page once
  for (int s = 0; s < samples; ++s) {
    for (Case& c : cases) {
      const double t0 = now();
      for (size_t k = 0; k < c.reps; ++k) c.pass();
      const double t = (now() - t0) / static_cast<double>(c.reps);
      if (t < c.best) c.best = t;
    }
  }
  std::printf("level %s\n", simd::level_name(simd::level()));
  for (const Case& c : cases) std::printf("%s %.9f\n", c.line.c_str(), c.best);
  return 0;
}

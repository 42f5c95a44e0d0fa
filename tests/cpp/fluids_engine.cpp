// Engine check of the SPH neighbour lists against the all-pairs definition: every j with
// dist2(x_i, x_j) < h * h, ascending, with those distances; through reuse across moves, block
// builds in several passes, coarsened grids and distances within an ulp of h.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "check.hpp"
#include "engine/fluids/sph/neighbours.hpp"
#include "engine/fluids/sph/step.hpp"

using kinetra::fluids::sph::dist2;
using kinetra::fluids::sph::NeighbourLists;
using kinetra::fluids::sph::Vec3;

namespace {

// True when the lists hold exactly the all-pairs neighbours of x in order, with their distances.
bool lists_exact(const NeighbourLists& l, const std::vector<Vec3>& x, double h) {
  const double h2 = h * h;
  for (size_t i = 0; i < x.size(); ++i) {
    uint32_t k = l.start(i);
    for (size_t j = 0; j < x.size(); ++j) {
      const double q = dist2(x[i], x[j]);
      if (!(q < h2)) continue;
      if (k >= l.start(i + 1) || l.nb()[k] != j || !same_bits(l.q()[k], q)) {
        std::printf("particle %zu: neighbour %zu missing or out of place\n", i, j);
        return false;
      }
      ++k;
    }
    if (k != l.start(i + 1)) {
      std::printf("particle %zu: %u entries more than its neighbours\n", i, l.start(i + 1) - k);
      return false;
    }
  }
  return true;
}

std::vector<Vec3> cloud(size_t n, double side, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, side);
  std::vector<Vec3> x(n);
  for (Vec3& p : x) p = {u(rng), u(rng), u(rng)};
  return x;
}

void clouds_and_block_passes() {
  struct Case {
    size_t n;
    double side, h;
    size_t block_limit;
  };
  // Dense, sparse, a single cell, every cell in its own pass and a few passes.
  const Case cases[] = {{600, 1.0, 0.1, size_t{1} << 31},
                        {600, 1.0, 0.1, 1},
                        {700, 0.6, 0.13, 400},
                        {300, 20.0, 0.5, 50},
                        {40, 0.05, 1.0, size_t{1} << 31},
                        {1, 1.0, 0.1, 1}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    std::vector<Vec3> x = cloud(c.n, c.side, seed++);
    NeighbourLists l;
    l.set_block_limit(c.block_limit);
    CHECK(l.update(x, c.h));
    CHECK_MSG(lists_exact(l, x, c.h), "n %zu side %g h %g limit %zu", c.n, c.side, c.h,
              c.block_limit);
  }
}

void reuse_across_moves() {
  // Small moves keep the candidates and the lists stay exact; pairs cross h on the way.
  const double h = 0.1;
  std::vector<Vec3> x = cloud(800, 0.8, 7);
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> step(-0.0015, 0.0015);
  NeighbourLists l;
  l.set_block_limit(900);
  for (int s = 0; s < 40; ++s) {
    CHECK(l.update(x, h));
    CHECK_MSG(lists_exact(l, x, h), "step %d", s);
    for (Vec3& p : x)
      for (double& c : p) c += step(rng);
  }
  CHECK_MSG(l.builds() > 1 && l.builds() < 20, "%llu builds in 40 steps",
            static_cast<unsigned long long>(l.builds()));
  // A particle that jumps forces a build.
  const uint64_t before = l.builds();
  x[3] = {0.4, 0.4, 0.4};
  CHECK(l.update(x, h));
  CHECK(l.builds() == before + 1);
  CHECK(lists_exact(l, x, h));
  // So does a different count.
  x.pop_back();
  CHECK(l.update(x, h));
  CHECK(l.builds() == before + 2);
  CHECK(lists_exact(l, x, h));
}

void pairs_an_ulp_from_h() {
  // A lattice of spacing h nudged by an ulp either way, far from the origin, moved by less than
  // the skin allows between updates.
  const double h = 0.1;
  for (double origin : {0.0, 1000.0, -3.7e5}) {
    std::vector<Vec3> x;
    std::mt19937_64 rng(11);
    for (int iz = 0; iz < 6; ++iz)
      for (int iy = 0; iy < 6; ++iy)
        for (int ix = 0; ix < 6; ++ix) {
          Vec3 p{origin + ix * h, origin + iy * h, origin + iz * h};
          for (double& c : p)
            if (rng() % 2) c = std::nextafter(c, rng() % 2 ? 1e300 : -1e300);
          x.push_back(p);
        }
    NeighbourLists l;
    for (int s = 0; s < 4; ++s) {
      CHECK(l.update(x, h));
      CHECK_MSG(lists_exact(l, x, h), "origin %g step %d", origin, s);
      for (Vec3& p : x) p[0] = std::nextafter(p[0], rng() % 2 ? 1e300 : -1e300);
    }
    CHECK(l.builds() == 1);
  }
}

void refusals() {
  NeighbourLists l;
  std::vector<Vec3> x = cloud(50, 1.0, 3);
  CHECK(l.update(x, 0.2));
  x[10][1] = NAN;
  CHECK(!l.update(x, 0.2));
  x[10][1] = 0.5;
  CHECK(l.update(x, 0.2) && lists_exact(l, x, 0.2));
  CHECK(!l.update(x, INFINITY));
  CHECK(!l.update(x, 0.0));
  CHECK(!l.update(x, -0.1));
  x[0] = {1e308, 0.0, 0.0};
  x[1] = {-1e308, 0.0, 0.0};
  CHECK(!l.update(x, 0.2));  // the extent overflows
}

}  // namespace

int main() {
  clouds_and_block_passes();
  reuse_across_moves();
  pairs_an_ulp_from_h();
  refusals();
  return check_result();
}

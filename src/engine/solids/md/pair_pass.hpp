// The truncated and shifted Lennard-Jones pair pass over flat position arrays.
//
// The pass visits pairs (j, k), j ascending and k > j ascending, and each interacting pair adds
// to the forces of k and j and to the energy sum in that order. The fast path keeps a neighbour
// list built from a cell grid; each atom's partners are stored in ascending order and form a
// superset of the pairs that can interact, so every force and energy sum is formed from the same
// terms in the same order as the plain all-pairs loop. Over the list, the forces and the energy
// are formed by separate passes (the energy's one chain of adds would slow every step, and few
// steps need it); each gives the bits of the plain loop, which forms both together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kinetra::solids::md {

struct LjParams {
  double box_size;
  double epsilon;
  double sigma;
  double cutoff;
};

/// The plain loop over all N(N-1)/2 pairs. `force` (3N) must be zero on entry; returns the
/// potential energy.
double lj_all_pairs(const LjParams& p, const std::vector<double>& pos, std::vector<double>& force);

/// The pair pass with a cached neighbour list; falls back to the all-pairs loop where the list
/// cannot guarantee the same pairs (box not positive, cut-off not finite, box under three
/// cut-offs, a coordinate outside [0, box]).
class PairPass {
 public:
  PairPass();
  ~PairPass();
  /// A copy starts without a list (the list only caches which pairs to visit).
  PairPass(const PairPass& other);
  PairPass& operator=(const PairPass& other);
  PairPass(PairPass&&) noexcept;
  PairPass& operator=(PairPass&&) noexcept;

  /// Adds the forces at `pos` to `force` (3N, zero on entry). Returns the potential energy when
  /// the all-pairs loop formed it with them; otherwise energy() forms it.
  std::optional<double> forces(const LjParams& p, const std::vector<double>& pos,
                               std::vector<double>& force);
  /// The potential energy at `pos`, as the all-pairs loop forms it, over the list (built anew
  /// unless the current one serves `pos`).
  double energy(const LjParams& p, const std::vector<double>& pos);
  /// True when the last forces() used the neighbour list.
  bool used_list() const { return used_list_; }

 private:
  /// Readies the list for `pos`; false where the all-pairs loop must serve.
  bool prepare(const LjParams& p, const std::vector<double>& pos);

  struct Lists;  // the neighbour list and the scratch of its build (pair_pass.cpp)
  std::unique_ptr<Lists> lists_;
  bool used_list_ = false;
};

}  // namespace kinetra::solids::md

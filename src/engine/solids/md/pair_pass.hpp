// The truncated and shifted Lennard-Jones pair pass over flat position arrays.
//
// The pass visits pairs (j, k), j ascending and k > j ascending, and each interacting pair adds
// to the forces of k and j and to the energy sum in that order. The fast path keeps a neighbour
// list built from a cell grid; each atom's partners are stored in ascending order and form a
// superset of the pairs that can interact, so every force and energy sum is formed from the same
// terms in the same order as the plain all-pairs loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/cell_lists.hpp"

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
  /// `force` (3N) must be zero on entry; returns the potential energy.
  double compute(const LjParams& p, const std::vector<double>& pos, std::vector<double>& force);
  /// True when the last compute used the neighbour list.
  bool used_list() const { return used_list_; }

 private:
  bool list_usable(const LjParams& p, const std::vector<double>& pos) const;
  bool needs_rebuild(const LjParams& p, const std::vector<double>& pos) const;
  void rebuild(const LjParams& p, const std::vector<double>& pos);

  bool valid_ = false;
  bool used_list_ = false;
  LjParams built_for_{};
  double rebuild_limit2_ = -1.0;    // squared displacement that forces a rebuild
  std::vector<double> ref_pos_;     // positions at the last build
  std::vector<size_t> offsets_;     // partners of j: partners_[offsets_[j] .. offsets_[j + 1])
  std::vector<uint32_t> partners_;  // offsets 3k of the partners into the position array
  // Scratch of the build, kept to avoid reallocating.
  CellLists cells_;
  std::vector<double> sorted_;  // positions in cell order, x, y and z apart
  std::vector<uint32_t> sorted_id_;
  std::vector<uint32_t> lower_;  // atoms j < k near k, for k = 0, 1, ...
  std::vector<size_t> lower_start_, fill_;
  // Two stages of per-atom buffers for the pair pass, each array the longest list plus eight.
  size_t stride_ = 0;
  std::vector<double> buf_;
  std::vector<uint32_t> kept_;
};

}  // namespace kinetra::solids::md

// Neighbour lists of the SPH step: for every particle i, every j with |x_i - x_j|^2 < h^2 (the
// squared distance formed as dist2 forms it; i included), in ascending order. These are exactly
// the terms, in exactly the order, that the all-pairs loop adds.
//
// Each step filters them from candidate lists: every j within h + skin of i when the candidates
// were last built, ascending. The candidates are rebuilt through a cell grid only when some
// particle has moved far enough since then that a pair from beyond h + skin could have come
// within h. A build bins the particles once and, visiting them in ascending order, appends each
// to the block of every cell next to its own, so every block comes out ascending and each
// particle's candidates are its cell's block filtered: no sort.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/cell_lists.hpp"
#include "engine/fluids/sph/step.hpp"

namespace kinetra::fluids::sph {

class NeighbourLists {
 public:
  /// The skin as a fraction of h.
  static constexpr double kSkin = 0.25;

  /// Lists for positions x (n > 0) and radius h. False when a grid cannot guarantee them (h not
  /// finite or not positive, a non-finite position, more particles or entries than 32-bit
  /// indices hold); the caller then adds all pairs.
  bool update(const std::vector<Vec3>& x, double h);

  /// Neighbours of particle i are nb()[start(i)] .. nb()[start(i + 1) - 1], with their squared
  /// distances in q() at the same places.
  uint32_t start(size_t i) const { return nb_start_[i]; }
  const uint32_t* nb() const { return nb_.data(); }
  const double* q() const { return nb_q_.data(); }

  /// Candidate builds so far (benchmarks and tests read it).
  uint64_t builds() const { return builds_; }
  /// Largest number of entries a cell-block build may hold at once; smaller values make it
  /// build the blocks in several passes (engine checks use it).
  void set_block_limit(size_t entries) { block_limit_ = entries; }

 private:
  bool still_valid(const std::vector<Vec3>& x, double h) const;
  bool build_candidates(const std::vector<Vec3>& x, double h);
  void candidates_of_cell(const std::vector<Vec3>& x, size_t cell, size_t block, double r2);
  bool filter(const std::vector<Vec3>& x, double h);

  // The last build: positions, radius and whether the lists may be kept while particles move.
  std::vector<Vec3> x_built_;
  double h_built_ = 0.0;
  bool built_ = false;
  bool reusable_ = false;
  uint64_t builds_ = 0;
  size_t block_limit_ = size_t{1} << 31;

  CellLists cells_, blocks_;
  std::vector<std::array<uint32_t, 3>> coord_;
  std::vector<uint32_t> block_cell_;  // first cell of each pass of a block build
  std::vector<double> bx_, by_, bz_;  // one block's coordinates
  std::vector<uint32_t> cand_, cand_begin_, cand_len_;
  size_t cand_used_ = 0;
  std::vector<uint32_t> nb_start_, nb_;
  std::vector<double> nb_q_;
};

}  // namespace kinetra::fluids::sph

// The contact phase's working storage and its paths over it: the plain reference loop, the
// all-pairs scan over a flat copy of the colliding bodies, and the uniform grid that visits only
// nearby bodies. Kept between steps, so that a step allocates only growth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/common/cell_lists.hpp"
#include "engine/world/physics_world.hpp"

namespace kinetra::world {

class ContactGrid {
 public:
  using Slots = std::vector<std::optional<InternalBody>>;

  /// The plain loop over all pairs of bodies with a sphere, i < j, both ascending.
  void reference(Slots& slots, double dt, double beta, std::vector<WorldContact>& out);
  /// Copies what the pair test reads of the colliding bodies, in ascending handle order.
  void load(const Slots& slots);
  /// All pairs of the loaded bodies, several candidates tested at a time.
  void scan(Slots& slots, double dt, double beta, std::vector<WorldContact>& out);
  /// Builds the grid over the loaded bodies; false when it cannot be used (or, on the automatic
  /// path, would not pay), and nothing else is done then.
  bool build(ContactPath path);
  /// Resolves every overlapping pair through the built grid, in the reference's order.
  void run(Slots& slots, double dt, double beta, std::vector<WorldContact>& out);

  uint64_t pair_tests = 0;  // pair tests of the last step (for benchmarks)
  bool used_grid = false;   // whether the last step's contact phase used the grid

 private:
  struct Shape {
    double ox, oy, oz, inv_s;
    int64_t nx, ny, nz;
    int32_t cell(double x, double y, double z) const;
  };
  struct ExtraNode {
    uint32_t body, moves;
    int32_t next;
  };

  /// Bodies after `a` in the 27 cells around `cell`, then the large ones after `a`.
  void gather(int32_t cell, size_t a);
  /// Follows body k into the cell its position now lies in.
  void relocate(size_t k);

  // The reference path's first-sphere radii per slot, and whether there is one.
  std::vector<double> radius_of_slot_;
  std::vector<uint8_t> has_sphere_of_slot_;
  // Structure-of-arrays copy of the colliding bodies, in ascending handle order.
  std::vector<uint32_t> handle_;
  std::vector<double> px_, py_, pz_, r_;
  // The grid over those bodies (compact indices). A body that a push carries into another cell
  // has its row entry voided and is chained to its new cell (see contact_grid.cpp).
  Shape shape_{};
  CellLists cells_;
  std::vector<int32_t> body_cell_;
  std::vector<uint32_t> body_moves_;  // relocations of each body during the phase
  std::vector<uint32_t> body_entry_;  // index of each body's row entry
  std::vector<int32_t> extra_head_;
  std::vector<uint8_t> row_has_extra_;       // per row of cells along x
  std::vector<std::array<double, 4>> xyzr_;  // the grid's copy: one cache line per candidate
  std::vector<ExtraNode> extra_nodes_;
  std::vector<uint32_t> candidates_;
  size_t ncand_ = 0;
  std::vector<double> radius_sorted_;
  std::vector<uint32_t> large_;  // bodies tested against all others instead of through the grid
  std::vector<uint8_t> is_large_;
};

}  // namespace kinetra::world

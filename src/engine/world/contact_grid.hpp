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
#include "engine/world/contact_pair.hpp"
#include "engine/world/physics_world.hpp"

namespace kinetra::world {

/// What the grid keeps of each body during the phase besides its entry's record. The walk reads
/// it in body order; a partner's is read only when a push carries it into another cell.
struct GridBody {
  uint32_t entry = 0;  // its entry
  int32_t cell = -1;   // the cell it lies in now (-1: none)
  int32_t node = -1;   // its chain node of its latest move (-1: none)
  uint8_t large = 0;   // tested against all others instead of through the grid
  uint8_t stale = 0;   // see first_
  uint8_t moved = 0;   // it has left its cell of the build
};

class ContactGrid {
 public:
  using Slots = std::vector<std::optional<InternalBody>>;
  using Entry = std::array<double, 4>;  // x, y, z, r

  /// What a pair's answer reads of a body besides its sphere and velocity. Bodies made alike
  /// share one, so that in most worlds the few there are stay in cache.
  struct Make {
    double mass, restitution, friction;
    bool is_static, sleeping;
  };
  /// One entry of the grid: all that a pair's answer reads and writes of the body in it, in one
  /// cache line, so that the rows gathered around a body bring its partners' state with them.
  struct alignas(64) Record {
    Entry sphere;     // current position and radius
    Vec3 velocity;    // current velocity
    uint32_t number;  // body number (0: voided, the body has moved to another cell)
    uint32_t make;    // into makes_
  };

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
  // A body chained to a cell it moved into: its entry, so that it is met without its grid
  // state; a later move voids the node (body 0 is never a candidate).
  struct ExtraNode {
    uint32_t body, entry;
    int32_t next;
  };

  /// The nine rows of three cells around a cell (adjacent in memory) and the ranges of their
  /// entries: what a body's gather reads.
  struct Near {
    int32_t cell = -1;    // -1: nothing known
    bool ranged = false;  // lo and hi filled
    uint32_t first[9];    // first cell of each row
    uint32_t lo[9], hi[9];
  };
  static constexpr size_t kAheadRing = 64;  // a power of two above the longest look-ahead

  /// The rows around `cell` into h, without their ranges.
  void near_rows(int32_t cell, Near& h) const;
  /// Their entry ranges (the cell starts do not change during the phase).
  void near_ranges(Near& h) const;
  /// Cells x0 .. x0 + 2 that have bodies chained to them, as bits from x0.
  uint32_t extra_mask(uint32_t x0) const;
  /// In a random world each body's neighbourhood lies at a random place in memory, and the
  /// walk in body order would wait for it every turn. These ask for it ahead, in the order its
  /// addresses become known: the cell starts of body j's rows, then the rows' entries and the
  /// heads of their cells' chains. The gather takes the ranges found only for the cell they
  /// were found for.
  void ahead_rows(size_t j);
  void ahead_entries(size_t j);
  /// Tests every pair of neighbouring bodies once, at the positions of the build, for each
  /// body's lowest overlapping partner above it (first_).
  void sweep();
  /// About how many pairs of the grid's bodies overlap, from a sample.
  size_t sample_contacts() const;
  /// Marks stale the bodies numbered between a and b (entry qb) in the cells around `cell`
  /// whose overlap with b changed since the sweep (b has just moved).
  void mark_between(int32_t cell, size_t a, size_t b, size_t qb);
  /// The candidates above body a (in cell `cell`) with their current positions: its grid
  /// neighbours, the bodies chained into them and the large ones, in no order.
  void gather(size_t a, int32_t cell);
  /// The lowest gathered candidate above `last` that overlaps pa, m when there is none; its
  /// entry into *q.
  size_t lowest(const Entry& pa, size_t last, uint32_t* q) const;
  /// Follows body k, whose entry is q and whose cell was `before`, into the cell its position
  /// now lies in, and returns that cell.
  int32_t relocate(size_t k, size_t q, int32_t before);

  // The reference path's first-sphere radii per slot, and whether there is one.
  std::vector<double> radius_of_slot_;
  std::vector<uint8_t> has_sphere_of_slot_;
  // Structure-of-arrays copy of the colliding bodies, in ascending handle order.
  std::vector<uint32_t> handle_;
  std::vector<double> px_, py_, pz_, r_;
  // What the loaded bodies are made of (makes_, shared by neighbours in handle order that are
  // made alike) and their records to be; the grid path answers pairs on the records, copied
  // back to the bodies it moved at the end.
  std::vector<Make> makes_;
  std::vector<Record> loaded_;  // the loaded bodies' entries to be, in handle order
  // The grid over those bodies (compact indices). Their records are kept in entry order (the
  // cells' members one after another, then the bodies outside the grid), so that neighbouring
  // cells are neighbouring memory. A body that a push carries into another
  // cell has its number in its entry voided (made 0) and is chained to its new cell.
  Shape shape_{};
  int64_t row_offset_[9] = {};  // from a cell to the first cell of each of its rows
  CellLists cells_;
  std::vector<Record> entry_;              // per entry
  std::vector<uint32_t> number_;           // body number per entry at the build, for the sweep
  size_t grid_entries_ = 0;                // entries of bodies in the grid (then those outside)
  std::vector<double> sx_, sy_, sz_, sr_;  // entry_ at the sweep, as structure of arrays
  // A body is stale once it has moved since the sweep, or a body above it has moved into or
  // out of overlap with it; for the others, first_ still answers the first search (see run).
  std::vector<uint32_t> first_;
  static constexpr size_t kUnknown = SIZE_MAX;
  size_t contacts_last_ = kUnknown;  // contacts of the last grid step
  std::vector<GridBody> gb_;         // per body, by compact index
  std::vector<uint64_t> touched_;  // bit per body: moved by the phase, its body takes the copy back
  std::vector<int32_t> extra_head_;
  std::vector<uint64_t> extra_bits_;  // per cell: small enough to stay in cache
  std::vector<ExtraNode> extra_nodes_;
  // The gathered candidates: number and entry (number << 32 | entry), and sphere.
  std::vector<uint64_t> ckey_;
  std::vector<double> cx_, cy_, cz_, cr_;
  size_t ncand_ = 0;
  std::vector<double> radius_sorted_;
  std::vector<uint32_t> large_;  // bodies tested against all others instead of through the grid
  std::array<Near, kAheadRing> ahead_{};
  bool look_ahead_ = false;
  uint64_t tests_ = 0;
};

}  // namespace kinetra::world

// Compressed sparse rows with ascending columns. Entries that are not stored are exact zeros of
// the dense matrix the solver is defined over, so a row sum over the stored entries in column
// order equals the dense sum for finite vectors; `multiply` also reproduces the dense result
// when the vector holds infinities or NaNs (0 times such a value is NaN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinetra::solids::fem {

struct CsrMatrix {
  size_t n = 0;                   // rows = columns
  std::vector<size_t> row_start;  // n + 1 offsets
  std::vector<uint32_t> cols;     // ascending within each row
  std::vector<double> vals;

  /// Position of (row, col), or SIZE_MAX when it is not stored.
  size_t find(size_t row, size_t col) const;
  /// out = A x with each row summed from 0.0 in ascending column order; `out` is resized once.
  void multiply(const std::vector<double>& x, std::vector<double>& out) const;
  /// multiply, then returns x . out summed from 0.0 in index order.
  double multiply_dot(const std::vector<double>& x, std::vector<double>& out) const;
  /// The dense n x n form, row-major (tests and the deflated modal matrix).
  std::vector<double> to_dense() const;
};

/// The same matrix regrouped for a faster product: where rows 2a and 2a+1 store the same columns,
/// in pairs (2m, 2m+1) as every assembled node does, their entries become 2x2 blocks, and the two
/// rows are summed side by side, several row pairs at a time. Each row still sums its entries
/// from 0.0 in ascending column order, so the results are those of CsrMatrix, bit for bit.
///
/// Four row pairs 4t..4t+3 whose k-th blocks sit at columns c, c+2, c+4, c+6 for every k (runs of
/// nodes along a structured mesh) form a quad: its eight rows are summed lane by lane (in one
/// 512-bit vector where the processor has them, in two or four narrower ones otherwise), reading
/// x[c..c+7] at once. Each quad names a stencil, shared by quads with the same column offsets and
/// the same values to the bit.
struct PairedBlocks {
  static constexpr size_t kQuad = 4;  // row pairs summed as one vector
  static constexpr uint32_t kNoStencil = UINT32_MAX;

  static PairedBlocks from(const CsrMatrix& a);
  /// Same as a.multiply_dot(x, out) (a being the matrix this was made from), bit for bit.
  double multiply_dot(const CsrMatrix& a, const std::vector<double>& x,
                      std::vector<double>& out) const;
  /// p[i] = r[i] + beta * p[i] for every i, then multiply_dot(a, p, out): the update of each
  /// p[i] is done just before the first row that reads it, in the same pass.
  double update_multiply_dot(const CsrMatrix& a, double beta, const std::vector<double>& r,
                             std::vector<double>& p, std::vector<double>& out) const;

  std::vector<uint8_t> paired;  // per row pair: 1 where its rows are held as blocks
  // Blocks of the paired row pairs outside quads.
  std::vector<size_t> block_start;  // per row pair: first block (pairs + 1 offsets)
  std::vector<uint32_t> block_col;  // 2m of each block (its first column)
  // Per block (or per distinct block, where block_ref is not empty):
  // K[2a][2m], K[2a+1][2m], K[2a][2m+1], K[2a+1][2m+1].
  std::vector<double> block_vals;
  // per block: the offset in block_vals of its distinct values, or empty (values per block)
  std::vector<uint32_t> block_ref;
  // Quads.
  std::vector<uint32_t> quad_stencil;  // per quad: its stencil, or kNoStencil
  std::vector<size_t> stencil_start;   // per stencil: its first slot (stencils + 1 offsets)
  // Per slot, in bytes, in one word read by one load: in the low 32 bits where x is read (c - 8t,
  // the first column read less the first row, two's complement), in the high 32 bits where its
  // values sit in quad_vals.
  std::vector<uint64_t> slots;
  // Distinct slot values: the eight rows' entries at column c + 2g (g their pair in the quad),
  // then at c + 2g + 1. Aligned to cache lines, so that each half is read from one line.
  struct alignas(64) SlotValues {
    double v[16];
  };
  std::vector<SlotValues> quad_vals;
  std::vector<size_t> reach;  // per row pair: columns read by the rows up to it are below

 private:
  void find_quads(const CsrMatrix& a);
  void share_equal_blocks();
};

}  // namespace kinetra::solids::fem

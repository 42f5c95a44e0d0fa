/*
 * Renders simulation data as VTK, trajectory, CSV and XYZ output, and answers simple lookups on
 * data held in memory. The writers first collect arrays, frames or rows in their members, and a
 * later call turns these into one string or byte block. Functions that take a path build the full
 * output before they pass it to `write_whole_file`. The readers and the dataset store at the end
 * only search or copy what they already hold.
 */
#include "engine/recording/io.hpp"

#include <algorithm>
#include <cstring>

#include "engine/common/errors.hpp"
#include "engine/common/narrow.hpp"
#include "engine/common/text.hpp"
#include "engine/recording/text_util.hpp"

namespace kinetra::recording {
namespace {

// Appends big-endian values through one growth per block rather than one per byte.
uint8_t* grow(std::vector<uint8_t>& out, size_t n) {
  // The returned pointer is good only until `out` grows again, since growth may move the buffer;
  // callers fill the block before they append anything more.
  size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}
void be32(uint8_t* p, uint32_t u) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  u = __builtin_bswap32(u);  // the file is big-endian
#endif
  // memcpy because `p` may be unaligned: the text written before a block can have any length.
  std::memcpy(p, &u, 4);
}
uint32_t f32_bits(double x) {
  float f = narrow_to_f32(x);  // round to nearest; beyond the range gives an infinity
  uint32_t u;
  // Copies the bit pattern instead of converting the number: 1.0 becomes 0x3F800000, which be32
  // stores as the bytes 3F 80 00 00.
  std::memcpy(&u, &f, 4);
  return u;
}
void put_floats(std::vector<uint8_t>& out, const double* v, size_t n) {
  uint8_t* p = grow(out, 4 * n);
  for (size_t i = 0; i < n; ++i) be32(p + 4 * i, f32_bits(v[i]));
}
void put_text(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

void PyVtkWriter::add_point_data(std::string name, std::vector<double> data) {
  point_data.emplace_back(std::move(name), std::move(data));
}
void PyVtkWriter::add_cell_data(std::string name, std::vector<double> data) {
  cell_data.emplace_back(std::move(name), std::move(data));
}

// Lists the name and length of each array, not its values.
std::string PyVtkWriter::write_ascii() const {
  std::string s = "# vtk DataFile Version 3.0\nKinetra output\nASCII\nDATASET UNSTRUCTURED_GRID\n";
  s += "file=" + filename + "\n";
  for (const auto& a : point_data)
    s += "POINT_DATA " + a.first + " len=" + std::to_string(a.second.size()) + "\n";
  for (const auto& a : cell_data)
    s += "CELL_DATA " + a.first + " len=" + std::to_string(a.second.size()) + "\n";
  return s;
}

std::vector<uint8_t> PyVtkWriter::to_vtk_binary() const {
  const size_t n = positions.size();
  size_t values = 0, names = 0;
  for (const auto* list : {&point_data, &cell_data})
    for (const auto& a : *list) {
      values += a.second.size();
      names += a.first.size();
    }
  std::vector<uint8_t> out;
  // Only an estimate to save reallocations; the vector still grows if the output is longer.
  out.reserve(160 + 12 * n + 16 * n + 4 * values + names +
              48 * (point_data.size() + cell_data.size()));
  put_text(out, "# vtk DataFile Version 3.0\nKinetra data\nBINARY\nDATASET UNSTRUCTURED_GRID\n");
  put_text(out, "POINTS " + std::to_string(n) + " float\n");
  uint8_t* pts = grow(out, 12 * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < 3; ++k) be32(pts + 12 * i + 4 * k, f32_bits(positions[i][k]));
  if (n > 0) {
    // Each point becomes a cell of its own, stored as two integers: the point count 1 and the
    // point's index. That is why the second number is 2n and the block 8n bytes. For n = 2 the
    // header is "CELLS 2 4" and the data 1 0 1 1.
    put_text(out, "CELLS " + std::to_string(n) + " " + std::to_string(2 * n) + "\n");
    uint8_t* p = grow(out, 8 * n);
    for (size_t i = 0; i < n; ++i) {
      be32(p + 8 * i, 1);
      be32(p + 8 * i + 4, static_cast<uint32_t>(i));
    }
    put_text(out, "CELL_TYPES " + std::to_string(n) + "\n");
    uint8_t* q = grow(out, 4 * n);
    // Cell type 1 is VTK's single vertex.
    for (size_t i = 0; i < n; ++i) be32(q + 4 * i, 1);
  }
  // `n` serves for point data and cell data alike, because there is exactly one cell per point. An
  // empty list writes no section at all.
  auto block = [&](const char* keyword, const std::vector<NamedArray>& arrays) {
    if (arrays.empty()) return;
    put_text(out, std::string(keyword) + " " + std::to_string(n) + "\n");
    for (const auto& a : arrays) {
      put_text(out, "SCALARS " + a.first + " float 1\nLOOKUP_TABLE default\n");
      put_floats(out, a.second.data(), a.second.size());
    }
  };
  block("POINT_DATA", point_data);
  block("CELL_DATA", cell_data);
  return out;
}

void PyVtkWriter::write_to_file(const std::string& path) const {
  std::vector<uint8_t> bytes = to_vtk_binary();
  write_whole_file(path,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Returns a computed number and writes nothing. It counts 8 bytes per value, so it differs from
// the size of to_vtk_binary, which stores 4: a filename of 5 characters and 10 values give 64 + 5
// + 80 = 149.
uint64_t PyVtkWriter::write_binary() const {
  uint64_t values = 0;
  for (const auto& a : point_data) values += a.second.size();
  for (const auto& a : cell_data) values += a.second.size();
  return 64 + filename.size() + 8 * values;
}

void PyTrajectoryWriter::add_frame_typed(uint64_t step, double time,
                                         const std::vector<double>& flat,
                                         std::vector<std::string> symbols,
                                         const std::optional<std::vector<double>>& box) {
  TrajectoryFrame f;
  f.step = step;
  f.time = time;
  // Rounds up, since a partial triple at the end still makes a position: 7 values give 3
  // positions, the last one with y and z at 0.
  f.positions.reserve((flat.size() + 2) / 3);
  for (size_t i = 0; i < flat.size(); i += 3) {
    Vec3 p{flat[i], 0.0, 0.0};
    if (i + 1 < flat.size()) p[1] = flat[i + 1];
    if (i + 2 < flat.size()) p[2] = flat[i + 2];
    f.positions.push_back(p);
  }
  f.element_symbols = std::move(symbols);
  // A box with fewer than three values is ignored and the frame has none; values after the third
  // are not used.
  if (box && box->size() >= 3) f.box_lengths = Vec3{(*box)[0], (*box)[1], (*box)[2]};
  typed_frames.push_back(std::move(f));
}

std::string PyTrajectoryWriter::write_to_string() const {
  // Compared in lower case, so the format name may be given in any case.
  const std::string fmt = to_lower(format);
  auto f6 = [](double x) { return text::fixed(x, 6); };
  std::string s;
  if (fmt == "xyz") {
    for (const TrajectoryFrame& f : typed_frames) {
      s += std::to_string(f.positions.size()) + "\n";
      s += "frame " + std::to_string(f.step) + " t=" + f6(f.time) + "\n";
      size_t m = std::min(f.positions.size(), f.element_symbols.size());
      for (size_t i = 0; i < m; ++i) {
        const Vec3& p = f.positions[i];
        s += f.element_symbols[i] + " " + f6(p[0]) + " " + f6(p[1]) + " " + f6(p[2]) + "\n";
      }
    }
  } else if (fmt == "lammps" || fmt == "lammps-dump") {
    for (const TrajectoryFrame& f : typed_frames) {
      s += "ITEM: TIMESTEP\n" + std::to_string(f.step) + "\n";
      s += "ITEM: NUMBER OF ATOMS\n" + std::to_string(f.positions.size()) + "\n";
      // Without box lengths the bounds section is left out; with them each lower bound is 0 and
      // the length is the upper bound.
      if (f.box_lengths) {
        const Vec3& b = *f.box_lengths;
        s += "ITEM: BOX BOUNDS pp pp pp\n0 " + f6(b[0]) + "\n0 " + f6(b[1]) + "\n0 " + f6(b[2]) +
             "\n";
      }
      s += "ITEM: ATOMS id type x y z\n";
      for (size_t i = 0; i < f.positions.size(); ++i) {
        const Vec3& p = f.positions[i];
        // Atom ids start at 1, and each atom gets type 1; the element symbols are not used in this
        // format.
        s += std::to_string(i + 1) + " 1 " + f6(p[0]) + " " + f6(p[1]) + " " + f6(p[2]) + "\n";
      }
    }
  } else if (fmt == "vtk") {
    // Each frame carries a complete header of its own, and the title shows its position in the
    // list, not its step number.
    for (size_t k = 0; k < typed_frames.size(); ++k) {
      const TrajectoryFrame& f = typed_frames[k];
      const size_t n = f.positions.size();
      s += "# vtk DataFile Version 3.0\nframe " + std::to_string(k) + " t=" + f6(f.time) +
           "\nASCII\nDATASET POLYDATA\n";
      s += "POINTS " + std::to_string(n) + " float\n";
      for (const Vec3& p : f.positions) s += f6(p[0]) + " " + f6(p[1]) + " " + f6(p[2]) + "\n";
      // One vertex per point, written as a count of 1 and the index, hence 2n numbers in all.
      s += "VERTICES " + std::to_string(n) + " " + std::to_string(2 * n) + "\n";
      for (size_t i = 0; i < n; ++i) s += "1 " + std::to_string(i) + "\n";
    }
  } else {
    throw ValueError("Unknown trajectory format: " + fmt);
  }
  return s;
}

void PyTrajectoryWriter::write_typed_to_file(const std::string& path) const {
  std::string s = write_to_string();  // a render failure leaves the file untouched
  write_whole_file(path, s);
}

// These lines form a list separate from typed_frames: as_string reads only them, and
// add_frame_typed does not change frame_count. After closing, calls do nothing.
void PyTrajectoryWriter::write_frame(size_t n_positions, size_t n_velocities, uint64_t step) {
  if (closed) return;
  legacy_frames.push_back("FRAME step=" + std::to_string(step) +
                          " n_pos=" + std::to_string(n_positions) +
                          " n_vel=" + std::to_string(n_velocities) + " fmt=" + format + "\n");
  ++frame_count;
}

std::string PyTrajectoryWriter::as_string() const {
  std::string s;
  for (const std::string& l : legacy_frames) s += l;
  return s;
}

std::string PyCsvWriter::to_csv_string() const {
  std::string s;
  for (size_t r = 0; r < buffer.size(); ++r) {
    // The newline goes between rows, so the text does not end with one, and an empty buffer gives
    // an empty string. Rows may differ in length.
    if (r) s += '\n';
    const std::vector<double>& row = buffer[r];
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) s += ',';
      s += text::display(row[i]);
    }
  }
  return s;
}

std::string PyCsvWriter::flush() {
  std::string s = to_csv_string();
  // Cleared only after rendering, so an exception there keeps the rows. write_to_file, in
  // contrast, leaves the buffer filled.
  buffer.clear();
  return s;
}

void PyCsvWriter::write_to_file(const std::string& path) const {
  write_whole_file(path, to_csv_string());
}

// Rows too short for the column are skipped, so a result index need not be the row number: rows
// {1,2}, {3}, {4,5} with column 1 give {2,5}.
std::vector<double> PyCsvReader::read_column(size_t col) const {
  std::vector<double> out;
  for (const auto& row : rows)
    if (col < row.size()) out.push_back(row[col]);
  return out;
}

// Joins the rows end to end; where one row stops and the next begins is not kept.
std::vector<double> PyCsvReader::read_all_f64() const {
  size_t total = 0;
  for (const auto& row : rows) total += row.size();
  std::vector<double> out;
  out.reserve(total);
  for (const auto& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// The species list sets the atom count. An atom without a full triple is written at the origin:
// with 7 values, (7 - 3) / 3 = 1, so atoms 0 and 1 have positions, atom 2 gets zeros and the
// seventh value is unused.
void PyXyzWriter::write_frame(const std::vector<double>& positions,
                              const std::vector<std::string>& species, const std::string& comment) {
  std::string s = std::to_string(species.size()) + "\n" + comment + "\n";
  for (size_t i = 0; i < species.size(); ++i) {
    double x = 0, y = 0, z = 0;
    // 3i + 2 < size, computed so that it cannot wrap.
    if (positions.size() >= 3 && i <= (positions.size() - 3) / 3) {
      x = positions[3 * i];
      y = positions[3 * i + 1];
      z = positions[3 * i + 2];
    }
    s += species[i] + " " + text::display(x) + " " + text::display(y) + " " + text::display(z) +
         "\n";
  }
  frames.push_back(std::move(s));
}

std::string PyXyzWriter::as_string() const {
  std::string s;
  for (const std::string& f : frames) s += f;
  return s;
}

// An incomplete triple counts as missing: with 5 values only i = 0 is found. The size test comes
// first because the unsigned subtraction would wrap below 3.
std::optional<Vec3> PyXyzReader::position_of(size_t i) const {
  // 3i + 2 < size without overflow.
  if (pos_flat.size() < 3 || i > (pos_flat.size() - 3) / 3) return std::nullopt;
  return Vec3{pos_flat[3 * i], pos_flat[3 * i + 1], pos_flat[3 * i + 2]};
}

// The atoms are always replaced, but fewer than six bounds leave the previous box_bounds in place.
void PyLammpsReader::load_data(std::vector<std::vector<double>> atoms,
                               const std::vector<double>& bounds) {
  atom_data = std::move(atoms);
  if (bounds.size() >= 6)
    for (size_t i = 0; i < 6; ++i) box_bounds[i] = bounds[i];
}

// Searches in stored order and returns a copy of the first match. nullopt means the name is
// absent, which differs from a dataset stored empty.
std::optional<std::vector<double>> PyHdf5Writer::get_dataset(const std::string& name) const {
  for (const auto& d : datasets)
    if (d.first == name) return d.second;
  return std::nullopt;
}

// Same first-match search as get_dataset, so a later entry of the same name would stay hidden.
std::optional<double> PyHdf5Writer::get_attribute(const std::string& name) const {
  for (const auto& a : attributes)
    if (a.first == name) return a.second;
  return std::nullopt;
}

}  // namespace kinetra::recording

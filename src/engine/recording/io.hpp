// The records of the `io` submodule: writers that turn simulation data into VTK, trajectory, CSV
// and XYZ text, and readers and a store that hold data the caller loads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kinetra::recording {

using Vec3 = std::array<double, 3>;
using NamedArray = std::pair<std::string, std::vector<double>>;

/// Points and named scalar arrays rendered as legacy VTK (an ASCII summary or a binary file).
struct PyVtkWriter {
  std::string filename;  // a label only
  std::vector<NamedArray> point_data;
  std::vector<NamedArray> cell_data;
  std::vector<Vec3> positions;

  void add_position(double x, double y, double z) { positions.push_back({x, y, z}); }
  void add_point_data(std::string name, std::vector<double> data);
  void add_cell_data(std::string name, std::vector<double> data);
  std::string write_ascii() const;
  std::vector<uint8_t> to_vtk_binary() const;
  void write_to_file(const std::string& path) const;
  uint64_t write_binary() const;  // a size estimate
  size_t n_point_arrays() const { return point_data.size(); }
  size_t n_cell_arrays() const { return cell_data.size(); }
};

struct TrajectoryFrame {
  uint64_t step = 0;
  double time = 0.0;
  std::vector<Vec3> positions;
  std::vector<std::string> element_symbols;
  std::optional<Vec3> box_lengths;
};

/// Trajectory frames rendered as XYZ, LAMMPS dump or legacy VTK poly-data text, plus a legacy
/// API that only keeps one summary line per frame.
struct PyTrajectoryWriter {
  std::string filename;
  std::string format;
  std::vector<std::string> legacy_frames;
  std::vector<TrajectoryFrame> typed_frames;
  uint64_t frame_count = 0;
  bool closed = false;

  void add_frame_typed(uint64_t step, double time, const std::vector<double>& positions_flat,
                       std::vector<std::string> element_symbols,
                       const std::optional<std::vector<double>>& box_lengths_flat);
  /// Throws ValueError "Unknown trajectory format: {}" for a name it does not know.
  std::string write_to_string() const;
  void write_typed_to_file(const std::string& path) const;
  void write_frame(size_t n_positions, size_t n_velocities, uint64_t step);
  std::string as_string() const;
};

/// Rows of floats as CSV text.
struct PyCsvWriter {
  std::string filename;
  std::vector<std::vector<double>> buffer;

  void write_row(std::vector<double> row) { buffer.push_back(std::move(row)); }
  std::string to_csv_string() const;
  std::string flush();
  void write_to_file(const std::string& path) const;
  size_t buffered_rows() const { return buffer.size(); }
};

/// A table of headers and rows loaded by the caller.
struct PyCsvReader {
  std::string filename;
  std::vector<std::string> headers;
  std::vector<std::vector<double>> rows;

  std::vector<double> read_column(size_t col) const;
  std::vector<double> read_all_f64() const;
  size_t n_cols() const { return rows.empty() ? 0 : rows.front().size(); }
};

/// XYZ frame texts.
struct PyXyzWriter {
  std::string filename;
  std::vector<std::string> frames;

  void write_frame(const std::vector<double>& positions, const std::vector<std::string>& species,
                   const std::string& comment);
  std::string as_string() const;
};

/// One XYZ frame's species and flat coordinates, loaded by the caller.
struct PyXyzReader {
  std::string filename;
  std::vector<std::string> species;
  std::vector<double> pos_flat;

  std::optional<Vec3> position_of(size_t i) const;
};

/// LAMMPS atom records and box, loaded by the caller.
struct PyLammpsReader {
  std::string filename;
  std::vector<std::vector<double>> atom_data;
  std::array<double, 6> box_bounds{0.0, 1.0, 0.0, 1.0, 0.0, 1.0};

  void load_data(std::vector<std::vector<double>> atoms, const std::vector<double>& bounds);
  Vec3 box_lengths() const {
    return {box_bounds[1] - box_bounds[0], box_bounds[3] - box_bounds[2],
            box_bounds[5] - box_bounds[4]};
  }
};

/// Named datasets and scalar attributes kept in memory; the first entry of a name wins.
struct PyHdf5Writer {
  std::string filename;
  std::vector<NamedArray> datasets;
  std::vector<std::pair<std::string, double>> attributes;

  std::optional<std::vector<double>> get_dataset(const std::string& name) const;
  std::optional<double> get_attribute(const std::string& name) const;
};

}  // namespace kinetra::recording

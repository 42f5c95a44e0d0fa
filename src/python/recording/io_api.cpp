// The `io` submodule: VTK, trajectory, CSV and XYZ writers, the readers and the dataset store.
#include "bind/bind.hpp"
#include "engine/recording/io.hpp"
#include "python/registry.hpp"

using kinetra::bind::Bytes;
using kinetra::recording::PyCsvReader;
using kinetra::recording::PyCsvWriter;
using kinetra::recording::PyHdf5Writer;
using kinetra::recording::PyLammpsReader;
using kinetra::recording::PyTrajectoryWriter;
using kinetra::recording::PyVtkWriter;
using kinetra::recording::PyXyzReader;
using kinetra::recording::PyXyzWriter;

// Describes eight engine classes to Python and gathers them in the module `io`. Each class block
// lists a constructor, fields and methods; the methods are small lambdas that take the bound
// object first and either forward to the engine or touch its members directly. Constructors only
// store a label and start with empty containers. The readers get their content from `load_data`,
// while the writers collect rows, frames or arrays in memory and render them on request. A path
// for output is a separate argument of the writing method. `register_io_module` adds the classes
// to the module and hands it to the parent.
BIND_CLASS(PyVtkWriter, "PyVtkWriter") {
  c.doc("Collects points and named scalar arrays and renders them as legacy VTK.");
  c.ctor("PyVtkWriter(filename)", [](std::string filename) {
    // The braced values match the engine type by position: the label first, then three empty
    // containers. A change of order in that type has to be repeated here.
    return PyVtkWriter{std::move(filename), {}, {}, {}};
  });
  c.field("filename", &PyVtkWriter::filename, "Label used in the rendered texts.");
  c.method("add_position($self, x, y, z)", "Appends the point (x, y, z).",
           [](PyVtkWriter& w, double x, double y, double z) { w.add_position(x, y, z); });
  c.method("add_point_data($self, name, data)", "Appends a named point array.",
           [](PyVtkWriter& w, std::string name, std::vector<double> data) {
             // Both parameters belong to the lambda, so moving them passes the array on without
             // copying it here.
             w.add_point_data(std::move(name), std::move(data));
           });
  c.method("add_cell_data($self, name, data)", "Appends a named cell array.",
           [](PyVtkWriter& w, std::string name, std::vector<double> data) {
             w.add_cell_data(std::move(name), std::move(data));
           });
  c.method("write_ascii($self)", "The ASCII summary: header, label and array sizes.",
           [](const PyVtkWriter& w) { return w.write_ascii(); });
  // The result is wrapped in Bytes to keep it apart from the text of `write_ascii`: big-endian
  // floats can hold byte values that do not form valid text.
  c.method("to_vtk_binary($self)", "The legacy binary file (vertex cells, big-endian floats).",
           [](const PyVtkWriter& w) { return Bytes{w.to_vtk_binary()}; });
  // The destination is the `path` argument alone; the `filename` given to the constructor does not
  // choose it.
  c.method("write_to_file($self, path)", "Writes the binary file to `path`.",
           [](const PyVtkWriter& w, std::string path) { w.write_to_file(path); });
  c.method("write_binary($self)", "Size estimate of the binary data in bytes; writes nothing.",
           [](const PyVtkWriter& w) { return w.write_binary(); });
  c.method("n_point_arrays($self)", "Number of point arrays.",
           [](const PyVtkWriter& w) { return w.n_point_arrays(); });
  c.method("n_cell_arrays($self)", "Number of cell arrays.",
           [](const PyVtkWriter& w) { return w.n_cell_arrays(); });
}

// Rows may differ in length, and the methods treat that differently: `n_cols` looks at the first
// row, `read_column` passes over short rows, and `read_all_f64` joins whatever is there.
BIND_CLASS(PyCsvReader, "PyCsvReader") {
  c.doc("A table of header names and rows of floats loaded by the caller.");
  c.ctor("PyCsvReader(filename)", [](std::string filename) {
    return PyCsvReader{std::move(filename), {}, {}};
  });
  c.field("filename", &PyCsvReader::filename, "Label; never read as a file.");
  c.field("headers", &PyCsvReader::headers, "Column header names.");
  c.field("rows", &PyCsvReader::rows, "Data rows.");
  c.method(
      "load_data($self, headers, rows)", "Replaces the headers and the rows.",
      [](PyCsvReader& r, std::vector<std::string> headers, std::vector<std::vector<double>> rows) {
        // Assignment replaces the old table, so a second load does not add to the first. The
        // header count is not compared with the row lengths here.
        r.headers = std::move(headers);
        r.rows = std::move(rows);
      });
  // Skipped rows leave no gap, so an index in the result need not be a row index. With rows [1,
  // 2], [3] and [4, 5], column 1 gives [2, 5], where 5 comes from row 2.
  c.method("read_column($self, col)", "The value at `col` of every row long enough to hold it.",
           [](const PyCsvReader& r, size_t col) { return r.read_column(col); });
  // Row boundaries are lost: [1, 2], [3] and [4, 5] become [1, 2, 3, 4, 5]. Splitting the result
  // by `n_cols` works only when the rows have equal length.
  c.method("read_all_f64($self)", "Every row's values, row after row.",
           [](const PyCsvReader& r) { return r.read_all_f64(); });
  // The lambda returns by value, so the caller gets a copy and can change it without touching the
  // reader.
  c.method("header_names($self)", "The header names.",
           [](const PyCsvReader& r) { return r.headers; });
  c.method("n_rows($self)", "Number of rows.", [](const PyCsvReader& r) { return r.rows.size(); });
  c.method("n_cols($self)", "Number of values in the first row (0 without rows).",
           [](const PyCsvReader& r) { return r.n_cols(); });
}

// Rows pile up through `write_row` until `flush` takes them out. `to_csv_string` and
// `write_to_file` only look at the buffer, so calling them again covers the same rows once more.
BIND_CLASS(PyCsvWriter, "PyCsvWriter") {
  c.doc("Buffers rows of floats and turns them into CSV text.");
  c.ctor("PyCsvWriter(filename)", [](std::string filename) {
    return PyCsvWriter{std::move(filename), {}};
  });
  c.field("filename", &PyCsvWriter::filename, "Label; never the target of a write.");
  c.field("buffer", &PyCsvWriter::buffer, "Buffered rows.");
  c.method("write_row($self, data)", "Appends one row.",
           [](PyCsvWriter& w, std::vector<double> data) { w.write_row(std::move(data)); });
  c.method("to_csv_string($self)", "The CSV text of the buffer; the buffer is kept.",
           [](const PyCsvWriter& w) { return w.to_csv_string(); });
  // This needs a non-const writer because it empties the buffer. Rows flushed here are no longer
  // part of a later `write_to_file`, so the caller has to keep the returned text.
  c.method("flush($self)", "The CSV text of the buffer, which is then emptied.",
           [](PyCsvWriter& w) { return w.flush(); });
  c.method("write_to_file($self, path)", "Writes the CSV text to `path`; the buffer is kept.",
           [](const PyCsvWriter& w, std::string path) { w.write_to_file(path); });
  c.method("buffered_rows($self)", "Number of buffered rows.",
           [](const PyCsvWriter& w) { return w.buffered_rows(); });
}

// Species and coordinates are two separate lists tied together by index: atom i owns the values
// 3i, 3i + 1 and 3i + 2 of `pos_flat`.
BIND_CLASS(PyXyzReader, "PyXyzReader") {
  c.doc("One XYZ frame's species names and flat coordinates, loaded by the caller.");
  c.ctor("PyXyzReader(filename)", [](std::string filename) {
    return PyXyzReader{std::move(filename), {}, {}};
  });
  c.field("filename", &PyXyzReader::filename, "Label.");
  c.field("species", &PyXyzReader::species, "One species name per atom.");
  c.field("pos_flat", &PyXyzReader::pos_flat, "Coordinates x0, y0, z0, x1, ...");
  c.method("load_data($self, species, pos_flat)", "Replaces the species and the coordinates.",
           [](PyXyzReader& r, std::vector<std::string> species, std::vector<double> pos_flat) {
             // The two lists are stored as given. `n_atoms` follows the species alone, so the
             // caller must supply three coordinates per name for the count and the positions to
             // agree.
             r.species = std::move(species);
             r.pos_flat = std::move(pos_flat);
           });
  c.method("n_atoms($self)", "Number of species names.",
           [](const PyXyzReader& r) { return r.species.size(); });
  c.method("positions($self)", "The flat coordinates.",
           [](const PyXyzReader& r) { return r.pos_flat; });
  c.method("get_species($self)", "The species names.",
           [](const PyXyzReader& r) { return r.species; });
  // With seven coordinates, atoms 0 and 1 have full triples; atom 2 would need the values 6, 7 and
  // 8, so the answer is None even if a species name exists for it.
  c.method("position_of($self, i)", "[x, y, z] of atom `i`, or None without a full triple.",
           [](const PyXyzReader& r, size_t i) { return r.position_of(i); });
}

// A frame becomes text as soon as it is written, so later changes to the caller's lists do not
// affect it.
BIND_CLASS(PyXyzWriter, "PyXyzWriter") {
  c.doc("Formats frames of atoms as XYZ text and keeps them in memory.");
  c.ctor("PyXyzWriter(filename)", [](std::string filename) {
    return PyXyzWriter{std::move(filename), {}};
  });
  c.field("filename", &PyXyzWriter::filename, "Label.");
  c.field("frames", &PyXyzWriter::frames, "One XYZ frame text per frame written.");
  c.method("write_frame($self, positions, species, comment)", "Appends one XYZ frame.",
           [](PyXyzWriter& w, std::vector<double> positions, std::vector<std::string> species,
              std::string comment) { w.write_frame(positions, species, comment); });
  // Counts the entries of `frames`, which is also bound as a field; there is no separate counter
  // to keep in step.
  c.method("n_frames($self)", "Number of frames written.",
           [](const PyXyzWriter& w) { return w.frames.size(); });
  c.method("as_string($self)", "All frame texts back to back.",
           [](const PyXyzWriter& w) { return w.as_string(); });
}

// Atom records are plain lists of floats, and the binding gives their columns no meaning; the
// caller has to know the column order of the data it loaded.
BIND_CLASS(PyLammpsReader, "PyLammpsReader") {
  c.doc("LAMMPS atom records and simulation box, loaded by the caller.");
  c.ctor("PyLammpsReader(filename)", [](std::string filename) {
    // Only the label and the empty atom list are given, so the box of a new reader is the default
    // of the engine type until `load_data` replaces it.
    return PyLammpsReader{std::move(filename), {}};
  });
  c.field("filename", &PyLammpsReader::filename, "Label.");
  c.field("atom_data", &PyLammpsReader::atom_data, "Atom records, one list of floats per atom.");
  // The two arguments act separately: with fewer than six bounds the atoms are still replaced and
  // the former box stays. An empty bounds list therefore suits a new set of atoms in an unchanged
  // box.
  c.method("load_data($self, atom_data, box_bounds_flat)",
           "Replaces the atom records; six or more bounds replace the box.",
           [](PyLammpsReader& r, std::vector<std::vector<double>> atom_data,
              std::vector<double> box_bounds_flat) {
             r.load_data(std::move(atom_data), box_bounds_flat);
           });
  c.method("read_atoms($self)", "The atom records.",
           [](const PyLammpsReader& r) { return r.atom_data; });
  c.method("n_atoms($self)", "Number of atom records.",
           [](const PyLammpsReader& r) { return r.atom_data.size(); });
  c.method("box_bounds_flat($self)", "[xlo, xhi, ylo, yhi, zlo, zhi].",
           [](const PyLammpsReader& r) { return r.box_bounds; });
  // Bounds come in low and high pairs per axis, so [0, 10, -5, 5, 1, 4] gives the lengths [10, 10,
  // 3].
  c.method("box_lengths($self)", "[xhi - xlo, yhi - ylo, zhi - zlo].",
           [](const PyLammpsReader& r) { return r.box_lengths(); });
}

// Datasets and attributes live in two separate lists, so one name can appear in both. The lists
// are not bound as fields; the methods below are how Python reaches them here.
BIND_CLASS(PyHdf5Writer, "PyHdf5Writer") {
  c.doc("In-memory store of named float datasets and scalar attributes.");
  c.ctor("PyHdf5Writer(filename)", [](std::string filename) {
    return PyHdf5Writer{std::move(filename), {}, {}};
  });
  c.field("filename", &PyHdf5Writer::filename, "Label; nothing reads it.");
  c.method("write_dataset($self, name, data)", "Appends a named dataset.",
           [](PyHdf5Writer& h, std::string name, std::vector<double> data) {
             // Appending never replaces an entry of the same name. After writing "e" with [1] and
             // again with [2], `n_datasets` is 2 and `get_dataset` still returns [1].
             h.datasets.emplace_back(std::move(name), std::move(data));
           });
  c.method("write_attribute($self, name, value)", "Appends a named scalar attribute.",
           [](PyHdf5Writer& h, std::string name, double value) {
             // Attributes follow the same rule as datasets: a repeated name adds an entry, and the
             // lookup keeps finding the earlier value.
             h.attributes.emplace_back(std::move(name), value);
           });
  c.method("n_datasets($self)", "Number of datasets written.",
           [](const PyHdf5Writer& h) { return h.datasets.size(); });
  c.method("n_attributes($self)", "Number of attributes written.",
           [](const PyHdf5Writer& h) { return h.attributes.size(); });
  c.method("get_dataset($self, name)", "The first dataset of that name, or None.",
           [](const PyHdf5Writer& h, std::string name) { return h.get_dataset(name); });
  c.method("get_attribute($self, name)", "The first attribute of that name, or None.",
           [](const PyHdf5Writer& h, std::string name) { return h.get_attribute(name); });
}

// Two independent paths share this class. Typed frames go in through `add_frame_typed` and come
// out through `write_to_string` or `write_typed_to_file`; legacy frames go in through
// `write_frame` and show up in `n_frames` and `as_string`. The frame counter covers the legacy
// path only.
BIND_CLASS(PyTrajectoryWriter, "PyTrajectoryWriter") {
  c.doc("Collects trajectory frames and renders them as XYZ, LAMMPS dump or VTK text.");
  c.ctor("PyTrajectoryWriter(filename, format)", [](std::string filename, std::string format) {
    // Starting from a default object leaves the remaining members at their engine defaults. The
    // format name is stored as given and is not checked at this point.
    PyTrajectoryWriter w;
    w.filename = std::move(filename);
    w.format = std::move(format);
    return w;
  });
  c.field("filename", &PyTrajectoryWriter::filename, "Label; never the target of a write.");
  c.field("format", &PyTrajectoryWriter::format,
          "Format name: xyz, lammps, lammps-dump or vtk (any letter case).");
  c.field("frame_count", &PyTrajectoryWriter::frame_count, "Number of legacy frames.",
          kinetra::bind::readonly);
  // Read-only from Python: `close` sets the flag, and no method bound here clears it again.
  c.field("closed", &PyTrajectoryWriter::closed, "Whether `close` was called.",
          kinetra::bind::readonly);
  // None for the box reaches the engine as an empty optional, meaning that the frame has no box. A
  // list that is given must hold three side lengths.
  c.method("add_frame_typed($self, step, time, positions_flat, element_symbols, box_lengths_flat)",
           "Stores one frame; `box_lengths_flat` is None or at least three side lengths.",
           [](PyTrajectoryWriter& w, uint64_t step, double time, std::vector<double> positions_flat,
              std::vector<std::string> element_symbols,
              std::optional<std::vector<double>> box_lengths_flat) {
             w.add_frame_typed(step, time, positions_flat, std::move(element_symbols),
                               box_lengths_flat);
           });
  // Rendering works on a const writer, so the frames stay stored and a later call includes them
  // again together with newer ones.
  c.method("write_to_string($self)", "All typed frames rendered in the configured format.",
           [](const PyTrajectoryWriter& w) { return w.write_to_string(); });
  c.method("write_typed_to_file($self, path)", "Writes the rendered frames to `path`.",
           [](const PyTrajectoryWriter& w, std::string path) { w.write_typed_to_file(path); });
  // Only the lengths of the two lists are passed on, not their values. The lengths count list
  // entries: two atoms given as a flat list of six coordinates are reported as 6.
  c.method("write_frame($self, positions, velocities, step)",
           "Appends one summary line; ignored once closed.",
           [](PyTrajectoryWriter& w, std::vector<double> positions, std::vector<double> velocities,
              uint64_t step) { w.write_frame(positions.size(), velocities.size(), step); });
  // Only the flag changes: nothing is written to disk, and the stored text can still be read
  // afterwards.
  c.method("close($self)", "Marks the writer closed.",
           [](PyTrajectoryWriter& w) { w.closed = true; });
  c.method("is_closed($self)", "Whether the writer is closed.",
           [](const PyTrajectoryWriter& w) { return w.closed; });
  c.method("n_frames($self)", "Number of legacy frames.",
           [](const PyTrajectoryWriter& w) { return w.frame_count; });
  c.method("as_string($self)", "The legacy summary lines.",
           [](const PyTrajectoryWriter& w) { return w.as_string(); });
}

namespace kinetra::python {

// A class bound above becomes part of `io` only through its line in this list, so a new binding
// needs an entry here too.
void register_io_module(Module& parent) {
  Module m = Module::create("io");
  m.add_class<PyVtkWriter>();
  m.add_class<PyCsvReader>();
  m.add_class<PyCsvWriter>();
  m.add_class<PyXyzReader>();
  m.add_class<PyXyzWriter>();
  m.add_class<PyLammpsReader>();
  m.add_class<PyHdf5Writer>();
  m.add_class<PyTrajectoryWriter>();
  // Attached last, so if adding a class throws, the parent does not receive a half-filled module.
  parent.add_submodule(m);
}

}  // namespace kinetra::python

// Error probes: each exception kind the layer translates, file errors and argument matching.
#include "engine/common/errors.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "engine/common/cancel.hpp"
#include "probes.hpp"

namespace bt {

namespace bind = kinetra::bind;
using bind::Module;

// Each exception kind the layer translates.
void add_errors(Module& m) {
  // The return type is int, deduced from the two return statements, which must keep agreeing. A
  // kind that matches nothing returns 0 without throwing, unlike shared_error, which ends in a
  // ValueError.
  m.add_function("raise_kind(kind)", "Throws the C++ exception named by kind.", [](std::string k) {
    if (k == "value") throw kinetra::ValueError("bad value");
    if (k == "key") throw kinetra::KeyError("Unknown field: x. Valid fields: a, b");
    if (k == "index") throw kinetra::IndexError("tuple index out of range");
    if (k == "overflow") throw kinetra::OverflowError("too big");
    if (k == "os") throw kinetra::OsError::from_errno(ENOENT);
    if (k == "runtime") throw kinetra::RuntimeError("builder already consumed");
    if (k == "error") throw kinetra::Error::wrong_array_length(3, 2);
    if (k == "panic") throw kinetra::Panic("cell_size must be positive");
    if (k == "bad_alloc") throw std::bad_alloc();
    // The standard library throws here, since index 3 is outside an empty vector. This covers a
    // std::out_of_range that does not come from the engine's own error types.
    if (k == "out_of_range") return std::vector<int>{}.at(3);
    // An int does not derive from std::exception, so a handler for that base class misses it.
    if (k == "unknown") throw 42;
    if (k == "interrupted") throw kinetra::Interrupted{};  // with no Python error set
    return 0;
  });
  m.add_function("raise_os(err)", "Throws the engine's OsError for an error number.",
                 [](int err) { throw kinetra::OsError::from_errno(err); });
  m.add_function("shared_error(kind)", "Throws the shared Error of the named kind.",
                 [](std::string k) {
                   using E = kinetra::Error;
                   // The argument is the largest 32-bit unsigned value, which a signed conversion
                   // in the message would show as -1.
                   if (k == "InvalidHandle") throw E::invalid_handle(4294967295u);
                   if (k == "BodyNotFound") throw E::body_not_found(3);
                   if (k == "ColliderNotFound") throw E::collider_not_found(0);
                   if (k == "InvalidParameter") throw E::invalid_parameter("dt", "must be finite");
                   if (k == "InvalidMass") throw E::invalid_mass(-1.0);
                   if (k == "InvalidMassHalf") throw E::invalid_mass(0.5);
                   if (k == "InvalidTimeStep") throw E::invalid_time_step(1e-7);
                   // Negative zero and, in the next case, NaN are values whose text depends on how
                   // the message formats sign and non-numbers.
                   if (k == "InvalidDimension") throw E::invalid_dimension(-0.0);
                   if (k == "InvalidDimensionNaN") throw E::invalid_dimension(std::nan(""));
                   if (k == "WorldAtCapacity") throw E::world_at_capacity(10000);
                   if (k == "SimulationDiverged") throw E::simulation_diverged(UINT64_MAX);
                   if (k == "SolverNotConverged") throw E::solver_not_converged(8);
                   if (k == "BodySleeping") throw E::body_sleeping(2);
                   if (k == "SerializationFailed") throw E::serialization_failed("eof");
                   if (k == "SnapshotInvalid") throw E::snapshot_invalid("no bodies");
                   if (k == "TypeMismatch") throw E::type_mismatch("float", "str");
                   if (k == "MissingArgument") throw E::missing_argument("dt");
                   if (k == "WrongArrayLength") throw E::wrong_array_length(3, 2);
                   if (k == "Message") throw E::message("");
                   throw kinetra::ValueError("unknown kind");
                 });
  m.add_function("write_text(path, text)", "Writes text to a new file at path.",
                 [](std::string path, std::string text) {
                   // fopen stops at the first NUL of a C string, whereas std::string can hold one
                   // inside. Without this check a path of a, NUL, b would write to a file named a.
                   if (path.find('\0') != std::string::npos)
                     throw kinetra::OsError("file name contained an unexpected NUL byte");
                   // Mode wb creates the file or empties an existing one, and binary mode writes
                   // newlines unchanged.
                   std::FILE* f = std::fopen(path.c_str(), "wb");
                   if (!f) throw kinetra::OsError::from_errno(errno);
                   size_t n = std::fwrite(text.data(), 1, text.size(), f);
                   // A short count marks a failed write, and errno is saved at once because fclose
                   // may overwrite it. Empty text writes 0 of 0 bytes and counts as success.
                   int err = n == text.size() ? 0 : errno;
                   // fclose runs even after a failed write, so the stream is released on both
                   // paths. Buffered bytes may be written only now, so its failure counts too, but
                   // an earlier error is kept in preference.
                   if (std::fclose(f) != 0 && !err) err = errno;
                   if (err) throw kinetra::OsError::from_errno(err);
                   return n;
                 });
  // The single default belongs to c, the last parameter, so args3(1, 2) returns (1, 2, 3) and a
  // call without b cannot be matched.
  m.add_function(
      "args3(a, b, c=3)", "Argument matching.",
      [](int64_t a, int64_t b, int64_t c) { return std::make_tuple(a, b, c); },
      bind::defaults(int64_t{3}));
}
}  // namespace bt

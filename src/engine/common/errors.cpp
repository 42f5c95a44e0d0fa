/*
 * Turns failure details into exceptions whose text is complete when they are thrown. Each Error
 * factory pairs a Kind, which code can branch on, with the sentence that reaches Python. The
 * factories only report: they test none of the values they are given, so the caller decides that
 * something failed and throws the result.
 */
#include "engine/common/errors.hpp"

#include <cstring>

#include "engine/common/text.hpp"

namespace kinetra {

// The number goes both into the text and into the exception, where the binding layer reads it to
// choose the OSError subclass. With glibc's English messages, 2 gives "No such file or directory
// (os error 2)". The strerror text is copied at once because a later call may overwrite its
// buffer.
OsError OsError::from_errno(int err) {
  return OsError(std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")", err);
}

// The braces reach the private constructor, which must stay non-explicit for this return form to
// compile.
Error Error::invalid_handle(uint32_t h) {
  return {Kind::InvalidHandle, text::format("invalid handle: {}", h)};
}
Error Error::body_not_found(uint32_t h) {
  return {Kind::BodyNotFound, text::format("body not found: handle={}", h)};
}
Error Error::collider_not_found(uint32_t h) {
  return {Kind::ColliderNotFound, text::format("collider not found: handle={}", h)};
}
Error Error::invalid_parameter(std::string name, std::string reason) {
  return {Kind::InvalidParameter, text::format("invalid parameter '{}': {}", name, reason)};
}
Error Error::invalid_mass(double m) {
  return {Kind::InvalidMass, text::format("mass must be positive, got {}", m)};
}
Error Error::invalid_time_step(double dt) {
  return {Kind::InvalidTimeStep, text::format("time step must be positive, got {}", dt)};
}
Error Error::invalid_dimension(double d) {
  return {Kind::InvalidDimension, text::format("dimension must be positive, got {}", d)};
}
Error Error::world_at_capacity(size_t max) {
  return {Kind::WorldAtCapacity, text::format("world at capacity: max {} bodies", max)};
}
Error Error::simulation_diverged(uint64_t step) {
  return {Kind::SimulationDiverged, text::format("simulation diverged at step {}", step)};
}
Error Error::solver_not_converged(uint32_t it) {
  return {Kind::SolverNotConverged,
          text::format("solver did not converge after {} iterations", it)};
}
Error Error::body_sleeping(uint32_t h) {
  return {Kind::BodySleeping, text::format("body {} is sleeping", h)};
}
Error Error::serialization_failed(std::string m) {
  return {Kind::SerializationFailed, "serialization error: " + m};
}
Error Error::snapshot_invalid(std::string m) {
  return {Kind::SnapshotInvalid, "snapshot validation failed: " + m};
}
Error Error::type_mismatch(std::string expected, std::string got) {
  return {Kind::TypeMismatch, "type error: expected " + expected + ", got " + got};
}
Error Error::missing_argument(std::string name) {
  return {Kind::MissingArgument, "missing argument: '" + name + "'"};
}
Error Error::wrong_array_length(size_t expected, size_t got) {
  return {Kind::WrongArrayLength,
          text::format("wrong array length: expected {}, got {}", expected, got)};
}
// The one kind without a template: the caller's text is moved in unchanged.
Error Error::message(std::string t) { return {Kind::Message, std::move(t)}; }

}  // namespace kinetra

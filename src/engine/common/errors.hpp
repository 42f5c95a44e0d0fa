// Exception kinds that engine code throws; the binding layer maps each onto a Python exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <variant>

namespace kinetra {

/// Base of every exception the engine throws on purpose; `what()` is the exact message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

/// Rejected argument, unrecognised name, malformed JSON.  -> ValueError
class ValueError : public Exception {
  using Exception::Exception;
};
/// Unknown field name.  -> KeyError
class KeyError : public Exception {
  using Exception::Exception;
};
/// Index beyond a container.  -> IndexError
class IndexError : public Exception {
  using Exception::Exception;
};
/// A fixed-width integer conversion that does not fit.  -> OverflowError
class OverflowError : public Exception {
  using Exception::Exception;
};
/// A failed file-system operation; the message is "<strerror> (os error <n>)".  -> the OSError
/// subclass of its error number, with `errno` set (plain OSError when the number is 0).
class OsError : public Exception {
 public:
  explicit OsError(std::string message, int err = 0) : Exception(std::move(message)), err_(err) {}
  /// Builds the message from an errno value.
  static OsError from_errno(int err);
  int error_number() const noexcept { return err_; }

 private:
  int err_;
};
/// A builder used twice, and similar misuse.  -> RuntimeError
class RuntimeError : public Exception {
  using Exception::Exception;
};
/// A call that "fails with an exception" of no named class.  -> the panic exception
class Panic : public Exception {
  using Exception::Exception;
};

/// The shared failure type of the Python layer: seventeen kinds, each with a message template.
/// It always reaches Python as RuntimeError(message).
class Error : public Exception {
 public:
  enum class Kind {
    InvalidHandle,
    BodyNotFound,
    ColliderNotFound,
    InvalidParameter,
    InvalidMass,
    InvalidTimeStep,
    InvalidDimension,
    WorldAtCapacity,
    SimulationDiverged,
    SolverNotConverged,
    BodySleeping,
    SerializationFailed,
    SnapshotInvalid,
    TypeMismatch,
    MissingArgument,
    WrongArrayLength,
    Message,
  };

  static Error invalid_handle(uint32_t handle);
  static Error body_not_found(uint32_t handle);
  static Error collider_not_found(uint32_t handle);
  static Error invalid_parameter(std::string name, std::string reason);
  static Error invalid_mass(double mass);
  static Error invalid_time_step(double dt);
  static Error invalid_dimension(double d);
  static Error world_at_capacity(size_t max);
  static Error simulation_diverged(uint64_t step);
  static Error solver_not_converged(uint32_t iterations);
  static Error body_sleeping(uint32_t handle);
  static Error serialization_failed(std::string message);
  static Error snapshot_invalid(std::string message);
  static Error type_mismatch(std::string expected, std::string got);
  static Error missing_argument(std::string name);
  static Error wrong_array_length(size_t expected, size_t got);
  static Error message(std::string text);

  Kind kind() const noexcept { return kind_; }

 private:
  Error(Kind kind, std::string message) : Exception(std::move(message)), kind_(kind) {}
  Kind kind_;
};

}  // namespace kinetra

// Long loops whose length a caller sets call `cancel_point()` between whole steps. The Python
// face installs a hook that reports a pending interrupt; when it does, `cancel_point()` throws
// `Interrupted` and the binding layer raises the error the hook has already set. The hook is
// asked at most once every few milliseconds, so a poll in a tight loop costs one clock read.
#pragma once

#include <atomic>
#include <cstdint>

namespace kinetra {

/// Thrown by cancel_point() when the hook asks to stop; the caller's state must be at a step
/// boundary wherever it is polled.
struct Interrupted {};

/// Returns true when the running computation should stop. Called on the computing thread.
using CancelHook = bool (*)();

void set_cancel_hook(CancelHook hook);

namespace detail {
extern std::atomic<CancelHook> cancel_hook;
extern std::atomic<int64_t> cancel_next_ns;  // relaxed: a hint, not a fence
int64_t monotonic_ns();
void cancel_check();  // asks the hook, throws Interrupted
}  // namespace detail

inline void cancel_point() {
  if (detail::cancel_hook.load(std::memory_order_relaxed) == nullptr) return;
  if (detail::monotonic_ns() < detail::cancel_next_ns.load(std::memory_order_relaxed)) return;
  detail::cancel_check();
}

}  // namespace kinetra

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

/// cancel_point() for loops whose passes may cost less than the clock read: polls at the first
/// pass, then once per `kBudget` units of work (cells, atoms, elements: a pass's size), so a
/// pass over a tiny system does not pay a clock read each time.
class CancelPoller {
 public:
  static constexpr uint64_t kBudget = 4096;
  explicit CancelPoller(uint64_t work_per_pass) : work_(work_per_pass + 1) {}
  void operator()() {
    spent_ += work_;
    if (spent_ < kBudget) return;
    spent_ = 0;
    cancel_point();
  }

 private:
  uint64_t work_;
  uint64_t spent_ = kBudget;
};

/// Calls step() `steps` times, polling before each: the loop of every run whose length the
/// caller sets. `work` is what one step costs, in the units of CancelPoller.
template <class Step>
void run_interruptibly(uint64_t steps, uint64_t work, Step&& step) {
  CancelPoller poll(work);
  for (uint64_t k = 0; k < steps; ++k) {
    poll();
    step();
  }
}

}  // namespace kinetra

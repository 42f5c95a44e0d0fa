/*
 * Asks the installed hook whether to stop and throws Interrupted if so; one hook and one next-poll
 * time serve all threads.
 */
#include "engine/common/cancel.hpp"

#include <time.h>

namespace kinetra {
namespace {
constexpr int64_t kPollIntervalNs = 5'000'000;
}

namespace detail {
std::atomic<CancelHook> cancel_hook{nullptr};
std::atomic<int64_t> cancel_next_ns{0};

int64_t monotonic_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void cancel_check() {
  // Stored before the hook runs, so the 5 ms wait also holds after a throw.
  cancel_next_ns.store(monotonic_ns() + kPollIntervalNs, std::memory_order_relaxed);
  const CancelHook hook = cancel_hook.load(std::memory_order_relaxed);
  if (hook != nullptr && hook()) throw Interrupted{};
}
}  // namespace detail

void set_cancel_hook(CancelHook hook) { detail::cancel_hook = hook; }

}  // namespace kinetra

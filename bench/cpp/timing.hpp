// Shared by the bench drivers: a monotonic clock in seconds and the best of repeated runs.
#pragma once

#include <algorithm>
#include <chrono>

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Smallest wall time of `runs` calls of f(), in seconds.
template <class F>
double best_of(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

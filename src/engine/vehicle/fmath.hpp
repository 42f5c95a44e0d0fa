// Float helpers shared by the vehicle records: maxima and minima that pass over NaN, and a clamp
// that lets NaN through.
#pragma once

namespace kinetra::vehicle {

/// The larger of a and b; a NaN operand gives the other one (a tie keeps a).
inline double max_num(double a, double b) { return (a != a || a < b) ? b : a; }
/// The smaller of a and b; a NaN operand gives the other one (a tie keeps a).
inline double min_num(double a, double b) { return (a != a || b < a) ? b : a; }
/// v clamped to [lo, hi] (lo <= hi checked by the caller); NaN stays NaN.
inline double clamp_num(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace kinetra::vehicle

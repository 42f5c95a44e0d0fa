// The circle constants the engine uses, each written once as its nearest double.
#pragma once

namespace kinetra {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFourPi = 12.566370614359172;
inline constexpr double kPiOver3 = 1.0471975511965976;
inline constexpr double kFourThirdsPi = 4.1887902047863905;  // sphere volume over r^3
inline constexpr double kTwoPiSq = 19.739208802178716;       // torus volume over R r^2
inline constexpr double kFourPiSq = 39.47841760435743;       // torus area over R r

}  // namespace kinetra

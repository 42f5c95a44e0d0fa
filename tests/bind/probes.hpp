// The probe types that several probe files share, and the function groups of kinetra_bindtest's
// module list (bindtest.cpp); each probe file exercises one feature of the binding layer.
#pragma once

#include <array>

#include "bind/bind.hpp"

namespace bt {

using Vec3 = std::array<double, 3>;

// A plain record: the own-class argument and result of the conversion probes.
struct Point {
  double x = 0.0;
  double y = 0.0;
};

// A simple enumeration, also taken and returned by the conversion probes.
enum class Color : int { Red, Green, Blue };

void add_conversions(kinetra::bind::Module& m);   // conversions.cpp
void add_results(kinetra::bind::Module& m);       // conversions.cpp
void add_errors(kinetra::bind::Module& m);        // errors.cpp
void add_texts(kinetra::bind::Module& m);         // texts.cpp
void add_broken_class(kinetra::bind::Module& m);  // classes.cpp
void add_counting(kinetra::bind::Module& m);      // counting.cpp

}  // namespace bt

KINETRA_BIND_DECLARE(bt::Point)
KINETRA_BIND_DECLARE(bt::Color)

// Binding types of the world's Python classes that other files take as arguments.
#pragma once

#include "bind/bind.hpp"
#include "engine/world/config.hpp"

namespace kinetra::python {

/// Python `SimConfig`: owns one settings record.
struct SimConfig {
  world::PySimConfig record;
};

}  // namespace kinetra::python

KINETRA_BIND_DECLARE(kinetra::python::SimConfig)

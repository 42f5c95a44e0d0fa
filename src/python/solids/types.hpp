// Binding types of the solids area that other Python-facing files take as arguments.
#pragma once

#include "bind/bind.hpp"
#include "engine/solids/fem/records.hpp"
#include "engine/solids/md/config.hpp"

KINETRA_BIND_DECLARE(kinetra::solids::md::PyMdConfig)
KINETRA_BIND_DECLARE(kinetra::solids::fem::PyFemMaterial)
KINETRA_BIND_DECLARE(kinetra::solids::fem::PyFemDirichletBC)

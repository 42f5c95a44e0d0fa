// Binding types of the vehicle submodule that several of its files convert.
#pragma once

#include "bind/bind.hpp"
#include "engine/vehicle/drivetrain.hpp"
#include "engine/vehicle/racing_line.hpp"
#include "engine/vehicle/stability.hpp"
#include "engine/vehicle/steering.hpp"
#include "engine/vehicle/suspension.hpp"
#include "engine/vehicle/telemetry.hpp"
#include "engine/vehicle/thermal.hpp"
#include "engine/vehicle/tire.hpp"
#include "engine/vehicle/vehicle.hpp"
#include "engine/vehicle/wheel.hpp"

// Declares the Python conversions for the engine's vehicle types, in the order in which
// register_vehicle_module adds them. The matching definitions are written with BIND_CLASS or
// BIND_ENUM in the binding sources. Sharing the declarations lets one source use a type that
// another defines, as when a tyre variant takes a PacejkaCoeffs or a log returns a
// TelemetrySample. The engine headers come first because the declarations name their types. A
// newly bound vehicle type needs a line here and a registration call.
KINETRA_BIND_DECLARE(kinetra::vehicle::PacejkaCoeffs)
KINETRA_BIND_DECLARE(kinetra::vehicle::FialaParams)
KINETRA_BIND_DECLARE(kinetra::vehicle::TireModelKind)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyTireModel)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyTireThermal)
KINETRA_BIND_DECLARE(kinetra::vehicle::EngineCurve)
KINETRA_BIND_DECLARE(kinetra::vehicle::DiffType)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyDrivetrain)
KINETRA_BIND_DECLARE(kinetra::vehicle::PySteering)
KINETRA_BIND_DECLARE(kinetra::vehicle::TcsState)
KINETRA_BIND_DECLARE(kinetra::vehicle::AbsState)
KINETRA_BIND_DECLARE(kinetra::vehicle::EscState)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyStabilityControl)
KINETRA_BIND_DECLARE(kinetra::vehicle::SuspensionKind)
KINETRA_BIND_DECLARE(kinetra::vehicle::PySuspension)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyWheelDynamics)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyVehicle)
KINETRA_BIND_DECLARE(kinetra::vehicle::TelemetrySample)
KINETRA_BIND_DECLARE(kinetra::vehicle::LapStats)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyTelemetry)
KINETRA_BIND_DECLARE(kinetra::vehicle::TrackPoint)
KINETRA_BIND_DECLARE(kinetra::vehicle::PyRacingLine)

import importlib
import sys

import pytest

import kinetra
from kinetra import vehicle

NAMES = [
    "PacejkaCoeffs", "FialaParams", "TireModelKind", "PyTireModel", "PyTireThermal", "EngineCurve",
    "DiffType", "PyDrivetrain", "PySteering", "TcsState", "AbsState", "EscState", "PyStabilityControl",
    "SuspensionKind", "PySuspension", "PyWheelDynamics", "PyVehicle", "TelemetrySample", "LapStats",
    "PyTelemetry", "TrackPoint", "PyRacingLine", "pacejka_fy", "pacejka_fx", "compute_slip_angle",
    "compute_slip_ratio", "ackermann_angles",
]


def test_submodule_registration():
    assert vehicle.__name__ == "vehicle"
    assert vehicle.__all__ == NAMES
    i = kinetra.__all__.index("vehicle")
    assert kinetra.__all__[i - 1] == "sph"
    assert "vehicle" not in sys.modules and "kinetra.vehicle" not in sys.modules
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module("kinetra.vehicle")
    assert not hasattr(vehicle, "Fiala")
    for name in NAMES[:22]:
        assert getattr(vehicle, name).__module__ == "builtins"


@pytest.mark.parametrize("cls", ["PyVehicle", "PyTireModel", "PyDrivetrain", "PySuspension", "LapStats",
                                 "TireModelKind", "DiffType", "SuspensionKind"])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        getattr(vehicle, cls)()


def test_signatures():
    assert vehicle.PyVehicle.step.__text_signature__ == "($self, dt, throttle, brake, steer)"
    assert vehicle.pacejka_fy.__text_signature__ == "(alpha, b, c, d, e)"
    assert vehicle.PySteering.__text_signature__ == "(wheelbase, track_width)"
    assert vehicle.TireModelKind.Fiala.__text_signature__ == "(_0)"
    assert vehicle.PyRacingLine.__text_signature__ == "(centerline)"
    assert vehicle.PyVehicle.sedan.__text_signature__ == "()"


@pytest.mark.parametrize("enum, names", [
    (vehicle.DiffType, ["Open", "Lsd", "Locked"]),
    (vehicle.SuspensionKind, ["MacPherson", "DoubleWishbone", "MultiLink", "SpringDamper"]),
])
def test_simple_enumerations(enum, names):
    for i, n in enumerate(names):
        v = getattr(enum, n)
        assert v is getattr(enum, n)
        assert repr(v) == f"{enum.__name__}.{n}"
        assert int(v) == i and v == i and v == v
    assert getattr(enum, names[0]) != getattr(enum, names[1])
    with pytest.raises(TypeError):
        hash(getattr(enum, names[0]))

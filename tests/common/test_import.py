import importlib
import os
import re
import sys
import tomllib

import pytest

import kinetra

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

DOC = (
    "Kinetra Python extension module.\n"
    "\n"
    "Exposes the following classes:\n"
    "- `SimConfig`        \u2014 simulation configuration (gravity, solver settings)\n"
    "- `RigidBodyConfig`  \u2014 body creation parameters (mass, position, colliders)\n"
    "- `ContactResult`    \u2014 contact manifold from the most recent step\n"
    "- `PhysicsWorld`     \u2014 the primary simulation world"
)

# The module body's names in their order.
TOP_LEVEL = [
    "__version__", "SimConfig", "RigidBodyConfig", "ContactResult", "PhysicsWorld", "ValueNoise3D",
    "FractalNoise", "analytics", "constraints", "fem", "geometry", "io", "lbm", "materials", "md", "rigid",
    "sph", "vehicle", "viz", "world", "AeroCoefficients", "WingParams", "AeroSystem", "Vec3Track",
    "QuatTrack", "AnimationPlayer", "BuoyancyWorld", "CharacterController", "ContactCache", "DrawList",
    "DebugDrawSession", "EventBus", "ForceFieldAabbRegion", "ForceFieldSystem", "IkChain", "SpringFollower",
    "SpringFollower3", "lerp", "lerp3", "exp_decay", "exp_decay3", "remap", "smoothstep", "LodSystem",
    "MaterialTable", "NavMesh", "ProfilerSession", "QueryWorld", "SimRecorder", "ReplayRecord", "SimReplayer",
    "RollbackBuffer", "ROLLBACK_LOCAL_PEER_ID", "Rope", "SceneDescription", "SceneBuilder", "Scheduler",
    "BodySnapshot", "WorldSnapshot", "SnapshotManager", "SpatialGrid", "SimulationTime", "PhysicsStats",
    "TelemetrySession", "TriggerWorld", "XpbdSolver",
]

WORLD = [
    "PyPhysicsWorld", "ConstraintType", "PyConstraint", "ContactPair", "InertiaTensor", "PyRigidBody", "PyAabb",
    "PySphere", "PyConvexHull", "MaterialClass", "PyMaterial", "PyLbmConfig", "PyLbmGrid", "PySphConfig",
    "PySphSim", "FemBarElement", "PyFemAssembly", "PyMdBinding", "PyLbmBinding", "PyFemBinding", "PySphBinding",
    "MaterialProperties", "SimStats", "py_query_material", "py_p_wave_speed", "py_s_wave_speed",
    "quat_normalize", "quat_mul", "quat_conjugate", "quat_rotate_vec", "quat_from_axis_angle",
]


def test_module_attributes():
    assert kinetra.__version__ == "0.1.2"
    assert kinetra.__doc__ == DOC
    assert kinetra.__all__[:2] == ["__version__", "SimConfig"]
    assert kinetra.__all__ == TOP_LEVEL and len(TOP_LEVEL) == 66
    assert kinetra.world.__all__ == WORLD and len(WORLD) == 31
    for name in kinetra.__all__:
        assert hasattr(kinetra, name)
    assert kinetra.ROLLBACK_LOCAL_PEER_ID == 18446744073709551615


def test_version_is_written_once_in_the_build_project():
    with open(os.path.join(ROOT, "meson.build")) as f:
        project = re.search(r"^project\((.*?)\)$", f.read(), re.S | re.M).group(1)
    assert kinetra.__version__ == re.search(r"\bversion: '([^']+)'", project).group(1)
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        package = tomllib.load(f)["project"]
    assert "version" not in package and "version" in package["dynamic"]


@pytest.mark.parametrize(
    "name, count",
    [("analytics", 13), ("constraints", 20), ("fem", 10), ("geometry", 16), ("io", 8), ("lbm", 10),
     ("materials", 10), ("md", 8), ("rigid", 19), ("sph", 2), ("vehicle", 27), ("viz", 24), ("world", 31)],
)
def test_submodule_sizes(name, count):
    assert len(getattr(kinetra, name).__all__) == count


def test_submodules_are_attributes_only():
    from kinetra import world

    assert world.__name__ == "world"
    assert "world" not in sys.modules and "kinetra.world" not in sys.modules
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module("kinetra.world")
    for name in kinetra.__all__:
        value = getattr(kinetra, name)
        if type(value) is type(kinetra):
            assert "__all__" in vars(value)
            assert value.__name__ == name


def all_classes():
    seen = []
    mods = [kinetra] + [getattr(kinetra, n) for n in kinetra.__all__ if type(getattr(kinetra, n)) is type(kinetra)]
    for m in mods:
        for n in m.__all__:
            v = getattr(m, n)
            if isinstance(v, type):
                seen.append(v)
    return seen


def test_every_class_reports_builtins_and_has_a_docstring():
    for cls in all_classes():
        assert cls.__module__ == "builtins", cls
        assert cls.__doc__, cls


def test_class_objects_shared_across_imports():
    spec = importlib.util.find_spec("kinetra")
    again = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(again)
    assert again is not kinetra
    assert again.SimConfig is kinetra.SimConfig
    assert again.__all__ == kinetra.__all__


def test_engine_does_not_include_python_or_binding_headers():
    bad = re.compile(r'#\s*include\s*[<"](Python\.h|bind/|python/)')
    offenders = []
    for base, _dirs, files in os.walk(os.path.join(ROOT, "src", "engine")):
        for f in files:
            path = os.path.join(base, f)
            with open(path, encoding="utf-8") as fh:
                if bad.search(fh.read()):
                    offenders.append(os.path.relpath(path, ROOT))
    assert offenders == []

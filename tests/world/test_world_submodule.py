import sys

import pytest

import kinetra
from kinetra import world

# Registration order of the submodule; items of other subsystems join as they land.
ORDER = [
    "PyPhysicsWorld", "ConstraintType", "PyConstraint", "ContactPair", "InertiaTensor",
    "PyRigidBody", "PyAabb", "PySphere", "PyConvexHull", "MaterialClass", "PyMaterial",
    "PyLbmConfig", "PyLbmGrid", "PySphConfig", "PySphSim", "FemBarElement", "PyFemAssembly",
    "PyMdBinding", "PyLbmBinding", "PyFemBinding", "PySphBinding", "MaterialProperties",
    "SimStats", "py_query_material", "py_p_wave_speed", "py_s_wave_speed", "quat_normalize",
    "quat_mul", "quat_conjugate", "quat_rotate_vec", "quat_from_axis_angle",
]


def test_submodule_lists_its_items_in_registration_order():
    assert world.__name__ == "world" and "world" not in sys.modules
    names = world.__all__
    assert names == [n for n in ORDER if n in names]
    for n in ["PyPhysicsWorld", "ContactPair", "InertiaTensor", "PyRigidBody", "PyAabb",
              "PySphere", "PyConvexHull", "SimStats", "quat_normalize", "quat_from_axis_angle"]:
        assert n in names
    with pytest.raises(ModuleNotFoundError):
        __import__("kinetra.world")


def test_top_level_classes_follow_sim_config():
    assert kinetra.__all__[:5] == ["__version__", "SimConfig", "RigidBodyConfig", "ContactResult", "PhysicsWorld"]


def test_new_py_physics_world():
    w = world.PyPhysicsWorld()
    assert w.gravity() == [0.0, -9.81, 0.0] == w.gravity_vec()
    assert (w.body_count(), w.time(), w.sleeping_count()) == (0, 0.0, 0)
    assert w.contact_count() == w.get_contact_count() == 0
    assert w.get_position(0) is None and w.get_position(5) is None
    assert w.remove_body(0) is False and w.is_sleeping(0) is False
    assert w.raycast([0, 0, 0], [1, 0, 0], 10.0) is None
    assert (w.all_positions(), w.all_velocities(), w.active_handles()) == ([], [], [])
    assert w.bodies_in_aabb([-1, -1, -1, 1, 1, 1]) == []
    assert not hasattr(w, "add_rigid_body")
    assert world.PyPhysicsWorld(1.0, gz=2.0).gravity() == [1.0, -9.81, 2.0]


def test_steps_advance_time_and_reset_keeps_gravity():
    w = world.PyPhysicsWorld()
    for _ in range(3):
        w.step(0.5)
    assert w.time() == 1.5
    w.set_gravity((0, 0, 0))
    w.reset()
    assert w.time() == 0.0 and w.gravity() == [0.0, 0.0, 0.0]
    w.step_substeps(1.0, 4)
    assert w.time() == 1.0


def test_argument_conversion_errors():
    w = world.PyPhysicsWorld()
    w.set_gravity([0, 0, 0])
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        w.set_gravity([0, 0])
    with pytest.raises(TypeError):
        w.set_gravity("abc")
    with pytest.raises(OverflowError):
        w.get_position(-1)
    with pytest.raises(ValueError):
        w.bodies_in_aabb([0, 0, 0, 1, 1])
    with pytest.raises(TypeError):
        w.apply_force(0, [1, 0, 0])  # `point` must be passed
    assert w.apply_force(0, [1, 0, 0], None) is None
    assert w.apply_impulse(0, (1, 0, 0), [0, 0, 0]) is None
    with pytest.raises(TypeError):
        w.apply_force(0, [1, 0, 0], 5)
    with pytest.raises(ValueError):
        w.set_orientation(0, [0, 0, 1])
    with pytest.raises(OverflowError):
        w.step_substeps(1.0, -1)


def test_docstrings_carry_signatures():
    assert world.PyPhysicsWorld.__text_signature__ == "(gx=0.0, gy=..., gz=0.0)"
    assert world.PyPhysicsWorld.raycast.__text_signature__ == "($self, origin, dir, max_dist)"
    assert kinetra.PhysicsWorld.__text_signature__ == "(gx=0.0, gy=..., gz=0.0)"
    assert kinetra.RigidBodyConfig.dynamic.__text_signature__ == "(mass, x=0.0, y=0.0, z=0.0)"
    assert "asyncio.to_thread" in kinetra.PhysicsWorld.step.__doc__

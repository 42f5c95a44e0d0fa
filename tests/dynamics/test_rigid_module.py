import sys

import pytest

import kinetra
from kinetra import rigid

RIGID_ALL = [
    "PyShapeType", "PyRigidBody", "PyRigidBodySet", "PyCollider", "PyContact", "PyRayResult",
    "PyJointType", "PyJoint", "PyJointSet", "PyWorld", "PyPipelineConfig", "PyPhysicsPipeline",
    "WakeReason", "PyWakeEvent", "PySleepManager", "PyBodyFilter", "PyIslandStats", "PyBatchForce",
    "compute_island_stats",
]


def test_submodule_shape():
    assert rigid.__name__ == "rigid"
    assert rigid.__all__ == RIGID_ALL
    assert "rigid" in kinetra.__all__
    assert "rigid" not in sys.modules
    with pytest.raises(ModuleNotFoundError):
        __import__("kinetra.rigid")
    for name in RIGID_ALL[:-1]:
        assert getattr(rigid, name).__module__ == "builtins"


def test_same_names_elsewhere_are_other_classes():
    world_body = getattr(getattr(kinetra, "world", None), "PyRigidBody", None)
    if world_body is not None:
        assert world_body is not rigid.PyRigidBody
        with pytest.raises(TypeError, match="body"):
            rigid.PyRigidBodySet().add(world_body(1.0, [1.0, 1.0, 1.0]))
    other_joint = getattr(getattr(kinetra, "constraints", None), "PyJoint", None)
    if other_joint is not None:
        assert other_joint is not rigid.PyJoint
        other = other_joint.fixed(0, 1, 2, [0.0, 0.0, 0.0], [1.0, 0.0, 0.0])
        with pytest.raises(TypeError, match="joint"):
            rigid.PyJointSet().add(other)


@pytest.mark.parametrize(
    "enum, variants",
    [
        (rigid.PyShapeType, ["Sphere", "Box", "Capsule", "ConvexHull", "TriMesh"]),
        (rigid.PyJointType, ["BallSocket", "Hinge", "Slider", "Fixed", "Distance"]),
        (rigid.WakeReason, ["ExternalForce", "NearbyActivity", "ConstraintViolation", "UserRequest"]),
    ],
)
def test_enumerations(enum, variants):
    for i, name in enumerate(variants):
        v = getattr(enum, name)
        assert int(v) == i
        assert v == i and not (v != i)
        assert v == getattr(enum, name)
        assert repr(v) == f"{enum.__name__}.{name}"
    assert getattr(enum, variants[0]) != getattr(enum, variants[1])
    with pytest.raises(TypeError):
        enum()
    with pytest.raises(TypeError):
        hash(getattr(enum, variants[0]))
    with pytest.raises(TypeError):
        getattr(enum, variants[0]) < getattr(enum, variants[1])


def test_enum_docstrings():
    assert rigid.PyShapeType.__doc__ == "Collider shape enumeration."
    assert rigid.PyJointType.__doc__ == "Type of joint between two rigid bodies."
    assert rigid.WakeReason.__doc__ == "Reason for waking a sleeping body."

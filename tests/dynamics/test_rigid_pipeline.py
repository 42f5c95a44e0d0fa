import math

import pytest

from kinetra import rigid


def test_pipeline_config():
    c = rigid.PyPipelineConfig()
    assert c.gravity == [0.0, -9.81, 0.0]
    assert (c.max_substeps, c.sleep_enabled) == (1, True)
    assert (c.linear_sleep_threshold, c.angular_sleep_threshold, c.baumgarte_factor) == (0.01, 0.01, 0.2)
    assert repr(c) == "PyPipelineConfig(gravity=[0.0, -9.81, 0.0])"
    c.gravity = (0, 0, -1)
    c.max_substeps = 4
    c.baumgarte_factor = -3
    assert repr(c) == "PyPipelineConfig(gravity=[0.0, 0.0, -1.0])"
    assert (c.max_substeps, c.baumgarte_factor) == (4, -3.0)
    with pytest.raises(OverflowError):
        c.max_substeps = -1
    with pytest.raises(TypeError):
        c.sleep_enabled = 1
    assert rigid.PyPipelineConfig.__text_signature__ == "(gravity=...)"


def test_new_world():
    w = rigid.PyWorld()
    assert (w.body_count(), w.joint_count(), w.elapsed_time(), w.get_contacts()) == (0, 0, 0.0, [])
    assert repr(w) == "PyWorld(bodies=0, joints=0, time=0.000)"
    c = w.config
    assert c.gravity == [0.0, -9.81, 0.0] and c.max_substeps == 1 and c.baumgarte_factor == 0.2
    assert w.time == 0.0 and w.bodies.len() == 0 and w.joints.len() == 0
    g = rigid.PyWorld(gravity=[0, 0, -1]).config
    assert g.gravity == [0.0, 0.0, -1.0] and g.sleep_enabled is True


def test_world_attributes_are_copies():
    w = rigid.PyWorld()
    w.bodies.add(rigid.PyRigidBody())
    w.joints.add(rigid.PyJoint(0, 0, 1, [0, 0, 0]))
    w.config.gravity = [1, 2, 3]
    assert w.body_count() == 0 and w.joint_count() == 0
    assert w.config.gravity == [0.0, -9.81, 0.0]
    for attr in ("bodies", "joints", "config", "time"):
        with pytest.raises(AttributeError):
            setattr(w, attr, getattr(w, attr))


def test_step_time_and_counter():
    p, w = rigid.PyPhysicsPipeline(), rigid.PyWorld()
    assert p.step(w, 0.5, 4) is None
    assert w.elapsed_time() == 0.5 and p.total_steps() == 4 and p.step_count == 4
    assert repr(p) == "PyPhysicsPipeline(steps=4)"
    p.step(w, 0.5, 0)
    assert w.elapsed_time() == 1.0 and p.step_count == 5
    p.step(w, 1.0, 10)
    t = 1.0
    for _ in range(10):
        t += 1.0 / 10
    assert p.step_count == 15 and w.elapsed_time() == t  # ten additions of 0.1, in order
    assert repr(w) == "PyWorld(bodies=0, joints=0, time=2.000)"
    w2 = rigid.PyWorld()
    p.step(w2, 0.25, 1)
    assert p.step_count == 16 and w2.elapsed_time() == 0.25 and w.elapsed_time() == t
    with pytest.raises(AttributeError):
        p.step_count = 0


def test_step_argument_errors_change_nothing():
    p, w = rigid.PyPhysicsPipeline(), rigid.PyWorld()
    with pytest.raises(TypeError, match="world"):
        p.step(rigid.PyRigidBodySet(), 0.1, 1)
    with pytest.raises(TypeError, match="dt"):
        p.step(w, "x", 1)
    with pytest.raises(OverflowError):
        p.step(w, 0.1, -1)
    with pytest.raises(TypeError):
        p.step(w, 0.1)
    assert p.step_count == 0 and w.elapsed_time() == 0.0


def test_negative_and_nan_dt():
    p, w = rigid.PyPhysicsPipeline(), rigid.PyWorld()
    p.step(w, -0.5, 1)
    assert w.elapsed_time() == -0.5
    p.step(w, math.nan, 2)
    assert math.isnan(w.elapsed_time()) and p.step_count == 3


class _Reentrant:
    """A number whose conversion calls back into an object that is being stepped."""

    def __init__(self, value, callback):
        self.value, self.callback = value, callback

    def __float__(self):
        self.callback()
        return self.value


def test_world_is_held_exclusively_while_arguments_convert():
    p, w = rigid.PyPhysicsPipeline(), rigid.PyWorld()
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        p.step(w, _Reentrant(0.5, w.elapsed_time), 1)
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        p.step(w, _Reentrant(0.5, p.total_steps), 1)
    assert p.step_count == 0 and w.elapsed_time() == 0.0
    p.step(w, 0.5, 1)  # borrows were released
    assert w.elapsed_time() == 0.5

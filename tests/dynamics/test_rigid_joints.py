import pytest

from kinetra import rigid

J = rigid.PyJoint
JT = rigid.PyJointType


def test_ball_socket_defaults():
    j = J(5, 1, 2, [1.0, 2.0, 3.0])
    assert j.joint_type is JT.BallSocket
    assert (j.handle, j.body_a, j.body_b) == (5, 1, 2)
    assert j.anchor_a == [1.0, 2.0, 3.0] and j.anchor_b == [1.0, 2.0, 3.0]
    assert j.axis == [0.0, 1.0, 0.0]
    assert (j.target_distance, j.stiffness, j.enabled) == (0.0, 0.8, True)
    assert repr(j) == "PyJoint(handle=5, type=BallSocket, a=1, b=2)"
    assert J.__text_signature__ == "(handle, body_a, body_b, pivot)"


def test_factories():
    h = J.hinge(7, 1, 2, [0, 0, 0], [0, 0, 2])
    assert h.joint_type is JT.Hinge and h.axis == [0.0, 0.0, 2.0]
    assert repr(h) == "PyJoint(handle=7, type=Hinge, a=1, b=2)"
    d = J.distance(1, 2, 3, [0, 0, 0], [1, 0, 0], 1.5)
    assert d.joint_type is JT.Distance
    assert (d.target_distance, d.axis) == (1.5, [0.0, 1.0, 0.0])
    assert (d.anchor_a, d.anchor_b) == ([0.0, 0.0, 0.0], [1.0, 0.0, 0.0])
    assert J.hinge.__text_signature__ == "(handle, body_a, body_b, pivot, axis)"
    assert J.distance.__text_signature__ == "(handle, body_a, body_b, anchor_a, anchor_b, target)"


def test_attributes():
    j = J(0, 0, 1, [0, 0, 0])
    for v in (5.0, -1.0):
        j.stiffness = v
        assert j.stiffness == v
    j.anchor_a = (1, 1, 1)
    j.enabled = False
    assert j.anchor_a == [1.0, 1.0, 1.0] and j.anchor_b == [0.0, 0.0, 0.0] and j.enabled is False
    for attr in ("joint_type", "handle", "body_a", "body_b"):
        with pytest.raises(AttributeError):
            setattr(j, attr, getattr(j, attr))
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        j.axis = [1, 2]
    with pytest.raises(TypeError):
        j.enabled = 1
    with pytest.raises(OverflowError):
        J(0, 2**32, 1, [0, 0, 0])


def test_new_set():
    s = rigid.PyJointSet()
    assert repr(s) == "PyJointSet(len=0)" and s.is_empty() and s.all_joints() == [] and s.len() == 0
    with pytest.raises(TypeError):
        len(s)


def test_set_issues_handles():
    s = rigid.PyJointSet()
    j = J(99, 1, 2, [0, 0, 0])
    assert s.add(j) == 0
    assert s.get(0).handle == 0 and s.get(99) is None and j.handle == 99
    assert s.add(j) == 1 and s.add(J(3, 4, 5, [0, 0, 0])) == 2
    assert s.remove(1) is True and s.remove(1) is False
    assert [x.handle for x in s.all_joints()] == [0, 2]
    assert s.add(j) == 3
    assert repr(s) == "PyJointSet(len=3)"


def test_set_copies():
    s = rigid.PyJointSet()
    s.add(J(0, 1, 2, [0, 0, 0]))
    got = s.get(0)
    got.stiffness = 0.1
    s.all_joints()[0].enabled = False
    again = s.get(0)
    assert again.stiffness == 0.8 and again.enabled is True
    with pytest.raises(TypeError, match="joint"):
        s.add(rigid.PyRigidBody())

"""Scene descriptions: the builder, the scene class, the document's writing and reading rules."""
import json
import math

import pytest

import kinetra
from kinetra import SceneBuilder, SceneDescription

BASE = {"version": 1, "name": "s", "gravity": [0, -9.81, 0], "dt": 0.01}


def scene(**fields):
    d = dict(BASE)
    d.update(fields)
    return SceneDescription.from_json(json.dumps(d))


def written(**fields):
    return json.loads(scene(**fields).to_json())


def sphere_body(**extra):
    d = {"id": "b", "shape": {"type": "sphere", "radius": 1}, "position": [0, 0, 0]}
    d.update(extra)
    return d


def constraint(kind, **extra):
    d = {"id": "c", "kind": kind, "body_a": "a", "body_b": "nowhere"}
    d.update(extra)
    return d


def test_registration_and_classes():
    names = kinetra.__all__
    i = names.index("SceneDescription")
    assert names[i + 1] == "SceneBuilder" and i > names.index("ROLLBACK_LOCAL_PEER_ID")
    with pytest.raises(TypeError):
        SceneDescription()
    assert SceneDescription.__text_signature__ is None
    assert SceneBuilder.__text_signature__ == "(name)"
    assert SceneBuilder.add_sphere.__text_signature__ == "($self, id, x, y, z, radius, is_static)"


def test_new_builder_scene():
    s = SceneBuilder("demo").build()
    assert (s.body_count(), s.constraint_count(), s.static_body_count(), s.dynamic_body_count(),
            s.body_ids()) == (0, 0, 0, 0, [])
    assert s.summary() == 'SceneDescription { name="demo", bodies=0 (static=0, dynamic=0), constraints=0, dt=0.0167s }'
    text = SceneBuilder("s").build().to_json()
    assert text == ('{\n  "version": 1,\n  "name": "s",\n  "gravity": [\n    0.0,\n    -9.81,\n'
                    '    0.0\n  ],\n  "dt": 0.016666666666666666,\n  "substeps": 4,\n'
                    '  "bodies": [],\n  "constraints": []\n}')


def test_builder_bodies():
    b = SceneBuilder("demo")
    b.add_ground_plane("floor")
    b.add_sphere("ball", 0, 5, 0, 0.5, False)
    b.add_sphere("rock", 1, 2, 3, 2, True)
    b.add_sphere("ball", 0, 0, 0, -1, False)
    s = b.build()
    assert s.body_ids() == ["floor", "ball", "rock", "ball"]
    assert (s.static_body_count(), s.dynamic_body_count()) == (2, 2)
    floor, ball, rock, _ = json.loads(s.to_json())["bodies"]
    assert floor["shape"] == {"type": "plane", "normal": [0.0, 1.0, 0.0]} and floor["tags"] == ["ground"]
    assert floor["is_static"] and floor["position"] == [0, 0, 0] and floor["rotation"] == [0, 0, 0, 1]
    static_material = {"density": 0.0, "restitution": 0.0, "friction": 0.8, "dynamic_friction": None,
                       "linear_damping": 0.0, "angular_damping": 0.0}
    assert floor["material"] == static_material and rock["material"] == static_material
    assert ball["material"] == dict(static_material, density=1000.0, restitution=0.3, friction=0.5)
    assert ball["shape"] == {"type": "sphere", "radius": 0.5} and ball["tags"] == []
    assert ball["position"] == [0.0, 5.0, 0.0] and not ball["is_static"]


def test_builder_setters_and_consumption():
    b = SceneBuilder('a "b"\nc')
    b.with_gravity(1, 2, 3)
    b.with_dt(0.01)
    s = b.build()
    assert s.summary() == r'SceneDescription { name="a \"b\"\nc", bodies=0 (static=0, dynamic=0), constraints=0, dt=0.0100s }'
    assert '"name": "a \\"b\\"\\nc"' in s.to_json()
    assert json.loads(s.to_json())["gravity"] == [1.0, 2.0, 3.0]
    with pytest.raises(RuntimeError, match="^SceneBuilder already consumed$"):
        b.build()
    assert b.add_sphere("x", 0, 0, 0, 1, False) is None and b.with_gravity(0, 0, 0) is None
    b.with_dt(1.0)
    b.add_ground_plane("g")
    with pytest.raises(RuntimeError, match="already consumed"):
        b.build()
    assert s.body_count() == 0
    with pytest.raises(TypeError):
        SceneBuilder("x").add_sphere("b", 0, 0, 0, 1, 1)
    with pytest.raises(TypeError):
        SceneBuilder(5)


def test_nan_dt():
    b = SceneBuilder("n")
    b.with_dt(math.nan)
    s = b.build()
    assert s.summary().endswith("dt=NaNs }")
    assert '"dt": null' in s.to_json()
    with pytest.raises(ValueError):
        SceneDescription.from_json(s.to_json())


def test_minimal_document_defaults():
    d = written()
    assert (d["substeps"], d["bodies"], d["constraints"]) == (4, [], [])
    body = written(bodies=[sphere_body()])["bodies"][0]
    assert list(body) == ["id", "shape", "position", "rotation", "velocity", "angular_velocity",
                          "is_static", "material", "tags"]
    assert body["rotation"] == [0, 0, 0, 1] and body["velocity"] == [0, 0, 0]
    assert body["material"] == {"density": 1000.0, "restitution": 0.3, "friction": 0.5,
                                "dynamic_friction": None, "linear_damping": 0.0, "angular_damping": 0.0}
    assert not body["is_static"] and body["tags"] == []
    m = written(bodies=[sphere_body(material={"density": 2, "restitution": 0, "friction": 1})])
    assert m["bodies"][0]["material"]["dynamic_friction"] is None
    assert m["bodies"][0]["material"]["linear_damping"] == 0.0


@pytest.mark.parametrize("shape, out", [
    ({"type": "sphere", "radius": 1}, {"type": "sphere", "radius": 1.0}),
    ({"radius": 2, "extra": 1, "type": "sphere"}, {"type": "sphere", "radius": 2.0}),
    (["box", [1, 2, 3]], {"type": "box", "half_extents": [1.0, 2.0, 3.0]}),
    ({"type": "capsule", "radius": 1, "half_height": 2},
     {"type": "capsule", "radius": 1.0, "half_height": 2.0}),
    (["cylinder", 1, 2], {"type": "cylinder", "radius": 1.0, "half_height": 2.0}),
    ({"type": "plane", "normal": [0, 0, 0]}, {"type": "plane", "normal": [0.0, 0.0, 0.0]}),
])
def test_shapes_read(shape, out):
    assert written(bodies=[sphere_body(shape=shape)])["bodies"][0]["shape"] == out


@pytest.mark.parametrize("shape, fragment", [
    ({"radius": 1.0}, "missing field `type`"),
    ({"type": "Sphere", "radius": 1.0}, "unknown variant `Sphere`, expected one of `sphere`, `box`, `capsule`, `cylinder`, `plane`"),
    ({"type": "capsule", "radius": 1.0}, "missing field `half_height`"),
    ("sphere", "tagged"),
    (None, "tagged"),
    (["sphere"], "invalid length"),
    (["sphere", 1, 2], "invalid length"),
    ({"type": 1, "radius": 1}, "string"),
    ({"type": "box", "half_extents": [1, 2]}, "length 2"),
])
def test_shapes_refused(shape, fragment):
    with pytest.raises(ValueError) as e:
        scene(bodies=[sphere_body(shape=shape)])
    assert fragment in str(e.value) and " at line " in str(e.value)


@pytest.mark.parametrize("kind, out", [
    ({"type": "fixed", "axis": [1, 0, 0]}, {"type": "fixed"}),
    (["fixed"], {"type": "fixed"}),
    ({"type": "hinge", "axis": [0, 0, 1]}, {"type": "hinge", "axis": [0, 0, 1], "limits": None}),
    (["slider", [1, 0, 0], [2, -1]], {"type": "slider", "axis": [1, 0, 0], "limits": [2.0, -1.0]}),
    ({"type": "ball"}, {"type": "ball", "limit_angle": None}),
    (["ball", 0.5], {"type": "ball", "limit_angle": 0.5}),
    ({"type": "distance", "target": 2}, {"type": "distance", "target": 2.0, "stiffness": None}),
    ({"type": "distance", "target": 2, "stiffness": None}, {"type": "distance", "target": 2.0, "stiffness": None}),
])
def test_constraint_kinds_read(kind, out):
    c = written(constraints=[constraint(kind)])["constraints"][0]
    assert c["kind"] == out
    assert list(c) == ["id", "kind", "body_a", "body_b", "anchor_a", "anchor_b", "break_force"]
    assert c["body_b"] == "nowhere" and c["anchor_a"] == [0, 0, 0] and c["break_force"] is None


@pytest.mark.parametrize("kind, fragment", [
    ({"type": "distance"}, "missing field `target`"),
    ({"type": "hinge"}, "missing field `axis`"),
    ({"type": "hinge", "axis": [0, 0, 1], "limits": [1]}, "length 1"),
    (["fixed", 1], "invalid length"),
    ({"type": "weld"}, "unknown variant `weld`, expected one of `fixed`, `hinge`, `ball`, `slider`, `distance`"),
    (True, "tagged"),
])
def test_constraint_kinds_refused(kind, fragment):
    with pytest.raises(ValueError, match=fragment):
        scene(constraints=[constraint(kind)])


def test_array_forms_with_defaults_left_off():
    d = json.loads(SceneDescription.from_json(
        '[3, "arr", [0, 0, 0], 1, 2, [["b", ["sphere", 1], [1, 2, 3], [0, 0, 0, 1], [1, 1, 1]]],'
        ' [["c", ["fixed"], "b", "b", [1, 0, 0]]]]').to_json())
    assert (d["version"], d["dt"], d["substeps"]) == (3, 1.0, 2)
    assert d["bodies"][0]["velocity"] == [1, 1, 1] and d["bodies"][0]["angular_velocity"] == [0, 0, 0]
    assert d["constraints"][0]["anchor_a"] == [1, 0, 0] and d["constraints"][0]["anchor_b"] == [0, 0, 0]
    m = written(bodies=[sphere_body(material=[1, 2, 3, None, 4])])["bodies"][0]["material"]
    assert m == {"density": 1.0, "restitution": 2.0, "friction": 3.0, "dynamic_friction": None,
                 "linear_damping": 4.0, "angular_damping": 0.0}


@pytest.mark.parametrize("text, fragment", [
    ("", "EOF"),
    ("nope", "expected"),
    (json.dumps(BASE) + " }", "trailing"),
    (json.dumps(dict(BASE, version=-1)), "u32"),
    (json.dumps(dict(BASE, version=1.5)), "u32"),
    (json.dumps(dict(BASE, substeps=4294967296)), "u32"),
    (json.dumps(dict(BASE, substeps=None)), "null"),
    ('{"version": 1, "name": "a", "name": "b", "gravity": [0, 0, 0], "dt": 1}', "duplicate field `name`"),
    (json.dumps({"version": 1, "name": "s", "gravity": [0, 0, 0]}), "missing field `dt`"),
    (json.dumps(dict(BASE, dt=None)), "null"),
    ('{"version": 1, "name": "s", "gravity": [0, 0, 0], "dt": 1e400}', "out of range"),
    (json.dumps(dict(BASE, gravity=[0, 0])), "length 2"),
    (json.dumps(dict(BASE, bodies=[sphere_body(material={})])), "missing field `density`"),
    (json.dumps(dict(BASE, bodies=[sphere_body(is_static=1)])), "boolean"),
    (json.dumps(dict(BASE, bodies=[sphere_body(tags=["a", 1])])), "string"),
    (json.dumps(dict(BASE, bodies=[sphere_body(rotation=[0, 0, 1])])), "length 3"),
    (json.dumps(dict(BASE, bodies={})), "sequence"),
    (json.dumps(dict(BASE, constraints=[{"id": "c", "kind": ["fixed"], "body_a": "a"}])),
     "missing field `body_b`"),
    ('[1, "s", [0, 0, 0]]', "invalid length 3"),
    ('[1, "s", [0, 0, 0], 1, 4, [], [], 9]', "invalid length 8"),
])
def test_documents_refused(text, fragment):
    with pytest.raises(ValueError) as e:
        SceneDescription.from_json(text)
    assert fragment in str(e.value) and " at line " in str(e.value)



@pytest.mark.parametrize("text, problem", [
    ('{"name": 5}', "expected a string at line 1 column 10"),
    ('{"bodies": [{"id": "b"}], "version": 1}', "missing field `shape` at line 1 column 23"),
    ('{"version": 1, "name": "s", "gravity": [0, 0, 0], "dt": 1, "bodies": '
     '[{"shape": {"type": "capsule", "half_height": null}}]}', "null, expected f64"),
    ('{"version": 1, "name": "s", "gravity": [0, 0, 0], "dt": 1, "constraints": '
     '[{"kind": {"type": "hinge", "limits": [1]}, "id": 3}]}', "invalid length 1"),
])
def test_reading_reports_the_first_problem_in_the_text(text, problem):
    with pytest.raises(ValueError) as e:
        SceneDescription.from_json(text)
    assert problem in str(e.value)


def test_duplicate_type_key_refused():
    text = json.dumps(dict(BASE, bodies=[sphere_body()])).replace(
        '"type": "sphere"', '"type": "sphere", "type": "sphere"')
    with pytest.raises(ValueError, match="duplicate field `type`"):
        SceneDescription.from_json(text)


def test_unknown_keys_everywhere_are_skipped():
    d = written(author="me", bodies=[sphere_body(note=1, note2=[1], material={
        "density": 1, "restitution": 0, "friction": 0, "x": None, "x ": 2})],
        constraints=[constraint({"type": "ball", "note": 1}, note={"deep": [1, [2]]})])
    assert "author" not in d and "note" not in d["bodies"][0]
    assert d["bodies"][0]["material"]["density"] == 1.0


def test_round_trip_and_non_finite_values():
    doc = dict(BASE, gravity=[0, math.nan, 0], bodies=[sphere_body(tags=["\u00e9", "x\"y"])])
    s = SceneDescription.from_json(json.dumps(dict(BASE, bodies=doc["bodies"], constraints=[
        constraint(["hinge", [0, 1, 0], [-1, 1]], break_force=5.5)])))
    text = s.to_json()
    again = SceneDescription.from_json(text)
    assert again.to_json() == text and again.summary() == s.summary()
    assert again.body_ids() == s.body_ids() and again.constraint_count() == 1
    b = SceneBuilder("g")
    b.with_gravity(0, math.nan, 0)
    nan_text = b.build().to_json()
    assert '"gravity": [\n    0.0,\n    null,\n    0.0\n  ]' in nan_text
    with pytest.raises(ValueError):
        SceneDescription.from_json(nan_text)
    inf = SceneDescription.from_json(json.dumps(dict(BASE, constraints=[constraint(["fixed"])])))
    assert '"break_force": null' in inf.to_json()

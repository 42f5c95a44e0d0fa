"""Simple enumerations and the data-carrying enumeration with variant subclasses."""
import numpy as np
import pytest

import kinetra_bindtest as bt

Color, Shade, Model, Point = bt.Color, bt.Shade, bt.Model, bt.Point


def test_enum_values_are_singletons():
    assert [type(v) for v in (Color.Red, Color.Green, Color.Blue)] == [Color] * 3
    assert Color.Green is Color.Green
    assert bt.r_color(1) is Color.Green is bt.Holder().color


def test_enum_repr_str_int():
    assert [repr(v) for v in (Color.Red, Color.Green, Color.Blue)] == [
        "Color.Red",
        "Color.Green",
        "Color.Blue",
    ]
    assert str(Shade.Light) == "Shade.Light"
    assert [int(v) for v in (Color.Red, Color.Green, Color.Blue)] == [0, 1, 2]
    assert Color.__doc__ == "A simple enumeration."


@pytest.mark.parametrize(
    "other, equal",
    [
        (Color.Green, True),
        (Color.Red, False),
        (1, True),
        (0, False),
        (True, True),  # bool is an int
        (np.int64(1), True),
        (2**70, False),  # overflow means not equal
        (-(2**70), False),
        (1.0, False),  # a float is not an int
        ("Green", False),
        (None, False),
        (Shade.Light, False),  # same position, another enumeration
    ],
)
def test_enum_equality(other, equal):
    assert (Color.Green == other) is equal
    assert (Color.Green != other) is (not equal)
    if not isinstance(other, np.generic):  # NumPy answers its own reflected comparison
        assert (other == Color.Green) is equal


def test_enum_not_hashable_not_ordered():
    with pytest.raises(TypeError, match="^unhashable type: 'Color'$"):
        hash(Color.Red)
    with pytest.raises(TypeError):
        {Color.Red}
    for op in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(Color.Red, op)(Color.Green) is NotImplemented
    with pytest.raises(TypeError, match="'<' not supported between instances of 'Color' and 'Color'"):
        Color.Red < Color.Green
    with pytest.raises(TypeError):
        Color.Red >= 0


def test_enum_cannot_be_created_or_changed():
    with pytest.raises(TypeError, match="^cannot create 'Color' instances$"):
        Color()
    with pytest.raises(TypeError, match="^cannot create 'Color' instances$"):
        type(Color.Red)(0)
    with pytest.raises(TypeError, match="immutable type"):
        Color.Red = Color.Blue
    assert Color.Red is bt.r_color(0)


# ---- the data-carrying enumeration --------------------------------------------------------------

VARIANTS = [
    ("Alpha", "(a, b)", ("a", "b")),
    ("Beta", "(_0)", ("_0",)),
    ("Gamma", "(c, d)", ("c", "d")),
]


@pytest.mark.parametrize("name, sig, match_args", VARIANTS)
def test_variant_classes(name, sig, match_args):
    cls = getattr(Model, name)
    assert issubclass(cls, Model) and cls is not Model
    assert cls.__name__ == name
    assert cls.__qualname__ == "Model." + name
    assert cls.__module__ == "builtins"
    assert cls.__match_args__ == match_args
    # The docstring is the text signature alone.
    assert cls.__text_signature__ == sig
    assert cls.__doc__ == ""
    assert name not in bt.__all__


def test_variant_values():
    a = Model.Alpha(Point(1, 2), Point(3, 4))
    b = Model.Beta(Point(5, 6))
    g = Model.Gamma(1, 2)
    assert all(isinstance(v, Model) for v in (a, b, g))
    assert not isinstance(a, Model.Beta)
    assert (a.a.x, a.b.y, b._0.x, g.c, g.d) == (1.0, 4.0, 5.0, 1.0, 2.0)
    assert type(g.c) is float
    # Attributes return copies and cannot be changed.
    assert b._0 is not b._0
    b._0.x = 99.0
    assert b._0.x == 5.0
    with pytest.raises(AttributeError, match="^attribute '_0' of 'Beta' objects is not writable$"):
        b._0 = Point()
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del g.c
    # Identity semantics only.
    assert Model.Gamma(1, 2) != Model.Gamma(1, 2)
    hash(g)


def test_variant_match_statement():
    def describe(v):
        match v:
            case Model.Alpha(a, b):
                return ("alpha", a.x, b.x)
            case Model.Beta(p):
                return ("beta", p.y)
            case Model.Gamma(c=c):
                return ("gamma", c)

    assert describe(Model.Alpha(Point(1), Point(2))) == ("alpha", 1.0, 2.0)
    assert describe(Model.Beta(Point(0, 3))) == ("beta", 3.0)
    assert describe(Model.Gamma(4, 5)) == ("gamma", 4.0)


def test_single_field_variant_is_sequence_like():
    b = Model.Beta(Point(5, 6))
    assert len(b) == 1
    first = b[0]
    assert type(first) is Point and first.y == 6.0 and first is not b[0]
    with pytest.raises(IndexError, match="^tuple index out of range$"):
        b[1]
    with pytest.raises(IndexError, match="^tuple index out of range$"):
        b[2**64 - 1]
    # The index is an unsigned machine word: no negative-index rewriting.
    with pytest.raises(OverflowError):
        b[-1]
    with pytest.raises(TypeError):
        b["0"]
    with pytest.raises(TypeError):
        b[0.0]
    assert b[np.int64(0)].x == 5.0


def test_other_variants_have_no_length():
    for v in (Model.Alpha(Point(), Point()), Model.Gamma(1, 2)):
        with pytest.raises(TypeError):
            len(v)
        with pytest.raises(TypeError):
            v[0]


def test_variant_constructors_convert_their_arguments():
    with pytest.raises(TypeError, match="^argument 'a': expected Point, got int$"):
        Model.Alpha(1, Point())
    with pytest.raises(TypeError, match="^argument 'd': must be real number, not str$"):
        Model.Gamma(1, "x")
    with pytest.raises(TypeError, match=r"^Beta\(\) missing 1 required positional argument: '_0'$"):
        Model.Beta()
    p = Point(1, 1)
    b = Model.Beta(_0=p)
    p.x = 7.0  # the variant holds a copy
    assert b._0.x == 1.0


def test_base_has_no_constructor():
    with pytest.raises(TypeError, match="^cannot create 'Model' instances$"):
        Model()

    class Sub(Model):  # the base may be subclassed, but not instantiated
        pass

    with pytest.raises(TypeError):
        Sub()
    with pytest.raises(TypeError):
        object.__new__(Sub)
    with pytest.raises(TypeError):
        Model.Beta.__new__(Sub, Point())
    with pytest.raises(TypeError):
        type("X", (Model.Beta,), {})

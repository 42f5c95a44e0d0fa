"""Class objects: docstrings and text signatures, attribute rules, argument matching, thread-bound
classes and module shape."""
import importlib
import importlib.util
import inspect
import pickle
import sys

import pytest

import kinetra_bindtest as bt
from support import in_thread

CLASSES = ["Point", "Color", "Shade", "Holder", "Cell", "Doc", "NoCtor", "Bus", "Model"]


@pytest.mark.parametrize("name", CLASSES)
def test_classes_report_builtins(name):
    cls = getattr(bt, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == cls.__qualname__ == name
    assert repr(cls) == f"<class '{name}'>"
    assert cls.__doc__


def test_names_in_insertion_order():
    assert bt.__all__[: len(CLASSES)] == CLASSES
    assert "__all__" not in bt.__all__
    assert len(set(bt.__all__)) == len(bt.__all__)
    assert all(hasattr(bt, n) for n in bt.__all__)


def test_reimport_reuses_class_objects_and_function_records():
    old_fn = bt.args3
    spec = importlib.util.find_spec("kinetra_bindtest")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    assert fresh is not bt
    assert fresh.__all__ == bt.__all__
    assert fresh.Point is bt.Point and fresh.Color.Red is bt.Color.Red
    assert fresh.args3 is not old_fn
    # The earlier import's functions stay intact.
    assert old_fn.__doc__ == fresh.args3.__doc__ == "Argument matching."
    assert old_fn.__name__ == "args3"
    assert old_fn.__text_signature__ == "(a, b, c=3)"
    assert old_fn(1, 2) == (1, 2, 3)


def test_submodule():
    inner = bt.inner
    assert bt.__all__[-1] == "inner"
    assert inner.__name__ == "inner"  # a bare name, not attached to sys.modules
    assert inner.__all__ == ["Shade", "hello"]
    assert inner.Shade is bt.Shade
    assert inner.hello() == "hi"
    assert "inner" not in sys.modules and "kinetra_bindtest.inner" not in sys.modules
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module("kinetra_bindtest.inner")


def test_failed_class_initialisation():
    for _ in range(2):  # nothing is left half-made
        with pytest.raises(RuntimeError) as e:
            bt.broken_class()
        assert str(e.value) == "failed to initialise class Broken"
        assert type(e.value.__cause__) is RuntimeError
        assert "does not match its callable" in str(e.value.__cause__)


def test_descriptors_check_the_receiver_type():
    # The payload of one class is never read as another's.
    with pytest.raises(TypeError, match="descriptor 'get' for 'Cell' objects doesn't apply"):
        bt.Cell.get(bt.Point())
    with pytest.raises(TypeError, match="descriptor 'value' for 'Cell' objects doesn't apply"):
        bt.Cell.value.__set__(bt.Point(), 1)
    with pytest.raises(TypeError, match="descriptor 'a' for 'Alpha' objects doesn't apply"):
        bt.Model.Alpha.a.__get__(bt.Model.Beta(bt.Point()))


# ---- docstrings and text signatures -------------------------------------------------------------


def test_class_docstring_and_signature():
    assert bt.Doc.__doc__ == "A probe for docstrings and attributes."
    assert bt.Doc.__text_signature__ == "(a, b=1.0, v=...)"
    assert str(inspect.signature(bt.Doc)) == "(a, b=1.0, v=Ellipsis)"


def test_method_docstrings_and_signatures():
    assert bt.Doc.step.__doc__ == "Advance a by dt."
    assert bt.Doc.step.__text_signature__ == "($self, dt)"
    assert str(inspect.signature(bt.Doc.step)) == "(self, /, dt)"
    # A static method has no receiver.
    assert bt.Doc.make.__doc__ == "Make one from an int."
    assert bt.Doc.make.__text_signature__ == "(n)"
    assert type(bt.Doc.__dict__["make"]) is staticmethod
    # A signature-only docstring.
    assert bt.Doc.total.__doc__ is None
    assert bt.Doc.total.__text_signature__ == "($self)"
    # Module functions.
    assert bt.args3.__doc__ == "Argument matching."
    assert str(inspect.signature(bt.args3)) == "(a, b, c=3)"


def test_attribute_docstrings():
    assert bt.Doc.sum.__doc__ == "The sum of a and b."
    assert bt.Doc.a.__doc__ == "The a."
    assert bt.Doc.b.__doc__ == "The b."
    assert bt.Doc.id.__doc__ == "An id."


def test_class_without_constructor():
    assert bt.NoCtor.__doc__ == "Made only by its static method."
    assert bt.NoCtor.__text_signature__ is None
    with pytest.raises(TypeError, match="^cannot create 'NoCtor' instances$"):
        bt.NoCtor()
    with pytest.raises(TypeError):
        bt.NoCtor.__new__(bt.NoCtor)
    assert bt.NoCtor.make(3).n == 3


# ---- attributes ---------------------------------------------------------------------------------


def test_attribute_rules():
    d = bt.Doc(1.0)
    assert (d.a, d.b, d.v, d.id, d.sum) == (1.0, 1.0, [0.0, 0.0, -1.0], 7, 2.0)
    d.a = 2
    d.b = 0.5
    assert (d.a, d.sum) == (2.0, 2.5)
    for name in ("sum", "id"):  # a read-only property and a read-only field
        with pytest.raises(AttributeError) as e:
            setattr(d, name, 1)
        assert str(e.value) == f"attribute '{name}' of 'Doc' objects is not writable"
    for name in ("a", "b", "sum", "id", "v"):
        with pytest.raises(AttributeError, match="^property has no deleter$"):
            delattr(d, name)
    assert (d.a, d.b, d.id) == (2.0, 0.5, 7)


def test_unknown_attributes():
    d = bt.Doc(1.0)
    with pytest.raises(AttributeError, match="^'Doc' object has no attribute 'nope'$"):
        d.nope = 1
    with pytest.raises(AttributeError, match="^'Doc' object has no attribute 'nope'$"):
        d.nope
    with pytest.raises(AttributeError):
        d.__dict__
    with pytest.raises(TypeError, match="immutable type"):
        bt.Doc.extra = 1


def test_default_identity_semantics_and_no_pickling():
    a, b = bt.Point(1, 2), bt.Point(1, 2)
    assert a != b and a == a
    assert hash(a) != hash(b)
    with pytest.raises(TypeError, match="^cannot pickle 'Point' object$"):
        pickle.dumps(a)


def test_classes_are_final():
    with pytest.raises(TypeError, match="^type 'Point' is not an acceptable base type$"):
        type("X", (bt.Point,), {})


def test_failing_constructor():
    with pytest.raises(ValueError, match="^a must be a number$"):
        bt.Doc(float("nan"))
    with pytest.raises(TypeError, match="^argument 'b': must be real number, not str$"):
        bt.Doc(1, "x")


def test_constructor_defaults_and_keywords():
    d = bt.Doc(a=3)
    assert (d.a, d.b, d.v) == (3.0, 1.0, [0.0, 0.0, -1.0])
    d = bt.Doc(1, v=(1, 2, 3), b=2)
    assert (d.b, d.v) == (2.0, [1.0, 2.0, 3.0])
    assert repr(bt.Point()) == "Point(x=0, y=0)"


# ---- argument matching --------------------------------------------------------------------------

MATCHING = [
    (lambda: bt.args3(), "args3() missing 2 required positional arguments: 'a' and 'b'"),
    (lambda: bt.args3(1), "args3() missing 1 required positional argument: 'b'"),
    (lambda: bt.args3(c=1), "args3() missing 2 required positional arguments: 'a' and 'b'"),
    (lambda: bt.args3(1, 2, 3, 4), "args3() takes from 2 to 3 positional arguments but 4 were given"),
    (lambda: bt.args3(1, 2, d=4), "args3() got an unexpected keyword argument 'd'"),
    (lambda: bt.args3(1, 2, a=4), "args3() got multiple values for argument 'a'"),
    (lambda: bt.Doc(), "Doc() missing 1 required positional argument: 'a'"),
    (lambda: bt.Doc(1, 2, 3, 4), "Doc() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: bt.Doc(1, a=2), "Doc() got multiple values for argument 'a'"),
    (lambda: bt.Doc(q=1), "Doc() got an unexpected keyword argument 'q'"),
    (lambda: bt.Doc(1).step(), "step() missing 1 required positional argument: 'dt'"),
    (lambda: bt.Doc(1).step(1, 2), "step() takes 2 positional arguments but 3 were given"),
    (lambda: bt.Doc(1).step(dt=1, x=2), "step() got an unexpected keyword argument 'x'"),
    (lambda: bt.Doc(1).step(1, dt=2), "step() got multiple values for argument 'dt'"),
    (lambda: bt.Doc(1).total(1), "total() takes 1 positional argument but 2 were given"),
    (lambda: bt.Doc.make(), "make() missing 1 required positional argument: 'n'"),
    (lambda: bt.Doc.make(1, 2), "make() takes 1 positional argument but 2 were given"),
    (lambda: bt.Holder(1), "Holder() takes 0 positional arguments but 1 was given"),
    (lambda: bt.f64(1, **{"y": 2}), "f64() got an unexpected keyword argument 'y'"),
]


@pytest.mark.parametrize("call, message", MATCHING)
def test_argument_matching_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keywords_in_any_order():
    assert bt.args3(b=1, a=2) == (2, 1, 3)
    assert bt.args3(1, c=5, b=2) == (1, 2, 5)
    d = bt.Doc(1)
    d.step(dt=0.5)
    assert d.a == 1.5


def test_matching_happens_before_borrowing_and_conversion():
    c = bt.Cell(1)
    with pytest.raises(TypeError, match="missing"):
        c.write_two("not converted")
    assert c.value == 1


# ---- thread-bound class -------------------------------------------------------------------------

FOREIGN = "kinetra::bindtest::Bus is unsendable, but sent to another thread"


def test_thread_bound_class_refuses_other_threads():
    b = bt.Bus()
    assert b.ping() == 1
    for fn in (b.ping, lambda: b.count, lambda: repr(b)):
        e = in_thread(fn)
        assert type(e) is RuntimeError and str(e) == FOREIGN
    assert b.ping() == 2 and repr(b) == "Bus(count=2)"
    # Other classes are guarded by the borrow flag alone.
    c = bt.Cell(3)
    assert in_thread(c.get) == 3


def test_thread_bound_object_dropped_on_another_thread(monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reports.append(u.exc_value))
    holder = [bt.Bus()]
    assert in_thread(lambda: holder.pop() and None) is None
    assert len(reports) == 1
    assert type(reports[0]) is RuntimeError
    assert str(reports[0]) == (
        "kinetra::bindtest::Bus is unsendable, but is being dropped on another thread"
    )
    b = bt.Bus()
    del b  # on its own thread: silent
    assert len(reports) == 1


def test_foreign_drop_keeps_a_pending_exception(monkeypatch):
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reports.append(u.exc_value))
    holder = [bt.Bus()]

    def run():
        try:
            # The argument is dropped after the call has failed, with its error pending.
            bt.f64(holder.pop())
        except TypeError as e:
            return e

    e = in_thread(run)
    assert type(e) is TypeError and str(e) == "argument 'x': must be real number, not Bus"
    assert len(reports) == 1

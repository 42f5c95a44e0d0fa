"""Translation of the engine's exception kinds into Python exceptions."""
import errno
import os

import pytest

import kinetra_bindtest as bt


@pytest.mark.parametrize(
    "kind, exc, args",
    [
        ("value", ValueError, ("bad value",)),
        ("key", KeyError, ("Unknown field: x. Valid fields: a, b",)),
        ("index", IndexError, ("tuple index out of range",)),
        ("overflow", OverflowError, ("too big",)),
        ("os", FileNotFoundError, ("No such file or directory (os error 2)",)),
        ("runtime", RuntimeError, ("builder already consumed",)),
        ("error", RuntimeError, ("wrong array length: expected 3, got 2",)),
        ("bad_alloc", MemoryError, ()),
        ("interrupted", KeyboardInterrupt, ()),  # a stopped loop whose hook set no error
    ],
)
def test_exception_kinds(kind, exc, args):
    with pytest.raises(exc) as e:
        bt.raise_kind(kind)
    assert type(e.value) is exc
    assert e.value.args == args


@pytest.mark.parametrize(
    "kind, message",
    [
        ("panic", "cell_size must be positive"),
        ("out_of_range", None),  # any other C++ exception: its what() text
        ("unknown", "unknown C++ exception"),
    ],
)
def test_panic_exception(kind, message):
    with pytest.raises(BaseException) as e:
        try:
            bt.raise_kind(kind)
        except Exception:  # noqa: BLE001 - must not catch a panic
            pytest.fail("a panic is not an Exception")
    t = type(e.value)
    assert t.__name__ == "PanicException" and t.__module__ == "builtins"
    assert issubclass(t, BaseException) and not issubclass(t, Exception)
    assert t.__doc__
    assert "PanicException" not in bt.__all__
    if message is not None:
        assert e.value.args == (message,)
    else:
        assert len(e.value.args) == 1 and e.value.args[0]


def test_panic_class_is_created_once():
    types = set()
    for kind in ("panic", "unknown", "panic"):
        try:
            bt.raise_kind(kind)
        except BaseException as e:  # noqa: BLE001
            types.add(type(e))
    assert len(types) == 1


@pytest.mark.parametrize(
    "kind, message",
    [
        ("InvalidHandle", "invalid handle: 4294967295"),
        ("BodyNotFound", "body not found: handle=3"),
        ("ColliderNotFound", "collider not found: handle=0"),
        ("InvalidParameter", "invalid parameter 'dt': must be finite"),
        ("InvalidMass", "mass must be positive, got -1"),
        ("InvalidMassHalf", "mass must be positive, got 0.5"),
        ("InvalidTimeStep", "time step must be positive, got 0.0000001"),
        ("InvalidDimension", "dimension must be positive, got -0"),
        ("InvalidDimensionNaN", "dimension must be positive, got NaN"),
        ("WorldAtCapacity", "world at capacity: max 10000 bodies"),
        ("SimulationDiverged", "simulation diverged at step 18446744073709551615"),
        ("SolverNotConverged", "solver did not converge after 8 iterations"),
        ("BodySleeping", "body 2 is sleeping"),
        ("SerializationFailed", "serialization error: eof"),
        ("SnapshotInvalid", "snapshot validation failed: no bodies"),
        ("TypeMismatch", "type error: expected float, got str"),
        ("MissingArgument", "missing argument: 'dt'"),
        ("WrongArrayLength", "wrong array length: expected 3, got 2"),
        ("Message", ""),
    ],
)
def test_shared_error_is_runtime_error_with_one_message(kind, message):
    with pytest.raises(RuntimeError) as e:
        bt.shared_error(kind)
    assert type(e.value) is RuntimeError
    assert e.value.args == (message,)


def test_os_errors(tmp_path):
    target = tmp_path / "out.txt"
    assert bt.write_text(str(target), "h\u00e9") == 3
    assert target.read_bytes() == "h\u00e9".encode()
    with pytest.raises(OSError) as e:
        bt.write_text(str(tmp_path / "missing" / "x.txt"), "a")
    assert type(e.value) is FileNotFoundError
    assert e.value.args == ("No such file or directory (os error 2)",)
    assert e.value.errno == errno.ENOENT
    # The path reaches the component with its NUL intact, and the component refuses it.
    with pytest.raises(OSError) as e:
        bt.write_text(str(tmp_path / "a\0b"), "a")
    assert type(e.value) is OSError
    assert e.value.args == ("file name contained an unexpected NUL byte",)
    assert e.value.errno is None
    assert not (tmp_path / "a").exists()


@pytest.mark.parametrize("err", sorted(errno.errorcode))
def test_os_error_class_is_pythons_for_its_number(err):
    # The class Python itself maps the number to (plain OSError where it maps none), the one
    # "(os error n)" argument as its text, and the number in errno.
    with pytest.raises(OSError) as e:
        bt.raise_os(err)
    assert type(e.value) is type(OSError(err, "x"))
    text = f"{os.strerror(err)} (os error {err})"
    assert e.value.args == (text,) and str(e.value) == text
    assert e.value.errno == err and e.value.strerror is None and e.value.filename is None

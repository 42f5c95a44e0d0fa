"""The io submodule: VTK, trajectory, CSV and XYZ texts, readers, the dataset store, file writes."""
import errno
import math
import os
import struct

import pytest

import kinetra
from kinetra import io

HEADER = b"# vtk DataFile Version 3.0\nKinetra data\nBINARY\nDATASET UNSTRUCTURED_GRID\n"


def test_registration_order():
    assert io.__all__ == [
        "PyVtkWriter", "PyCsvReader", "PyCsvWriter", "PyXyzReader", "PyXyzWriter",
        "PyLammpsReader", "PyHdf5Writer", "PyTrajectoryWriter",
    ]
    assert kinetra.__all__.index("io") == kinetra.__all__.index("geometry") + 1


# ---- VTK -----------------------------------------------------------------------------------------

def test_vtk_new_writer():
    w = io.PyVtkWriter("out.vtk")
    assert w.write_ascii() == (
        "# vtk DataFile Version 3.0\nKinetra output\nASCII\nDATASET UNSTRUCTURED_GRID\nfile=out.vtk\n")
    assert w.to_vtk_binary() == HEADER + b"POINTS 0 float\n"
    assert w.write_binary() == 64 + len("out.vtk")


def test_vtk_binary_layout():
    w = io.PyVtkWriter("x")
    w.add_position(0, 0, 0)
    w.add_position(1.0, 2.0, 3.0)
    w.add_point_data("my temp", [1.0, 0.1, 2.0, 3.0, 4.0])
    w.add_cell_data("c", [-1.0])
    expected = (HEADER + b"POINTS 2 float\n" + struct.pack(">6f", 0, 0, 0, 1, 2, 3)
                + b"CELLS 2 4\n" + struct.pack(">4i", 1, 0, 1, 1)
                + b"CELL_TYPES 2\n" + struct.pack(">2i", 1, 1)
                + b"POINT_DATA 2\nSCALARS my temp float 1\nLOOKUP_TABLE default\n"
                + struct.pack(">5f", 1.0, 0.1, 2, 3, 4)
                + b"CELL_DATA 2\nSCALARS c float 1\nLOOKUP_TABLE default\n" + struct.pack(">f", -1))
    assert w.to_vtk_binary() == expected
    assert bytes.fromhex("3F800000") in expected and bytes.fromhex("3DCCCCCD") in expected
    assert w.write_ascii().endswith("file=x\nPOINT_DATA my temp len=5\nCELL_DATA c len=1\n")


def test_vtk_arrays_without_points_and_special_values():
    w = io.PyVtkWriter("x")
    w.add_point_data("a", [math.inf, -1e300, math.nan])
    w.add_point_data("a", [])
    out = w.to_vtk_binary()
    assert out.startswith(HEADER + b"POINTS 0 float\nPOINT_DATA 0\nSCALARS a float 1\n")
    assert b"CELLS" not in out
    vals = out[len(HEADER + b"POINTS 0 float\nPOINT_DATA 0\nSCALARS a float 1\nLOOKUP_TABLE default\n"):][:12]
    x, y, z = struct.unpack(">3f", vals)
    assert x == math.inf and y == -math.inf and math.isnan(z)
    assert (w.n_point_arrays(), w.n_cell_arrays()) == (2, 0)


def test_vtk_size_estimate_ignores_points():
    w = io.PyVtkWriter("abcde")
    w.add_point_data("p", [1, 2, 3])
    for _ in range(4):
        w.add_position(1, 1, 1)
    assert w.write_binary() == 93


def test_vtk_write_to_file(tmp_path):
    w = io.PyVtkWriter(str(tmp_path / "label-only.vtk"))
    w.add_position(1, 2, 3)
    path = tmp_path / "out.vtk"
    path.write_bytes(b"old content that is longer than the new file" * 100)
    assert w.write_to_file(str(path)) is None
    assert path.read_bytes() == w.to_vtk_binary()
    assert not (tmp_path / "label-only.vtk").exists()


@pytest.mark.parametrize("make", [
    lambda: io.PyVtkWriter("f").write_to_file,
    lambda: io.PyCsvWriter("f").write_to_file,
    lambda: io.PyTrajectoryWriter("f", "xyz").write_typed_to_file,
], ids=["vtk", "csv", "trajectory"])
@pytest.mark.parametrize("where, exc, err", [
    ("missing/x", FileNotFoundError, errno.ENOENT),
    (".", IsADirectoryError, errno.EISDIR),
    ("file/x", NotADirectoryError, errno.ENOTDIR),
    ("readonly/x", PermissionError, errno.EACCES),
    ("a\0b", OSError, None),
])
def test_file_write_errors(tmp_path, make, where, exc, err):
    # The class `except` clauses expect, errno set, and the one "(os error n)" text argument.
    if exc is PermissionError and os.geteuid() == 0:
        pytest.skip("root writes into a read-only directory")
    (tmp_path / "file").write_bytes(b"")
    (tmp_path / "readonly").mkdir(mode=0o500)
    before = sorted(tmp_path.iterdir())
    with pytest.raises(OSError) as e:
        make()(str(tmp_path / where))
    text = ("file name contained an unexpected NUL byte" if err is None
            else f"{os.strerror(err)} (os error {err})")
    assert type(e.value) is exc and e.value.errno == err
    assert e.value.args == (text,) and str(e.value) == text
    assert sorted(tmp_path.iterdir()) == before
    assert (tmp_path / "file").read_bytes() == b""


def test_argument_errors_leave_writer_unchanged():
    w = io.PyVtkWriter("f")
    with pytest.raises(TypeError, match="argument 'data'"):
        w.add_point_data("a", "123")
    with pytest.raises(TypeError):
        w.add_position("1", 2, 3)
    assert w.n_point_arrays() == 0 and w.to_vtk_binary() == HEADER + b"POINTS 0 float\n"
    with pytest.raises(AttributeError, match="property has no deleter"):
        del w.filename
    w.filename = "g"
    assert w.filename == "g"


# ---- trajectory ----------------------------------------------------------------------------------

@pytest.mark.parametrize("fmt", ["xyz", "XYZ", "lammps", "LAMMPS-DUMP", "Vtk", "VT\u212a"])
def test_trajectory_known_formats_without_frames(fmt):
    assert io.PyTrajectoryWriter("f", fmt).write_to_string() == ""


@pytest.mark.parametrize("fmt, shown", [("PDB", "pdb"), (" xyz", " xyz"), ("\u0130", "i\u0307"), ("x\0yz", "x\0yz"),
                                        ("\u03a3X\u03a3", "\u03c3x\u03c2")])
def test_trajectory_unknown_format(tmp_path, fmt, shown):
    w = io.PyTrajectoryWriter("f", fmt)
    with pytest.raises(ValueError) as e:
        w.write_to_string()
    assert str(e.value) == "Unknown trajectory format: " + shown
    with pytest.raises(ValueError):
        w.write_typed_to_file(str(tmp_path / "t.txt"))
    assert not (tmp_path / "t.txt").exists()


def test_trajectory_renders():
    w = io.PyTrajectoryWriter("f", "xyz")
    w.add_frame_typed(5, 0.25, [1, 2, 3], ["Ar"], None)
    assert w.write_to_string() == "1\nframe 5 t=0.250000\nAr 1.000000 2.000000 3.000000\n"
    w.format = "lammps"
    lammps = ("ITEM: TIMESTEP\n5\nITEM: NUMBER OF ATOMS\n1\n{}ITEM: ATOMS id type x y z\n"
              "1 1 1.000000 2.000000 3.000000\n")
    assert w.write_to_string() == lammps.format("")
    boxed = io.PyTrajectoryWriter("f", "lammps-dump")
    boxed.add_frame_typed(5, 0.25, [1, 2, 3], ["Ar"], [10, 10, 10, 99])
    box = "ITEM: BOX BOUNDS pp pp pp\n0 10.000000\n0 10.000000\n0 10.000000\n"
    assert boxed.write_to_string() == lammps.format(box)
    short = io.PyTrajectoryWriter("f", "lammps")
    short.add_frame_typed(5, 0.25, [1, 2, 3], ["Ar"], [10, 10])
    assert short.write_to_string() == lammps.format("")


def test_trajectory_vtk_and_partial_points():
    w = io.PyTrajectoryWriter("f", "vtk")
    w.add_frame_typed(100, 0.5, [1, 2, 3, 4], ["A"], None)
    w.add_frame_typed(200, 1.0, [], [], None)
    assert w.write_to_string() == (
        "# vtk DataFile Version 3.0\nframe 0 t=0.500000\nASCII\nDATASET POLYDATA\n"
        "POINTS 2 float\n1.000000 2.000000 3.000000\n4.000000 0.000000 0.000000\n"
        "VERTICES 2 4\n1 0\n1 1\n"
        "# vtk DataFile Version 3.0\nframe 1 t=1.000000\nASCII\nDATASET POLYDATA\n"
        "POINTS 0 float\nVERTICES 0 0\n")
    w.format = "xyz"  # fewer symbols than points: the count says 2, one atom line
    assert w.write_to_string().startswith("2\nframe 100 t=0.500000\nA 1.000000 2.000000 3.000000\n0\n")


def test_trajectory_legacy_frames_and_close(tmp_path):
    w = io.PyTrajectoryWriter("f", "XYZ")
    w.write_frame([0.0] * 6, [], 3)
    assert w.as_string() == "FRAME step=3 n_pos=6 n_vel=0 fmt=XYZ\n"
    assert (w.n_frames(), w.frame_count, w.closed, w.is_closed()) == (1, 1, False, False)
    w.close()
    w.close()
    w.write_frame([1.0], [2.0], 4)
    w.add_frame_typed(1, 0.0, [1, 2, 3], ["H"], None)
    assert w.as_string() == "FRAME step=3 n_pos=6 n_vel=0 fmt=XYZ\n" and w.n_frames() == 1
    assert w.is_closed() and w.write_to_string().startswith("1\nframe 1")
    with pytest.raises(AttributeError):
        w.frame_count = 5
    with pytest.raises(AttributeError):
        w.closed = False
    with pytest.raises(OverflowError):
        w.write_frame([], [], -1)
    path = tmp_path / "traj.xyz"
    w.write_typed_to_file(str(path))
    assert path.read_text() == w.write_to_string()


# ---- CSV -----------------------------------------------------------------------------------------

def test_csv_text_and_flush(tmp_path):
    w = io.PyCsvWriter("f")
    w.write_row([1.0, 2.5])
    w.write_row([3.0])
    w.write_row([])
    w.write_row([math.nan, math.inf, -math.inf, 1e21, -0.0, 1e-7])
    text = "1,2.5\n3\n\nNaN,inf,-inf,1000000000000000000000,-0,0.0000001"
    assert w.to_csv_string() == text and w.to_csv_string() == text
    path = tmp_path / "t.csv"
    w.write_to_file(str(path))
    assert path.read_text() == text and w.buffered_rows() == 4
    assert w.flush() == text
    assert (w.to_csv_string(), w.buffered_rows()) == ("", 0)
    w.write_to_file(str(path))
    assert path.read_bytes() == b""


def test_csv_buffer_attribute_is_a_copy():
    w = io.PyCsvWriter("f")
    w.buffer = [[1, 2], (3,)]
    rows = w.buffer
    rows[0].append(9)
    assert w.buffer == [[1.0, 2.0], [3.0]]
    with pytest.raises(TypeError):
        w.buffer = ["12"]
    assert w.buffered_rows() == 2


def test_csv_reader():
    r = io.PyCsvReader("f")
    assert (r.n_cols(), r.n_rows(), r.read_all_f64(), r.header_names()) == (0, 0, [], [])
    r.load_data(["a", "b", "c"], [[1, 2, 3], [4], [5, 6]])
    assert r.read_column(1) == [2.0, 6.0] and r.read_column(5) == []
    assert r.read_all_f64() == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    assert (r.n_cols(), r.n_rows()) == (3, 3)
    r.load_data(["x", "y", "z"], [[1.0]])
    assert r.header_names() == ["x", "y", "z"] and r.n_cols() == 1
    with pytest.raises(OverflowError):
        r.read_column(-1)
    with pytest.raises(TypeError):
        r.load_data("abc", [])
    assert r.headers == ["x", "y", "z"]


# ---- XYZ and LAMMPS ------------------------------------------------------------------------------

def test_xyz_writer():
    w = io.PyXyzWriter("f")
    assert w.as_string() == ""
    w.write_frame([0, 0, 0, 1.5, 0, 0], ["H", "O"], "water")
    w.write_frame([1, 2, 3, 4], ["C", "N"], "two\nlines")
    w.write_frame([1, 2, 3], [], "none")
    assert w.frames == ["2\nwater\nH 0 0 0\nO 1.5 0 0\n", "2\ntwo\nlines\nC 1 2 3\nN 0 0 0\n",
                        "0\nnone\n"]
    assert w.n_frames() == 3 and w.as_string() == "".join(w.frames)


def test_xyz_reader():
    r = io.PyXyzReader("f")
    r.load_data(["Ar"], [1, 2, 3, 4, 5])
    assert r.n_atoms() == 1
    assert r.position_of(0) == [1.0, 2.0, 3.0] and r.position_of(1) is None
    assert r.position_of(2**64 - 1) is None
    assert r.positions() == [1.0, 2.0, 3.0, 4.0, 5.0] and r.get_species() == ["Ar"]
    with pytest.raises(OverflowError):
        r.position_of(-1)


def test_lammps_reader():
    r = io.PyLammpsReader("f")
    assert r.box_bounds_flat() == [0.0, 1.0, 0.0, 1.0, 0.0, 1.0]
    assert r.box_lengths() == [1.0, 1.0, 1.0]
    r.load_data([[1, 1, 0.5, 0.5, 0.5]], [-5, 5, 0, 2, 1, 4, 7])
    assert r.box_lengths() == [10.0, 2.0, 3.0] and r.n_atoms() == 1
    r.load_data([[1.0], [2.0]], [0, 0, 0, 0, 0])
    assert r.box_bounds_flat() == [-5.0, 5.0, 0.0, 2.0, 1.0, 4.0]
    assert r.read_atoms() == [[1.0], [2.0]]


# ---- dataset store -------------------------------------------------------------------------------

def test_dataset_store():
    h = io.PyHdf5Writer("f")
    assert (h.n_datasets(), h.n_attributes(), h.get_dataset("x"), h.get_attribute("x")) == (
        0, 0, None, None)
    h.write_dataset("x", [1.0])
    h.write_dataset("x", [2.0, 3.0])
    h.write_attribute("x", 2.5)
    h.write_attribute("X", 1)
    h.write_dataset("", [])
    assert (h.n_datasets(), h.n_attributes()) == (3, 2)
    got = h.get_dataset("x")
    got.append(5.0)
    assert h.get_dataset("x") == [1.0] and h.get_attribute("x") == 2.5
    assert h.get_attribute("X") == 1.0 and h.get_dataset("X") is None and h.get_dataset("") == []

"""Ctrl-C stops a long computation between whole steps, and the object can be stepped again."""
import json
import signal
import subprocess
import sys
import time

import pytest

import support

# Each case: `make()` builds the object, `long(o)` is the call that would run for hours, `state(o)`
# the numbers compared bit for bit, `step(o)` one more short call; the long calls of the other
# modes would run for minutes at least. MODE says what the interrupted
# object must equal:
#   "steps": a fresh object after `redo(o, k)`, k being the `count(o)` steps recorded (of TOTAL);
#   "unchanged": a fresh object (the call works on a copy, or only reads);
#   "valid": no fresh object to compare with; `check(o)` holds and the numbers are finite.
CASES = {
    "lbm_run": """
MODE = "steps"
def make(): return lbm.PyLbmSimulation(lbm.PyLbmConfig.channel_flow())
TOTAL = 10**9
def long(o): o.run(TOTAL)
def count(o): return o.step_count
def redo(o, k): o.run(k)
def state(o): return o.get_density_field() + o.get_velocity_field()
def step(o): o.step()
""",
    "lbm3d_run": """
MODE = "steps"
def make(): return lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig.small())
TOTAL = 10**9
def long(o): o.run(TOTAL)
def count(o): return o.step_count
def redo(o, k): o.run(k)
def state(o): return [o.density_at(x, 3, 4) for x in range(8)] + o.velocity_at(2, 5, 1)
def step(o): o.step()
""",
    # Substeps of 2**-31: the time is an exact multiple, and so is a fresh run's step length.
    "world_step_substeps": """
MODE = "steps"
def make():
    w = kinetra.PhysicsWorld()
    for i in range(8): w.add_sphere_body(1.0, 3.0 * i, 10.0, 0.0, 0.5)
    return w
TOTAL = 2**31
def long(o): o.step_substeps(1.0, TOTAL)
def count(o): return int(o.time() * 2**31)
def redo(o, k): o.step_substeps(k * 2.0**-31, k)
def state(o): return o.all_positions_flat() + o.all_velocities_flat() + [o.time()]
def step(o): o.step(2.0**-31)
""",
    "md_run": """
MODE = "steps"
def make():
    m = md.PyMdSimulation(md.PyMdConfig())
    for i in range(27):
        m.add_atom([1.0 + 1.1 * (i % 3), 1.0 + 1.1 * (i // 3 % 3), 1.0 + 1.1 * (i // 9)], 0)
    return m
TOTAL = 10**9
def long(o): o.run(0.001, TOTAL)
def count(o): return o.step_count()
def redo(o, k): o.run(0.001, k)
def state(o): return o.all_positions() + o.all_velocities() + [o.time()]
def step(o): o.step(0.001)
""",
    "world_lbm_binding_run_steps": """
MODE = "steps"
def make(): return world.PyLbmBinding(32, 32, 0.1)
TOTAL = 2**32 - 1
def long(o): o.run_steps(TOTAL)
def count(o): return o.step_count()
def redo(o, k): o.run_steps(k)
def state(o): return o.get_density_flat() + o.get_velocity_flat()
def step(o): o.step()
""",
    "world_md_binding_run_steps": """
MODE = "steps"
def make():
    m = world.PyMdBinding.new_default()
    for i in range(27):
        m.add_atom(1.0 + 1.1 * (i % 3), 1.0 + 1.1 * (i // 3 % 3), 1.0 + 1.1 * (i // 9), 0, 0, 0, 0)
    return m
TOTAL = 2**32 - 1
def long(o): o.run_steps(TOTAL, 0.001)
def count(o): return o.step_count()
def redo(o, k): o.run_steps(k, 0.001)
def state(o): return o.get_positions_flat() + o.get_velocities_flat() + [o.elapsed_time()]
def step(o): o.step(0.001)
""",
    "world_sph_binding_run_steps": """
MODE = "valid"
def make():
    b = world.PySphBinding.new_water()
    for i in range(8): b.add_particle_at(0.05 * (i % 2), 0.05 * (i // 2 % 2), 0.05 * (i // 4))
    return b
def long(o): o.run_steps(2**32 - 1, 1e-4)
def state(o): return o.get_positions_flat() + o.get_velocities_flat()
def step(o): o.step(1e-4)
""",
    "racing_line_optimize": """
MODE = "valid"
def make():
    pts = [vehicle.TrackPoint(10.0 * math.cos(a / 8.0), 6.0 * math.sin(a / 8.0), 1.0)
           for a in range(50)]
    return vehicle.PyRacingLine(pts)
def long(o): o.optimize(2**32 - 1, 0.3)
def state(o): return [v for p in o.racing_line for v in p]
def step(o): o.optimize_step(0.3)
""",
    "rigid_pipeline_step": """
MODE = "steps"
def make(): return (rigid.PyPhysicsPipeline(), rigid.PyWorld())
TOTAL = 2**31
def long(o): o[0].step(o[1], 1.0, TOTAL)
def count(o): return o[0].step_count
def redo(o, k): o[0].step(o[1], k * 2.0**-31, k)
def state(o): return [o[1].time, o[0].step_count]
def step(o): o[0].step(o[1], 2.0**-31, 1)
""",
    "pbd_substeps": """
MODE = "valid"
def make():
    s = constraints.PyPbdSolver([0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 2.0, 0.5, 0.0], [0.0, 1.0, 1.0])
    s.add_stretch(0, 1, 0.0)
    s.add_stretch(1, 2, 1e-4)
    s.substeps = 2**32 - 1
    return s
def long(o): o.step(1.0)
def state(o): return o.positions + o.prev_positions
def step(o): o.substep(1e-3)
""",
    "xpbd_substeps": """
MODE = "valid"
def make():
    s = kinetra.XpbdSolver()
    for i in range(3): s.add_particle([float(i), 0.0, 0.0], 0.0 if i == 0 else 1.0)
    s.add_distance_constraint(0, 1, 1.0, 0.0)
    s.add_distance_constraint(1, 2, 1.0, 1e-4)
    s.set_substeps(2**32 - 1)
    return s
def long(o): o.step(1.0)
def state(o): return o.all_positions()
def step(o):
    o.set_substeps(4)
    o.step(1e-3)
""",
    # With tolerance 0 the sweeps never count as converged.
    "constraint_solver_iterations": """
MODE = "unchanged"
def make():
    s = constraints.PyConstraintSolver.default_pgs()
    s.velocity_iterations = 2**32 - 1
    s.tolerance = 0.0
    return s
def long(o): o.solve([1.0, -2.0, 0.5, 3.0] * 16, [2.0, 1.0, 4.0, 1.0] * 16, [-9.0] * 64, [9.0] * 64)
def state(o): return [o.velocity_iterations, o.tolerance]
def step(o):
    o.velocity_iterations = 3
    assert o.solve([1.0], [2.0], [-9.0], [9.0]) == [0.5]
""",
    # The normals of an interrupted smoothing belong to the vertices it leaves.
    "mesh_smooth_iterations": """
MODE = "valid"
def make():
    v = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0], [1.0, 1.0, 1.5]]
    return geometry.PyTriangleMesh.from_raw(v, [0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 4, 1, 4, 3, 2, 3, 4])
def long(o): o.smooth(2**63)
def check(o):
    n = o.get_normals()
    o.compute_normals()
    return bits(v for p in n for v in p) == bits(v for p in o.get_normals() for v in p)
def state(o): return [v for p in o.get_vertices() + o.get_normals() for v in p]
def step(o): o.smooth(1)
""",
    # A NaN load keeps every residual NaN: nothing ends the iterations but their bound.
    "fem_cg_iterations": """
MODE = "unchanged"
def make():
    m = strip_of_four()
    m.pin_node(2)
    m.apply_nodal_force(5, float("nan"), 0.0)
    return (fem.PyFemSolver.with_settings(2**63, 1e-9), m)
def long(o): o[0].solve(o[1])
def state(o): return [o[0].max_iterations, o[0].tolerance, o[1].num_nodes(), o[1].total_area()]
def step(o):
    o[0].max_iterations = 2
    assert o[0].solve(o[1]).solver_iterations == 2
""",
    "fem_modal_passes": """
MODE = "unchanged"
def make():
    m = strip_of_four()
    a = fem.ModalAnalyzer(3)
    a.max_iter = 2**63
    a.tolerance = -1.0
    return (a, m)
def long(o): o[0].analyze(o[1])
def state(o): return [o[0].num_modes, o[0].max_iter, o[0].tolerance, o[1].num_nodes()]
def step(o):
    o[0].max_iter = 3
    assert o[0].analyze(o[1]).num_modes > 0
""",
    # The state is reset for the run and given back when it fails.
    "control_step_response": """
MODE = "unchanged"
def make():
    s = constraints.PyControlSystem.first_order_lag(0.5)
    n = 128
    s.order = n
    s.a_matrix = [-1.0 if i % (n + 1) == 0 else 1e-3 for i in range(n * n)]
    s.b_matrix = [1.0] * n
    s.c_matrix = [1.0] * n
    s.state = [0.25] * n
    return s
def long(o): o.step_response(1e-3, 2 * 10**7)
def state(o): return o.state
def step(o): o.step_euler([1.0], 1e-3)
""",
}

CHILD = """
import json, math
import kinetra
from kinetra import constraints, fem, geometry, lbm, md, rigid, vehicle, world

def bits(xs): return [float(x).hex() for x in xs]
def check(o): return True

def strip_of_four():  # four steel triangles in a row, node 0 pinned
    m = fem.PyFemMesh()
    for x, y in [(0, 0), (1, 0), (0, 1), (1, 1), (2, 0), (2, 1)]: m.add_node(x, y)
    m.add_material(fem.PyFemMaterial.steel())
    for e in [(0, 1, 2), (1, 3, 2), (1, 4, 3), (4, 5, 3)]: m.add_element(*e)
    m.pin_node(0)
    return m

{case}
o = make()
try:
    print("ready", flush=True)
    long(o)
    print(json.dumps({{"finished": True}}), flush=True)
except KeyboardInterrupt:
    k = count(o) if MODE == "steps" else None
    fresh = make()
    if MODE == "steps": redo(fresh, k)
    same = MODE == "valid" or bits(state(o)) == bits(state(fresh))
    checked = check(o)
    step(o)
    step(fresh)
    again = MODE == "valid" or bits(state(o)) == bits(state(fresh))
    print(json.dumps({{"k": k, "partial": MODE != "steps" or k < TOTAL,
                       "same": same, "again": again, "check": checked,
                       "after": count(o) if MODE == "steps" else None,
                       "finite": all(map(math.isfinite, state(o)))}}), flush=True)
"""


@pytest.fixture(scope="module")
def interrupted():
    """Starts every case in its own child at once, interrupts each a second after it is ready
    (long enough for a loaded machine to have entered the loop)."""
    children = {name: subprocess.Popen([sys.executable, "-c", CHILD.format(case=code)],
                                       env=support.child_env(), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
                for name, code in CASES.items()}
    results = {}
    try:
        for name, p in children.items():
            assert p.stdout.readline() == "ready\n", p.stderr.read()
        time.sleep(1.0)
        for p in children.values():
            p.send_signal(signal.SIGINT)
        deadline = time.monotonic() + 60
        for name, p in children.items():
            try:
                out, err = p.communicate(timeout=max(1.0, deadline - time.monotonic()))
                results[name] = (p.returncode, out, err)
            except subprocess.TimeoutExpired:
                p.kill()
                p.communicate()
                results[name] = (None, "", "still running long after Ctrl-C")
    finally:
        for p in children.values():
            if p.poll() is None:
                p.kill()
                p.wait()
    return results


@pytest.mark.parametrize("name", list(CASES))
def test_ctrl_c_stops_at_a_step_boundary(interrupted, name):
    rc, out, err = interrupted[name]
    assert rc == 0, err
    r = json.loads(out)
    assert "finished" not in r and r["partial"], "the call ran to its end"
    assert r["same"], "the interrupted object differs from a fresh one run for as many steps"
    assert r["again"], "one more step after the interrupt differs from the fresh object's"
    assert r["check"] and r["finite"]
    if r["k"] is not None:
        assert r["k"] > 0 and r["after"] == r["k"] + 1


def test_a_handlers_own_error_is_raised():
    # A signal handler that raises something else stops the loop with that error, unchanged.
    p = support.run_python("""
import signal
from kinetra import lbm
def late(signum, frame): raise TimeoutError("budget spent")
signal.signal(signal.SIGALRM, late)
s = lbm.PyLbmSimulation(lbm.PyLbmConfig(16, 16, 0.1))
signal.setitimer(signal.ITIMER_REAL, 0.2)
try:
    s.run(10**12)
except TimeoutError as e:
    print(repr(e), s.step_count > 0)
""", timeout=60)
    assert p.returncode == 0, p.stderr
    assert p.stdout == "TimeoutError('budget spent') True\n"

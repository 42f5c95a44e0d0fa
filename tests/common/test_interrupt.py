"""Ctrl-C stops a long computation between whole steps, and the object can be stepped again."""
import json
import signal
import subprocess
import sys
import time

import pytest

import support

# Each case: `make()` builds the object, `long(o)` is the call that would run for hours, `count(o)`
# the steps it records (None where it records none), `redo(o, k)` does k steps on a fresh object,
# `state(o)` the numbers that must match bit for bit, `step(o)` one more step.
CASES = {
    "lbm_run": """
def make(): return lbm.PyLbmSimulation(lbm.PyLbmConfig.channel_flow())
def long(o): o.run(10**9)
def count(o): return o.step_count
def redo(o, k): o.run(k)
def state(o): return o.get_density_field() + o.get_velocity_field()
def step(o): o.step()
""",
    "lbm3d_run": """
def make(): return lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig.small())
def long(o): o.run(10**9)
def count(o): return o.step_count
def redo(o, k): o.run(k)
def state(o): return [o.density_at(x, 3, 4) for x in range(8)] + o.velocity_at(2, 5, 1)
def step(o): o.step()
""",
    # Substeps of 2**-31: the time is an exact multiple, and so is a fresh run's step length.
    "world_step_substeps": """
def make():
    w = kinetra.PhysicsWorld()
    for i in range(8): w.add_sphere_body(1.0, 3.0 * i, 10.0, 0.0, 0.5)
    return w
def long(o): o.step_substeps(1.0, 2**31)
def count(o): return int(o.time() * 2**31)
def redo(o, k): o.step_substeps(k * 2.0**-31, k)
def state(o): return o.all_positions_flat() + o.all_velocities_flat() + [o.time()]
def step(o): o.step(2.0**-31)
""",
    "md_run": """
def make():
    m = md.PyMdSimulation(md.PyMdConfig())
    for i in range(27):
        m.add_atom([1.0 + 1.1 * (i % 3), 1.0 + 1.1 * (i // 3 % 3), 1.0 + 1.1 * (i // 9)], 0)
    return m
def long(o): o.run(0.001, 10**9)
def count(o): return o.step_count()
def redo(o, k): o.run(0.001, k)
def state(o): return o.all_positions() + o.all_velocities() + [o.time()]
def step(o): o.step(0.001)
""",
    "world_lbm_binding_run_steps": """
def make(): return world.PyLbmBinding(32, 32, 0.1)
def long(o): o.run_steps(2**32 - 1)
def count(o): return o.step_count()
def redo(o, k): o.run_steps(k)
def state(o): return o.get_density_flat() + o.get_velocity_flat()
def step(o): o.step()
""",
    "world_md_binding_run_steps": """
def make():
    m = world.PyMdBinding.new_default()
    for i in range(27):
        m.add_atom(1.0 + 1.1 * (i % 3), 1.0 + 1.1 * (i // 3 % 3), 1.0 + 1.1 * (i // 9), 0, 0, 0, 0)
    return m
def long(o): o.run_steps(2**32 - 1, 0.001)
def count(o): return o.step_count()
def redo(o, k): o.run_steps(k, 0.001)
def state(o): return o.get_positions_flat() + o.get_velocities_flat() + [o.elapsed_time()]
def step(o): o.step(0.001)
""",
    "racing_line_optimize": """
def make():
    pts = [vehicle.TrackPoint(10.0 * math.cos(a / 8.0), 6.0 * math.sin(a / 8.0), 1.0)
           for a in range(50)]
    return vehicle.PyRacingLine(pts)
def long(o): o.optimize(2**32 - 1, 0.3)
def count(o): return None
def redo(o, k): pass
def state(o): return [v for p in o.racing_line for v in p]
def step(o): o.optimize_step(0.3)
""",
}

CHILD = """
import json, math
import kinetra
from kinetra import lbm, md, vehicle, world

def bits(xs): return [float(x).hex() for x in xs]

{case}
o = make()
print("ready", flush=True)
try:
    long(o)
    print(json.dumps({{"finished": True}}), flush=True)
except KeyboardInterrupt:
    k = count(o)
    fresh = make()
    if k is not None: redo(fresh, k)
    same = k is None or bits(state(o)) == bits(state(fresh))
    step(o)
    step(fresh)
    again = k is None or bits(state(o)) == bits(state(fresh))
    print(json.dumps({{"k": k, "same": same, "again": again,
                       "after": count(o), "finite": all(map(math.isfinite, state(o)))}}), flush=True)
"""


@pytest.fixture(scope="module")
def interrupted():
    """Starts every case in its own child at once, interrupts each 0.3 s after it is ready."""
    children = {name: subprocess.Popen([sys.executable, "-c", CHILD.format(case=code)],
                                       env=support.child_env(), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
                for name, code in CASES.items()}
    results = {}
    try:
        for name, p in children.items():
            assert p.stdout.readline() == "ready\n", p.stderr.read()
        time.sleep(0.3)
        for p in children.values():
            p.send_signal(signal.SIGINT)
        for name, p in children.items():
            out, err = p.communicate(timeout=60)
            results[name] = (p.returncode, out, err)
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
    assert "finished" not in r
    assert r["same"], "the interrupted object differs from a fresh one run for as many steps"
    assert r["again"], "one more step after the interrupt differs from the fresh object's"
    assert r["finite"]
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

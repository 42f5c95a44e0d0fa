import os
import runpy

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "quickstart.py")


def test_quickstart_ball_comes_to_rest_on_the_ground(capsys):
    runpy.run_path(EXAMPLE, run_name="__main__")
    lines = capsys.readouterr().out.splitlines()
    assert "contacts=0" in lines[0]
    assert "contacts=1" in lines[-3] and lines[-2].strip().startswith("ContactResult(bodies=(0, 1)")
    assert lines[-1] == "PhysicsWorld(bodies=2, time=3.000, gravity=(0.00, -9.81, 0.00))"

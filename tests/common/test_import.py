import kinetra


def test_version():
    assert kinetra.__version__ == "0.1.2"

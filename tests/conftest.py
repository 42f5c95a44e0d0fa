"""Puts the built extension modules on sys.path: the build directory (KINETRA_BUILD_DIR, default
"build"), unless an installed kinetra is to be tested (KINETRA_INSTALLED=1)."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

if os.environ.get("KINETRA_INSTALLED") != "1":
    build = os.environ.get("KINETRA_BUILD_DIR", "build")
    if not os.path.isabs(build):
        build = os.path.join(ROOT, build)
    sys.path.insert(0, build)

# Shared helpers (tests/support.py) import as `support`.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

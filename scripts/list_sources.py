#!/usr/bin/env python3
"""Prints the C++ sources under the given directories, sorted, one per line (for meson)."""
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = []
for d in sys.argv[1:]:
    for base, _dirs, files in os.walk(os.path.join(root, d)):
        out.extend(os.path.relpath(os.path.join(base, f), root) for f in files if f.endswith(".cpp"))
print("\n".join(sorted(out)))

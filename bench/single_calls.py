#!/usr/bin/env python3
"""What one NavQuery call costs from Python: hasLineOfSight, moveAlongSurface and findPath over
each level's 10,000 query pairs, one call at a time, as µs per call (median of 5 timed passes
after a warm-up pass). Points go in as NavVec3. Run with PATHLOOM_MODULE_DIR (default
build-bench) and PATHLOOM_MESH_DIR (default ../shared/meshes); give two module folders as
arguments to time both, one after the other, twice (ratios within one run)."""
import os
import sys
from pathlib import Path

from level_data import LEVELS, REPO, mesh_dir

CALLS = ("hasLineOfSight", "moveAlongSurface", "findPath")


def measure(module_dir):
    """{(level, call): µs per call} for the modules in module_dir, in a fresh interpreter."""
    import subprocess
    code = f"""
import sys, time, statistics
sys.path.insert(0, {str(module_dir)!r})
sys.path.insert(0, {str(REPO / 'bench')!r})
import pathloom, pathloom_ext
from level_data import load, LEVELS
from single_calls import CALLS
for name in LEVELS:
    mesh, q = load(pathloom, name, {str(mesh_dir())!r})
    query = pathloom_ext.NavQuery(mesh)
    V = pathloom.NavVec3
    pairs = [(V(*map(float, r[:3])), V(*map(float, r[3:]))) for r in q]
    for call in CALLS:
        f = getattr(query, call)
        times = []
        for rep in range(6):
            t0 = time.perf_counter()
            for a, b in pairs:
                f(a, b)
            times.append(time.perf_counter() - t0)
        print(name, call, statistics.median(times[1:]) / len(pairs) * 1e6)
"""
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        name, call, value = line.split()
        figures[name, call] = float(value)
    return figures


def main():
    dirs = [Path(d).resolve() for d in sys.argv[1:]] or [Path(os.environ.get("PATHLOOM_MODULE_DIR", REPO / "build-bench")).resolve()]
    runs = {d: [] for d in dirs}
    for _ in range(2 if len(dirs) > 1 else 1):
        for d in dirs:
            runs[d].append(measure(d))
    # Build folders are often all called build: each is named with its parent.
    print("| µs per call | " + " | ".join(f"{d.parent.name}/{d.name}" for d in dirs) +
          (" | ratio |" if len(dirs) == 2 else " |"))
    print("|---|" + "---|" * (len(dirs) + (1 if len(dirs) == 2 else 0)))
    for name in LEVELS:
        for call in CALLS:
            best = [min(r[name, call] for r in runs[d]) for d in dirs]
            cells = [f"{b:.2f}" for b in best]
            if len(dirs) == 2:
                cells.append(f"{best[1] / best[0]:.2f}")
            print(f"| {name} {call} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()

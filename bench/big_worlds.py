#!/usr/bin/env python3
"""What a big mesh costs a NavQuery: an open grid of 2,000,000 unit-square halves (1,000 x 1,000
squares, each cut in two), made with pathloom_ext.addCells and linked.

- first: the first shortestPath across the grid on a first NavQuery (which makes the data the
  interval search reads, on the calling thread) and then on a second NavQuery of the same mesh,
  and a repeated call on the second one (the search alone);
- memory: how much the process's resident memory grows from a NavQuery made with 8 threads
  set and one distanceBatch of 300 pairs across the grid (the issue's measure), the data made
  for the query included;
- build: the first distanceBatch of one pair on a fresh mesh, on 1 and on 8 threads, less the
  same batch repeated: the time of making the data, per million cells; the mesh's point-location
  grid, which the first point location makes on the calling thread, is made and timed before.

Every figure is measured in a fresh interpreter per module folder (resident memory is read
from /proc/self/statm). Give one or more module folders as arguments (default: build-bench);
with two, both are measured one after the other, twice, so that the ratios come from one run.
"""
import json
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
ROWS = COLS = 1000  # 2 x 1,000 x 1,000 = 2,000,000 cells

CHILD = r"""
import gc, json, math, os, sys, time
sys.path.insert(0, MODULE_DIR)
import numpy as np
import pathloom, pathloom_ext

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

def grid():
    xs, ys = np.meshgrid(np.arange(COLS + 1, dtype=np.float64), np.arange(ROWS + 1, dtype=np.float64))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    x, y = np.meshgrid(np.arange(COLS), np.arange(ROWS))
    low, high = (y * (COLS + 1) + x).ravel(), ((y + 1) * (COLS + 1) + x).ravel()
    triangles = np.empty((2 * low.size, 3), dtype=np.int32)
    triangles[0::2] = np.column_stack([low, high, high + 1])
    triangles[1::2] = np.column_stack([low, high + 1, low + 1])
    mesh = pathloom.NavMesh()
    pathloom_ext.setThreadCount(8)
    pathloom_ext.addCells(mesh, vertices, triangles)
    mesh.link()
    del vertices, triangles, xs, ys, x, y, low, high
    gc.collect()
    return mesh

def pairs(n, seed):
    rng = np.random.default_rng(seed)
    # Across the grid: from the left fifth to the right fifth.
    starts = np.column_stack([rng.uniform(1, 0.2 * COLS, n), rng.uniform(1, ROWS - 1, n), np.zeros(n)])
    ends = np.column_stack([rng.uniform(0.8 * COLS, COLS - 1, n), rng.uniform(1, ROWS - 1, n), np.zeros(n)])
    return starts.astype(np.float32), ends.astype(np.float32)

def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start

mesh = grid()
out = {"cells": pathloom_ext.cellCount(mesh)}
a, b = (0.5, 0.5, 0.0), (COLS - 0.5, ROWS - 0.7, 0.0)
if KIND == "first":
    pathloom_ext.setThreadCount(1)
    q1 = pathloom_ext.NavQuery(mesh)
    out["first_query_s"] = timed(lambda: q1.shortestPath(a, b))
    q2 = pathloom_ext.NavQuery(mesh)
    out["second_query_s"] = timed(lambda: q2.shortestPath(a, b))
    out["repeat_s"] = min(timed(lambda: q2.shortestPath(a, b)) for _ in range(5))
elif KIND == "memory":
    starts, ends = pairs(300, 1)
    before = resident()
    pathloom_ext.setThreadCount(8)
    q = pathloom_ext.NavQuery(mesh)
    lengths = q.distanceBatch(starts, ends)
    gc.collect()
    out["growth_bytes"] = resident() - before
    out["finite"] = int(np.isfinite(lengths).sum())
else:
    threads = int(KIND.split(":")[1])
    starts, ends = pairs(1, 2)
    pathloom_ext.setThreadCount(threads)
    q = pathloom_ext.NavQuery(mesh)
    # The first point location makes the mesh's own location grid (on the calling thread, for
    # the designed calls as for the queries): timed apart.
    out["grid_s"] = timed(lambda: q.closestPoint(a))
    first = timed(lambda: q.distanceBatch(starts, ends))
    again = min(timed(lambda: q.distanceBatch(starts, ends)) for _ in range(3))
    out["build_s"] = first - again
print(json.dumps(out))
"""


def measure(module_dir, kind):
    code = f"MODULE_DIR = {str(module_dir)!r}\nKIND = {kind!r}\nROWS = {ROWS}\nCOLS = {COLS}\n" + CHILD
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the {kind} measurement failed for {module_dir}:\n{done.stderr}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def report(module_dir):
    first = measure(module_dir, "first")
    memory = measure(module_dir, "memory")
    build = {t: measure(module_dir, f"build:{t}") for t in (1, 8)}
    millions = first["cells"] / 1e6
    print(f"{module_dir}: {first['cells']:,} cells")
    print(f"  first shortestPath, first query {1000 * first['first_query_s']:.1f} ms, "
          f"second query {1000 * first['second_query_s']:.2f} ms, repeated {1000 * first['repeat_s']:.2f} ms")
    print(f"  NavQuery on 8 threads + distanceBatch of 300 pairs: resident memory +{memory['growth_bytes'] / 2**20:.0f} MiB "
          f"({memory['finite']} finite lengths)")
    print(f"  the data a distance batch reads, made on 1 thread {build[1]['build_s'] / millions:.3f} s per million cells, "
          f"on 8 threads {build[8]['build_s'] / millions:.3f} s per million cells "
          f"(speed-up {build[1]['build_s'] / build[8]['build_s']:.2f}); "
          f"the mesh's location grid before it {build[1]['grid_s'] / millions:.3f} s per million cells")


def main():
    folders = [Path(p).resolve() for p in sys.argv[1:]] or [REPO / "build-bench"]
    for _ in range(2 if len(folders) > 1 else 1):
        for folder in folders:
            report(folder)


if __name__ == "__main__":
    main()

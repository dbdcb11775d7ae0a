"""Figures for hostile inputs: the location grid's memory at the first query over many
overlapping cells, and link() over a level added many times.

    PYTHONPATH=build python3 bench/hostile_inputs.py grid 30000
    PYTHONPATH=build python3 bench/hostile_inputs.py link 16000
    PYTHONPATH=build python3 bench/hostile_inputs.py interrupt 10000000
    PYTHONPATH=build python3 bench/hostile_inputs.py slivers 300000

Each run is one measurement in a fresh process (peak resident memory is per process).
"""
import resource
import sys
import time

import numpy as np
import pathloom
import pathloom_ext
from pathloom import NavVec3 as V


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def copies(vertices, triangles, count):
    """The level added count times over, as one vertex and one triangle array."""
    tris = np.concatenate([np.asarray(triangles)] * count)
    return np.asarray(vertices, dtype=np.float64), tris


def grid(count):
    # count copies of one 100 x 100 triangle: every cell's box covers the whole mesh.
    mesh = pathloom.NavMesh()
    vertices, triangles = copies([(0, 0, 0), (0, 100, 0), (100, 0, 0)], [(0, 1, 2)], count)
    pathloom_ext.addCells(mesh, vertices, triangles)
    before = peak_mb()
    start = time.perf_counter()
    mesh.closestCell(V(10, 10, 0))
    first = time.perf_counter() - start
    start = time.perf_counter()
    for i in range(20):
        mesh.closestCell(V(200 + i, 10, 0))
    outside = (time.perf_counter() - start) / 20
    print(f"grid cells={count} first_query_s={first:.3f} peak_growth_mb={peak_mb() - before:.1f} "
          f"outside_query_ms={outside * 1e3:.2f}")


def link(count):
    # count copies of a 2 x 2 grid of squares (8 cells): every edge is shared by all copies.
    xs, ys = np.meshgrid(np.arange(3), np.arange(3))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    c = lambda x, y: y * 3 + x
    level = [(c(x, y), c(x, y + 1), c(x + 1, y)) for x in range(2) for y in range(2)]
    level += [(c(x + 1, y), c(x, y + 1), c(x + 1, y + 1)) for x in range(2) for y in range(2)]
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, *copies(vertices, level, count))
    start = time.perf_counter()
    mesh.link()
    print(f"link copies={count} cells={8 * count} link_s={time.perf_counter() - start:.3f}")


def interrupt(count):
    # A distance batch of count pairs on a 40 x 40 floor, Ctrl-C (SIGINT) 0.5 s after it starts;
    # then the same batch timed to its end.
    import os
    import signal
    import threading
    n = 40
    xs, ys = np.meshgrid(np.arange(n + 1), np.arange(n + 1))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    c = lambda x, y: y * (n + 1) + x
    tris = [(c(x, y), c(x, y + 1), c(x + 1, y)) for x in range(n) for y in range(n)]
    tris += [(c(x + 1, y), c(x, y + 1), c(x + 1, y + 1)) for x in range(n) for y in range(n)]
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, np.array(tris))
    mesh.link()
    query = pathloom_ext.NavQuery(mesh)
    rng = np.random.default_rng(1)
    starts = rng.uniform((0, 0, 0), (n, n, 0), size=(count, 3))
    ends = rng.uniform((0, 0, 0), (n, n, 0), size=(count, 3))
    sent = []

    def send():
        time.sleep(0.5)
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=send).start()
    try:
        query.distanceBatch(starts, ends)
        stopped = None
    except KeyboardInterrupt:
        stopped = time.perf_counter()
    latency = "none (finished first)" if stopped is None else f"{(stopped - sent[0]) * 1e3:.1f} ms"
    start = time.perf_counter()
    query.distanceBatch(starts, ends)
    print(f"interrupt pairs={count} threads={pathloom_ext.threadCount()} latency={latency} "
          f"whole_batch_s={time.perf_counter() - start:.2f}")


def slivers(count):
    # count slivers in rows of 500, each 1 long and 1e-3 wide at its base (smallest angle about
    # 0.06 degrees): too thin for the location grid's rounding bounds, so every one is tested
    # on every query.
    i = np.arange(count)
    x, y = (i % 500).astype(np.float64), 2.0 * (i // 500)
    z = np.zeros(count)
    vertices = np.concatenate([np.column_stack([x, y, z]), np.column_stack([x + 0.5, y + 1, z]),
                               np.column_stack([x + 1e-3, y, z])])
    triangles = np.column_stack([i, count + i, 2 * count + i])
    mesh = pathloom.NavMesh()
    cells = pathloom_ext.addCells(mesh, vertices, triangles)
    mesh.closestCell(V(1.5, 0.5, 0))
    start = time.perf_counter()
    for k in range(50):
        mesh.closestCell(V(k * 10 + 0.25, 2 * (k * count // 50 // 500) + 0.5, 0))
    print(f"slivers cells={cells} query_ms={(time.perf_counter() - start) / 50 * 1e3:.3f}")


if __name__ == "__main__":
    {"grid": grid, "link": link, "interrupt": interrupt, "slivers": slivers}[sys.argv[1]](int(sys.argv[2]))

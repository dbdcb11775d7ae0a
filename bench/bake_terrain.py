#!/usr/bin/env python3
"""Bakes a kilometre of rolling terrain with the default settings (agent radius 0.6, so cells of
0.3, one tile, the default memory limit) and prints the bake's memory estimate beside its peak.

The terrain: a height grid of --quads x --quads squares over 1,000 m, each square two triangles,
its heights a sum of twelve seeded waves up to a few metres. The estimate is what the bake
checks against maxMemoryMiB before it allocates; the peak is the most the bake's own arrays
held (bakeReport); the resident set is the whole process's at its height (the input arrays,
the copies the call makes of them, the interpreter and the mesh included).

    PYTHONPATH=build python3 bench/bake_terrain.py [--quads 500] [--threads 1]
"""
import argparse
import resource
import sys
import time

import numpy as np

import pathloom_ext


def terrain(size=1000.0, quads=500, seed=1):
    rng = np.random.default_rng(seed)
    xs = np.linspace(0.0, size, quads + 1)
    gx, gy = np.meshgrid(xs, xs)
    z = np.zeros_like(gx)
    for _ in range(12):
        kx, ky = rng.uniform(0.005, 0.05, 2)
        px, py = rng.uniform(0.0, 2 * np.pi, 2)
        z += rng.uniform(0.5, 4.0) * np.sin(kx * gx + px) * np.cos(ky * gy + py)
    vertices = np.column_stack([gx.ravel(), gy.ravel(), z.ravel()])
    corner = lambda i, j: j * (quads + 1) + i
    i, j = np.meshgrid(np.arange(quads), np.arange(quads))
    i, j = i.ravel(), j.ravel()
    q = np.column_stack([corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)])
    return vertices, np.vstack([q[:, [0, 1, 2]], q[:, [0, 2, 3]]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quads", type=int, default=500)
    parser.add_argument("--threads", type=int, default=1)
    args = parser.parse_args()
    vertices, triangles = terrain(quads=args.quads)
    pathloom_ext.setThreadCount(args.threads)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    start = time.perf_counter()
    mesh = pathloom_ext.bake(vertices, triangles)
    seconds = time.perf_counter() - start
    report = pathloom_ext.bakeReport(mesh)
    peak_rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"terrain: {len(triangles):,} triangles over 1,000 m; baked with the defaults in {seconds:.1f} s "
          f"on {args.threads} thread(s): {report['cells']:,} cells, {report['islands']} island(s), {report['tiles']} tile(s)")
    print(f"estimate {report['estimatedMiB']:.0f} MiB, bake's peak {report['peakMiB']:.0f} MiB "
          f"(estimate / peak {report['estimatedMiB'] / report['peakMiB']:.2f}); "
          f"process peak resident set {peak_rss:.0f} MiB ({before:.0f} MiB before the bake)")
    print("stage seconds:", {k: round(v, 2) for k, v in report["seconds"].items()})
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Bakes a generated city of at least 1,000,000 triangles in tiles on 1 and on N threads.

The city: a ground of square quads with closed boxes (buildings, kiosks, walls) on a jittered
grid, every face counter-clockwise seen from the side it faces. It prints the triangle count,
the cells, islands and tiles, the best of --repeat bakes on each thread count, the speed-up,
and the bake's own estimate and peak memory (bakeReport) and the process's peak resident set.

    PYTHONPATH=build python3 bench/bake_city.py [--threads 8] [--repeat 3] [--tile 40]
"""
import argparse
import resource
import sys
import time

import numpy as np

import pathloom_ext

BOX_FACES = ((4, 5, 6, 7), (3, 2, 1, 0), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7))


def city(blocks=290, spacing=4.0, ground=250, seed=1):
    """(vertices, triangles) of a city blocks x blocks buildings wide."""
    rng = np.random.default_rng(seed)
    size = blocks * spacing
    xs = np.linspace(0.0, size, ground + 1)
    gx, gy = np.meshgrid(xs, xs)
    vertices = [np.column_stack([gx.ravel(), gy.ravel(), np.zeros(gx.size)])]
    corner = lambda i, j: j * (ground + 1) + i
    i, j = np.meshgrid(np.arange(ground), np.arange(ground))
    i, j = i.ravel(), j.ravel()
    quads = np.column_stack([corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)])
    triangles = [quads[:, [0, 1, 2]], quads[:, [0, 2, 3]]]
    base = vertices[0].shape[0]
    bx, by = np.meshgrid(np.arange(blocks), np.arange(blocks))
    x0 = bx.ravel() * spacing + rng.uniform(0.3, 1.0, bx.size)
    y0 = by.ravel() * spacing + rng.uniform(0.3, 1.0, bx.size)
    x1 = x0 + rng.uniform(0.8, 2.5, bx.size)
    y1 = y0 + rng.uniform(0.8, 2.5, bx.size)
    h = rng.choice([0.4, 1.2, 3.0, 8.0], bx.size)
    box = np.stack([np.column_stack(c) for c in (
        (x0, y0, 0 * h), (x1, y0, 0 * h), (x1, y1, 0 * h), (x0, y1, 0 * h),
        (x0, y0, h), (x1, y0, h), (x1, y1, h), (x0, y1, h))], axis=1)
    vertices.append(box.reshape(-1, 3))
    offsets = base + 8 * np.arange(bx.size)[:, None]
    for a, b, c, d in BOX_FACES:
        triangles.append(offsets + np.array([a, b, c]))
        triangles.append(offsets + np.array([a, c, d]))
    return np.vstack(vertices), np.vstack(triangles)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--tile", type=float, default=40.0)
    args = parser.parse_args()
    vertices, triangles = city()
    print(f"city: {len(triangles):,} triangles, {len(vertices):,} vertices, "
          f"{np.ptp(vertices[:, 0]):.0f} x {np.ptp(vertices[:, 1]):.0f}")
    best = {}
    for threads in (1, args.threads):
        pathloom_ext.setThreadCount(threads)
        times = []
        for _ in range(args.repeat):
            start = time.perf_counter()
            mesh = pathloom_ext.bake(vertices, triangles, cellSize=0.3, cellHeight=0.2, tileSize=args.tile)
            times.append(time.perf_counter() - start)
        best[threads] = min(times)
        report = pathloom_ext.bakeReport(mesh)
        print(f"{threads} threads: best {best[threads]:.2f} s of {args.repeat}; {report['cells']:,} cells, "
              f"{report['islands']:,} islands, {report['tiles']} tiles; estimate {report['estimatedMiB']:.0f} MiB, "
              f"peak {report['peakMiB']:.0f} MiB")
        print("  stage seconds (summed over tiles):", {k: round(v, 2) for k, v in report["seconds"].items()})
    print(f"speed-up on {args.threads} threads: {best[1] / best[args.threads]:.2f}")
    print(f"peak resident set of the process: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())

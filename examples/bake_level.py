#!/usr/bin/env python3
"""Baking a raw level into a walkable mesh: read the level, bake it, report, draw.

    PYTHONPATH=build python3 examples/bake_level.py LEVEL.obj [--up y] [--radius 0.6]
        [--cell-size 0.3] [--cell-height 0.2] [--tile-size 20] [--out bake.png]

The level is a Wavefront OBJ of raw geometry (floors, walls, props, as an editor exports them:
faces of any corner count, fanned here; y up unless --up z). The program bakes it with
pathloom_ext.bake, prints bakeReport's figures and a path across the largest island, and draws
the level's triangles in grey with the baked cells over them, coloured by island.
"""
import argparse
import sys
from pathlib import Path

import numpy as np

import pathloom_ext


def read_level(path):
    """Vertices (V, 3) and triangles (T, 3) of an OBJ file, as written (faces fanned)."""
    vertices, triangles = [], []
    with open(path, encoding="utf-8") as source:
        for line in source:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "v":
                vertices.append([float(f) for f in fields[1:4]])
            elif fields[0] == "f":
                face = [int(c.split("/")[0]) for c in fields[1:]]
                face = [i - 1 if i > 0 else len(vertices) + i for i in face]
                triangles += [(face[0], face[j - 1], face[j]) for j in range(2, len(face))]
    return np.array(vertices, dtype=np.float64), np.array(triangles, dtype=np.int64)


def draw(vertices, triangles, up, cells, islands, out):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.collections import PolyCollection

    ground = vertices[:, [0, 2]] if up == "y" else vertices[:, :2]
    figure, axes = plt.subplots(figsize=(9, 9), dpi=110)
    axes.add_collection(PolyCollection(ground[triangles], facecolors="#e4e4e4", edgecolors="#b8b8b8",
                                       linewidths=0.2))
    colours = plt.get_cmap("tab20")(islands % 20)
    axes.add_collection(PolyCollection(cells[:, :, :2], facecolors=colours, edgecolors="#333333",
                                       linewidths=0.15, alpha=0.85))
    axes.set_aspect("equal")
    axes.autoscale_view()
    axes.set_title("level geometry (grey) and the baked cells, one colour per island")
    out.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(out, bbox_inches="tight")
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("level", type=Path)
    parser.add_argument("--up", choices=("y", "z"), default="y")
    parser.add_argument("--radius", type=float, default=0.6)
    parser.add_argument("--cell-size", type=float, default=None)
    parser.add_argument("--cell-height", type=float, default=None)
    parser.add_argument("--tile-size", type=float, default=None)
    parser.add_argument("--out", type=Path, default=Path("bake.png"))
    args = parser.parse_args()

    vertices, triangles = read_level(args.level)
    mesh = pathloom_ext.bake(vertices, triangles, up=args.up, agentRadius=args.radius, cellSize=args.cell_size,
                             cellHeight=args.cell_height, tileSize=args.tile_size)
    report = pathloom_ext.bakeReport(mesh)
    print(f"level: {len(vertices)} vertices, {report['sourceTriangles']} triangles "
          f"({report['walkableTriangles']} walkable faces)")
    print(f"baked: {report['cells']} cells, {report['islands']} islands, {report['tiles']} tiles")
    stages = ", ".join(f"{name} {1000 * seconds:.1f} ms" for name, seconds in report["seconds"].items())
    print(f"stages: {stages}; memory estimate {report['estimatedMiB']:.1f} MiB, peak {report['peakMiB']:.1f} MiB")
    if report["cells"] == 0:
        return 0

    query = pathloom_ext.NavQuery(mesh)
    cells, _ = query.cellArrays()
    islands = np.array([query.islandOf(c.mean(axis=0)) for c in cells])
    largest = np.bincount(islands).argmax()
    on_largest = cells[islands == largest]
    start = on_largest[np.argmin(on_largest[:, :, 0].min(axis=1))].mean(axis=0)
    end = on_largest[np.argmax(on_largest[:, :, 0].max(axis=1))].mean(axis=0)
    status, points = query.findPath(start, end)
    length = float(np.linalg.norm(np.diff(points[:, :2], axis=0), axis=1).sum())
    print(f"path across the largest island: {status}, {len(points)} points, length {length:.2f}")
    draw(vertices, triangles, args.up, cells, islands, args.out)
    print(f"picture: {args.out.resolve()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

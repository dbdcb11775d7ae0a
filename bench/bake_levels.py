#!/usr/bin/env python3
"""Bakes the three raw sample levels and compares the result with the peer's walkable surfaces.

For each level of ../shared/levels (y up, faces fanned) it bakes with the peer's settings
(cell size 0.3, cell height 0.2, agent height 2.0, radius 0.6, climb 0.9, slope 45 degrees)
and prints: the intersection over union of the walkable area in the ground plane with the
peer's surface in ../shared/meshes; its pieces and how many of our islands (of at least
minRegionArea) overlap each; the share of the 10,000 query pairs whose findPath status
agrees with the peer (complete exactly when both points lie on one piece of its surface); the
cell counts; and the best of --repeat bakes on one thread.

    PYTHONPATH=build python3 bench/bake_levels.py [--shared ../shared] [--repeat 7] [--height-errors 0.5 1.0]
"""
import argparse
import math
import os
import sys
import time

import numpy as np
from shapely.geometry import Polygon
from shapely.ops import unary_union

import pathloom
import pathloom_ext

LEVELS = ("dungeon", "nav_test", "undulating")
PEER_SETTINGS = dict(cellSize=0.3, cellHeight=0.2, agentHeight=2.0, agentRadius=0.6, maxClimb=0.9, maxSlope=45.0)


def read_obj(path):
    """Vertices (V, 3) and the faces fanned into triangles (T, 3), as the file has them."""
    vertices, triangles = [], []
    with open(path, encoding="utf-8") as source:
        for line in source:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "v":
                vertices.append([float(f) for f in fields[1:4]])
            elif fields[0] == "f":
                face = [int(c.split("/")[0]) - 1 for c in fields[1:]]
                triangles += [(face[0], face[j - 1], face[j]) for j in range(2, len(face))]
    return np.array(vertices, dtype=np.float64), np.array(triangles, dtype=np.int64)


def ground_union(corners):
    """The union in the ground plane of triangles given as (N, 3, 3) corners."""
    return unary_union([Polygon(c[:, :2]) for c in corners]).buffer(0)


def pieces_of(links):
    """The piece of each cell, following the cells' links."""
    piece = np.full(len(links), -1)
    count = 0
    for start in range(len(links)):
        if piece[start] != -1:
            continue
        stack = [start]
        piece[start] = count
        while stack:
            c = stack.pop()
            for n in links[c]:
                if n >= 0 and piece[n] == -1:
                    piece[n] = count
                    stack.append(n)
        count += 1
    return piece, count


def plane_heights(corners, p):
    """The height of each cell's plane at the ground point p."""
    a, b, c = corners[:, 0], corners[:, 1], corners[:, 2]
    n = np.cross(b - a, c - a)
    return a[:, 2] - (n[:, 0] * (p[0] - a[:, 0]) + n[:, 1] * (p[1] - a[:, 1])) / n[:, 2]


def locate(corners, points, reach=math.inf):
    """For each point, the first cell whose ground triangle holds it and whose plane is nearest
    in height (within reach), as point location picks it; -1 for none."""
    a, b, c = corners[:, 0, :2], corners[:, 1, :2], corners[:, 2, :2]
    found = np.full(len(points), -1)
    for i, p in enumerate(points):
        d1 = (b[:, 0] - a[:, 0]) * (p[1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (p[0] - a[:, 0])
        d2 = (c[:, 0] - b[:, 0]) * (p[1] - b[:, 1]) - (c[:, 1] - b[:, 1]) * (p[0] - b[:, 0])
        d3 = (a[:, 0] - c[:, 0]) * (p[1] - c[:, 1]) - (a[:, 1] - c[:, 1]) * (p[0] - c[:, 0])
        inside = np.nonzero((d1 <= 1e-9) & (d2 <= 1e-9) & (d3 <= 1e-9))[0]
        if len(inside):
            z = plane_heights(corners[inside], p)
            best = np.argmin(np.abs(z - p[2]))
            if abs(z[best] - p[2]) <= reach:
                found[i] = inside[best]
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--shared", default=os.path.join(here, "..", "..", "shared"))
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--height-errors", type=float, nargs="*", default=[],
                        help="also bake each level with these heightError values and print its cells and time")
    args = parser.parse_args()
    pathloom_ext.setThreadCount(1)
    print("| level | IoU | peer pieces, each overlapped by one island | our islands | query pairs agreeing | "
          "peer triangles | our cells | bake ms (best of %d) |" % args.repeat)
    print("|---|---|---|---|---|---|---|---|")
    for level in LEVELS:
        vertices, triangles = read_obj(os.path.join(args.shared, "levels", level + ".obj"))
        times = []
        for _ in range(args.repeat):
            start = time.perf_counter()
            mesh = pathloom_ext.bake(vertices, triangles, up="y", **PEER_SETTINGS)
            times.append(time.perf_counter() - start)
        ours, our_links = pathloom_ext.NavQuery(mesh).cellArrays()
        peer_vertices, peer_triangles = read_obj(os.path.join(args.shared, "meshes", level + ".obj"))
        peer_mesh = pathloom.NavMesh()
        pathloom_ext.addCells(peer_mesh, peer_vertices, peer_triangles)
        peer_mesh.link()
        peer_corners, peer_links = pathloom_ext.NavQuery(peer_mesh).cellArrays()

        our_area, peer_area = ground_union(ours), ground_union(peer_corners)
        iou = our_area.intersection(peer_area).area / our_area.union(peer_area).area

        our_piece, our_count = pieces_of(our_links)
        peer_piece, peer_count = pieces_of(peer_links)
        # Our cells over each peer piece: a cell's centre in the ground triangle of a peer cell
        # whose plane lies within the agent's height of it (so stacked floors stay apart).
        centres = ours.mean(axis=1)
        under = locate(peer_corners, centres, reach=PEER_SETTINGS["agentHeight"])
        cell_area = 0.5 * np.abs(np.cross(ours[:, 1, :2] - ours[:, 0, :2], ours[:, 2, :2] - ours[:, 0, :2]))
        one_each = 0
        for k in range(peer_count):
            over = (under >= 0) & (peer_piece[np.maximum(under, 0)] == k)
            areas = np.bincount(our_piece[over], weights=cell_area[over], minlength=our_count)
            # Slivers of a neighbouring island along a shared border are not an overlap.
            one_each += int(np.count_nonzero(areas > 1.0) == 1)

        pairs = np.loadtxt(os.path.join(args.shared, "meshes", level + ".queries.txt"))
        starts, ends = pairs[:, :3], pairs[:, 3:]
        ps, pe = locate(peer_corners, starts), locate(peer_corners, ends)
        peer_complete = (ps >= 0) & (pe >= 0) & (peer_piece[np.maximum(ps, 0)] == peer_piece[np.maximum(pe, 0)])
        _, _, status = pathloom_ext.NavQuery(mesh).findPathBatch(starts, ends)
        agree = np.mean((status == 1) == peer_complete)
        print(f"| {level} | {iou:.4f} | {one_each} of {peer_count} | {our_count} | {100 * agree:.2f} % | "
              f"{len(peer_triangles)} | {len(ours)} | {1000 * min(times):.1f} |")
        for error in args.height_errors:
            times = []
            for _ in range(args.repeat):
                start = time.perf_counter()
                baked = pathloom_ext.bake(vertices, triangles, up="y", heightError=error, **PEER_SETTINGS)
                times.append(time.perf_counter() - start)
            print(f"|   {level}, heightError {error} | | | | | | {pathloom_ext.bakeReport(baked)['cells']} | "
                  f"{1000 * min(times):.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())

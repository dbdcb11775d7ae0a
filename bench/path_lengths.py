#!/usr/bin/env python3
"""How long the walkable paths are: over each level's 10,000 query pairs, the ratio of findPath's
and of NavMesh.getPath's ground-plane length to shortestPath's (mean and worst, pairs where all
three are complete), and the points per answer of each of the three (every answer).

getPath counts as complete when findPath does (it has no status of its own; on another piece
it returns a route toward the nearest cell, which is no answer to compare). Run with
PATHLOOM_MODULE_DIR (default build-bench) and PATHLOOM_MESH_DIR (default ../shared/meshes).
"""
import math
import os
import sys
from pathlib import Path

import numpy as np

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(Path(os.environ.get("PATHLOOM_MODULE_DIR", REPO / "build-bench")).resolve()))
import pathloom  # noqa: E402
import pathloom_ext  # noqa: E402

import level_data  # noqa: E402
from level_data import LEVELS  # noqa: E402


def load(name, directory):
    mesh, queries = level_data.load(pathloom, name, directory)
    return mesh, queries[:, :3], queries[:, 3:]


def ground_lengths(points, offsets):
    """Ground length of each path in double precision."""
    p = points.astype(np.float64)
    step = np.hypot(np.diff(p[:, 0]), np.diff(p[:, 1]))
    within = np.ones(len(step), dtype=bool)
    within[offsets[1:-1] - 1] = False  # steps from one path's last point to the next path's first
    step = np.where(within, step, 0.0)
    total = np.concatenate([[0.0], np.cumsum(step)])
    return total[np.maximum(offsets[1:] - 1, offsets[:-1])] - total[offsets[:-1]]


def main():
    mesh_dir = level_data.mesh_dir()
    print("| level | pairs complete | findPath / shortest, mean (worst) | getPath / shortest, mean (worst) "
          "| points per answer: shortestPath, findPath, getPath |")
    print("|---|---|---|---|---|")
    for name in LEVELS:
        mesh, starts, ends = load(name, mesh_dir)
        query = pathloom_ext.NavQuery(mesh)
        answers = {}
        for label, batch in (("shortest", query.shortestPathBatch), ("find", query.findPathBatch)):
            points, offsets, status = batch(starts, ends)
            answers[label] = (ground_lengths(points, offsets), np.diff(offsets), status)
        points, offsets = query.getPathBatch(starts, ends)
        complete = (answers["shortest"][2] == 1) & (answers["find"][2] == 1)
        answers["get"] = (ground_lengths(points, offsets), np.diff(offsets), complete.astype(np.int8))
        shortest = answers["shortest"][0][complete]
        cells = [f"{name}", f"{int(complete.sum())}"]
        for label in ("find", "get"):
            # A pair whose ends share a ground point has length 0 in all three: its ratio is 1.
            length = answers[label][0][complete]
            ratio = np.where(shortest > 0, length / np.where(shortest > 0, shortest, 1.0), 1.0)
            cells.append(f"{ratio.mean():.4f} ({ratio.max():.3f})")
        cells.append(", ".join(f"{answers[label][1].mean():.2f}" for label in ("shortest", "find", "get")))
        print("| " + " | ".join(cells) + " |")
        assert not math.isnan(float(shortest.sum()))


if __name__ == "__main__":
    main()

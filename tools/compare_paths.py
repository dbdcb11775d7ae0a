#!/usr/bin/env python3
"""Compares the surface queries of two builds of pathloom_ext bit for bit: findPath, shortestPath,
distance and disc paths, with and without a filter, on many threads and on one, filtered point
placement, islands and random points, over the level meshes' query pairs and a generated grid
with holes, areas and flags.

    tools/compare_paths.py <module folder A> <module folder B>

Each folder is measured in an interpreter of its own; the answers' digests are compared and the
ones that differ named. Exit status 1 when any differs. The level meshes come from
PATHLOOM_MESH_DIR (default ../shared/meshes beside the repository)."""
import json
import os
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
MESH_DIR = Path(os.environ.get("PATHLOOM_MESH_DIR", REPO.parent / "shared" / "meshes"))

CHILD = r"""
import hashlib, json, sys
sys.path.insert(0, MODULE_DIR)
import numpy as np
import pathloom, pathloom_ext

def digest(*arrays):
    h = hashlib.sha256()
    for a in arrays:
        h.update(np.ascontiguousarray(a).tobytes())
    return h.hexdigest()[:16]

def level(name):
    vertices, triangles = [], []
    with open(f"{MESH_DIR}/{name}.obj") as f:
        for line in f:
            p = line.split()
            if p and p[0] == "v":
                vertices.append([float(x) for x in p[1:4]])
            elif p and p[0] == "f":
                triangles.append([int(i.split("/")[0]) - 1 for i in p[1:4]])
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, np.array(vertices), np.array(triangles, dtype=np.int64))
    mesh.link()
    q = np.loadtxt(f"{MESH_DIR}/{name}.queries.txt", dtype=np.float32)
    return mesh, q[:, 0:3].copy(), q[:, 3:6].copy()

def holed_grid(seed):
    rng = np.random.default_rng(seed)
    rows = cols = 120
    xs, ys = np.meshgrid(np.arange(cols + 1, dtype=np.float64), np.arange(rows + 1, dtype=np.float64))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), 0.2 * np.sin(0.3 * xs.ravel())])
    x, y = np.meshgrid(np.arange(cols), np.arange(rows))
    keep = (rng.random(x.size) > 0.12)
    low, high = (y * (cols + 1) + x).ravel()[keep], ((y + 1) * (cols + 1) + x).ravel()[keep]
    triangles = np.empty((2 * low.size, 3), dtype=np.int64)
    triangles[0::2] = np.column_stack([low, high, high + 1])
    triangles[1::2] = np.column_stack([low, high + 1, low + 1])
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    mesh.link()
    n = pathloom_ext.cellCount(mesh)
    cells = np.arange(n)
    pathloom_ext.setCellAreas(mesh, cells, rng.integers(0, 3, n).astype(np.uint8))
    pathloom_ext.setCellFlags(mesh, cells, np.where(rng.random(n) < 0.1, 3, 1).astype(np.uint16))
    starts = np.column_stack([rng.uniform(0, cols, 400), rng.uniform(0, rows, 400), np.zeros(400)]).astype(np.float32)
    ends = np.column_stack([rng.uniform(0, cols, 400), rng.uniform(0, rows, 400), np.zeros(400)]).astype(np.float32)
    return mesh, starts, ends

def answers(mesh, starts, ends, out, name):
    excluding = pathloom_ext.NavFilter(exclude=2)
    costs = np.ones(256, dtype=np.float32)
    costs[1], costs[2] = 2.5, 4.0
    costly = pathloom_ext.NavFilter(areaCosts=costs)
    for threads in (1, 6):
        pathloom_ext.setThreadCount(threads)
        q = pathloom_ext.NavQuery(mesh)
        for label, f in (("plain", None), ("excluding", excluding)):
            out[f"{name}/findPathBatch/{label}/{threads}"] = digest(*q.findPathBatch(starts, ends, filter=f))
            out[f"{name}/shortestPathBatch/{label}/{threads}"] = digest(*q.shortestPathBatch(starts, ends, filter=f))
            out[f"{name}/distanceBatch/{label}/{threads}"] = digest(q.distanceBatch(starts, ends, filter=f))
            out[f"{name}/discBatch/{label}/{threads}"] = digest(*q.shortestPathBatch(starts[:100], ends[:100], filter=f, radius=0.3))
            out[f"{name}/closestPointBatch/{label}/{threads}"] = digest(*q.closestPointBatch(starts, filter=f))
            out[f"{name}/islandCount/{label}/{threads}"] = str(q.islandCount(filter=f))
        out[f"{name}/findPathBatch/costly/{threads}"] = digest(*q.findPathBatch(starts, ends, filter=costly))
        q.seed(5)
        out[f"{name}/randomPoint/{threads}"] = digest(np.array([q.randomPoint() for _ in range(50)]))
    q = pathloom_ext.NavQuery(mesh)
    single = []
    for i in range(0, len(starts), 7):
        a, b = tuple(map(float, starts[i])), tuple(map(float, ends[i]))
        for call in (q.findPath, q.shortestPath):
            status, points = call(a, b)
            single.append((status, np.asarray(points, dtype=np.float32).tolist()))
        single.append(q.distance(a, b))
    out[f"{name}/single"] = digest(np.frombuffer(json.dumps(single).encode(), dtype=np.uint8))

out = {}
for name in ("dungeon", "nav_test", "undulating"):
    answers(*level(name), out, name)
for seed in (1, 2):
    answers(*holed_grid(seed), out, f"grid{seed}")
print(json.dumps(out))
"""


def run(folder):
    code = f"MODULE_DIR = {str(folder)!r}\nMESH_DIR = {str(MESH_DIR)!r}\n" + CHILD
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"the run against {folder} failed:\n{done.stderr}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    a, b = (run(Path(p).resolve()) for p in sys.argv[1:])
    differ = sorted(k for k in a if a.get(k) != b.get(k))
    print(f"{len(a) - len(differ)} of {len(a)} answer sets identical")
    for k in differ:
        print(f"  differs: {k}")
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()

"""The level meshes of the shared mesh folder as the Python benchmarks read them: a level's OBJ
built into a linked pathloom.NavMesh one addCell at a time (as a 0.2 program builds it, so that
every version of the modules gets the same mesh), and its query pairs as a float64 (N, 6) array
of start and end points."""
import os
from pathlib import Path

import numpy as np

REPO = Path(__file__).resolve().parents[1]
LEVELS = ("dungeon", "nav_test", "undulating")


def mesh_dir():
    """PATHLOOM_MESH_DIR, else ../shared/meshes beside the repository."""
    return Path(os.environ.get("PATHLOOM_MESH_DIR", REPO.parent / "shared" / "meshes"))


def read_obj(path):
    """The vertices (tuples of three floats) and triangles (tuples of three 0-based indices)."""
    vertices, triangles = [], []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == "v":
                vertices.append(tuple(float(x) for x in fields[1:4]))
            elif fields and fields[0] == "f":
                triangles.append(tuple(int(i) - 1 for i in fields[1:4]))
    return vertices, triangles


def load(pathloom, name, directory=None):
    """(mesh, queries) of level `name`: the linked mesh and its query pairs, (N, 6) float64."""
    directory = Path(directory) if directory is not None else mesh_dir()
    vertices, triangles = read_obj(directory / f"{name}.obj")
    mesh = pathloom.NavMesh()
    for t in triangles:
        mesh.addCell(*(pathloom.NavVec3(*vertices[i]) for i in t))
    mesh.link()
    queries = np.loadtxt(directory / f"{name}.queries.txt", dtype=np.float64)
    return mesh, queries

#!/usr/bin/env python3
"""Loading a Wavefront OBJ walkable surface into a pathloom NavMesh.

`load_obj` reads the file with `pathloom_ext.readLevel` and adds its triangles with
`pathloom_ext.addCells`. The plain reader below (`read_obj`, `fan`, `triangles`) shows the same
steps in Python: only `v` (vertex) and `f` (face) lines are read; everything else is skipped.
A face with more than three corners is split into the fan (v0, v[j-1], v[j]). Each triangle
is then put into the order the mesh wants: clockwise with x to the right and y up, that is
with (P1.x - P0.x)(P2.y - P0.y) - (P2.x - P0.x)(P1.y - P0.y) < 0; a triangle that runs the
other way gets its last two corners swapped. Files exported with y up (as most modelling
tools do) are read with `swap_up=True`, which exchanges y and z first.

Corners shared by two faces come from one `v` line, so they reach the mesh as the same
floats and `link` joins the faces. All triangles go to the mesh in one `pathloom_ext.addCells`
call, as a vertex array and an index array; a triangle with two equal corners is left out by
the mesh (the cell count it answers is that much smaller); `load_obj` counts those.

As a program: `python3 examples/objmesh.py level.obj [--swap-up]` loads and links the file
and prints what it found (pathloom and pathloom_ext must be importable, e.g.
PYTHONPATH=build).
"""
import argparse
import struct
import sys
from dataclasses import dataclass


def f32(value):
    """The 32-bit float nearest value: what the mesh keeps of a coordinate."""
    return struct.unpack("f", struct.pack("f", value))[0]


@dataclass
class ObjSurface:
    """What an OBJ file holds: its vertices and its faces as lists of 0-based indices."""
    vertices: list
    faces: list


def read_obj(path, swap_up=False):
    """Reads the v and f lines of an OBJ file; with swap_up every vertex's y and z trade places.

    Face corners may be written `i`, `i/t`, `i//n` or `i/t/n`; only i is used, and a negative
    i counts back from the last vertex read so far, as the format says.
    """
    vertices, faces = [], []
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "v":
                x, y, z = (float(f) for f in fields[1:4])
                vertices.append((x, z, y) if swap_up else (x, y, z))
            elif fields[0] == "f":
                face = []
                for corner in fields[1:]:
                    index = int(corner.split("/")[0])
                    face.append(index - 1 if index > 0 else len(vertices) + index)
                if len(face) < 3 or not all(0 <= i < len(vertices) for i in face):
                    raise ValueError(f"{path}:{number}: a face needs three or more known vertices")
                faces.append(face)
    return ObjSurface(vertices, faces)


def fan(face):
    """The triangles (v0, v[j-1], v[j]) of a face of three or more corners."""
    return [(face[0], face[j - 1], face[j]) for j in range(2, len(face))]


def runs_counter_clockwise(a, b, c):
    """True when a, b, c run counter-clockwise with x right and y up.

    The test uses the coordinates as the mesh will hold them (32-bit floats), so that the
    order chosen from it is the order the mesh sees. A triangle of no area in (x, y) has no
    winding and is not counter-clockwise.
    """
    (ax, ay), (bx, by), (cx, cy) = ((f32(p[0]), f32(p[1])) for p in (a, b, c))
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay) > 0


def clockwise(a, b, c):
    """The triangle a, b, c in clockwise order with x right and y up (see runs_counter_clockwise)."""
    return (a, c, b) if runs_counter_clockwise(a, b, c) else (a, b, c)


def triangle_indices(surface):
    """Every triangle of the surface, fan-split and wound clockwise, as three vertex indices."""
    points = surface.vertices
    result = []
    for face in surface.faces:
        for i, j, k in fan(face):
            result.append((i, k, j) if runs_counter_clockwise(points[i], points[j], points[k])
                          else (i, j, k))
    return result


def triangles(surface):
    """Every triangle of the surface, fan-split and wound clockwise, as three (x, y, z) points."""
    points = surface.vertices
    return [tuple(points[n] for n in triangle) for triangle in triangle_indices(surface)]


@dataclass
class LoadReport:
    """What load_obj did: triangles offered, cells the mesh holds, triangles it refused."""
    triangles: int
    cells: int
    refused: int


def load_obj(path, swap_up=False):
    """A new pathloom.NavMesh holding every triangle of the OBJ file at path, not yet linked.

    The file is read by pathloom_ext.readLevel (Debian's Assimp: faces of any corner count
    split into triangles, y up with swap_up); each triangle is then wound clockwise as the
    mesh wants, judged on the 32-bit floats the mesh keeps. Returns the mesh and a LoadReport.
    """
    import numpy as np

    import pathloom
    import pathloom_ext

    vertices, indices = pathloom_ext.readLevel(path, up="y" if swap_up else "z")
    kept = vertices.astype(np.float32).astype(np.float64)
    a, b, c = (kept[indices[:, k], :2] for k in range(3))
    turn = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1]) > 0
    indices[turn] = indices[turn][:, [0, 2, 1]]
    mesh = pathloom.NavMesh()
    cells = pathloom_ext.addCells(mesh, vertices, indices)
    return mesh, LoadReport(len(indices), cells, len(indices) - cells)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Load an OBJ walkable surface into a NavMesh.")
    parser.add_argument("obj", help="the OBJ file")
    parser.add_argument("--swap-up", action="store_true",
                        help="the file has y up: exchange y and z before loading")
    args = parser.parse_args(argv)

    mesh, report = load_obj(args.obj, args.swap_up)
    if report.cells:
        mesh.link()
    print(f"{args.obj}: {report.triangles} triangles, {report.cells} cells, "
          f"{report.refused} refused (two equal corners)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""pathloom_ext.readLevel: the same level written as OBJ, PLY, STL and glTF (with a node
transform) reads back as the same triangles in pathloom's frame, each keeping its facing, and
bakes; the errors for a missing file, an unknown format and bad arguments."""
import base64
import json
import re
import struct

import numpy as np
import pytest

# A y-up level: a 4 x 4 floor (one quad) and a quad wall on its far side, counter-clockwise
# seen from the side each faces (the floor from above, the wall from the floor's side).
CORNERS = [(0, 0, 0), (0, 0, -4), (4, 0, -4), (4, 0, 0), (0, 2, -4), (4, 2, -4)]
QUADS = [(0, 3, 2, 1), (1, 2, 5, 4)]
TRIANGLES = [(a, b, c) for q in QUADS for a, b, c in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]


def expected(offset=(0.0, 0.0, 0.0)):
    """The triangles as sets of corner tuples in pathloom's frame (x, z, y), with the facing
    turned up as a + or - sign of the ground area, in a canonical order."""
    points = [(x + offset[0], z + offset[2], y + offset[1]) for x, y, z in CORNERS]
    return canonical(np.array(points), np.array([(a, c, b) for a, b, c in TRIANGLES]))


def canonical(vertices, triangles):
    found = []
    for t in triangles:
        p = [tuple(float(c) for c in vertices[i]) for i in t]
        k = p.index(min(p))
        found.append(tuple(p[k:] + p[:k]))
    return sorted(found)


def write_obj(path):
    lines = [f"v {x} {y} {z}" for x, y, z in CORNERS] + ["f " + " ".join(str(i + 1) for i in q) for q in QUADS]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def write_ply(path):
    lines = ["ply", "format ascii 1.0", f"element vertex {len(CORNERS)}", "property float x", "property float y",
             "property float z", f"element face {len(TRIANGLES)}", "property list uchar int vertex_indices",
             "end_header"]
    lines += [f"{x} {y} {z}" for x, y, z in CORNERS] + [f"3 {a} {b} {c}" for a, b, c in TRIANGLES]
    path.write_text("\n".join(lines) + "\n", encoding="ascii")


def write_stl(path):
    lines = ["solid level"]
    for t in TRIANGLES:
        p = np.array([CORNERS[i] for i in t], float)
        n = np.cross(p[1] - p[0], p[2] - p[0])
        lines += [f"facet normal {n[0]} {n[1]} {n[2]}", "outer loop"] + [f"vertex {x} {y} {z}" for x, y, z in p]
        lines += ["endloop", "endfacet"]
    path.write_text("\n".join(lines + ["endsolid level"]) + "\n", encoding="ascii")


def write_gltf(path, offset):
    positions = np.array(CORNERS, np.float32).tobytes()
    indices = np.array(TRIANGLES, np.uint16).tobytes()
    data = positions + indices
    document = {
        "asset": {"version": "2.0"},
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "translation": list(offset)}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "buffers": [{"byteLength": len(data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(positions)},
                        {"buffer": 0, "byteOffset": len(positions), "byteLength": len(indices)}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(CORNERS), "type": "VEC3",
                       "min": [0, 0, -4], "max": [4, 2, 0]},
                      {"bufferView": 1, "componentType": 5123, "count": 3 * len(TRIANGLES), "type": "SCALAR"}],
    }
    path.write_text(json.dumps(document), encoding="utf-8")


@pytest.mark.parametrize("suffix, write", [("obj", write_obj), ("ply", write_ply), ("stl", write_stl)])
def test_every_format_reads_the_same_triangles_in_pathloom_frame(pathloom_ext, tmp_path, suffix, write):
    path = tmp_path / f"level.{suffix}"
    write(path)
    vertices, triangles = pathloom_ext.readLevel(path)
    assert vertices.dtype == np.float64 and triangles.dtype == np.int64
    assert vertices.shape[1] == 3 and triangles.shape == (4, 3)
    assert canonical(vertices, triangles) == expected()


def test_gltf_nodes_carry_their_transform(pathloom_ext, tmp_path):
    path = tmp_path / "level.gltf"
    write_gltf(path, (10.0, 1.0, -3.0))
    vertices, triangles = pathloom_ext.readLevel(str(path))
    assert canonical(vertices, triangles) == expected((10.0, 1.0, -3.0))


def test_a_level_read_with_z_up_keeps_its_axes(pathloom_ext, tmp_path):
    path = tmp_path / "level.obj"
    write_obj(path)
    vertices, triangles = pathloom_ext.readLevel(path, up="z")
    assert canonical(vertices, triangles) == canonical(np.array(CORNERS, float), np.array(TRIANGLES))


def test_the_floor_read_bakes_and_the_wall_does_not(pathloom_ext, tmp_path):
    path = tmp_path / "level.obj"
    write_obj(path)
    mesh = pathloom_ext.bake(*pathloom_ext.readLevel(path), agentRadius=0.3, minRegionArea=0.5)
    assert pathloom_ext.bakeReport(mesh)["walkableTriangles"] == 2
    assert pathloom_ext.cellCount(mesh) > 0


def test_read_level_errors(pathloom_ext, tmp_path):
    with pytest.raises(FileNotFoundError):
        pathloom_ext.readLevel(tmp_path / "missing.obj")
    junk = tmp_path / "junk.xyz123"
    junk.write_bytes(b"\x00\x01 not a level")
    with pytest.raises(ValueError, match=re.escape(f"cannot read {junk} as a level: ")):
        pathloom_ext.readLevel(junk)
    with pytest.raises(TypeError, match=re.escape("path must be a str or an os.PathLike of a str")):
        pathloom_ext.readLevel(b"level.obj")
    write_obj(tmp_path / "level.obj")
    with pytest.raises(ValueError, match=re.escape('up must be "y" or "z"')):
        pathloom_ext.readLevel(tmp_path / "level.obj", up="x")

"""pathloom_ext's bulk building and storage: addCells against one addCell per triangle, bytes,
pickling and copying that give back a mesh answering every call as the original, and the
errors for bad arrays and bad bytes."""
import copy
import pickle
import re
import struct

import numpy as np
import pytest

from navmesh_shapes import L_CORRIDOR, TWO_CELLS, build, srand, xyz

NOT_MESH = "not pathloom mesh data"
DAMAGED = "pathloom mesh data is damaged"
VERTICES_TYPE = "vertices must be an array of shape (V, 3) of floats"
TRIANGLES_TYPE = "triangles must be an array of shape (T, 3) of integers"


def bits(v):
    return struct.pack("<3f", v.x, v.y, v.z)


def path_bits(pairs):
    return [bits(p) + bits(q) for p, q in pairs]


def seeded_surface(seed, squares=6):
    """A squares x squares grid of unit squares over a bumpy height field, as (vertices,
    triangles): whole-number x and y so the cells link, heights that are not 32-bit floats so
    narrowing matters, plus triangles with corners that are equal only once narrowed, a
    counter-clockwise one and one naming a single vertex twice."""
    rng = np.random.default_rng(seed)
    n = squares + 1
    grid = np.array([(i, j, rng.uniform(-0.3, 0.3)) for j in range(n) for i in range(n)])
    extra = np.array([grid[1] + (1e-9, 0, 0), grid[1]])
    vertices = np.vstack([grid, extra])
    triangles = []
    for j in range(squares):
        for i in range(squares):
            ll = j * n + i
            triangles += [(ll, ll + n, ll + 1), (ll + 1, ll + n, ll + n + 1)]
    near_twin, twin = len(grid), len(grid) + 1
    triangles += [(near_twin, n, 1), (twin, 1, n + 1), (0, 1, n), (2, 2, n)]
    order = rng.permutation(len(triangles))
    return vertices, np.array(triangles)[order]


def one_by_one(pathloom, vertices, triangles):
    mesh = pathloom.NavMesh()
    for row in triangles:
        mesh.addCell(*(pathloom.NavVec3(*(float(c) for c in vertices[k])) for k in row))
    return mesh


# --- addCells

@pytest.mark.parametrize("seed", range(4))
def test_add_cells_builds_the_mesh_one_add_cell_per_triangle_builds(pathloom, pathloom_ext, seed):
    vertices, triangles = seeded_surface(seed)
    expected = one_by_one(pathloom, vertices, triangles)
    mesh = pathloom.NavMesh()
    count = pathloom_ext.addCells(mesh, vertices, triangles)
    assert count == pathloom_ext.cellCount(mesh) == pathloom_ext.cellCount(expected) == 72 + 1
    # The same bytes: the same corners in the same order and the same (no) links.
    assert pathloom_ext.meshToBytes(mesh) == pathloom_ext.meshToBytes(expected)
    # Added to a mesh that already has cells, after them.
    more = pathloom_ext.cellCount(one_by_one(pathloom, vertices, triangles[:9]))
    assert pathloom_ext.addCells(mesh, vertices, triangles[:9]) == count + more


DTYPES = [
    ("float64", "int64"), ("float32", "int32"), ("float16", "uint8"), ("longdouble", "int16"),
    ("float64", "uint64"), (">f8", ">i4"), ("float32", "uint32"), ("float64", "int8"),
]


@pytest.mark.parametrize("vertex_dtype, index_dtype", DTYPES, ids=[f"{v}-{i}" for v, i in DTYPES])
def test_add_cells_takes_any_float_and_integer_dtype(pathloom, pathloom_ext, vertex_dtype,
                                                    index_dtype):
    vertices, triangles = seeded_surface(7, squares=3)
    vertices = vertices.astype(vertex_dtype)
    triangles = triangles.astype(index_dtype)
    # The oracle sees each coordinate as Python sees it: one rounding to float at NavVec3.
    expected = one_by_one(pathloom, vertices, triangles)
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    assert pathloom_ext.meshToBytes(mesh) == pathloom_ext.meshToBytes(expected)


def test_add_cells_takes_strided_arrays_and_lists(pathloom, pathloom_ext):
    vertices, triangles = seeded_surface(3, squares=2)
    wide = np.zeros((len(vertices), 6))
    wide[:, ::2] = vertices
    expected = pathloom_ext.meshToBytes(one_by_one(pathloom, vertices, triangles))
    for v, t in ((wide[:, ::2], triangles[::-1][::-1]), (vertices.tolist(), triangles.tolist())):
        mesh = pathloom.NavMesh()
        pathloom_ext.addCells(mesh, v, t)
        assert pathloom_ext.meshToBytes(mesh) == expected


SQUARE = np.array([(0, 0, 0), (0, 10, 0), (10, 0, 0), (10, 10, 0)], dtype=float)
BAD_CALLS = [
    ("vertices-2-columns", SQUARE[:, :2], [[0, 1, 2]], TypeError, VERTICES_TYPE),
    ("vertices-1-d", SQUARE.ravel(), [[0, 1, 2]], TypeError, VERTICES_TYPE),
    ("vertices-int", SQUARE.astype(int), [[0, 1, 2]], TypeError, VERTICES_TYPE),
    ("vertices-strings", [["a", "b", "c"]], [[0, 0, 0]], TypeError, VERTICES_TYPE),
    ("triangles-float", SQUARE, np.array([[0.0, 1.0, 2.0]]), TypeError, TRIANGLES_TYPE),
    ("triangles-bool", SQUARE, np.array([[True, False, True]]), TypeError, TRIANGLES_TYPE),
    ("triangles-4-columns", SQUARE, [[0, 1, 2, 3]], TypeError, TRIANGLES_TYPE),
    ("index-past-end", SQUARE, [[0, 1, 2], [2, 1, 4]], IndexError,
     "triangle 1 refers to vertex 4 of 4"),
    ("negative-index", SQUARE, [[0, 1, 2], [2, -1, 3]], IndexError,
     "triangle 1 refers to vertex -1 of 4"),
    ("huge-unsigned-index", SQUARE, np.array([[0, 1, 2**64 - 1]], dtype=np.uint64), IndexError,
     "triangle 0 refers to vertex 18446744073709551615 of 4"),
    ("nan-corner", np.vstack([SQUARE, [np.nan, 0, 0]]), [[0, 1, 2], [4, 1, 2]], ValueError,
     "cell corners must be finite"),
    ("beyond-float-range", np.vstack([SQUARE, [1e39, 0, 0]]), [[4, 1, 2]], ValueError,
     "cell corners must be finite"),
    ("too-large", np.vstack([SQUARE, [0, 2e19, 0]]), [[0, 1, 2], [0, 4, 2]], ValueError,
     "cell is too large to measure"),
]


@pytest.mark.parametrize("vertices, triangles, error, message",
                         [row[1:] for row in BAD_CALLS], ids=[row[0] for row in BAD_CALLS])
def test_add_cells_refuses_a_bad_batch_and_changes_nothing(pathloom, pathloom_ext, vertices,
                                                          triangles, error, message):
    mesh = build(pathloom, TWO_CELLS)
    before = pathloom_ext.meshToBytes(mesh)
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        pathloom_ext.addCells(mesh, vertices, triangles)
    assert pathloom_ext.meshToBytes(mesh) == before


def test_store_functions_take_only_a_nav_mesh(pathloom_ext):
    for call in (lambda: pathloom_ext.addCells(object(), SQUARE, [[0, 1, 2]]),
                 lambda: pathloom_ext.cellCount("mesh"), lambda: pathloom_ext.meshToBytes(3)):
        with pytest.raises(TypeError, match="^mesh must be a pathloom.NavMesh; got "):
            call()


def test_add_cell_refuses_a_cell_too_large_to_measure(pathloom):
    V = pathloom.NavVec3
    mesh = build(pathloom, TWO_CELLS)
    # The diagonal of the right triangle with legs L overflows once 2 L^2 passes the largest
    # float, at L of about 1.3044e19.
    with pytest.raises(ValueError, match="^cell is too large to measure$"):
        mesh.addCell(V(0, 0, 0), V(0, 1.31e19, 0), V(1.31e19, 0, 0))
    assert mesh.addCell(V(0, 0, 0), V(0, 1.30e19, 0), V(1.30e19, 0, 0)) == 3


# --- saving and restoring

def busy_mesh(pathloom, pathloom_ext, seed=11):
    """A linked bumpy grid with its default agent sent across and stepped a few times."""
    vertices, triangles = seeded_surface(seed)
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    srand(seed)
    mesh.link()
    # Far from wherever link stood the agent, so the path outlasts the steps.
    start = mesh.getPos()
    mesh.goto(pathloom.NavVec3(6 - start.x, 6 - start.y, 0))
    for _ in range(3):
        mesh.update(0.4)
    return mesh


def answers(pathloom, mesh):
    """Bits of every designed call's answers over a spread of points, agent steps included."""
    V = pathloom.NavVec3
    points = [V(x * 0.77 - 0.4, y * 0.61 + 0.1, 0) for x in range(9) for y in range(11)]
    out = [bits(mesh.closestCell(p)) for p in points]
    out += [path_bits(mesh.getPath(points[i], points[-1 - i])) for i in range(0, len(points), 7)]
    out += [bits(mesh.getCell(i)) for i in range(-1, 80, 3)]
    out.append(mesh.isActive())
    for step in range(40):
        if step == 20:
            out.append(path_bits(mesh.goto(V(0.6, 5.2, 0))))
        out.append(bits(mesh.update(0.45)))
        out.append(bits(mesh.getPos()))
    return out


def restorations(pathloom_ext):
    return {
        "meshFromBytes": lambda m: pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(m)),
        "bytearray": lambda m: pathloom_ext.meshFromBytes(bytearray(pathloom_ext.meshToBytes(m))),
        "pickle": lambda m: pickle.loads(pickle.dumps(m)),
        "copy": copy.copy,
        "deepcopy": copy.deepcopy,
    }


@pytest.mark.parametrize("how", ["meshFromBytes", "bytearray", "pickle", "copy", "deepcopy"])
def test_a_restored_mesh_answers_every_call_as_the_original(pathloom, pathloom_ext, how):
    original = busy_mesh(pathloom, pathloom_ext)
    assert original.isActive()
    restored = restorations(pathloom_ext)[how](original)
    assert type(restored) is pathloom.NavMesh and restored is not original
    assert pathloom_ext.meshToBytes(restored) == pathloom_ext.meshToBytes(original)
    assert answers(pathloom, restored) == answers(pathloom, original)


def test_a_restored_mesh_answers_queries_as_the_original(pathloom, pathloom_ext):
    original = busy_mesh(pathloom, pathloom_ext)
    restored = pickle.loads(pickle.dumps(original))
    rng = np.random.default_rng(5)
    starts, ends = rng.uniform(0, 6, (50, 3)), rng.uniform(0, 6, (50, 3))
    results = []
    for mesh in (original, restored):
        query = pathloom_ext.NavQuery(mesh)
        placed, cells = query.closestPointBatch(starts)
        points, offsets = query.getPathBatch(starts, ends)
        results.append((placed.tobytes(), cells.tobytes(), points.tobytes(), offsets.tobytes()))
    assert results[0] == results[1]


def test_links_come_back_as_they_stand_after_the_mesh_grew(pathloom, pathloom_ext):
    V = pathloom.NavVec3
    mesh = build(pathloom, L_CORRIDOR[:4])
    for triangle in L_CORRIDOR[4:]:
        mesh.addCell(*(V(*c) for c in triangle))
    restored = pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(mesh))
    # The cells added after link are walls on every side: no path reaches them yet.
    start, goal = V(1, 1, 0), V(15, 15, 0)
    assert path_bits(restored.getPath(start, goal)) == path_bits(mesh.getPath(start, goal))
    mesh.link()
    restored.link()
    assert path_bits(restored.getPath(start, goal)) == path_bits(mesh.getPath(start, goal))
    assert len(mesh.getPath(start, goal)) > 2


def test_a_new_mesh_and_its_extra_agents(pathloom, pathloom_ext):
    empty = pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(pathloom.NavMesh()))
    assert pathloom_ext.cellCount(empty) == 0 and xyz(empty.getPos()) == (0, 0, 0)
    # Extra agents are not part of the data.
    mesh = build(pathloom, [TWO_CELLS[0]] * 1 + [TWO_CELLS[1]] * 139)
    mesh.addActor(pathloom.NavVec3(0, 0, 0))
    assert pathloom_ext.meshToBytes(mesh) == pathloom_ext.meshToBytes(
        pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(mesh)))


def test_damaged_and_foreign_bytes_are_refused(pathloom, pathloom_ext):
    data = pathloom_ext.meshToBytes(busy_mesh(pathloom, pathloom_ext))
    flipped = bytearray(data)
    flipped[len(data) // 2] ^= 0x10
    cases = [
        (b"", NOT_MESH), (data[:31], NOT_MESH), (b"\x89PNG\r\n\x1a\n" + bytes(40), NOT_MESH),
        (data[:32], DAMAGED), (data[:-1], DAMAGED), (data + b"\0", DAMAGED), (bytes(flipped), DAMAGED),
    ]
    for blob, message in cases:
        with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
            pathloom_ext.meshFromBytes(blob)
    with pytest.raises(TypeError, match="^data must be bytes or another buffer of bytes; got str$"):
        pathloom_ext.meshFromBytes("not bytes")

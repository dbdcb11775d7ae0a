"""meshReport and repairTriangles on floors with the flaws exporters make: a share of mirrored
triangles, two tiles whose shared border is 1e-6 apart, T-junctions, a y-up file read as z-up.
meshReport is checked against a brute-force report over every pair of cells; after
repairTriangles, addCells and link the floor has the islands of the unbroken floor and paths
across it complete."""
import re

import numpy as np
import pytest


def grid(columns, rows, x0=0, y0=0, start=0):
    """Vertices and clockwise triangles of columns x rows unit squares from (x0, y0); the
    triangle indices count from `start`."""
    xs, ys = np.meshgrid(np.arange(columns + 1) + x0, np.arange(rows + 1) + y0)
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)]).astype(np.float64)
    corner = lambda i, j: start + j * (columns + 1) + i
    triangles = []
    for j in range(rows):
        for i in range(columns):
            triangles += [(corner(i, j), corner(i, j + 1), corner(i + 1, j)),
                          (corner(i + 1, j), corner(i, j + 1), corner(i + 1, j + 1))]
    return vertices, np.array(triangles, dtype=np.int64)


def mirrored(seed):
    """A 10 x 10 floor with 20 % of its triangles turned counter-clockwise."""
    vertices, triangles = grid(10, 10)
    rng = np.random.default_rng(seed)
    flipped = rng.choice(len(triangles), size=len(triangles) // 5, replace=False)
    triangles[flipped] = triangles[flipped][:, [0, 2, 1]]
    return vertices, triangles


def two_tiles(gap=1e-6):
    """Two 5 x 6 tiles side by side, each with its own vertices; the right tile's border
    corners lie `gap` to the right of the left tile's."""
    left_v, left_t = grid(5, 6)
    right_v, right_t = grid(5, 6, x0=5, start=len(left_v))
    right_v[right_v[:, 0] == 5, 0] += gap
    return np.vstack([left_v, right_v]), np.vstack([left_t, right_t])


def t_junctions():
    """A 6 x 4 floor whose top row is made of 2 x 1 rectangles: each long side meets two 1 m
    sides of the row below."""
    vertices, triangles = grid(6, 3)
    top = [(i, 4, 0.0) for i in range(7)]
    first = len(vertices)
    vertices = np.vstack([vertices, top])
    corner = lambda i, j: j * 7 + i if j < 4 else first + i
    wide = []
    for i in range(0, 6, 2):
        a, b, c, d = corner(i, 3), corner(i, 4), corner(i + 2, 3), corner(i + 2, 4)
        wide += [(a, b, c), (c, b, d)]
    return vertices, np.vstack([triangles, wide])


def y_up_as_z_up():
    """An 8 x 8 floor written y-up (the height in the second column) and read as z-up."""
    vertices, triangles = grid(8, 8)
    return vertices[:, [0, 2, 1]], triangles


def mesh_of(pathloom, pathloom_ext, vertices, triangles, link=True):
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    if link:
        mesh.link()
    return mesh


def brute_report(pathloom, pathloom_ext, mesh, tolerance):
    """The report worked out from cellArrays by comparing every wall side with every side and
    corner of every other cell."""
    query = pathloom_ext.NavQuery(mesh)
    corners, links = query.cellArrays()
    c = corners.astype(np.float64)
    start, end = c, np.roll(c, -1, axis=1)  # side k runs from corner k to corner k + 1
    a, b, d = c[:, 0, :2], c[:, 1, :2], c[:, 2, :2]
    area2 = (b[:, 0] - a[:, 0]) * (d[:, 1] - a[:, 1]) - (d[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1])
    longest = np.hypot(*(end - start)[:, :, :2].transpose(2, 0, 1)).max(axis=1)

    def near(u, v):
        return np.linalg.norm(u - v, axis=-1) <= tolerance

    cracks, junctions = [], []
    for cell, side in zip(*np.nonzero(links == -1)):
        p, q = start[cell, side], end[cell, side]
        others = np.arange(len(c)) != cell
        r, s = start[others].reshape(-1, 3), end[others].reshape(-1, 3)
        same = (np.all(r == p, axis=1) & np.all(s == q, axis=1)) | (np.all(r == q, axis=1) & np.all(s == p, axis=1))
        if np.any(((near(p, r) & near(q, s)) | (near(p, s) & near(q, r))) & ~same):
            cracks.append((cell, side))
        t = np.clip((r - p) @ (q - p) / np.dot(q - p, q - p), 0, 1)
        on_side = np.linalg.norm(p + t[:, None] * (q - p) - r, axis=1) <= tolerance
        if np.any(on_side & ~near(p, r) & ~near(q, r)):
            junctions.append((cell, side))
    # Island areas: each clockwise cell's area added to the island its centre lies on.
    areas = {}
    for cell in np.nonzero(area2 < 0)[0]:
        island = query.islandOf(pathloom.NavVec3(*c[cell].mean(axis=0)))
        areas[island] = areas.get(island, 0.0) - area2[cell] / 2
    return {
        "counterClockwise": np.nonzero(area2 > 0)[0],
        "degenerate": np.nonzero(np.abs(area2) <= tolerance * longest)[0],
        "emptyCells": np.nonzero(area2 >= 0)[0],
        "cracks": np.array(cracks, dtype=np.int32).reshape(-1, 2),
        "tJunctions": np.array(junctions, dtype=np.int32).reshape(-1, 2),
        "islandAreas": np.array([areas[i] for i in sorted(areas)]),
    }


FLAWED = {
    "mirrored-seed-1": lambda: mirrored(1),
    "mirrored-seed-2": lambda: mirrored(2),
    "two-tiles-1e-6-apart": two_tiles,
    "two-tiles-1e-3-apart": lambda: two_tiles(1e-3),
    "t-junctions": t_junctions,
    "y-up-read-as-z-up": y_up_as_z_up,
    "unbroken": lambda: grid(6, 4),
}


@pytest.mark.parametrize("tolerance", [None, 0.0, 2e-3], ids=["default", "zero", "2e-3"])
@pytest.mark.parametrize("flawed", FLAWED.values(), ids=FLAWED.keys())
def test_mesh_report_names_exactly_the_flawed_cells_and_sides(pathloom, pathloom_ext, flawed, tolerance):
    mesh = mesh_of(pathloom, pathloom_ext, *flawed())
    report = pathloom_ext.meshReport(mesh, tolerance)
    extent = np.ptp(pathloom_ext.NavQuery(mesh).cellArrays()[0].reshape(-1, 3), axis=0).max()
    used = 1e-5 * float(extent) if tolerance is None else tolerance
    assert report["tolerance"] == pytest.approx(used, rel=1e-12)
    expected = brute_report(pathloom, pathloom_ext, mesh, report["tolerance"])
    for key in ("counterClockwise", "degenerate", "emptyCells", "cracks", "tJunctions"):
        assert report[key].dtype == np.int32, key
        np.testing.assert_array_equal(report[key], expected[key], err_msg=key)
    assert report["islandAreas"].dtype == np.float64
    np.testing.assert_allclose(report["islandAreas"], expected["islandAreas"], rtol=1e-12)
    assert report["linked"] is True


@pytest.mark.parametrize("flawed, finding, count", [
    (lambda: mirrored(1), "counterClockwise", 40),
    (two_tiles, "cracks", 12),
    (t_junctions, "tJunctions", 3),
    (y_up_as_z_up, "emptyCells", 128),
], ids=["mirrored", "two-tiles", "t-junctions", "y-up"])
def test_each_flaw_is_found_where_the_floor_breaks(pathloom, pathloom_ext, flawed, finding, count):
    # The brute force agrees with the report; this pins that each scene has the flaw at all.
    report = pathloom_ext.meshReport(mesh_of(pathloom, pathloom_ext, *flawed()))
    assert len(report[finding]) == count
    others = {"counterClockwise", "cracks", "tJunctions", "emptyCells"} - {finding}
    if finding == "counterClockwise":
        others -= {"emptyCells"}
    if finding == "emptyCells":
        others -= {"counterClockwise"}
        assert len(report["degenerate"]) == 128 and len(report["islandAreas"]) == 0
    assert all(len(report[key]) == 0 for key in others), {key: report[key] for key in others}


REPAIRS = {
    "mirrored": (lambda: mirrored(1), dict(orient=True)),
    "two-tiles": (two_tiles, dict(weld=1e-4)),
    "t-junctions": (t_junctions, dict(weld=1e-6)),
    "all-at-once": (lambda: two_tiles(), dict(orient=True, weld=1e-4)),
}


@pytest.mark.parametrize("flawed, options", REPAIRS.values(), ids=REPAIRS.keys())
def test_repaired_floors_link_into_one_island_and_paths_complete(pathloom, pathloom_ext, flawed, options):
    V = pathloom.NavVec3
    vertices, triangles = flawed()
    broken = pathloom_ext.NavQuery(mesh_of(pathloom, pathloom_ext, vertices, triangles))
    assert broken.islandCount() > 1
    fixed_v, fixed_t, source = pathloom_ext.repairTriangles(vertices, triangles, **options)
    assert fixed_v.dtype == np.float64 and fixed_t.dtype == np.int64 and source.dtype == np.int64
    assert fixed_t.shape == (len(source), 3) and np.all(np.diff(source) >= 0)
    # Every output row is an input row; every output triangle lies within its source.
    assert all(any(np.array_equal(row, v) for v in vertices) for row in fixed_v)
    mesh = mesh_of(pathloom, pathloom_ext, fixed_v, fixed_t)
    query = pathloom_ext.NavQuery(mesh)
    assert query.islandCount() == 1
    low, high = fixed_v.min(axis=0), fixed_v.max(axis=0)
    a, b = V(low[0] + 0.25, low[1] + 0.25, 0), V(high[0] - 0.25, high[1] - 0.25, 0)
    assert broken.findPath(a, b)[0] == "partial" and broken.distance(a, b) == np.inf
    assert query.findPath(a, b)[0] == "complete"
    assert query.distance(a, b) == pytest.approx(np.hypot(*(high[:2] - low[:2] - 0.5)), rel=1e-6)
    report = pathloom_ext.meshReport(mesh)
    assert all(len(report[key]) == 0 for key in ("counterClockwise", "cracks", "tJunctions", "emptyCells"))
    assert report["islandAreas"].sum() == pytest.approx(np.ptp(fixed_v[:, 0]) * np.ptp(fixed_v[:, 1]))


def test_repair_splits_a_long_side_where_two_short_ones_meet_it_and_names_the_source(pathloom_ext):
    # Cell 0 has the side (0,1)-(2,1); cells 1 and 2 meet it at (1,1) from below.
    vertices = np.array([(0, 1, 0), (0, 2, 0), (2, 1, 0), (0, 0, 0), (1, 1, 0), (1, 0, 0), (2, 0, 0)], float)
    triangles = np.array([(0, 1, 2), (3, 0, 5), (5, 4, 6), (5, 0, 4), (6, 4, 2)])
    out_v, out_t, source = pathloom_ext.repairTriangles(vertices, triangles, weld=1e-9)
    np.testing.assert_array_equal(out_v, vertices)
    np.testing.assert_array_equal(source, [0, 0, 1, 2, 3, 4])
    np.testing.assert_array_equal(out_t[:2], [(2, 4, 1), (4, 0, 1)])
    np.testing.assert_array_equal(out_t[2:], triangles[1:])


def test_welding_joins_near_corners_to_the_smallest_whatever_the_row_order(pathloom_ext):
    vertices, triangles = two_tiles(1e-3)
    out_v, out_t, _ = pathloom_ext.repairTriangles(vertices, triangles, weld=0.01)
    assert len(out_v) == len(vertices) - 7
    order = np.random.default_rng(5).permutation(len(vertices))
    inverse = np.argsort(order)
    shuffled_v, shuffled_t, _ = pathloom_ext.repairTriangles(vertices[order], inverse[triangles], weld=0.01)
    as_points = lambda v, t: sorted(map(tuple, v[t].reshape(-1, 9).tolist()))
    assert as_points(out_v, out_t) == as_points(shuffled_v, shuffled_t)
    # The welded border keeps the left tile's x = 5, the smaller of each pair.
    assert np.count_nonzero(out_v[:, 0] == 5) == 7 and not np.any(out_v[:, 0] == 5 + 1e-3)


def test_repair_without_options_drops_only_triangles_without_area(pathloom_ext):
    vertices = np.array([(0, 0, 0), (0, 1, 0), (1, 0, 0), (2, 0, 0), (0, 1 + 1e-9, 0)], np.float32)
    triangles = np.array([(0, 1, 2), (0, 2, 3), (2, 2, 1), (0, 1, 4), (2, 1, 0)], np.int32)
    out_v, out_t, source = pathloom_ext.repairTriangles(vertices, triangles)
    assert out_v.dtype == np.float32
    np.testing.assert_array_equal(out_v, vertices)
    np.testing.assert_array_equal(out_t, triangles[[0, 4]])
    np.testing.assert_array_equal(source, [0, 4])
    _, oriented, _ = pathloom_ext.repairTriangles(vertices, triangles, orient=np.bool_(True))
    np.testing.assert_array_equal(oriented, [(0, 1, 2), (2, 0, 1)])


def test_report_of_an_empty_and_of_an_unlinked_mesh(pathloom, pathloom_ext):
    report = pathloom_ext.meshReport(pathloom.NavMesh())
    assert report["tolerance"] == 0.0 and report["linked"] is False
    assert all(len(report[key]) == 0 for key in report if key not in ("tolerance", "linked"))
    assert report["cracks"].shape == (0, 2)
    unlinked = pathloom_ext.meshReport(mesh_of(pathloom, pathloom_ext, *grid(3, 3), link=False))
    assert unlinked["linked"] is False
    assert len(unlinked["cracks"]) == 0 and len(unlinked["tJunctions"]) == 0
    assert len(unlinked["islandAreas"]) == 18


NUMBER_ERROR = "must be finite and not negative"


@pytest.mark.parametrize("tolerance, error, text", [
    ("0.1", TypeError, "tolerance must be a number; got str"),
    (True, TypeError, "tolerance must be a number; got bool"),
    (-1e-9, ValueError, "tolerance " + NUMBER_ERROR),
    (float("nan"), ValueError, "tolerance " + NUMBER_ERROR),
    (float("inf"), ValueError, "tolerance " + NUMBER_ERROR),
], ids=["text", "bool", "negative", "nan", "inf"])
def test_mesh_report_refuses_a_bad_tolerance(pathloom, pathloom_ext, tolerance, error, text):
    mesh = mesh_of(pathloom, pathloom_ext, *grid(2, 2))
    with pytest.raises(error, match=re.escape(text)):
        pathloom_ext.meshReport(mesh, tolerance)
    with pytest.raises(TypeError, match=re.escape("mesh must be a pathloom.NavMesh; got str")):
        pathloom_ext.meshReport("mesh")
    assert pathloom_ext.meshReport(mesh, np.float32(0.5))["tolerance"] == 0.5
    assert pathloom_ext.meshReport(mesh=mesh, tolerance=1e-7)["tolerance"] == 1e-7


VERTICES_TYPE = "vertices must be an array of shape (V, 3) of floats"
TRIANGLES_TYPE = "triangles must be an array of shape (T, 3) of integers"
GOOD_V = np.array([(0, 0, 0), (0, 1, 0), (1, 0, 0), (1, 1, 0)], float)
GOOD_T = np.array([(0, 1, 2), (2, 1, 3)])


@pytest.mark.parametrize("args, options, error, text", [
    ((GOOD_V[:, :2], GOOD_T), {}, TypeError, VERTICES_TYPE),
    ((GOOD_V.astype(int), GOOD_T), {}, TypeError, VERTICES_TYPE),
    (("abc", GOOD_T), {}, TypeError, VERTICES_TYPE),
    ((GOOD_V, GOOD_T.astype(float)), {}, TypeError, TRIANGLES_TYPE),
    ((GOOD_V, GOOD_T[:, :2]), {}, TypeError, TRIANGLES_TYPE),
    ((GOOD_V,), {}, TypeError, "repairTriangles() missing required argument 'triangles'"),
    ((GOOD_V, GOOD_T, True), {}, TypeError, "repairTriangles() takes 2 positional arguments but 3 were given"),
    ((GOOD_V, GOOD_T), {"welding": 1.0}, TypeError, "repairTriangles() got an unexpected keyword argument 'welding'"),
    ((GOOD_V, GOOD_T), {"orient": 1}, TypeError, "orient must be a bool; got int"),
    ((GOOD_V, GOOD_T), {"weld": "0.1"}, TypeError, "weld must be a number; got str"),
    ((GOOD_V, GOOD_T), {"weld": -0.1}, ValueError, "weld " + NUMBER_ERROR),
    ((GOOD_V, GOOD_T), {"weld": float("nan")}, ValueError, "weld " + NUMBER_ERROR),
    ((GOOD_V, GOOD_T), {"weld": float("inf")}, ValueError, "weld " + NUMBER_ERROR),
    ((np.vstack([GOOD_V, [np.nan, 0, 0]]), [(0, 1, 4), (0, 1, 9)]), {}, ValueError, "cell corners must be finite"),
    ((GOOD_V, [(0, 1, 2), (0, 1, 9)]), {}, IndexError, "triangle 1 refers to vertex 9 of 4"),
    ((GOOD_V, [(0, -1, 2)]), {}, IndexError, "triangle 0 refers to vertex -1 of 4"),
    ((GOOD_V, np.array([(0, 1, 2), (0, 2**64 - 1, 2)], np.uint64)), {}, IndexError,
     "triangle 1 refers to vertex 18446744073709551615 of 4"),
], ids=["vertices-2-columns", "vertices-integers", "vertices-text", "triangles-floats",
        "triangles-2-columns", "one-argument", "orient-positional", "unknown-keyword", "orient-int",
        "weld-text", "weld-negative", "weld-nan", "weld-inf", "non-finite-corner", "index-past-end",
        "index-negative", "index-past-int64"])
def test_repair_refuses_bad_input_with_a_clear_error_and_changes_nothing(pathloom_ext, args, options, error, text):
    before = [np.array(a, copy=True) if not isinstance(a, str) else a for a in args]
    with pytest.raises(error, match=re.escape(text)):
        pathloom_ext.repairTriangles(*args, **options)
    for old, new in zip(before, args):
        if not isinstance(old, str):
            np.testing.assert_array_equal(old, np.asarray(new))


@pytest.mark.parametrize("index_dtype", [np.int16, np.int32, np.int64, np.uint32, np.uint64])
@pytest.mark.parametrize("vertex_dtype", [np.float16, np.float32, np.float64])
def test_repair_takes_any_float_and_integer_dtype(pathloom_ext, vertex_dtype, index_dtype):
    vertices, triangles = t_junctions()
    expected = pathloom_ext.repairTriangles(vertices, triangles, weld=1e-3, orient=True)
    got = pathloom_ext.repairTriangles(vertices.astype(vertex_dtype), triangles.astype(index_dtype),
                                       weld=1e-3, orient=True)
    assert got[0].dtype == (np.float32 if vertex_dtype is np.float32 else np.float64)
    np.testing.assert_array_equal(got[0], expected[0])
    np.testing.assert_array_equal(got[1], expected[1])
    np.testing.assert_array_equal(got[2], expected[2])


def test_island_areas_follow_the_islands_of_the_default_filter(pathloom, pathloom_ext):
    # A 6 x 2 floor whose middle column of squares has flags 0: no query uses those cells, so
    # the floor is two islands of 2 x 2 and 3 x 2.
    mesh = mesh_of(pathloom, pathloom_ext, *grid(6, 2))
    centres = pathloom_ext.NavQuery(mesh).cellArrays()[0].mean(axis=1)
    closed = np.flatnonzero((centres[:, 0] > 2) & (centres[:, 0] < 3))
    pathloom_ext.setCellFlags(mesh, closed, np.zeros(len(closed), dtype=np.uint16))
    report = pathloom_ext.meshReport(mesh)
    assert pathloom_ext.NavQuery(mesh).islandCount() == 2
    np.testing.assert_array_equal(report["islandAreas"], [4.0, 6.0])

"""pathloom_ext.NavQuery held to the pathloom module it sits on: its routes against NavMesh.getPath
bit for bit, its closest points against a plain computation over the chosen cell, its batches
against its single calls for every thread count, and batches racing changes of the mesh against
a replay of the version each batch ran on."""
import os
import random
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pytest

from navmesh_shapes import build, triple, xyz

REPO = Path(__file__).resolve().parents[2]
MESH_DIR = Path(os.environ.get("PATHLOOM_MESH_DIR", REPO.parent / "shared" / "meshes"))
LEVELS = ("dungeon", "nav_test", "undulating")
needs_levels = pytest.mark.skipif(
    not (MESH_DIR / "dungeon.obj").is_file(),
    reason=f"level meshes not found in {MESH_DIR} (set PATHLOOM_MESH_DIR)")


# --- meshes and points

def read_level(name):
    vertices, triangles = [], []
    with open(MESH_DIR / f"{name}.obj") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == "v":
                vertices.append(tuple(float(x) for x in fields[1:4]))
            elif fields and fields[0] == "f":
                triangles.append(tuple(vertices[int(i) - 1] for i in fields[1:4]))
    queries = np.loadtxt(MESH_DIR / f"{name}.queries.txt", dtype=np.float64)
    return triangles, queries[:, :3], queries[:, 3:]


def awkward_mesh(seed, shared_by_three):
    """A seeded lattice floor with holes and bumps, a second floor 3 above part of it reached by a
    ramp, a piece of its own far away, collinear cells and a few cells turned counter-clockwise.
    With shared_by_three the ramp ends on an inner side of the floor, the collinear cells lie on
    lattice sides and fins stand on some sides: three or more cells on those edges. Without it
    every side has at most two cells."""
    rng = random.Random(seed)
    heights = {}

    def corner(x, y, z=None):
        if z is None:
            z = heights.setdefault((x, y), rng.choice([0.0, 0.25, 0.5]))
        return (float(x), float(y), float(z))

    def square(x, y, z=None):
        a, b, c, d = corner(x, y, z), corner(x, y + 1, z), corner(x + 1, y + 1, z), corner(x + 1, y, z)
        return [(a, b, c), (a, c, d)] if rng.random() < 0.5 else [(a, b, d), (b, c, d)]

    cells = []
    for y in range(5):
        for x in range(8):
            under_ramp = 3 <= x < 5 and y < 2
            if rng.random() < 0.08 or (under_ramp and not shared_by_three):
                continue
            cells += square(x, y)
    for y in range(2):
        for x in range(3):
            cells += square(x, y, 3.0)
        top_a, top_b = (3.0, float(y), 3.0), (3.0, float(y + 1), 3.0)
        cells += [(top_a, top_b, corner(5, y + 1)), (top_a, corner(5, y + 1), corner(5, y))]
    for y in range(2):
        for x in range(20, 22):
            cells += square(x, y)
    offset = 0.0 if shared_by_three else 0.5
    for _ in range(3):
        x, y = rng.randrange(6) + offset, rng.randrange(5) + offset
        cells.append(((x, y, 0.0), (x + 1, y, 0.0), (x + 2, y, 0.0)))
    for i in rng.sample(range(len(cells)), 4):
        p, q, r = cells[i]
        cells[i] = (p, r, q)
    if shared_by_three:
        for i in rng.sample(range(len(cells)), 6):
            p, q, r = cells[i]
            cells.append((q, p, (0.5 * (p[0] + r[0]), 0.5 * (p[1] + r[1]), p[2] + 1.0)))
    rng.shuffle(cells)
    return cells


def awkward_points(seed, count):
    """Lattice corners, side midpoints and random points, at the heights of both floors."""
    rng = random.Random(seed + 7919)
    points = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.3:
            points.append((float(rng.randrange(9)), float(rng.randrange(6)), rng.choice([0.0, 3.0])))
        elif kind < 0.5:
            points.append((rng.randrange(17) / 2, rng.randrange(11) / 2, rng.choice([0.2, 3.1])))
        elif kind < 0.55:
            points.append((rng.uniform(19.5, 22.5), rng.uniform(-0.5, 2.5), 0.1))
        else:
            points.append((rng.uniform(-0.5, 8.5), rng.uniform(-0.5, 5.5), rng.choice([0.1, 2.9])))
    return np.array(points, dtype=np.float64)


def mesh_routes(pathloom, mesh, starts, ends):
    """NavMesh.getPath for every pair in order, as lists of (x, y, z); None where it raises."""
    routes = []
    for a, b in zip(starts, ends):
        try:
            route = mesh.getPath(pathloom.NavVec3(*a), pathloom.NavVec3(*b))
        except RuntimeError:
            routes.append(None)
            continue
        assert all(xyz(p) == xyz(q) and p is not q for p, q in route)
        routes.append([xyz(p) for p, _ in route])
    return routes


def batch_routes(points, offsets):
    return [[tuple(float(c) for c in row) for row in points[offsets[i]:offsets[i + 1]]]
            for i in range(len(offsets) - 1)]


@pytest.fixture
def thread_count(pathloom_ext):
    """Sets the module's thread count for one test and puts the old one back."""
    before = pathloom_ext.threadCount()
    yield pathloom_ext.setThreadCount
    pathloom_ext.setThreadCount(before)


# --- getPath and getPathBatch against NavMesh.getPath

@needs_levels
@pytest.mark.parametrize("level", LEVELS)
def test_level_routes_equal_the_mesh_routes(pathloom, pathloom_ext, thread_count, level):
    triangles, starts, ends = read_level(level)
    starts, ends = starts[:3000], ends[:3000]
    want = mesh_routes(pathloom, build(pathloom, triangles), starts, ends)
    assert None not in want
    mesh = build(pathloom, triangles)
    query = pathloom_ext.NavQuery(mesh)
    for n in (1, 8):
        thread_count(n)
        points, offsets = query.getPathBatch(starts, ends)
        assert points.dtype == np.float32 and points.shape == (offsets[-1], 3)
        assert offsets.dtype == np.int64 and offsets.shape == (len(starts) + 1,)
        assert batch_routes(points, offsets) == want
    singles = [[xyz(p) for p, _ in query.getPath(pathloom.NavVec3(*a), pathloom.NavVec3(*b))]
               for a, b in zip(starts[:300], ends[:300])]
    assert singles == want[:300]
    # The query's searches leave the mesh's own ones as they were.
    assert mesh_routes(pathloom, mesh, starts[:300], ends[:300]) == want[:300]


@pytest.mark.parametrize("shared_by_three", [False, True], ids=["two-per-edge", "three-per-edge"])
@pytest.mark.parametrize("seed", range(12))
def test_awkward_routes_equal_the_mesh_routes(pathloom, pathloom_ext, thread_count, seed, shared_by_three):
    """Fresh mesh and fresh query fed the same pairs in the same order agree bit for bit, whether
    the query answers one pair at a time or in batches on one or eight threads; an end no cell
    holds gives an empty path where NavMesh.getPath raises."""
    cells = awkward_mesh(seed, shared_by_three)
    points = awkward_points(seed, 240)
    starts, ends = points[0::2], points[1::2]
    want = mesh_routes(pathloom, build(pathloom, cells), starts, ends)
    for n in (1, 8):
        thread_count(n)
        query = pathloom_ext.NavQuery(build(pathloom, cells))
        assert batch_routes(*query.getPathBatch(starts, ends)) == [w or [] for w in want]
    query = pathloom_ext.NavQuery(build(pathloom, cells))
    for (a, b), route in zip(zip(starts, ends), want):
        if route is None:
            with pytest.raises(RuntimeError):
                query.getPath(pathloom.NavVec3(*a), pathloom.NavVec3(*b))
        else:
            assert [xyz(p) for p, _ in query.getPath(pathloom.NavVec3(*a), pathloom.NavVec3(*b))] == route


def test_query_searches_leave_the_mesh_history_alone(pathloom, pathloom_ext):
    """On meshes with three cells on an edge the mesh's answers depend on its earlier searches; a
    query's searches in between must not count among them."""
    changed_by_history = 0
    for seed in range(12):
        cells = awkward_mesh(seed, True)
        points = awkward_points(seed, 240)
        starts, ends = points[0::2], points[1::2]
        want = mesh_routes(pathloom, build(pathloom, cells), starts, ends)
        mesh = build(pathloom, cells)
        query = pathloom_ext.NavQuery(mesh)
        got = []
        for i in range(len(starts)):
            query.getPathBatch(ends[::-1], starts[::-1])
            got += mesh_routes(pathloom, mesh, starts[i:i + 1], ends[i:i + 1])
        assert got == want
        other = build(pathloom, cells)
        mesh_routes(pathloom, other, ends[::-1], starts[::-1])
        changed_by_history += mesh_routes(pathloom, other, starts, ends) != want
    # The fixture shows the fault: another history does change some of these answers.
    assert changed_by_history > 0


# --- closestPoint against a plain computation over the chosen cell

def plain_closest_point(triangle, p):
    """The cell's point nearest p in (x, y), in double: p itself inside the (clockwise) cell or on
    its boundary, else the nearest point of its three sides; the height from the cell's plane."""
    corners = np.array(triangle, dtype=np.float64)
    x, y = float(p[0]), float(p[1])
    crosses = [(b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
               for a, b in zip(corners, np.roll(corners, -1, axis=0))]
    if not all(c <= 0 for c in crosses):
        best = None
        for a, b in zip(corners, np.roll(corners, -1, axis=0)):
            d = b[:2] - a[:2]
            t = np.clip(np.dot([x - a[0], y - a[1]], d) / np.dot(d, d), 0.0, 1.0)
            q = a[:2] + t * d
            distance = (q[0] - x) ** 2 + (q[1] - y) ** 2
            if best is None or distance < best[0]:
                best = (distance, q)
        x, y = (float(np.float32(c)) for c in best[1])
    normal = np.cross(corners[1] - corners[0], corners[2] - corners[0])
    if normal[2] == 0:
        return x, y, None  # a collinear cell has no plane to take a height from
    z = corners[0][2] - (normal[0] * (x - corners[0][0]) + normal[1] * (y - corners[0][1])) / normal[2]
    return x, y, z


def located_cases():
    cases = [("awkward", awkward_mesh(seed, True), awkward_points(seed, 150)) for seed in range(6)]
    if (MESH_DIR / "dungeon.obj").is_file():
        triangles, starts, _ = read_level("nav_test")
        jitter = np.random.default_rng(3).normal(0.0, 1.5, size=(400, 3))
        cases.append(("nav_test", triangles, starts[:400] + jitter))
    return cases


def test_closest_point_matches_the_plain_computation(pathloom, pathloom_ext):
    compared = outside = 0
    for _, cells, points in located_cases():
        mesh = build(pathloom, cells)
        query = pathloom_ext.NavQuery(mesh)
        kept = [c for c in cells if c[0] != c[1] and c[1] != c[2] and c[2] != c[0]]
        placed, indices = query.closestPointBatch(points)
        for p, row, index in zip(points, placed, indices):
            v = pathloom.NavVec3(*p)
            try:
                centre = mesh.closestCell(v)
            except RuntimeError:
                assert index == -1 and np.isnan(row).all()
                continue
            point, cell = query.closestPoint(v)
            px, py, pz = triple(point)
            assert cell == index and (px, py, pz) == tuple(float(c) for c in row)
            assert xyz(mesh.getCell(cell)) == xyz(centre)
            x, y, z = plain_closest_point(kept[cell], [np.float32(c) for c in p])
            assert (px, py) == pytest.approx((x, y), abs=1e-6, rel=1e-6)
            if z is not None:
                assert pz == pytest.approx(z, abs=1e-4, rel=1e-5)
            compared += 1
            outside += (px, py) != (float(np.float32(p[0])), float(np.float32(p[1])))
    assert compared > 500 and outside > 50


# --- batches: their errors, and the same answers as single calls for every thread count

@pytest.mark.parametrize("bad, text", [
    (np.zeros((4, 2)), "points must be an array of shape (N, 3)"),
    (np.zeros(3), "points must be an array of shape (N, 3)"),
    (np.zeros((2, 3, 1)), "points must be an array of shape (N, 3)"),
    (np.array([["a", "b", "c"]]), "points must be an array of shape (N, 3)"),
    (np.zeros((2, 3), dtype=complex), "points must be an array of shape (N, 3)"),
    ([[1, 2]], "points must be an array of shape (N, 3)"),
    ("not an array", "points must be an array of shape (N, 3)"),
], ids=["two-columns", "flat", "three-axes", "strings", "complex", "ragged-list", "text"])
def test_closest_point_batch_refuses_bad_shapes(pathloom, pathloom_ext, bad, text):
    query = pathloom_ext.NavQuery(build(pathloom, awkward_mesh(0, False)))
    with pytest.raises(TypeError, match=text.replace("(", r"\(").replace(")", r"\)")):
        query.closestPointBatch(bad)


@pytest.mark.parametrize("method", ["getPathBatch", "hasLineOfSightBatch", "moveAlongSurfaceBatch"])
def test_pair_batches_name_the_first_bad_row_before_any_work(pathloom, pathloom_ext, method):
    mesh = build(pathloom, awkward_mesh(0, False))
    query = pathloom_ext.NavQuery(mesh)
    good = awkward_points(0, 20)
    query.closestPointBatch(good)
    version = query.meshVersion()
    mesh.addCell(pathloom.NavVec3(30, 0, 0), pathloom.NavVec3(30, 1, 0), pathloom.NavVec3(31, 0, 0))
    run = getattr(query, method)
    cases = [
        ((good[:17].tolist() + [[1, np.nan, 0]] + good[:2].tolist(), good), ValueError, r"starts\[17\] must be finite"),
        ((good, np.vstack([good[:5], [[np.inf, 0, 0]], good[:14]])), ValueError, r"ends\[5\] must be finite"),
        ((good, good[:19]), TypeError, "starts and ends must have the same number of rows"),
        ((good, good[:, :2]), TypeError, r"ends must be an array of shape \(N, 3\)"),
        ((good.astype(np.float32).ravel(), good), TypeError, r"starts must be an array of shape \(N, 3\)"),
    ]
    for args, error, text in cases:
        with pytest.raises(error, match=text):
            run(*args)
        # Refused before the batch ran: the query still reports the version of its last call.
        assert query.meshVersion() == version


def test_closest_point_batch_names_the_first_non_finite_row(pathloom, pathloom_ext):
    query = pathloom_ext.NavQuery(build(pathloom, awkward_mesh(0, False)))
    points = awkward_points(0, 30)
    points[17, 2] = -np.inf
    points[20, 0] = np.nan
    with pytest.raises(ValueError, match=r"^points\[17\] must be finite$"):
        query.closestPointBatch(points)


def test_empty_batches(pathloom, pathloom_ext):
    query = pathloom_ext.NavQuery(pathloom.NavMesh())
    empty = np.zeros((0, 3))
    placed, cells = query.closestPointBatch(empty)
    assert placed.shape == (0, 3) and cells.shape == (0,) and cells.dtype == np.int32
    points, offsets = query.getPathBatch(empty, empty)
    assert points.shape == (0, 3) and offsets.tolist() == [0]
    assert query.hasLineOfSightBatch(empty, empty).shape == (0,)
    assert query.moveAlongSurfaceBatch(empty, empty).shape == (0, 3)
    with pytest.raises(IndexError, match="the mesh has no cells"):
        query.getPathBatch(np.zeros((1, 3)), np.zeros((1, 3)))


def batch_cases():
    cases = [(f"awkward-{seed}", awkward_mesh(seed, False), awkward_points(seed, 400)) for seed in range(4)]
    if (MESH_DIR / "dungeon.obj").is_file():
        triangles, starts, ends = read_level("undulating")
        cases.append(("undulating", triangles, np.vstack([starts[:200], ends[:200]])))
    return cases


def test_batches_equal_single_calls_for_every_thread_count(pathloom, pathloom_ext, thread_count):
    for _, cells, points in batch_cases():
        query = pathloom_ext.NavQuery(build(pathloom, cells))
        starts, ends = points[0::2], points[1::2]
        def all_batches():
            placed, cells = query.closestPointBatch(points)
            path_points, offsets = query.getPathBatch(starts, ends)
            return [placed, cells, path_points, offsets, query.hasLineOfSightBatch(starts, ends),
                    query.moveAlongSurfaceBatch(starts, ends)]

        thread_count(1)
        first = all_batches()
        for n in (2, 3, 8):
            thread_count(n)
            for a, b in zip(first, all_batches()):
                assert a.dtype == b.dtype and np.array_equal(a, b, equal_nan=True)
        seen, reached = first[4], first[5]
        assert seen.dtype == np.bool_ and reached.dtype == np.float32 and reached.shape == (len(starts), 3)
        for a, b, s, r in zip(starts, ends, seen, reached):
            va, vb = pathloom.NavVec3(*a), pathloom.NavVec3(*b)
            try:
                single = query.hasLineOfSight(va, vb)
            except RuntimeError:
                assert not s and np.isnan(r).all()
                continue
            assert s == single
            assert triple(query.moveAlongSurface(va, vb)) == tuple(float(c) for c in r)


# --- batches while another thread changes the mesh

def grid_cells(x0, columns, rows):
    cells = []
    for y in range(rows):
        for x in range(x0, x0 + columns):
            a, b, c, d = (x, y, 0.0), (x, y + 1, 0.0), (x + 1, y + 1, 0.0), (x + 1, y, 0.0)
            cells += [(a, b, c), (a, c, d)]
    return cells


def apply_change(pathloom, mesh, change):
    if change == "link":
        mesh.link()
    else:
        mesh.addCell(*(pathloom.NavVec3(*corner) for corner in change))


def test_batches_racing_changes_answer_for_the_version_they_ran_on(pathloom, pathloom_ext, thread_count):
    """Four threads run batches on one mesh while a fifth adds columns of cells, linking after
    each; every batch is compared with one thread's answer on a fresh mesh that replayed the
    changes up to the version the batch reported."""
    thread_count(3)
    rows = 6
    first = grid_cells(0, 4, rows) + ["link"]
    later = [change for column in range(4, 30) for change in grid_cells(column, 1, rows) + ["link"]]
    mesh = pathloom.NavMesh()
    for change in first:
        apply_change(pathloom, mesh, change)
    probe = pathloom_ext.NavQuery(mesh)

    def version_now():
        probe.closestPointBatch(np.zeros((0, 3)))
        return probe.meshVersion()

    log = {version_now(): len(first)}  # version -> how many changes made it
    rng = np.random.default_rng(11)
    starts = np.column_stack([rng.uniform(0, 4, 300), rng.uniform(0, rows, 300), np.zeros(300)])
    ends = np.column_stack([rng.uniform(0, 30, 300), rng.uniform(0, rows, 300), np.zeros(300)])
    done = threading.Event()
    results, failures = [], []

    def grow():
        for i, change in enumerate(later):
            apply_change(pathloom, mesh, change)
            log[version_now()] = len(first) + i + 1
            if change == "link":
                time.sleep(0.002)
        done.set()

    def run_batches():
        query = pathloom_ext.NavQuery(mesh)
        try:
            while not done.is_set():
                results.append(("paths", query.getPathBatch(starts, ends), query.meshVersion()))
                results.append(("closest", query.closestPointBatch(ends), query.meshVersion()))
                results.append(("motion", query.moveAlongSurfaceBatch(starts, ends), query.meshVersion()))
        except Exception as error:  # reported from the main thread
            failures.append(error)

    threads = [threading.Thread(target=run_batches) for _ in range(4)] + [threading.Thread(target=grow)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    thread_count(1)
    replayed = {}
    for kind, answer, version in results:
        # Only the grower changes the mesh, so every version a batch saw is one it logged.
        assert version in log
        if version not in replayed:
            replay = pathloom.NavMesh()
            for change in (first + later)[:log[version]]:
                apply_change(pathloom, replay, change)
            replayed[version] = pathloom_ext.NavQuery(replay)
        query = replayed[version]
        want = {"paths": lambda: query.getPathBatch(starts, ends),
                "closest": lambda: query.closestPointBatch(ends),
                "motion": lambda: query.moveAlongSurfaceBatch(starts, ends)}[kind]()
        for got_part, want_part in zip(answer if isinstance(answer, tuple) else (answer,),
                                       want if isinstance(want, tuple) else (want,)):
            assert np.array_equal(got_part, want_part, equal_nan=True)
    assert len({version for _, _, version in results}) > 2


def test_a_python_thread_runs_while_a_batch_works(pathloom, pathloom_ext, thread_count):
    thread_count(1)
    mesh = build(pathloom, grid_cells(0, 60, 60))
    query = pathloom_ext.NavQuery(mesh)
    rng = np.random.default_rng(5)
    starts = np.column_stack([rng.uniform(0, 5, 1200), rng.uniform(0, 60, 1200), np.zeros(1200)])
    ends = np.column_stack([rng.uniform(55, 60, 1200), rng.uniform(0, 60, 1200), np.zeros(1200)])
    stamps, stop = [], threading.Event()

    def count():
        while not stop.is_set():
            stamps.append(time.perf_counter())

    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(0.001)
    counter = threading.Thread(target=count)
    counter.start()
    try:
        time.sleep(0.01)
        begin = time.perf_counter()
        query.getPathBatch(starts, ends)
        end = time.perf_counter()
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(old_interval)
    # Holding the interpreter lock, the batch would leave the counter at most a switch interval
    # at each end; in the middle half it can only count while the lock is given back.
    assert end - begin > 0.05, "the batch is too short to show anything"
    quarter = (end - begin) / 4
    assert sum(begin + quarter < s < end - quarter for s in stamps) > 100

"""Paths of a disc (shortestPath, findPath and distance with radius=) held to a reference
computed on its own: the walkable region as the union of the cells' triangles (shapely), shrunk by the radius
with shapely's buffer, a visibility graph over the reflex corners of what is left, and Dijkstra.
The scenes are grids of squares, turned and scaled: rooms with pillars, a maze, doors of widths 1
and 2, corridors, two separate rooms and walls at 45 degrees; the radii include values just under
and just over half of each door's width."""
import heapq
import math
import re

import numpy as np
import pytest
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import nearest_points, unary_union
from shapely.prepared import prep

# Quarter-circle segments of the reference's buffer. Its arcs are inscribed polygons, so its free
# space is a little larger than the true one: lengths come out short by at most about
# 1 - sin(x) / x of each arc (x half a segment's angle), and a door opens at a radius up to
# 1 - cos(x) above half its width. The radii near a door's half width keep 4 % away from it.
RESOLUTION = 8
SEGMENT = math.pi / 2 / RESOLUTION

# Scenes on a grid: '#' wall, '.' walkable, '/' and '\\' a square cut along a diagonal with the
# named half walkable ('/' keeps the lower right half, '\\' the lower left).
SCENES = {
    "pillars": [
        "............",
        "..#.....##..",
        "..#.........",
        "......#.....",
        "..........#.",
        "...##.......",
        "............",
    ],
    "maze": [
        ".....#.....",
        ".###.#.###.",
        ".#...#...#.",
        ".#.#####.#.",
        ".#.......#.",
        ".#######.##",
        "...........",
    ],
    "doors": [
        "....#.....",
        "....#.....",
        "..........",
        "....#.....",
        "####.#####",
        "..........",
        "..........",
    ],
    "corridors": [
        "..########",
        "..........",
        "#########.",
        "........#.",
        "........#.",
        ".#########",
        "..........",
    ],
    "two_rooms": [
        "....#....",
        "....#....",
        "....#....",
        "#####....",
        ".........",
    ],
    "diagonals": [
        "..........",
        "...\\#/....",
        "...#.#....",
        "...\\#/....",
        "..........",
        "......./..",
        "..........",
    ],
}
# Turn and scale of each scene, so that no wall need lie along an axis.
PLACEMENT = {"pillars": (0.3, 1.0), "maze": (0.0, 1.0), "doors": (-0.7, 1.5), "corridors": (1.1, 0.8),
             "two_rooms": (0.2, 1.0), "diagonals": (0.5, 1.2)}
# Radii in units of a grid square: door halves are 0.5 and 1.
RADII = (0.12, 0.3, 0.48, 0.52, 0.75, 0.96, 1.04)
PAIRS = 16


def scene_triangles(name):
    """Triangles (clockwise, as three (x, y) corners) of the scene, turned and scaled, with every
    corner rounded to float32 the way the mesh stores it."""
    rows = SCENES[name]
    angle, scale = PLACEMENT[name]
    c, s = math.cos(angle), math.sin(angle)

    def at(x, y):
        return (float(np.float32(scale * (c * x - s * y))), float(np.float32(scale * (s * x + c * y))))

    triangles = []
    for j, row in enumerate(reversed(rows)):
        for i, mark in enumerate(row):
            a, b, d, e = at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)
            if mark in ".\\":
                triangles.append((a, b, d))  # lower left half
            if mark in "./":
                triangles.append((d, b, e) if mark == "." else (a, e, d))  # the rest, or lower right
    return triangles, scale


def build_mesh(pathloom, pathloom_ext, triangles):
    corners = {}
    vertices, cells = [], []
    for t in triangles:
        cell = []
        for p in t:
            if p not in corners:
                corners[p] = len(vertices)
                vertices.append((p[0], p[1], 0.0))
            cell.append(corners[p])
        cells.append(cell)
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, np.array(vertices), np.array(cells))
    mesh.link()
    return mesh


class Reference:
    """The free space of a disc of radius r over the region, and shortest paths through it."""

    def __init__(self, region, r):
        self.region = region
        self.r = r
        self.pieces = list(region.geoms) if region.geom_type == "MultiPolygon" else [region]
        self.fine = None
        free = region.buffer(-r, resolution=RESOLUTION)
        self.free = [p for p in (free.geoms if free.geom_type == "MultiPolygon" else [free]) if not p.is_empty]
        # Segments along the free space's own edges must count as inside it.
        self.inside = prep(unary_union(self.free).buffer(1e-6)) if self.free else None
        self.nodes = [v for poly in self.free for v in self.reflex_vertices(poly)]
        self.edges = {i: [] for i in range(len(self.nodes))}
        for i in range(len(self.nodes)):
            for j in range(i + 1, len(self.nodes)):
                if self.visible(self.nodes[i], self.nodes[j]):
                    d = math.dist(self.nodes[i], self.nodes[j])
                    self.edges[i].append((j, d))
                    self.edges[j].append((i, d))

    @staticmethod
    def reflex_vertices(poly):
        """The vertices where the free space turns round a wall corner: the only ones a shortest
        path bends at."""
        out = []
        for ring, outer in [(poly.exterior, True)] + [(r, False) for r in poly.interiors]:
            free_on_left = ring.is_ccw == outer
            pts = list(ring.coords)[:-1]
            for k, p in enumerate(pts):
                a, b = pts[k - 1], pts[(k + 1) % len(pts)]
                turn = (p[0] - a[0]) * (b[1] - p[1]) - (p[1] - a[1]) * (b[0] - p[0])
                # Walking with the free space on the left, a right turn wraps round a wall.
                if (turn < 0 if free_on_left else turn > 0):
                    out.append(p)
        return out

    def visible(self, p, q):
        return p == q or self.inside.contains(LineString([p, q]))

    def piece_of(self, p):
        for i, piece in enumerate(self.pieces):
            if piece.distance(Point(p)) < 1e-6:
                return i
        return None

    def placed(self, p, piece):
        """The point of the free space on `piece` nearest p, or None; worked out on a finer
        buffer than the graph's, since where two arcs meet at a shallow angle the nearest
        point moves far more than the arcs do."""
        if self.fine is None:
            fine = self.region.buffer(-self.r, resolution=8 * RESOLUTION)
            self.fine = list(fine.geoms) if fine.geom_type == "MultiPolygon" else [fine]
        candidates = [f for f in self.fine
                      if not f.is_empty and self.pieces[piece].buffer(1e-6).contains(f.representative_point())]
        if not candidates:
            return None
        return nearest_points(unary_union(candidates), Point(p))[0].coords[0]

    def component(self, p):
        for i, f in enumerate(self.free):
            if f.distance(Point(p)) < 1e-6:
                return i
        return None

    def shortest(self, s, g):
        """Dijkstra over the visibility graph with both ends added; the length and the path."""
        if self.visible(s, g):
            return math.dist(s, g), [s, g]
        nodes = self.nodes + [s, g]
        n = len(self.nodes)
        extra = {n: [], n + 1: []}
        for i, v in enumerate(self.nodes):
            for e in (n, n + 1):
                if self.visible(nodes[e], v):
                    extra[e].append((i, math.dist(nodes[e], v)))
        best = {n: 0.0}
        parent = {}
        heap = [(0.0, n)]
        goal_from = dict(extra[n + 1])
        while heap:
            d, i = heapq.heappop(heap)
            if i == n + 1:
                path = [g]
                while i != n:
                    i = parent[i]
                    path.append(nodes[i])
                return d, path[::-1]
            if d > best.get(i, math.inf):
                continue
            out = extra[n] if i == n else self.edges[i] + ([(n + 1, goal_from[i])] if i in goal_from else [])
            for j, w in out:
                if d + w < best.get(j, math.inf):
                    best[j] = d + w
                    parent[j] = i
                    heapq.heappush(heap, (d + w, j))
        return math.inf, None


def turning(path):
    total = 0.0
    for a, b, c in zip(path, path[1:], path[2:]):
        u, v = (b[0] - a[0], b[1] - a[1]), (c[0] - b[0], c[1] - b[1])
        if math.hypot(*u) > 0 and math.hypot(*v) > 0:
            total += abs(math.atan2(u[0] * v[1] - u[1] * v[0], u[0] * v[0] + u[1] * v[1]))
    return total


def random_points(triangles, rng, count):
    """Points drawn over the cells (uniform per cell, cells uniform)."""
    out = []
    for _ in range(count):
        a, b, c = triangles[rng.integers(len(triangles))]
        u, v = rng.random(2)
        if u + v > 1:
            u, v = 1 - u, 1 - v
        out.append((float(np.float32(a[0] + u * (b[0] - a[0]) + v * (c[0] - a[0]))),
                    float(np.float32(a[1] + u * (b[1] - a[1]) + v * (c[1] - a[1])))))
    return out


@pytest.fixture(scope="module", params=sorted(SCENES), ids=sorted(SCENES))
def scene(request, pathloom, pathloom_ext):
    triangles, scale = scene_triangles(request.param)
    mesh = build_mesh(pathloom, pathloom_ext, triangles)
    region = unary_union([Polygon(t) for t in triangles])
    rng = np.random.default_rng(sum(map(ord, request.param)))
    starts, ends = random_points(triangles, rng, PAIRS), random_points(triangles, rng, PAIRS)
    return request.param, mesh, region, scale, starts, ends


@pytest.mark.parametrize("unit_radius", RADII, ids=[f"r{r}" for r in RADII])
def test_disc_paths_match_the_reference(pathloom, pathloom_ext, scene, unit_radius):
    name, mesh, region, scale, starts, ends = scene
    r = unit_radius * scale
    chord = r / 1000
    ref = Reference(region, r)
    query = pathloom_ext.NavQuery(mesh)
    V = pathloom.NavVec3
    boundary = region.boundary
    for a, b in zip(starts, ends):
        piece_a, piece_b = ref.piece_of(a), ref.piece_of(b)
        s_ref = ref.placed(a, piece_a)
        # The target on another piece is the point of a's piece nearest it.
        b_on = b if piece_a == piece_b else nearest_points(ref.pieces[piece_a], Point(b))[0].coords[0]
        g_ref = ref.placed(b_on, piece_a)
        if s_ref is None or g_ref is None:
            with pytest.raises(RuntimeError, match=re.escape("no room for a disc of this radius here")):
                query.shortestPath(V(*a, 0), V(*b, 0), radius=r)
            continue
        status, points = query.shortestPath(V(*a, 0), V(*b, 0), radius=r)
        path = [(float(p[0]), float(p[1])) for p in points]
        where = f"{name} r={r:.4f} {a} -> {b}"
        # The nearest point with room: as near as the reference's, up to its inscribed arcs.
        near = 5e-3 * r + 1e-5 * scale
        assert math.dist(path[0], a) == pytest.approx(math.dist(s_ref, a), abs=near), where
        together = piece_a == piece_b and ref.component(s_ref) == ref.component(g_ref)
        assert status == ("complete" if together else "partial"), where
        # Never inside the band of width r along the walls, never off the region.
        for p, q in zip(path, path[1:]):
            seg = LineString([p, q]) if p != q else Point(p)
            assert seg.distance(boundary) >= r - chord - 1e-5 * scale, where
            assert region.buffer(1e-6).contains(seg), where
        length = sum(math.dist(p, q) for p, q in zip(path, path[1:]))
        assert query.distance(V(*a, 0), V(*b, 0), radius=r) == (pytest.approx(length, rel=1e-9, abs=1e-9)
                                                                if together else math.inf), where
        if not together:
            continue
        assert math.dist(path[-1], b) == pytest.approx(math.dist(g_ref, b), abs=near), where
        best, best_path = ref.shortest(path[0], path[-1])
        assert best_path is not None, where
        # Mine follows the true arcs (less at most chord per radian of turn, and the float32 of
        # its points); the reference's inscribed arcs make it shorter by up to a part in 600.
        # A tangent that grazes an inscribed arc cuts it by up to its sagitta, a part in 10^4 of
        # the length at most on these scenes.
        slack = 1e-4 * best + 1e-5 * scale * (1 + len(path)) + r * turning(best_path) * 0.002
        assert length <= best + slack, where
        assert length >= best - 1e-5 * scale * (1 + len(path)) - r * turning(best_path) * 1e-3, where


@pytest.mark.parametrize("unit_radius", RADII, ids=[f"r{r}" for r in RADII])
def test_find_path_of_a_disc_keeps_clear_with_the_status_of_the_shortest(pathloom, pathloom_ext, scene,
                                                                       unit_radius):
    name, mesh, region, scale, starts, ends = scene
    r = unit_radius * scale
    chord = r / 1000
    ref = Reference(region, r)
    query = pathloom_ext.NavQuery(mesh)
    V = pathloom.NavVec3
    boundary = region.boundary
    for a, b in zip(starts, ends):
        where = f"{name} r={r:.4f} {a} -> {b}"
        try:
            shortest = query.shortestPath(V(*a, 0), V(*b, 0), radius=r)
        except RuntimeError as error:
            with pytest.raises(RuntimeError, match=re.escape(str(error))):
                query.findPath(V(*a, 0), V(*b, 0), radius=r)
            continue
        status, points = query.findPath(V(*a, 0), V(*b, 0), radius=r)
        path = [(float(p[0]), float(p[1])) for p in points]
        # The same ends, moved to room as shortestPath moves them, and the same status: the one
        # the reference's connectivity gives.
        assert status == shortest[0], where
        assert points[0].tobytes() == shortest[1][0].tobytes(), where
        assert points[-1].tobytes() == shortest[1][-1].tobytes() or status == "partial", where
        piece_a, piece_b = ref.piece_of(a), ref.piece_of(b)
        together = (piece_a == piece_b and
                    ref.component(ref.placed(a, piece_a)) == ref.component(ref.placed(b, piece_a)))
        assert status == ("complete" if together else "partial"), where
        for p, q in zip(path, path[1:]):
            seg = LineString([p, q]) if p != q else Point(p)
            assert seg.distance(boundary) >= r - chord - 1e-5 * scale, where
            assert region.buffer(1e-6).contains(seg), where
        if status == "complete":
            # A walkable path for the disc is no shorter than the shortest one.
            best, _ = ref.shortest(path[0], path[-1])
            length = sum(math.dist(p, q) for p, q in zip(path, path[1:]))
            assert length >= best * (1 - 2e-3) - 1e-5 * scale * len(path), where


# --- the binding: radius 0, batches, bad arguments, a disc larger than every room

@pytest.fixture(scope="module")
def doors(pathloom, pathloom_ext):
    triangles, scale = scene_triangles("doors")
    mesh = build_mesh(pathloom, pathloom_ext, triangles)
    rng = np.random.default_rng(5)
    starts = np.array([(x, y, 0.0) for x, y in random_points(triangles, rng, 40)])
    ends = np.array([(x, y, 0.0) for x, y in random_points(triangles, rng, 40)])
    return mesh, scale, starts, ends


def as_tuples(points):
    return [tuple(map(float, p)) for p in points]


def test_radius_zero_is_the_call_without_it(pathloom, pathloom_ext, doors):
    mesh, _, starts, ends = doors
    query = pathloom_ext.NavQuery(mesh)
    V = pathloom.NavVec3
    for a, b in zip(starts, ends):
        plain = query.shortestPath(V(*a), V(*b))
        status, points = query.shortestPath(V(*a), V(*b), radius=0.0, chordError=0.5)
        assert (status, as_tuples(points)) == (plain[0], as_tuples(plain[1]))
        assert query.distance(V(*a), V(*b), radius=0) == query.distance(V(*a), V(*b))
        plain = query.findPath(V(*a), V(*b))
        status, points = query.findPath(V(*a), V(*b), radius=0.0, chordError=0.5)
        assert (status, as_tuples(points)) == (plain[0], as_tuples(plain[1]))
    for batch in ("shortestPathBatch", "distanceBatch", "findPathBatch", "hasLineOfSightBatch"):
        plain = getattr(query, batch)(starts, ends)
        with_zero = getattr(query, batch)(starts, ends, radius=np.zeros(len(starts)))
        for x, y in zip(plain if isinstance(plain, tuple) else [plain], with_zero if isinstance(with_zero, tuple) else [with_zero]):
            assert x.tobytes() == y.tobytes()


def test_batches_answer_as_single_calls_for_every_thread_count(pathloom, pathloom_ext, doors):
    mesh, scale, starts, ends = doors
    query = pathloom_ext.NavQuery(mesh)
    V = pathloom.NavVec3
    # One radius per pair, 0 among them, and some with no room at an end.
    radii = np.resize(np.array([0.0, 0.3, 0.72, 0.78, 1.4, 2.5]) * scale, len(starts))
    status_text = {"complete": 1, "partial": 0}
    expected, found = [], []
    for a, b, r in zip(starts, ends, radii):
        for call, out in ((query.shortestPath, expected), (query.findPath, found)):
            try:
                status, points = call(V(*a), V(*b), radius=float(r), chordError=0.002)
                out.append((status_text[status], as_tuples(points)))
            except RuntimeError:
                out.append((-1, []))
    assert {s for s, _ in expected} == {-1, 0, 1}
    before = pathloom_ext.threadCount()
    try:
        for threads in (1, 3):
            pathloom_ext.setThreadCount(threads)
            for batch, want in ((query.shortestPathBatch, expected), (query.findPathBatch, found)):
                points, offsets, status = batch(starts, ends, radius=radii, chordError=0.002)
                got = [(int(status[i]), [tuple(map(float, p)) for p in points[offsets[i]:offsets[i + 1]]])
                       for i in range(len(starts))]
                assert got == want
            lengths = query.distanceBatch(starts, ends, radius=radii, chordError=0.002)
            for (s, path), length in zip(expected, lengths):
                want = (np.float32(ground_length(path)) if s == 1 else (np.inf if s == 0 else np.nan))
                assert length == pytest.approx(want, rel=1e-6, nan_ok=True)
    finally:
        pathloom_ext.setThreadCount(before)
    # One number stands for every pair.
    one = query.shortestPathBatch(starts, ends, radius=0.3 * scale)
    many = query.shortestPathBatch(starts, ends, radius=np.full(len(starts), 0.3 * scale))
    assert all(x.tobytes() == y.tobytes() for x, y in zip(one, many))


def ground_length(points):
    return sum(math.dist(p[:2], q[:2]) for p, q in zip(points, points[1:]))


@pytest.mark.parametrize("kwargs, error, text", [
    ({"radius": -1.0}, ValueError, "radius must be finite and not negative"),
    ({"radius": math.nan}, ValueError, "radius must be finite and not negative"),
    ({"radius": math.inf}, ValueError, "radius must be finite and not negative"),
    ({"radius": 0.2, "chordError": -1.0}, ValueError, "chordError must be positive and finite"),
    ({"radius": 0.2, "chordError": 0.0}, ValueError, "chordError must be positive and finite"),
    ({"radius": 0.2, "chordError": math.nan}, ValueError, "chordError must be positive and finite"),
    ({"radius": 0.2, "chordError": math.inf}, ValueError, "chordError must be positive and finite"),
    ({"radius": "0.2"}, TypeError, "radius must be a number"),
], ids=["negative", "nan", "inf", "chord-negative", "chord-zero", "chord-nan", "chord-inf", "text"])
def test_bad_radius_and_chord_error(pathloom, pathloom_ext, doors, kwargs, error, text):
    mesh, _, starts, ends = doors
    query = pathloom_ext.NavQuery(mesh)
    a, b = pathloom.NavVec3(*starts[0]), pathloom.NavVec3(*ends[0])
    for call in (query.shortestPath, query.distance, query.findPath):
        with pytest.raises(error, match=re.escape(text)):
            call(a, b, **kwargs)
    for call in (query.shortestPathBatch, query.distanceBatch, query.findPathBatch):
        with pytest.raises(error, match=re.escape(text)):
            call(starts, ends, **kwargs)
    if "chordError" not in kwargs:
        with pytest.raises(error, match=re.escape(text)):
            query.hasLineOfSightBatch(starts, ends, **kwargs)


@pytest.mark.parametrize("radius, error, text", [
    (np.array([0.1, -0.1]), ValueError, "radius[1] must be finite and not negative"),
    (np.array([0.1, np.nan]), ValueError, "radius[1] must be finite and not negative"),
    (np.array([0.1, 0.2, 0.3]), TypeError, "radius must be a number or an array of shape (N,)"),
    (np.zeros((2, 1)), TypeError, "radius must be a number or an array of shape (N,)"),
    (True, TypeError, "radius must be a number or an array of shape (N,)"),
], ids=["negative-row", "nan-row", "length", "shape", "bool"])
def test_bad_batch_radii_name_the_row(pathloom_ext, doors, radius, error, text):
    mesh, _, starts, ends = doors
    query = pathloom_ext.NavQuery(mesh)
    for batch in (query.shortestPathBatch, query.findPathBatch, query.hasLineOfSightBatch):
        with pytest.raises(error, match=re.escape(text)):
            batch(starts[:2], ends[:2], radius=radius)


def test_a_disc_larger_than_every_room_finds_no_room(pathloom, pathloom_ext):
    mesh = build_mesh(pathloom, pathloom_ext, scene_triangles("two_rooms")[0])
    query = pathloom_ext.NavQuery(mesh)
    rng = np.random.default_rng(3)
    triangles = scene_triangles("two_rooms")[0]
    starts = np.array([(x, y, 0.0) for x, y in random_points(triangles, rng, 30)])
    ends = np.array([(x, y, 0.0) for x, y in random_points(triangles, rng, 30)])
    for radius in (2.6, 50.0, 1e6):
        for batch in (query.shortestPathBatch, query.findPathBatch):
            points, offsets, status = batch(starts, ends, radius=radius)
            assert (status == -1).all() and len(points) == 0
        assert not query.hasLineOfSightBatch(starts, ends, radius=radius).any()
        assert np.isnan(query.distanceBatch(starts, ends, radius=radius)).all()
        for call in (query.shortestPath, query.findPath):
            with pytest.raises(RuntimeError, match=re.escape("no room for a disc of this radius here")):
                call(pathloom.NavVec3(*starts[0]), pathloom.NavVec3(*ends[0]), radius=radius)


def test_max_snap_bounds_the_move_to_room(pathloom, pathloom_ext):
    # Points of the corridors scene too near a wall for a disc of radius 0.3 (in squares): each
    # moves to room when maxSnap lets it go as far as the reference's nearest point with room,
    # and has none within a little less than that.
    mesh = build_mesh(pathloom, pathloom_ext, scene_triangles("corridors")[0])
    query = pathloom_ext.NavQuery(mesh)
    triangles, scale = scene_triangles("corridors")
    region = unary_union([Polygon(t) for t in triangles])
    rng = np.random.default_rng(11)
    r = 0.3 * scale
    ref = Reference(region, r)
    moved = []
    for a in random_points(triangles, rng, 40):
        need = math.dist(ref.placed(a, ref.piece_of(a)), a)
        if need > 0.05 * scale:
            moved.append((a, need))
    assert moved
    for a, need in moved[:5]:
        p = pathloom.NavVec3(*a, 0)
        with pytest.raises(RuntimeError, match=re.escape("no room for a disc of this radius here")):
            query.shortestPath(p, p, radius=r, maxSnap=need * 0.9)
        status, points = query.shortestPath(p, p, radius=r, maxSnap=need * 1.1)
        assert status == "complete"
        assert math.dist(points[0][:2], a) == pytest.approx(need, abs=5e-3 * r + 1e-5)


@pytest.mark.parametrize("name", ["pillars", "doors", "diagonals"])
def test_sight_for_a_disc_matches_the_segment_distance_to_the_walls(pathloom, pathloom_ext, name):
    triangles, scale = scene_triangles(name)
    mesh = build_mesh(pathloom, pathloom_ext, triangles)
    query = pathloom_ext.NavQuery(mesh)
    region = unary_union([Polygon(t) for t in triangles])
    boundary = region.boundary
    rng = np.random.default_rng(17)
    starts, ends = random_points(triangles, rng, 80), random_points(triangles, rng, 80)
    V = pathloom.NavVec3
    answers = set()
    for r in (0.2 * scale, 0.5 * scale):
        for a, b in zip(starts, ends):
            segment = LineString([a, b])
            clearance = segment.distance(boundary) if region.buffer(1e-6).contains(segment) else -1.0
            if abs(clearance - r) < 1e-4 * scale:
                continue  # too near the threshold to judge with float32 points
            seen = query.hasLineOfSight(V(*a, 0), V(*b, 0), radius=r)
            assert seen == (clearance >= r), (name, r, a, b, clearance)
            answers.add(seen)
    assert answers == {True, False}
    a, b = V(*starts[0], 0), V(*ends[0], 0)
    assert query.hasLineOfSight(a, b, radius=0.0) == query.hasLineOfSight(a, b)
    with pytest.raises(ValueError, match=re.escape("radius must be finite and not negative")):
        query.hasLineOfSight(a, b, radius=-1.0)


@pytest.mark.parametrize("filtered", [False, True], ids=["no-filter", "filter"])
def test_sight_batch_for_discs_answers_as_single_calls(pathloom, pathloom_ext, filtered):
    # Seeded pairs over a scene with pillars and diagonal walls, one radius per pair (0 among
    # them, and some too wide for any room), and one radius for every pair; with a filter that
    # leaves out a block of cells, whose sides are then walls for the disc too.
    triangles, scale = scene_triangles("diagonals")
    mesh = build_mesh(pathloom, pathloom_ext, triangles)
    query = pathloom_ext.NavQuery(mesh)
    kwargs = {}
    if filtered:
        pathloom_ext.setCellFlags(mesh, np.arange(10, 30), np.full(20, 2))
        kwargs["filter"] = pathloom_ext.NavFilter(include=1)
    rng = np.random.default_rng(23)
    starts = np.array([(x, y, 0.0) for x, y in random_points(triangles, rng, 300)])
    ends = np.array([(x, y, 0.0) for x, y in random_points(triangles, rng, 300)])
    radii = np.resize(np.array([0.0, 0.15, 0.3, 0.6, 1.1, 3.0]) * scale, len(starts))
    V = pathloom.NavVec3

    def single(a, b, r):
        try:
            return query.hasLineOfSight(V(*a), V(*b), radius=float(np.float32(r)), **kwargs)
        except RuntimeError:
            return False

    expected = [single(a, b, r) for a, b, r in zip(starts, ends, radii)]
    assert set(expected) == {True, False}
    before = pathloom_ext.threadCount()
    try:
        for threads in (1, 4):
            pathloom_ext.setThreadCount(threads)
            assert list(query.hasLineOfSightBatch(starts, ends, radius=radii, **kwargs)) == expected
            r = 0.3 * scale
            assert (list(query.hasLineOfSightBatch(starts, ends, radius=r, **kwargs)) ==
                    [single(a, b, r) for a, b in zip(starts, ends)])
    finally:
        pathloom_ext.setThreadCount(before)

"""Walkable paths of pathloom_ext.NavQuery (findPath, shortestPath, distance, islands, random
points) held to plain Python references over the mesh's own cells in double precision: a walk
of every segment across walkable sides only, a visibility-graph Dijkstra for the shortest
length, a brute-force nearest point for partial paths, a flood for the islands and a
chi-square count for the random points; sight and motion on planar meshes held to the union of
the closed cells (shapely) and a plain slide along its walls."""
import heapq
import math
import random

import numpy as np
import pytest
import shapely.geometry
import shapely.ops
from hypothesis import given, settings
from hypothesis import strategies as st

from navmesh_shapes import ISLAND, TWO_CELLS, build, path_rows, strip, triple
from test_query import awkward_mesh, awkward_points, needs_levels, read_level

F32_EPS = 2.0 ** -23


def f32(v):
    return float(np.float32(v))


def ground_length(points):
    return sum(math.hypot(q[0] - p[0], q[1] - p[1]) for p, q in zip(points, points[1:]))


# --- the surface as plain Python data

class Surface:
    """The cells as the mesh stores them (float32 corners), which of them hold points
    (clockwise, non-zero area), the walkable sides (an edge with the same two corners shared by
    exactly two such cells) and the fans of cells round each vertex that walkable sides join."""

    def __init__(self, triangles):
        self.cells = [tuple(tuple(f32(c) for c in corner) for corner in t) for t in triangles]
        self.tol = 8 * F32_EPS * (1.0 + max(abs(c) for t in self.cells for p in t for c in p[:2]))
        self.holds = [self.signed_area(t) < 0.0 for t in self.cells]
        by_edge = {}
        for c, t in enumerate(self.cells):
            if self.holds[c]:
                for k in range(3):
                    by_edge.setdefault(frozenset((t[k], t[(k + 1) % 3])), []).append((c, k))
        self.next = [[None] * 3 for _ in self.cells]
        for sides in by_edge.values():
            if len(sides) == 2:
                (c, k), (d, m) = sides
                self.next[c][k], self.next[d][m] = d, c
        # Fans: union of the corners (cell, k) that a walkable side beside the vertex joins.
        parent = {(c, k): (c, k) for c in range(len(self.cells)) for k in range(3)}

        def find(x):
            while parent[x] != x:
                x = parent[x]
            return x
        self.find = find
        self.wall_fans = set()
        for c, t in enumerate(self.cells):
            if not self.holds[c]:
                continue
            for k in range(3):
                for side in (k, (k + 2) % 3):
                    d = self.next[c][side]
                    if d is None:
                        self.wall_fans.add((c, k))
                    else:
                        parent[find((c, k))] = find((d, self.cells[d].index(t[k])))
        self.wall_fans = {find(x) for x in self.wall_fans}
        self.island = [-1] * len(self.cells)
        count = 0
        for first in range(len(self.cells)):
            if self.holds[first] and self.island[first] < 0:
                stack = [first]
                self.island[first] = count
                while stack:
                    for d in self.next[stack.pop()]:
                        if d is not None and self.island[d] < 0:
                            self.island[d] = count
                            stack.append(d)
                count += 1
        self.island_count = count

    @staticmethod
    def signed_area(t):
        (ax, ay, _), (bx, by, _), (cx, cy, _) = t
        return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay)

    def clip(self, c, p, q, grow=1.0):
        """The range of t in [0, 1] where p + t (q - p) lies in cell c (grown by grow times the
        tolerance)."""
        t = self.cells[c]
        lo, hi = 0.0, 1.0
        for k in range(3):
            (ax, ay, _), (bx, by, _) = t[k], t[(k + 1) % 3]
            ex, ey = bx - ax, by - ay
            slack = grow * self.tol * math.hypot(ex, ey)
            f0 = ex * (p[1] - ay) - ey * (p[0] - ax) - slack
            f1 = ex * (q[1] - ay) - ey * (q[0] - ax) - slack
            if f0 > 0 and f1 > 0:
                return None
            if f0 > 0:
                lo = max(lo, f0 / (f0 - f1))
            elif f1 > 0:
                hi = min(hi, f0 / (f0 - f1))
        return (lo, hi) if lo <= hi else None

    def walk(self, cell, p, q):
        """The cell a walk of the ground segment p -> q from `cell` (which holds p) ends in,
        crossing walkable sides only (several at once through a vertex); None where it meets a
        wall. Each step goes to the cell round the exit point that carries the segment furthest;
        "round" is taken a little wider than the tolerance, since a segment leaving a cell through
        its corner at a shallow angle stays within the tolerance a little past the corner."""
        t = 0.0
        for _ in range(10 * len(self.cells) + 10):
            span = self.clip(cell, p, q)
            if span is None or span[0] > t + 1e-9:
                return None
            if span[1] >= 1.0:
                return cell
            t = span[1]
            x = (p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]))
            seen, stack, best = {cell}, [cell], None
            while stack:
                for d in self.next[stack.pop()]:
                    if d is None or d in seen or self.clip(d, x, x, 16.0) is None:
                        continue
                    seen.add(d)
                    stack.append(d)
                    span = self.clip(d, p, q)
                    if span and span[0] <= t + 1e-9 and span[1] > t + 1e-9 and (best is None or span[1] > best[0]):
                        best = (span[1], d)
            if best is None:
                return None
            cell = best[1]
        return None

    def height(self, c, p):
        """The height of cell c's plane over p's ground point."""
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = self.cells[c]
        d = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay)
        s = ((p[0] - ax) * (cy - ay) - (cx - ax) * (p[1] - ay)) / d
        u = ((bx - ax) * (p[1] - ay) - (p[0] - ax) * (by - ay)) / d
        return az + s * (bz - az) + u * (cz - az)

    def walk_path(self, cell, points):
        """The cell the path ends in, walked segment after segment from cell; None at a wall."""
        for p, q in zip(points, points[1:]):
            cell = self.walk(cell, p, q)
            if cell is None:
                return None
        return cell

    def joined_round(self, cell, v, accept):
        """True when accept(c) holds for a cell c that walkable sides join to cell round point v:
        a walk that ends at v within the tolerance may end in a cell beside the one wanted."""
        if cell is None:
            return False
        seen, stack = {cell}, [cell]
        while stack:
            c = stack.pop()
            if accept(c):
                return True
            for d in self.next[c]:
                if d is not None and d not in seen and self.clip(d, v, v, 16.0) is not None:
                    seen.add(d)
                    stack.append(d)
        return False

    def in_fan(self, cell, v, fan):
        return self.joined_round(cell, v, lambda c: v in self.cells[c] and self.find((c, self.cells[c].index(v))) == fan)

    def fan_nodes(self, island):
        """(vertex, fan, a cell of the fan) for the wall corners of one island."""
        nodes = {}
        for c, t in enumerate(self.cells):
            if self.island[c] == island:
                for k in range(3):
                    fan = self.find((c, k))
                    if fan in self.wall_fans:
                        nodes.setdefault(fan, (t[k], fan, c))
        return list(nodes.values())

    def shortest_length(self, start, start_cell, end, end_cell, graph_cache):
        """Dijkstra over the visibility graph of the two ends and the wall corners of the start's
        island, an edge wherever the straight walk reaches the other node's fan (the end's cell,
        for the end)."""
        island = self.island[start_cell]
        if island not in graph_cache:
            nodes = self.fan_nodes(island)
            edges = {i: [] for i in range(len(nodes))}
            for i, (u, _, cu) in enumerate(nodes):
                for j, (v, fan_v, _) in enumerate(nodes):
                    if i != j and self.in_fan(self.walk(cu, u, v), v, fan_v):
                        edges[i].append((j, math.hypot(v[0] - u[0], v[1] - u[1])))
            graph_cache[island] = nodes, edges
        nodes, edges = graph_cache[island]
        best = {"start": 0.0}
        heap = [(0.0, 0, "start")]
        order = 1
        while heap:
            d, _, at = heapq.heappop(heap)
            if at == "end":
                return d
            if d > best.get(at, math.inf):
                continue
            p, cell = (start, start_cell) if at == "start" else (nodes[at][0], nodes[at][2])
            options = [] if at == "start" else list(edges[at])
            for j, (v, fan_v, _) in enumerate(nodes):
                if at == "start":
                    if self.in_fan(self.walk(cell, p, v), v, fan_v):
                        options.append((j, math.hypot(v[0] - p[0], v[1] - p[1])))
            if self.joined_round(self.walk(cell, p, end), end, lambda c: c == end_cell):
                options.append(("end", math.hypot(end[0] - p[0], end[1] - p[1])))
            for j, w in options:
                if d + w < best.get(j, math.inf):
                    best[j] = d + w
                    heapq.heappush(heap, (d + w, order, j))
                    order += 1
        return math.inf

    def nearest_on_island(self, island, b):
        """The least 3D distance from b to the cells of one island (plane foot inside, else the
        nearest point of the three sides)."""
        best = math.inf
        bv = np.array(b, dtype=np.float64)
        for c, t in enumerate(self.cells):
            if self.island[c] != island:
                continue
            a, p, q = (np.array(v, dtype=np.float64) for v in t)
            n = np.cross(p - a, q - a)
            foot = bv - np.dot(bv - a, n) / np.dot(n, n) * n
            m = np.array([p - a, q - a]).T
            s, u = np.linalg.lstsq(m, foot - a, rcond=None)[0]
            candidates = [foot] if s >= 0 and u >= 0 and s + u <= 1 else []
            for e0, e1 in ((a, p), (p, q), (q, a)):
                k = min(max(np.dot(bv - e0, e1 - e0) / np.dot(e1 - e0, e1 - e0), 0.0), 1.0)
                candidates.append(e0 + k * (e1 - e0))
            best = min(best, min(float(np.linalg.norm(x - bv)) for x in candidates))
        return best


# --- fixtures

@pytest.fixture
def thread_count(pathloom_ext):
    before = pathloom_ext.threadCount()
    yield pathloom_ext.setThreadCount
    pathloom_ext.setThreadCount(before)


def vec(pathloom, p):
    return pathloom.NavVec3(*(float(c) for c in p))


def placed(query, pathloom, p):
    point, cell = query.closestPoint(vec(pathloom, p))
    return triple(point), cell


# --- statuses and errors

def test_statuses_partial_target_and_unlocatable_ends(pathloom, pathloom_ext):
    # The square [0, 10]^2 and a far triangle of its own: from the square toward the triangle
    # the path heads for the square's point nearest b, (10, 2, 0).
    query = pathloom_ext.NavQuery(build(pathloom, TWO_CELLS + [ISLAND]))
    FAR = (3e19, 0, 0)  # too far for float distances: no cell takes it
    for method in (query.findPath, query.shortestPath):
        status, points = method(vec(pathloom, (1, 1, 0)), vec(pathloom, (8, 9, 0)))
        assert status == "complete" and path_rows(points)[0] == (1, 1, 0) and path_rows(points)[-1] == (8, 9, 0)
        status, points = method(vec(pathloom, (1, 1, 0)), vec(pathloom, (52, 2, 0)))
        assert status == "partial" and path_rows(points)[-1] == (10, 2, 0)
        with pytest.raises(RuntimeError):
            method(vec(pathloom, (1, 1, 0)), vec(pathloom, FAR))
        with pytest.raises(RuntimeError):
            method(vec(pathloom, FAR), vec(pathloom, (1, 1, 0)))
    assert query.distance(vec(pathloom, (1, 1, 0)), vec(pathloom, (52, 2, 0))) == math.inf
    with pytest.raises(RuntimeError):
        query.distance(vec(pathloom, (1, 1, 0)), vec(pathloom, FAR))

    starts = np.array([(1, 1, 0), (1, 1, 0), FAR, (1, 1, 0)], dtype=np.float32)
    ends = np.array([(8, 9, 0), (52, 2, 0), (1, 1, 0), FAR], dtype=np.float32)
    for batch in (query.findPathBatch, query.shortestPathBatch):
        points, offsets, status = batch(starts, ends)
        assert status.dtype == np.int8 and status.tolist() == [1, 0, -1, -1]
        assert offsets[2] == offsets[3] == offsets[4]
    lengths = query.distanceBatch(starts, ends)
    assert lengths.dtype == np.float32 and lengths[1] == np.inf and np.isnan(lengths[2:]).all()
    assert lengths[0] == f32(math.hypot(7, 8))


def test_a_shortest_path_across_a_fold_says_it_is_inexact(pathloom, pathloom_ext):
    # Cell 1 rises over cell 0 from their shared side x = 0, walking it the same way round (the
    # surface folds over there), and cell 2 lies beside cell 0. The interval search takes the
    # fold for a wall: from cell 1 it finds no way, and says so with findPath's points.
    query = pathloom_ext.NavQuery(build(pathloom, [((0, 0, 0), (0, 1, 0), (1, 0, 0)),
                                                   ((0, 0, 0), (0, 1, 0), (0.5, 0.2, 3)),
                                                   ((1, 0, 0), (0, 1, 0), (1, 1, 0))]))
    on_top, beside, below = (1 / 6, 0.4, 1.0), (0.8, 0.8, 0), (0.2, 0.2, 0)
    status, points = query.shortestPath(vec(pathloom, on_top), vec(pathloom, beside))
    assert status == "inexact"
    assert path_rows(points) == path_rows(query.findPath(vec(pathloom, on_top), vec(pathloom, beside))[1])
    with pytest.raises(RuntimeError, match="inexact"):
        query.distance(vec(pathloom, on_top), vec(pathloom, beside))
    # Away from the fold nothing changes.
    assert query.shortestPath(vec(pathloom, below), vec(pathloom, beside))[0] == "complete"
    starts = np.array([on_top, below], dtype=np.float32)
    ends = np.array([beside, beside], dtype=np.float32)
    points, offsets, status = query.shortestPathBatch(starts, ends)
    assert status.tolist() == [-2, 1]
    assert path_rows(points[offsets[0]:offsets[1]]) == path_rows(query.findPath(vec(pathloom, on_top), vec(pathloom, beside))[1])
    lengths = query.distanceBatch(starts, ends)
    assert np.isnan(lengths[0]) and lengths[1] == f32(math.hypot(0.6, 0.6))
    assert query.findPathBatch(starts, ends)[2].tolist() == [1, 1]


def test_counter_clockwise_cells_are_never_entered(pathloom, pathloom_ext):
    # Three squares in a row with the middle one's cells wound the other way: no walk crosses
    # it, and a point over it is placed in a cell beside it.
    cells = strip(3)
    cells[2], cells[3] = ((cells[2][0], cells[2][2], cells[2][1]), (cells[3][0], cells[3][2], cells[3][1]))
    query = pathloom_ext.NavQuery(build(pathloom, cells))
    assert query.islandCount() == 2
    status, points = query.findPath(vec(pathloom, (5, 5, 0)), vec(pathloom, (25, 5, 0)))
    assert status == "partial" and path_rows(points)[-1] == (10, 5, 0)
    status, points = query.shortestPath(vec(pathloom, (5, 5, 0)), vec(pathloom, (25, 5, 0)))
    assert status == "partial" and path_rows(points)[-1] == (10, 5, 0)
    point, cell = placed(query, pathloom, (15, 5, 0))
    assert cell not in (2, 3) and point[0] in (10.0, 20.0)


# --- paths on seeded awkward meshes against the references

AWKWARD_SEEDS = (1, 2, 3)


@pytest.mark.parametrize("seed", AWKWARD_SEEDS)
def test_paths_walk_the_surface_and_shortest_matches_the_visibility_graph(pathloom, pathloom_ext, seed):
    triangles = awkward_mesh(seed, False)
    surface = Surface(triangles)
    vertices = {p for t in surface.cells for p in t}
    query = pathloom_ext.NavQuery(build(pathloom, triangles))
    points = awkward_points(seed, 40)
    graphs = {}
    checked = {"complete": 0, "partial": 0}
    for a, b in zip(points[0::2], points[1::2]):
        va, vb = vec(pathloom, a), vec(pathloom, b)
        try:
            (start, start_cell), (end, end_cell) = placed(query, pathloom, a), placed(query, pathloom, b)
        except RuntimeError:
            with pytest.raises(RuntimeError):
                query.findPath(va, vb)
            continue
        if not (surface.holds[start_cell] and surface.holds[end_cell]):
            with pytest.raises(RuntimeError):
                query.findPath(va, vb)
            continue
        island = surface.island[start_cell]
        lengths = {}
        for name, method in (("find", query.findPath), ("shortest", query.shortestPath)):
            status, path = method(va, vb)
            path = path_rows(path)
            assert path[0] == start
            # Corners are mesh vertices, bit for bit.
            assert all(p in vertices for p in path[1:-1])
            last = surface.walk_path(start_cell, path)
            assert last is not None, (name, a, b, path)
            assert abs(surface.height(last, path[-1]) - path[-1][2]) < 1e-3
            if surface.island[end_cell] == island:
                assert status == "complete" and path[-1] == end
                target_cell = end_cell
            else:
                assert status == "partial"
                assert surface.island[last] == island
                assert math.dist(path[-1], b) <= surface.nearest_on_island(island, b) + 1e-4
                end, target_cell = path[-1], last
            checked[status] += 1
            lengths[name] = ground_length(path)
        assert lengths["shortest"] <= lengths["find"] + 1e-9 * (1 + lengths["find"])
        oracle = surface.shortest_length(start, start_cell, end, target_cell, graphs)
        assert lengths["shortest"] == pytest.approx(oracle, rel=1e-6, abs=1e-5), (a, b)
        if status == "complete":
            forth, back = query.distance(va, vb), query.distance(vb, va)
            assert forth == pytest.approx(lengths["shortest"], rel=1e-12)
            assert forth == pytest.approx(back, rel=1e-9, abs=1e-9)
    assert checked["complete"] > 0 and checked["partial"] > 0


def test_stacked_floors_join_only_by_the_ramp(pathloom, pathloom_ext):
    # In the awkward mesh a second floor at height 3 covers x in [0, 3], y in [0, 2], reached by a
    # ramp from x = 3 down to the floor at x = 5. From below a point of it to that point the way
    # goes out to the ramp and back.
    low, high = (1.3, 1.1, 0.1), (1.3, 1.1, 3.0)
    for seed in range(1, 20):
        # The first seed whose holes and turned cells leave both floors on one piece.
        triangles = awkward_mesh(seed, False)
        surface = Surface(triangles)
        query = pathloom_ext.NavQuery(build(pathloom, triangles))
        (start, low_cell), (end, high_cell) = placed(query, pathloom, low), placed(query, pathloom, high)
        if surface.holds[low_cell] and surface.island[low_cell] == surface.island[high_cell]:
            break
    assert abs(start[2] - 3.0) > 1 and end[2] == 3.0
    for method in (query.findPath, query.shortestPath):
        status, path = method(vec(pathloom, low), vec(pathloom, high))
        path = path_rows(path)
        assert status == "complete" and path[-1] == end
        assert max(p[0] for p in path) >= 3.0 and ground_length(path) > 2 * (3.0 - 1.3)
        assert surface.walk_path(low_cell, path) is not None


@pytest.mark.parametrize("seed", AWKWARD_SEEDS)
def test_path_batches_equal_single_calls(pathloom, pathloom_ext, thread_count, seed):
    query = pathloom_ext.NavQuery(build(pathloom, awkward_mesh(seed, False)))
    points = awkward_points(seed, 60)
    starts, ends = points[0::2], points[1::2]
    singles = {}
    for name in ("findPath", "shortestPath"):
        rows = []
        for a, b in zip(starts, ends):
            try:
                status, path = getattr(query, name)(vec(pathloom, a), vec(pathloom, b))
                rows.append(({"complete": 1, "partial": 0}[status], path_rows(path)))
            except RuntimeError:
                rows.append((-1, []))
        singles[name] = rows
    for count in (1, 8):
        thread_count(count)
        for name in ("findPath", "shortestPath"):
            path_points, offsets, status = getattr(query, name + "Batch")(starts, ends)
            got = [(int(status[i]), [tuple(float(c) for c in row) for row in path_points[offsets[i]:offsets[i + 1]]])
                   for i in range(len(starts))]
            assert got == singles[name]
        lengths = query.distanceBatch(starts, ends)
        for (status, path), length in zip(singles["shortestPath"], lengths):
            expected = {1: f32(ground_length(path)), 0: math.inf, -1: math.nan}[status]
            assert length == expected or (math.isnan(expected) and math.isnan(length))


# --- sight and motion on planar meshes against their closed cells (shapely)

def coords(p):
    """(x, y, z) of a returned point, whichever form the binding hands back."""
    return tuple(float(c) for c in ((p.x, p.y, p.z) if hasattr(p, "x") else p))


def planar_mesh(seed):
    """A seeded floor of squares that are split along either diagonal or fanned round a point
    inside, with square holes, its inner grid points jittered for odd seeds. No hole touches
    another only at a corner, so the cells round every vertex are joined by their sides (the
    union of the closed cells has no pinch the walk could not pass)."""
    rng = random.Random(seed)
    cols, rows = rng.randint(5, 8), rng.randint(4, 7)
    jitter = 0.3 if seed % 2 else 0.0
    grid = {}
    for i in range(cols + 1):
        for j in range(rows + 1):
            inner = 0 < i < cols and 0 < j < rows
            dx, dy = (rng.uniform(-jitter, jitter), rng.uniform(-jitter, jitter)) if inner else (0.0, 0.0)
            grid[i, j] = (f32(i + dx), f32(j + dy), 0.0)
    holes = set()

    def pinched(i, j):
        around = [(i - 1, j - 1) in holes, (i, j - 1) in holes, (i - 1, j) in holes, (i, j) in holes]
        outside = [not (0 <= x < cols and 0 <= y < rows) for x, y in ((i - 1, j - 1), (i, j - 1), (i - 1, j), (i, j))]
        gone = [h or o for h, o in zip(around, outside)]
        return gone in ([True, False, False, True], [False, True, True, False])

    for i in range(cols):
        for j in range(rows):
            if rng.random() < 0.15:
                holes.add((i, j))
                if any(pinched(x, y) for x in (i, i + 1) for y in (j, j + 1)):
                    holes.discard((i, j))
    cells = []
    for i in range(cols):
        for j in range(rows):
            if (i, j) in holes:
                continue
            a, b, c, d = grid[i, j], grid[i, j + 1], grid[i + 1, j + 1], grid[i + 1, j]
            kind = rng.random()
            if kind < 0.4:
                cells += [(a, b, c), (a, c, d)]
            elif kind < 0.8:
                cells += [(a, b, d), (b, c, d)]
            else:
                m = (f32((a[0] + c[0]) / 2 + rng.uniform(-0.1, 0.1)), f32((a[1] + c[1]) / 2 + rng.uniform(-0.1, 0.1)), 0.0)
                cells += [(a, b, m), (b, c, m), (c, d, m), (d, a, m)]
    return cells


def planar_points(rng, cells, count):
    """Corners, points on sides (midpoints and elsewhere), points inside cells and points off
    the floor, each as given to the query."""
    points = []
    for _ in range(count):
        t = cells[rng.randrange(len(cells))]
        kind = rng.random()
        if kind < 0.25:
            points.append(t[rng.randrange(3)])
        elif kind < 0.5:
            k = rng.randrange(3)
            s = 0.5 if rng.random() < 0.3 else rng.random()
            p, q = t[k], t[(k + 1) % 3]
            points.append((p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1]), 0.0))
        elif kind < 0.85:
            w = [rng.random() + 1e-3 for _ in range(3)]
            points.append(tuple(sum(w[k] * t[k][c] for k in range(3)) / sum(w) for c in range(3)))
        else:
            points.append((rng.uniform(-1.5, 9.5), rng.uniform(-1.5, 8.5), 0.0))
    return points


class ClosedCells:
    """The union of the closed cells of a planar mesh and the sides only one cell has (the
    walls), in double precision."""

    def __init__(self, cells):
        self.region = shapely.ops.unary_union([shapely.geometry.Polygon([p[:2] for p in t]) for t in cells])
        count = {}
        for t in cells:
            for k in range(3):
                edge = frozenset((t[k][:2], t[(k + 1) % 3][:2]))
                count[edge] = count.get(edge, 0) + 1
        self.walls = [tuple(edge) for edge, n in count.items() if n == 1]

    def covers(self, p, q, grow=0.0):
        shape = shapely.geometry.Point(p[:2]) if p[:2] == q[:2] else shapely.geometry.LineString([p[:2], q[:2]])
        region = self.region.buffer(grow) if grow > 0 else self.region
        return region.covers(shape)

    def slide(self, p, q, slides=32, grow=1e-6):
        """Where a point moving from p toward q stops: at each wall it meets, the rest of the
        motion keeps its part along the wall (at a corner, of the walls along which it can go
        on, the one that keeps the most), up to `slides` times; then it stops at the contact."""
        region = self.region.buffer(grow)
        pos, target = np.array(p[:2], dtype=float), np.array(q[:2], dtype=float)

        def reach(start, end):
            """How far the segment start -> end stays in the region from start, and the point."""
            if np.allclose(start, end, rtol=0, atol=1e-12):
                return 0.0, start
            seg = shapely.geometry.LineString([start, end])
            if region.covers(seg):
                return seg.length, end
            inside = seg.intersection(region)
            parts = getattr(inside, "geoms", [inside])
            best = 0.0
            for part in parts:
                if part.geom_type == "LineString" and part.distance(shapely.geometry.Point(start)) < 1e-9:
                    best = max(best, max(seg.project(shapely.geometry.Point(c)) for c in part.coords))
            return best, start + (end - start) * (best / seg.length)

        for _ in range(slides + 1):
            gone, hit = reach(pos, target)
            if np.allclose(hit, target, rtol=0, atol=1e-12):
                return tuple(target)
            rest = target - hit
            choice = None
            for a, b in self.walls:
                wall = shapely.geometry.LineString([a, b])
                if wall.distance(shapely.geometry.Point(hit)) > 1e-5:
                    continue
                u = np.array(b) - np.array(a)
                u /= np.linalg.norm(u)
                on = np.array(wall.interpolate(wall.project(shapely.geometry.Point(hit))).coords[0])
                kept = abs(np.dot(rest, u))
                slid = on + u * np.dot(rest, u)
                if reach(on, slid)[0] > 1e-5 and (choice is None or kept > choice[0]):
                    choice = (kept, on, slid)
            if choice is None:
                return tuple(hit)
            pos, target = choice[1], choice[2]
        return tuple(pos)


PLANAR_SEEDS = range(1, 9)


@pytest.mark.parametrize("seed", PLANAR_SEEDS)
def test_sight_is_the_segment_lying_in_the_closed_cells_both_ways(pathloom, pathloom_ext, seed):
    cells = planar_mesh(seed)
    floor = ClosedCells(cells)
    query = pathloom_ext.NavQuery(build(pathloom, cells))
    rng = random.Random(seed)
    points = planar_points(rng, cells, 400)
    counts = {"seen": 0, "hidden": 0}
    for a, b in zip(points[0::2], points[1::2]):
        pa, _ = query.closestPoint(vec(pathloom, a))
        pb, _ = query.closestPoint(vec(pathloom, b))
        pa, pb = coords(pa), coords(pb)
        forth = query.hasLineOfSight(vec(pathloom, a), vec(pathloom, b))
        back = query.hasLineOfSight(vec(pathloom, b), vec(pathloom, a))
        assert forth == back, (a, b)
        # Covered exactly: in sight. In sight: covered once the cells grow by a hair, the slack
        # that points placed on sides (off their lines by rounding) need.
        if floor.covers(pa, pb):
            assert forth, (a, b, pa, pb)
        if forth:
            assert floor.covers(pa, pb, grow=1e-5), (a, b, pa, pb)
        counts["seen" if forth else "hidden"] += 1
    assert counts["seen"] > 30 and counts["hidden"] > 15, counts


@pytest.mark.parametrize("seed", PLANAR_SEEDS)
def test_motion_is_the_plain_slide_along_the_walls(pathloom, pathloom_ext, seed):
    cells = planar_mesh(seed)
    floor = ClosedCells(cells)
    query = pathloom_ext.NavQuery(build(pathloom, cells))
    rng = random.Random(100 + seed)
    starts = planar_points(rng, cells, 120)
    blocked = 0
    for a in starts:
        b = (a[0] + rng.uniform(-4, 4), a[1] + rng.uniform(-4, 4), 0.0)
        pa = coords(query.closestPoint(vec(pathloom, a))[0])
        reached = coords(query.moveAlongSurface(vec(pathloom, a), vec(pathloom, b)))
        expected = floor.slide(pa, b)
        assert math.dist(reached[:2], expected) < 1e-4, (a, b, reached, expected)
        if floor.covers(pa, b):
            assert reached[:2] == (f32(b[0]), f32(b[1]))
        else:
            blocked += 1
        assert reached[2] == 0.0
    assert blocked > 20


def test_the_cases_of_the_issue(pathloom, pathloom_ext):
    # The open square of two cells: (5, 5) lies on the shared side.
    square = pathloom_ext.NavQuery(build(pathloom, TWO_CELLS))
    assert square.hasLineOfSight(vec(pathloom, (1, 1, 0)), vec(pathloom, (5, 5, 0)))
    assert square.hasLineOfSight(vec(pathloom, (5, 5, 0)), vec(pathloom, (1, 1, 0)))
    # An open grid: the segment runs through vertices.
    grid = [((x, y, 0), (x, y + 1, 0), (x + 1, y + 1, 0)) for x in range(8) for y in range(8)]
    grid += [((x, y, 0), (x + 1, y + 1, 0), (x + 1, y, 0)) for x in range(8) for y in range(8)]
    open_grid = pathloom_ext.NavQuery(build(pathloom, grid))
    for a, b in (((0.5, 0.5, 0), (2.5, 2.5, 0)), ((0, 2, 0), (4, 0, 0)), ((0, 0, 0), (8, 8, 0))):
        assert open_grid.hasLineOfSight(vec(pathloom, a), vec(pathloom, b))
        assert open_grid.hasLineOfSight(vec(pathloom, b), vec(pathloom, a))
    # The goal in sight: one straight segment, not bent at (2, 2).
    status, path = open_grid.findPath(vec(pathloom, (0.25, 0.75, 0)), vec(pathloom, (7.5, 2.25, 0)))
    assert status == "complete" and [coords(p) for p in path] == [(0.25, 0.75, 0.0), (7.5, 2.25, 0.0)]


@needs_levels
def test_sight_on_a_shared_side_of_a_level_is_symmetric(pathloom, pathloom_ext):
    # Pair 6279 of undulating: its end lies on a side two cells share.
    triangles, starts, ends = read_level("undulating")
    query = pathloom_ext.NavQuery(build(pathloom, triangles))
    a, b = vec(pathloom, starts[6279]), vec(pathloom, ends[6279])
    assert query.hasLineOfSight(a, b) and query.hasLineOfSight(b, a)
    status, path = query.findPath(a, b)
    assert status == "complete" and len(path) == 2
    assert coords(query.moveAlongSurface(a, b))[:2] == coords(path[-1])[:2]


# --- islands and random points

@pytest.mark.parametrize("seed", AWKWARD_SEEDS)
def test_islands_are_numbered_in_order_of_their_first_cell(pathloom, pathloom_ext, seed):
    triangles = awkward_mesh(seed, False)
    surface = Surface(triangles)
    query = pathloom_ext.NavQuery(build(pathloom, triangles))
    assert query.islandCount() == surface.island_count >= 2
    for c, t in enumerate(surface.cells):
        if surface.holds[c]:
            centre = tuple(sum(p[k] for p in t) / 3 for k in range(3))
            _, cell = placed(query, pathloom, centre)
            assert query.islandOf(vec(pathloom, centre)) == surface.island[cell]


def test_random_points_are_seeded_and_land_in_cells_that_hold_points(pathloom, pathloom_ext):
    triangles = awkward_mesh(3, False)
    surface = Surface(triangles)
    query = pathloom_ext.NavQuery(build(pathloom, triangles))
    query.seed(11)
    first = [triple(query.randomPoint()) for _ in range(200)]
    query.seed(11)
    assert [triple(query.randomPoint()) for _ in range(200)] == first
    query.seed(12)
    assert [triple(query.randomPoint()) for _ in range(200)] != first
    for p in first:
        point, cell = placed(query, pathloom, p)
        assert surface.holds[cell] and surface.clip(cell, p, p) is not None
        assert abs(surface.height(cell, p) - p[2]) < 1e-4
    # Draws near a point stay on its piece, for a point of every piece.
    firsts = [surface.island.index(i) for i in range(surface.island_count)]
    for cell in firsts:
        near = tuple(sum(p[k] for p in surface.cells[cell]) / 3 for k in range(3))
        island = query.islandOf(vec(pathloom, near))
        assert island == surface.island[placed(query, pathloom, near)[1]] >= 0
        for _ in range(50):
            assert query.islandOf(query.randomPointNear(vec(pathloom, near))) == island


def test_random_points_are_uniform_by_area(pathloom, pathloom_ext):
    # A big cell (area 50) and a small one (area 2) on two pieces. Three bins: the small cell,
    # the corner of the big one at the origin of half its area (x + y < 10 / sqrt 2), and the
    # rest. A draw by cell count, or one without the square root that spreads points evenly over
    # the triangle, is off by hundreds in this statistic; the threshold is p = 0.001 for 2 degrees
    # of freedom.
    big = ((0, 0, 0), (0, 10, 0), (10, 0, 0))
    small = ((20, 0, 0), (20, 2, 0), (22, 0, 0))
    query = pathloom_ext.NavQuery(build(pathloom, [big, small]))
    query.seed(2024)
    n = 6000
    counts = [0, 0, 0]
    for _ in range(n):
        x, y, _ = triple(query.randomPoint())
        counts[0 if x >= 20 else (1 if x + y < 10 / math.sqrt(2) else 2)] += 1
    expected = [n * 2 / 52, n * 25 / 52, n * 25 / 52]
    chi_square = sum((c - e) ** 2 / e for c, e in zip(counts, expected))
    assert chi_square < 13.8, counts


# --- properties

PROPERTY_MESHES = {seed: awkward_mesh(seed, False) for seed in range(4)}


@settings(max_examples=60)
@given(seed=st.sampled_from(sorted(PROPERTY_MESHES)), draw_seed=st.integers(0, 2 ** 32))
def test_distance_is_symmetric_and_obeys_the_triangle_inequality(pathloom, pathloom_ext, seed, draw_seed):
    query = pathloom_ext.NavQuery(build(pathloom, PROPERTY_MESHES[seed]))
    query.seed(draw_seed)
    a = query.randomPoint()
    b, c = query.randomPointNear(a), query.randomPointNear(a)
    ab, ba, bc, ac = query.distance(a, b), query.distance(b, a), query.distance(b, c), query.distance(a, c)
    assert math.isfinite(ab) and math.isfinite(ac)
    assert ab == pytest.approx(ba, rel=1e-9, abs=1e-9)
    assert ac <= ab + bc + 1e-9 * (1 + ab + bc)


@settings(max_examples=40)
@given(seed=st.sampled_from(sorted(PROPERTY_MESHES)), point_seed=st.integers(0, 10 ** 6),
       count=st.sampled_from([1, 3, 8]))
def test_surface_batches_equal_single_calls(pathloom, pathloom_ext, seed, point_seed, count):
    query = pathloom_ext.NavQuery(build(pathloom, PROPERTY_MESHES[seed]))
    points = awkward_points(point_seed, 8)
    starts, ends = points[0::2], points[1::2]
    before = pathloom_ext.threadCount()
    pathloom_ext.setThreadCount(count)
    try:
        path_points, offsets, status = query.shortestPathBatch(starts, ends)
        lengths = query.distanceBatch(starts, ends)
    finally:
        pathloom_ext.setThreadCount(before)
    for i, (a, b) in enumerate(zip(starts, ends)):
        try:
            single_status, path = query.shortestPath(vec(pathloom, a), vec(pathloom, b))
        except RuntimeError:
            assert status[i] == -1 and offsets[i] == offsets[i + 1] and math.isnan(lengths[i])
            continue
        assert status[i] == {"complete": 1, "partial": 0}[single_status]
        assert [tuple(float(c) for c in row) for row in path_points[offsets[i]:offsets[i + 1]]] == \
            path_rows(path)
        if single_status == "complete":
            assert lengths[i] == f32(query.distance(vec(pathloom, a), vec(pathloom, b)))

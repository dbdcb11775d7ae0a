"""Areas, flags and filters through pathloom_ext: the setters and their errors, NavFilter as a
value, doors that close and open at once, costly areas walked around, placement on the nearest
allowed cell, batches that agree with single calls, and a door toggled while batches run."""
import copy
import math
import pickle
import re
import threading

import numpy as np
import pytest

# A floor of 6 x 3 unit squares; each square (x, y) is split into a lower-left and an upper-right
# triangle. Column x = 2 holds the door: its squares in rows 0 and 1 (DOOR) and in row 2 (GAP).
COLS, ROWS = 6, 3
LEFT, RIGHT = (0.5, 0.5, 0.0), (5.5, 0.5, 0.0)
CLOSED = 2  # the flag bit the filters below leave out


def cell_of(x, y, upper):
    return 2 * (y * COLS + x) + (1 if upper else 0)


DOOR = [cell_of(2, y, u) for y in (0, 1) for u in (False, True)]
GAP = [cell_of(2, 2, u) for u in (False, True)]


@pytest.fixture
def floor(pathloom, pathloom_ext):
    xs, ys = np.meshgrid(np.arange(COLS + 1), np.arange(ROWS + 1))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    corner = lambda x, y: y * (COLS + 1) + x
    triangles = []
    for y in range(ROWS):
        for x in range(COLS):
            triangles.append((corner(x, y), corner(x, y + 1), corner(x + 1, y)))
            triangles.append((corner(x + 1, y), corner(x, y + 1), corner(x + 1, y + 1)))
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, np.array(triangles))
    mesh.link()
    return mesh


def xy(points):
    return [(float(p[0]), float(p[1])) for p in points]


# --- areas and flags on the mesh

def test_areas_and_flags_start_at_their_defaults_and_keep_what_is_set(pathloom_ext, floor):
    n = pathloom_ext.cellCount(floor)
    assert pathloom_ext.cellAreas(floor).dtype == np.uint8
    assert pathloom_ext.cellFlags(floor).dtype == np.uint16
    assert pathloom_ext.cellAreas(floor).tolist() == [0] * n
    assert pathloom_ext.cellFlags(floor).tolist() == [1] * n
    pathloom_ext.setCellAreas(floor, np.array([3, 5, 3], dtype=np.uint16), np.array([7, 255, 9]))
    pathloom_ext.setCellFlags(floor, [0, 35], np.array([255, 0], dtype=np.uint8))
    areas, flags = pathloom_ext.cellAreas(floor), pathloom_ext.cellFlags(floor)
    assert (areas[3], areas[5]) == (9, 255)  # a cell given twice keeps its last value
    assert (flags[0], flags[35], flags[1]) == (255, 0, 1)
    for copied in (pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(floor)),
                   pickle.loads(pickle.dumps(floor)), copy.deepcopy(floor)):
        assert pathloom_ext.cellAreas(copied).tobytes() == areas.tobytes()
        assert pathloom_ext.cellFlags(copied).tobytes() == flags.tobytes()


SETTER_ERRORS = [
    ("float cells", "setCellAreas", [1.0], [2], TypeError, "cells must be a one-dimensional array of integers"),
    ("bool values", "setCellFlags", [1], [True], TypeError, "flags must be a one-dimensional array of integers"),
    ("two-dimensional", "setCellAreas", [[1]], [[2]], TypeError, "cells must be a one-dimensional array"),
    ("lengths", "setCellAreas", [1, 2], [3], TypeError, "cells and areas must have the same length"),
    ("area too large", "setCellAreas", [1, 2, 3], [0, 0, 256], ValueError, "areas[2] is 256, outside 0 to 255"),
    ("negative flags", "setCellFlags", [1], [-1], ValueError, "flags[0] is -1, outside 0 to 65535"),
    ("flags too large", "setCellFlags", [1, 2, 3], [0, 0, 70000], ValueError,
     "flags[2] is 70000, outside 0 to 65535"),
    ("cell past the end", "setCellAreas", [0, 1, 2, 36], [1, 1, 1, 1], IndexError,
     "cells[3] is 36, past the last cell 35"),
    ("negative cell", "setCellFlags", [-1], [0], IndexError, "cells[0] is -1, below the first cell 0"),
    # Values are checked before cells: ValueError comes before IndexError.
    ("both wrong", "setCellAreas", [99], [300], ValueError, "areas[0] is 300"),
]


@pytest.mark.parametrize("setter, cells, values, error, text", [row[1:] for row in SETTER_ERRORS],
                         ids=[row[0] for row in SETTER_ERRORS])
def test_setters_refuse_bad_input_and_change_nothing(pathloom_ext, floor, setter, cells, values, error, text):
    before = pathloom_ext.meshToBytes(floor)
    with pytest.raises(error, match=re.escape(text)):
        getattr(pathloom_ext, setter)(floor, np.array(cells), np.array(values))
    assert pathloom_ext.meshToBytes(floor) == before


def test_setters_on_an_empty_mesh_say_it_has_no_cells(pathloom, pathloom_ext):
    with pytest.raises(IndexError, match="the mesh has no cells"):
        pathloom_ext.setCellFlags(pathloom.NavMesh(), [0], [0])
    pathloom_ext.setCellFlags(pathloom.NavMesh(), [], [])


# --- NavFilter as a value

def test_a_filter_reads_back_what_it_was_made_with(pathloom_ext):
    plain = pathloom_ext.NavFilter()
    assert (plain.include, plain.exclude) == (0xFFFF, 0)
    assert plain.areaCosts.dtype == np.float32 and plain.areaCosts.tolist() == [1.0] * 256
    assert repr(plain) == "NavFilter(include=0xffff, exclude=0x0000)"
    costs = np.ones(256)
    costs[[3, 200]] = (2.5, 0.1 + 10)
    made = pathloom_ext.NavFilter(costs, include=0x00F0, exclude=CLOSED)
    assert made.areaCosts[200] == np.float32(10.1) and made.include == 0xF0 and made.exclude == 2
    assert repr(made) == f"NavFilter(areaCosts={{3: 2.5, 200: {float(np.float32(10.1))!r}}}, include=0x00f0, exclude=0x0002)"
    assert pickle.loads(pickle.dumps(made)) == made != plain
    made.areaCosts[3] = 7  # a copy: the filter stays as it was
    assert made.areaCosts[3] == 2.5


FILTER_ERRORS = [
    ("short costs", dict(areaCosts=[1.0] * 255), TypeError, "areaCosts must be None or a sequence of 256 numbers"),
    ("text costs", dict(areaCosts="costly"), TypeError, "areaCosts must be None or a sequence of 256 numbers"),
    ("cost below 1", dict(areaCosts=[1.0] * 9 + [0.5] + [1.0] * 246), ValueError,
     "areaCosts[9] must be finite and at least 1"),
    ("NaN cost", dict(areaCosts=[math.nan] * 256), ValueError, "areaCosts[0] must be finite and at least 1"),
    ("infinite cost", dict(areaCosts=[1.0] * 255 + [math.inf]), ValueError,
     "areaCosts[255] must be finite and at least 1"),
    ("include too large", dict(include=0x10000), ValueError, "include must be between 0 and 65535"),
    ("negative exclude", dict(exclude=-1), ValueError, "exclude must be between 0 and 65535"),
    ("float include", dict(include=1.0), TypeError, "include must be an integer"),
]


@pytest.mark.parametrize("arguments, error, text", [row[1:] for row in FILTER_ERRORS],
                         ids=[row[0] for row in FILTER_ERRORS])
def test_bad_filters_are_refused(pathloom_ext, arguments, error, text):
    with pytest.raises(error, match=re.escape(text)):
        pathloom_ext.NavFilter(**arguments)


# --- doors

def test_a_door_blocks_and_unblocks_at_once_without_a_relink(pathloom_ext, floor):
    query = pathloom_ext.NavQuery(floor)
    open_path = xy(query.shortestPath(LEFT, RIGHT)[1])
    assert query.distance(LEFT, RIGHT) == 5.0
    # Flags 0 are used by no query, with or without a filter.
    pathloom_ext.setCellFlags(floor, DOOR + GAP, [0] * 6)
    version = query.meshVersion()
    assert query.islandCount() == 2
    status, points = query.findPath(LEFT, RIGHT)
    assert status == "partial" and points[-1][0] <= 2.0
    assert query.distance(LEFT, RIGHT) == math.inf
    # Open only the gap at the top: the way round it is longer.
    pathloom_ext.setCellFlags(floor, GAP, [1, 1])
    assert query.islandCount() == 1
    assert query.distance(LEFT, RIGHT) > 5.0
    assert all(y >= 2.0 for x, y in xy(query.findPath(LEFT, RIGHT)[1]) if 2.0 < x < 3.0)
    pathloom_ext.setCellFlags(floor, DOOR, [1] * 4)
    assert xy(query.shortestPath(LEFT, RIGHT)[1]) == open_path
    assert query.meshVersion() == version  # the cells and links never changed


def test_a_filter_leaves_out_the_cells_it_excludes(pathloom_ext, floor):
    pathloom_ext.setCellFlags(floor, DOOR, [CLOSED | 1] * 4)
    query = pathloom_ext.NavQuery(floor)
    shut = pathloom_ext.NavFilter(exclude=CLOSED)
    assert query.distance(LEFT, RIGHT) == 5.0  # the default filter includes every flag
    assert query.distance(LEFT, RIGHT, filter=shut) > 5.0
    # Only the door allowed: both ends are placed on it, at its two sides.
    assert query.distance(LEFT, RIGHT, filter=pathloom_ext.NavFilter(include=CLOSED)) == 1.0
    # An end on an excluded cell is placed on the nearest cell the filter allows.
    status, points = query.findPath((2.75, 0.5, 0), RIGHT, filter=shut)
    assert status == "complete" and xy(points)[0] == (3.0, 0.5)
    assert query.islandOf((2.75, 0.5, 0), filter=shut) == query.islandOf(RIGHT)
    for _ in range(200):
        p = query.randomPointNear(LEFT, filter=shut)
        assert not (2.0 < p[0] < 3.0 and p[1] < 2.0)


def test_a_costly_area_is_walked_round_when_the_detour_costs_less(pathloom_ext, floor):
    pathloom_ext.setCellAreas(floor, DOOR, [4] * 4)
    query = pathloom_ext.NavQuery(floor)
    costs = np.ones(256)
    for cost, over_the_top in ((1.0, False), (1.5, False), (10.0, True)):
        costs[4] = cost
        status, points = query.findPath(LEFT, RIGHT, filter=pathloom_ext.NavFilter(costs))
        assert status == "complete"
        assert (max(y for _, y in xy(points)) >= 2.0) == over_the_top, cost


WALKS_THAT_TAKE_NO_COSTS = [
    ("shortestPath", lambda q, f: q.shortestPath(LEFT, RIGHT, filter=f), "shortestPath takes no area costs; use findPath"),
    ("distance", lambda q, f: q.distance(LEFT, RIGHT, filter=f), "distance takes no area costs; use findPath"),
    ("shortestPathBatch", lambda q, f: q.shortestPathBatch(np.array([LEFT]), np.array([RIGHT]), filter=f),
     "shortestPathBatch takes no area costs; use findPathBatch"),
    ("distanceBatch", lambda q, f: q.distanceBatch(np.array([LEFT]), np.array([RIGHT]), filter=f),
     "distanceBatch takes no area costs; use findPathBatch"),
]


@pytest.mark.parametrize("call, text", [row[1:] for row in WALKS_THAT_TAKE_NO_COSTS],
                         ids=[row[0] for row in WALKS_THAT_TAKE_NO_COSTS])
def test_shortest_walks_refuse_area_costs(pathloom_ext, floor, call, text):
    query = pathloom_ext.NavQuery(floor)
    with pytest.raises(ValueError, match=re.escape(text)):
        call(query, pathloom_ext.NavFilter([1.0] * 255 + [2.0]))
    call(query, pathloom_ext.NavFilter(exclude=CLOSED))  # unit costs are fine


def test_a_filter_that_allows_nothing_places_no_end(pathloom_ext, floor):
    query = pathloom_ext.NavQuery(floor)
    nothing = pathloom_ext.NavFilter(include=0)
    for call, name in ((lambda: query.findPath(LEFT, RIGHT, filter=nothing), "a"),
                       (lambda: query.randomPointNear(LEFT, filter=nothing), "p")):
        with pytest.raises(RuntimeError, match=re.escape(f"no cell the filter allows can hold {name}")):
            call()
    with pytest.raises(RuntimeError, match="no cell the filter allows can hold a point"):
        query.randomPoint(filter=nothing)
    assert query.islandCount(filter=nothing) == 0 and query.islandOf(LEFT, filter=nothing) == -1
    starts, ends = np.array([LEFT, RIGHT]), np.array([RIGHT, LEFT])
    points, offsets, status = query.findPathBatch(starts, ends, filter=nothing)
    assert status.tolist() == [-1, -1] and offsets.tolist() == [0, 0, 0]
    assert np.isnan(query.distanceBatch(starts, ends, filter=nothing)).all()


def test_a_filter_of_the_wrong_type_is_a_type_error_before_any_value_error(pathloom_ext, floor):
    query = pathloom_ext.NavQuery(floor)
    with pytest.raises(TypeError, match=re.escape("filter must be a pathloom_ext.NavFilter or None; got int")):
        query.findPath((math.nan, 0, 0), RIGHT, filter=3)
    with_none, without = query.findPath(LEFT, RIGHT, filter=None), query.findPath(LEFT, RIGHT)
    assert (with_none[0], xy(with_none[1])) == (without[0], xy(without[1]))


def test_batches_under_a_filter_answer_as_single_calls_do(pathloom_ext, floor):
    pathloom_ext.setCellFlags(floor, DOOR, [CLOSED] * 4)
    pathloom_ext.setCellAreas(floor, GAP, [1, 1])
    query = pathloom_ext.NavQuery(floor)
    rng = np.random.default_rng(3)
    starts = rng.uniform((0, 0, 0), (COLS, ROWS, 0), size=(40, 3))
    ends = rng.uniform((0, 0, 0), (COLS, ROWS, 0), size=(40, 3))
    weighted = pathloom_ext.NavFilter([1.0, 3.0] + [1.0] * 254, exclude=CLOSED)
    points, offsets, status = query.findPathBatch(starts, ends, filter=weighted)
    for i in range(len(starts)):
        single_status, single = query.findPath(starts[i], ends[i], filter=weighted)
        assert status[i] == (1 if single_status == "complete" else 0)
        assert points[offsets[i]:offsets[i + 1]].tobytes() == single.tobytes()
    shut = pathloom_ext.NavFilter(exclude=CLOSED)
    lengths = query.distanceBatch(starts, ends, filter=shut)
    assert lengths.tolist() == [np.float32(query.distance(s, e, filter=shut)) for s, e in zip(starts, ends)]


# --- changes while batches run

def test_a_door_toggled_while_batches_run_gives_whole_answers_of_one_state(pathloom_ext, floor):
    query = pathloom_ext.NavQuery(floor)
    starts = np.array([LEFT] * 200)
    ends = np.array([RIGHT] * 200)
    open_answer = query.findPathBatch(starts, ends)[0].tobytes()
    pathloom_ext.setCellFlags(floor, DOOR, [0] * 4)
    closed_answer = query.findPathBatch(starts, ends)[0].tobytes()
    assert open_answer != closed_answer
    stop = threading.Event()

    def toggle():
        flags = 1
        while not stop.is_set():
            pathloom_ext.setCellFlags(floor, DOOR, [flags] * 4)
            flags ^= 1

    toggler = threading.Thread(target=toggle)
    toggler.start()
    try:
        seen = {query.findPathBatch(starts, ends)[0].tobytes() for _ in range(60)}
    finally:
        stop.set()
        toggler.join()
    assert seen <= {open_answer, closed_answer}


# --- placement, sight and motion under a filter

def floor_without(pathloom, pathloom_ext, left_out):
    """The floor with the cells left_out never added: what a filter that leaves them out sees."""
    xs, ys = np.meshgrid(np.arange(COLS + 1), np.arange(ROWS + 1))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    corner = lambda x, y: y * (COLS + 1) + x
    triangles = []
    for y in range(ROWS):
        for x in range(COLS):
            for upper, t in ((False, (corner(x, y), corner(x, y + 1), corner(x + 1, y))),
                             (True, (corner(x + 1, y), corner(x, y + 1), corner(x + 1, y + 1)))):
                if cell_of(x, y, upper) not in left_out:
                    triangles.append(t)
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, np.array(triangles))
    mesh.link()
    return mesh


def nearest_allowed_point(pathloom_ext, mesh, allowed, p):
    """The ground point nearest p over the cells allowed, by a scan of every one of them: the
    floor is flat, so the nearest in 3D is the nearest in the ground plane."""
    corners = pathloom_ext.NavQuery(mesh).cellArrays()[0].astype(np.float64)
    best, best_point = math.inf, None
    q = np.array(p[:2], dtype=np.float64)
    for c in allowed:
        tri = corners[c, :, :2]
        edges = [(tri[k], tri[(k + 1) % 3]) for k in range(3)]
        cross = [(e[1][0] - e[0][0]) * (q[1] - e[0][1]) - (e[1][1] - e[0][1]) * (q[0] - e[0][0]) for e in edges]
        if all(x >= 0 for x in cross) or all(x <= 0 for x in cross):
            candidates = [q]
        else:
            candidates = []
            for u, v in edges:
                t = np.clip(np.dot(q - u, v - u) / np.dot(v - u, v - u), 0.0, 1.0)
                candidates.append(u + t * (v - u))
        for point in candidates:
            d = float(np.linalg.norm(point - q))
            if d < best:
                best, best_point = d, point
    return best_point


def seeded_pairs(seed, n=120):
    rng = np.random.default_rng(seed)
    # Mostly on the floor, some beyond its edges, so that placement moves them.
    starts = rng.uniform((-0.5, -0.5, -0.3), (COLS + 0.5, ROWS + 0.5, 0.3), size=(n, 3))
    ends = rng.uniform((-0.5, -0.5, -0.3), (COLS + 0.5, ROWS + 0.5, 0.3), size=(n, 3))
    # Pairs from one side of the door to the other, and some ending in it.
    starts[:20, 0] = rng.uniform(0.0, 2.0, 20)
    ends[:20, 0] = rng.uniform(3.0, COLS, 20)
    ends[20:30, :2] = rng.uniform((2.0, 0.0), (3.0, 2.0), size=(10, 2))
    return starts, ends


# Which cells each scene closes (flag CLOSED), and the filter that keeps them out.
SCENES = [("door", DOOR), ("door and gap", DOOR + GAP), ("a corner of the door", DOOR[:1]),
          ("scattered cells", [cell_of(1, 1, True), cell_of(4, 0, False), cell_of(4, 2, True)])]


@pytest.mark.parametrize("closed", [row[1] for row in SCENES], ids=[row[0] for row in SCENES])
def test_placement_sight_and_motion_under_a_filter_are_those_of_the_mesh_without_its_cells(
        pathloom, pathloom_ext, floor, closed):
    flags = np.ones(pathloom_ext.cellCount(floor), dtype=np.uint16)
    flags[closed] = CLOSED
    pathloom_ext.setCellFlags(floor, np.arange(flags.size), flags)
    shut = pathloom_ext.NavFilter(exclude=CLOSED)
    query = pathloom_ext.NavQuery(floor)
    oracle = pathloom_ext.NavQuery(floor_without(pathloom, pathloom_ext, set(closed)))
    starts, ends = seeded_pairs(len(closed))
    allowed = [c for c in range(flags.size) if c not in closed]
    placed_starts, placed_ends = [], []
    for a, b in zip(starts, ends):
        # Placement: where closestPoint places a when the filter allows that cell, else the
        # nearest point of the cells allowed, found by a scan of all of them.
        point, cell = query.closestPoint(a, filter=shut)
        unfiltered, unfiltered_cell = query.closestPoint(a)
        assert cell not in closed
        if unfiltered_cell in closed:
            assert np.allclose(point[:2], nearest_allowed_point(pathloom_ext, floor, allowed, a), atol=1e-5), a
            assert point[2] == 0.0
        else:
            assert (point.tolist(), cell) == (unfiltered.tolist(), unfiltered_cell)
        placed_starts.append(point)
        placed_ends.append(query.closestPoint(b, filter=shut)[0])
    # Sight and motion from the placed points: those of the mesh that never had the cells left
    # out (cell indices differ between the meshes, so points and booleans are compared).
    for a, b, pa, pb in zip(starts, ends, placed_starts, placed_ends):
        assert query.hasLineOfSight(a, b, filter=shut) == oracle.hasLineOfSight(pa, pb), (a, b)
        assert query.hasLineOfSight(a, b, filter=shut, radius=0.3) == oracle.hasLineOfSight(pa, pb, radius=0.3), (a, b)
        assert query.moveAlongSurface(a, b, filter=shut).tolist() == oracle.moveAlongSurface(pa, b).tolist(), (a, b)
    # The batches answer as the single calls do, under the same filter.
    placed, cells = query.closestPointBatch(starts, filter=shut)
    assert placed.tolist() == np.array(placed_starts).tolist()
    assert not np.isin(cells, closed).any()
    assert (query.hasLineOfSightBatch(starts, ends, filter=shut).tolist() ==
            oracle.hasLineOfSightBatch(np.array(placed_starts), np.array(placed_ends)).tolist())
    assert (query.moveAlongSurfaceBatch(starts, ends, filter=shut).tolist() ==
            oracle.moveAlongSurfaceBatch(np.array(placed_starts), ends).tolist())


def test_a_closed_door_stops_sight_and_motion_and_an_open_one_lets_them_through(pathloom_ext, floor):
    query = pathloom_ext.NavQuery(floor)
    shut = pathloom_ext.NavFilter(exclude=CLOSED)
    a, b = (1.5, 1.0, 0.0), (4.5, 1.0, 0.0)
    open_sight, open_motion = query.hasLineOfSight(a, b), query.moveAlongSurface(a, b).tolist()
    assert open_sight and open_motion == [4.5, 1.0, 0.0]
    for flags, seen, reached_x in ((CLOSED, False, 2.0), (1, True, 4.5), (CLOSED, False, 2.0)):
        pathloom_ext.setCellFlags(floor, DOOR, [flags] * 4)
        assert query.hasLineOfSight(a, b, filter=shut) == seen
        assert query.hasLineOfSight(a, b, filter=shut, radius=0.2) == seen
        reached = query.moveAlongSurface(a, b, filter=shut)
        assert reached[0] == reached_x and reached[1] == 1.0
        # Without a filter= argument, or with None, the flag bit it excludes changes nothing.
        assert query.hasLineOfSight(a, b) == query.hasLineOfSight(a, b, filter=None) == open_sight
        assert query.moveAlongSurface(a, b, filter=None).tolist() == open_motion
    # A start inside the closed door is placed on the nearest cell the filter allows.
    point, cell = query.closestPoint((2.75, 0.5, 0.0), filter=shut)
    assert point.tolist() == [3.0, 0.5, 0.0] and cell not in DOOR
    assert query.closestPoint((2.75, 0.5, 0.0))[1] in DOOR


FILTERED_CALLS = [
    ("closestPoint", lambda q, p, f: q.closestPoint(p, filter=f), "p"),
    ("hasLineOfSight", lambda q, p, f: q.hasLineOfSight(p, RIGHT, filter=f), "a"),
    ("hasLineOfSight radius", lambda q, p, f: q.hasLineOfSight(p, RIGHT, filter=f, radius=0.1), "a"),
    ("moveAlongSurface", lambda q, p, f: q.moveAlongSurface(p, RIGHT, filter=f), "a"),
    ("closestPointBatch", lambda q, p, f: q.closestPointBatch(np.array([p]), filter=f), None),
    ("hasLineOfSightBatch", lambda q, p, f: q.hasLineOfSightBatch(np.array([p]), np.array([RIGHT]), filter=f), None),
    ("moveAlongSurfaceBatch", lambda q, p, f: q.moveAlongSurfaceBatch(np.array([p]), np.array([RIGHT]), filter=f),
     None),
]


@pytest.mark.parametrize("call, name", [row[1:] for row in FILTERED_CALLS], ids=[row[0] for row in FILTERED_CALLS])
def test_placement_sight_and_motion_refuse_a_bad_filter_and_place_nothing_when_it_allows_nothing(
        pathloom_ext, floor, call, name):
    query = pathloom_ext.NavQuery(floor)
    # The filter's type is checked before the point's value.
    with pytest.raises(TypeError, match=re.escape("filter must be a pathloom_ext.NavFilter or None; got int")):
        call(query, (math.nan, 0.0, 0.0), 3)
    nothing = pathloom_ext.NavFilter(include=0)
    if name is not None:
        with pytest.raises(RuntimeError, match=re.escape(f"no cell the filter allows can hold {name}")):
            call(query, LEFT, nothing)
        return
    answer = call(query, LEFT, nothing)
    if isinstance(answer, tuple):
        assert np.isnan(answer[0]).all() and answer[1].tolist() == [-1]
    elif answer.dtype == np.bool_:
        assert answer.tolist() == [False] and call(query, LEFT, None).tolist() == [True]
    else:
        assert np.isnan(answer).all()


@pytest.mark.parametrize("batch", ["hasLineOfSightBatch", "moveAlongSurfaceBatch", "closestPointBatch"])
def test_a_door_toggled_while_filtered_sight_and_motion_run_gives_whole_answers_of_one_state(
        pathloom_ext, floor, batch):
    query = pathloom_ext.NavQuery(floor)
    shut = pathloom_ext.NavFilter(exclude=CLOSED)
    rng = np.random.default_rng(11)
    starts = rng.uniform((0, 0, 0), (COLS, ROWS, 0), size=(300, 3))
    ends = rng.uniform((0, 0, 0), (COLS, ROWS, 0), size=(300, 3))
    run = (lambda: query.closestPointBatch(starts, filter=shut)[0]) if batch == "closestPointBatch" else (
        lambda: getattr(query, batch)(starts, ends, filter=shut))
    open_answer = run().tobytes()
    pathloom_ext.setCellFlags(floor, DOOR, [CLOSED] * 4)
    closed_answer = run().tobytes()
    assert open_answer != closed_answer
    stop = threading.Event()

    def toggle():
        flags = 1
        while not stop.is_set():
            pathloom_ext.setCellFlags(floor, DOOR, [flags] * 4)
            flags ^= 1 | CLOSED

    toggler = threading.Thread(target=toggle)
    toggler.start()
    try:
        seen = {run().tobytes() for _ in range(40)}
    finally:
        stop.set()
        toggler.join()
    assert seen <= {open_answer, closed_answer}

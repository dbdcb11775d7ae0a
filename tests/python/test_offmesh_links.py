"""Off-mesh links through pathloom_ext: adding, listing and removing them and their errors (nothing
changes on one), placement within the radius and again at link(), the ids in paths with
links=True for single calls and batches, links that the designed calls, cellArrays and islandCount
do not see, saving, pickling and copying, and links added and removed while batches run."""
import copy
import math
import pickle
import re
import threading

import numpy as np
import pytest

# Two floors of 4 x 2 unit squares, apart: A at x 0..4 (z 0) and B at x 10..14 (z 3).
A_POINT, B_POINT = (0.5, 0.5, 0.0), (13.5, 1.5, 3.0)


def add_floor(pathloom_ext, mesh, x0, z):
    xs, ys = np.meshgrid(np.arange(5) + x0, np.arange(3))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.full(xs.size, z)])
    corner = lambda x, y: y * 5 + x
    triangles = []
    for y in range(2):
        for x in range(4):
            triangles.append((corner(x, y), corner(x, y + 1), corner(x + 1, y)))
            triangles.append((corner(x + 1, y), corner(x, y + 1), corner(x + 1, y + 1)))
    pathloom_ext.addCells(mesh, vertices, np.array(triangles))


@pytest.fixture
def floors(pathloom, pathloom_ext):
    mesh = pathloom.NavMesh()
    add_floor(pathloom_ext, mesh, 0, 0.0)
    add_floor(pathloom_ext, mesh, 10, 3.0)
    mesh.link()
    return mesh


def ground_length(points):
    p = np.asarray(points, dtype=np.float64)
    return float(np.hypot(*(p[1:, :2] - p[:-1, :2]).T).sum())


def test_links_are_listed_as_added_and_removed_by_id(pathloom_ext, floors):
    assert [len(a) for a in pathloom_ext.offMeshLinks(floors)] == [0] * 8
    first = pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0))
    second = pathloom_ext.addOffMeshLink(floors, (1.0, 1.0, 0.0), (11.0, 1.0, 3.0), radius=0.5,
                                         bidirectional=np.bool_(False), area=7, flags=np.uint16(6), cost=20)
    assert (first, second) == (0, 1)
    ids, starts, ends, radius, both, areas, flags, costs = pathloom_ext.offMeshLinks(floors)
    assert ids.dtype == np.int32 and ids.tolist() == [0, 1]
    assert starts.dtype == np.float32 and starts.tolist() == [[3.5, 1.0, 0.0], [1.0, 1.0, 0.0]]
    assert ends.tolist() == [[10.5, 1.0, 3.0], [11.0, 1.0, 3.0]]
    assert radius.tolist() == [0.0, 0.5]
    assert both.dtype == np.bool_ and both.tolist() == [True, False]
    assert areas.dtype == np.uint8 and areas.tolist() == [0, 7]
    assert flags.dtype == np.uint16 and flags.tolist() == [1, 6]
    assert math.isnan(costs[0]) and costs[1] == 20.0
    pathloom_ext.removeOffMeshLink(floors, first)
    assert pathloom_ext.offMeshLinks(floors)[0].tolist() == [1]
    # An id is never given again.
    assert pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0)) == 2


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("start, end, keywords, error, text", [
    ((NAN, 1, 0), (10.5, 1, 3), {}, ValueError, "start must be finite"),
    ((3.5, 1, 0), (10.5, INF, 3), {}, ValueError, "end must be finite"),
    ((3.5, 1, 0), (10.5, 1, 3), {"cost": NAN}, ValueError, "cost must be finite"),
    ((3.5, 1, 0), (10.5, 1, 3), {"cost": INF}, ValueError, "cost must be finite"),
    ((3.5, 1, 0), (10.5, 1, 3), {"cost": 6.9}, ValueError,
     "cost must be at least the distance between the link's ends"),
    ((3.5, 1, 0), (10.5, 1, 3), {"radius": -1.0}, ValueError, "radius must be finite and not negative"),
    ((3.5, 1, 0), (10.5, 1, 3), {"area": 256}, ValueError, "area is 256, outside 0 to 255"),
    ((3.5, 1, 0), (10.5, 1, 3), {"flags": -1}, ValueError, "flags is -1, outside 0 to 65535"),
    ((3.5, 1, 0.5), (10.5, 1, 3), {"radius": 0.4}, ValueError,
     "link start lies farther than radius from every cell"),
    ((3.5, 1, 0), (7.0, 1, 3), {"radius": 2.9}, ValueError, "link end lies farther than radius from every cell"),
    ((3.5, 1, 0), (10.5, 1, 3), {"bidirectional": 1}, TypeError, "bidirectional must be True or False"),
    ((3.5, 1, 0), (10.5, 1, 3), {"area": 1.0}, TypeError, "area must be an integer"),
    ((3.5, 1, 0), (10.5, 1, 3), {"cost": "a lot"}, TypeError, "cost must be a number"),
    ("here", (10.5, 1, 3), {}, TypeError, "start must be a NavVec3"),
])
def test_bad_links_are_refused_and_change_nothing(pathloom_ext, floors, start, end, keywords, error, text):
    before = pickle.dumps(floors)
    with pytest.raises(error, match=re.escape(text)):
        pathloom_ext.addOffMeshLink(floors, start, end, **keywords)
    assert pickle.dumps(floors) == before
    assert pathloom_ext.addOffMeshLink(floors, (3.5, 1, 0), (10.5, 1, 3)) == 0


def test_removing_an_unknown_link_is_an_index_error_that_changes_nothing(pathloom_ext, floors):
    pathloom_ext.addOffMeshLink(floors, (3.5, 1, 0), (10.5, 1, 3))
    before = pickle.dumps(floors)
    for unknown in (1, -1, 2**40):
        with pytest.raises(IndexError, match=re.escape("no off-mesh link with this id")):
            pathloom_ext.removeOffMeshLink(floors, unknown)
    assert pickle.dumps(floors) == before
    pathloom_ext.removeOffMeshLink(floors, 0)
    with pytest.raises(IndexError, match="no off-mesh link"):
        pathloom_ext.removeOffMeshLink(floors, 0)


def test_an_empty_mesh_takes_no_link(pathloom, pathloom_ext):
    with pytest.raises(ValueError, match="link start lies farther than radius from every cell"):
        pathloom_ext.addOffMeshLink(pathloom.NavMesh(), (0, 0, 0), (1, 0, 0), radius=100.0)


def test_paths_take_a_link_and_name_it(pathloom_ext, floors):
    query = pathloom_ext.NavQuery(floors)
    assert query.findPath(A_POINT, B_POINT)[0] == "partial"
    link = pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0))
    for call in (query.findPath, query.shortestPath):
        status, points, ids = call(A_POINT, B_POINT, links=True)
        assert status == "complete"
        assert ids.dtype == np.int32 and ids.shape == (len(points),)
        at = ids.tolist().index(link)
        assert points[at].tolist() == [3.5, 1.0, 0.0] and points[at + 1].tolist() == [10.5, 1.0, 3.0]
        assert [i for i in ids.tolist() if i != -1] == [link]
        # Without links= the answer keeps its two parts.
        assert len(call(A_POINT, B_POINT)) == 2
    shortest = query.shortestPath(A_POINT, B_POINT)[1]
    assert query.distance(A_POINT, B_POINT) == pytest.approx(ground_length(shortest))
    assert query.distance(A_POINT, B_POINT) == pytest.approx(math.hypot(3.0, 0.5) + 7.0 + math.hypot(3.0, 0.5))
    # The link does not join the pieces of the surface.
    assert query.islandCount() == 2
    assert query.islandOf(A_POINT) != query.islandOf(B_POINT)


def test_one_way_links_are_taken_one_way_and_partial_paths_go_over_them(pathloom_ext, floors):
    query = pathloom_ext.NavQuery(floors)
    pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0), bidirectional=False)
    assert query.findPath(A_POINT, B_POINT)[0] == "complete"
    # Back from B: nothing leads to A, so the path stays on B, at its point nearest A.
    status, points = query.findPath(B_POINT, A_POINT)
    assert status == "partial" and points[-1].tolist() == [10.0, 0.5, 3.0]
    assert query.distance(B_POINT, A_POINT) == math.inf
    # Toward a third floor C, beyond B's right side: over the link to the point of B nearest.
    add_floor(pathloom_ext, floors, 20, 0.0)
    floors.link()
    for call in (query.findPath, query.shortestPath):
        status, points, ids = call(A_POINT, (22.0, 1.0, 0.0), links=True)
        assert status == "partial" and points[-1].tolist() == [14.0, 1.0, 3.0] and 0 in ids.tolist()


def test_a_filter_decides_which_links_may_be_taken_and_prices_them(pathloom_ext, floors):
    query = pathloom_ext.NavQuery(floors)
    pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0), flags=4, area=3)
    assert query.findPath(A_POINT, B_POINT, filter=pathloom_ext.NavFilter(exclude=4))[0] == "partial"
    assert query.findPath(A_POINT, B_POINT, filter=pathloom_ext.NavFilter(include=4 | 1))[0] == "complete"
    # A left-out cell under a link's end leaves the link out too.
    end_cell = query.closestPoint((10.5, 1.0, 3.0))[1]
    pathloom_ext.setCellFlags(floors, [end_cell], [8])
    assert query.findPath(A_POINT, B_POINT, filter=pathloom_ext.NavFilter(exclude=8))[0] == "partial"
    pathloom_ext.setCellFlags(floors, [end_cell], [1])
    # A dearer link area costs more, and shortestPath refuses costs as ever.
    costs = [1.0] * 256
    costs[3] = 5.0
    dear = pathloom_ext.NavFilter(areaCosts=costs)
    assert query.findPath(A_POINT, B_POINT, filter=dear)[0] == "complete"
    with pytest.raises(ValueError, match="shortestPath takes no area costs"):
        query.shortestPath(A_POINT, B_POINT, filter=dear, links=True)


def test_link_ends_are_placed_again_at_link(pathloom, pathloom_ext, floors):
    pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.25), (10.5, 1.0, 3.0), radius=0.5)
    query = pathloom_ext.NavQuery(floors)
    status, points, ids = query.findPath(A_POINT, B_POINT, links=True)
    assert points[ids.tolist().index(0)].tolist() == [3.5, 1.0, 0.0]
    # A cell under the start, 0.2 above it: point location now takes it, and link() moves the
    # start there; the cell joins nothing, so the link leads nowhere from floor A.
    floors.addCell(pathloom.NavVec3(3.0, 0.5, 0.45), pathloom.NavVec3(3.0, 1.5, 0.45), pathloom.NavVec3(4.0, 0.5, 0.45))
    assert query.findPath(A_POINT, B_POINT)[0] == "complete"
    floors.link()
    assert query.findPath(A_POINT, B_POINT)[0] == "partial"
    status, points, ids = query.findPath((3.2, 0.8, 0.45), B_POINT, links=True)
    assert status == "complete" and points[ids.tolist().index(0)].tolist() == np.float32([3.5, 1.0, 0.45]).tolist()
    # An end the new place would put beyond the radius keeps its old one.
    floors.addCell(pathloom.NavVec3(10.0, 0.5, 4.0), pathloom.NavVec3(10.0, 1.5, 4.0), pathloom.NavVec3(11.0, 0.5, 4.0))
    floors.link()
    status, points, ids = query.findPath((3.2, 0.8, 0.45), B_POINT, links=True)
    assert status == "complete" and points[ids.tolist().index(0) + 1].tolist() == [10.5, 1.0, 3.0]


def test_batches_with_links_lay_the_ids_out_as_the_points(pathloom_ext, floors):
    pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0), bidirectional=False)
    pathloom_ext.addOffMeshLink(floors, (12.0, 0.5, 3.0), (1.0, 1.5, 0.0), cost=40.0)
    query = pathloom_ext.NavQuery(floors)
    rng = np.random.default_rng(5)
    starts = np.column_stack([rng.choice([0.5, 2.5, 11.5, 13.5], 40), rng.uniform(0.1, 1.9, 40), np.zeros(40)])
    starts[:, 2] = np.where(starts[:, 0] > 5, 3.0, 0.0)
    ends = starts[::-1].copy()
    for batch, single in ((query.findPathBatch, query.findPath), (query.shortestPathBatch, query.shortestPath)):
        points, offsets, status, ids = batch(starts, ends, links=True)
        assert ids.dtype == np.int32 and ids.shape == (len(points),)
        assert len(batch(starts, ends)) == 3
        for i in range(len(starts)):
            s, p, k = single(starts[i], ends[i], links=True)
            assert {"complete": 1, "partial": 0}[s] == status[i]
            assert points[offsets[i]:offsets[i + 1]].tobytes() == p.tobytes()
            assert ids[offsets[i]:offsets[i + 1]].tolist() == k.tolist()
        assert set(ids.tolist()) == {-1, 0, 1}


def test_the_designed_calls_cell_arrays_and_crowds_do_not_see_links(pathloom, pathloom_ext, floors):
    query = pathloom_ext.NavQuery(floors)
    before = (query.cellArrays()[1].tobytes(), floors.getPath(pathloom.NavVec3(*A_POINT), pathloom.NavVec3(*B_POINT)))
    pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0))
    after = (query.cellArrays()[1].tobytes(), floors.getPath(pathloom.NavVec3(*A_POINT), pathloom.NavVec3(*B_POINT)))
    assert [before[0], [(a.x, a.y, a.z, b.x, b.y, b.z) for a, b in before[1]]] == \
        [after[0], [(a.x, a.y, a.z, b.x, b.y, b.z) for a, b in after[1]]]


def test_links_are_saved_pickled_and_copied(pathloom_ext, floors):
    pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0), bidirectional=False, area=2, flags=3)
    pathloom_ext.addOffMeshLink(floors, (1.0, 1.0, 0.0), (11.0, 1.0, 3.0), cost=12.5)
    pathloom_ext.removeOffMeshLink(floors, 0)
    pathloom_ext.addOffMeshLink(floors, (2.0, 1.0, 0.0), (12.0, 1.0, 3.0))
    expected = [a.tobytes() for a in pathloom_ext.offMeshLinks(floors)]
    answer = pathloom_ext.NavQuery(floors).findPath(A_POINT, B_POINT, links=True)
    for copied in (pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(floors)), pickle.loads(pickle.dumps(floors)),
                   copy.copy(floors), copy.deepcopy(floors)):
        assert [a.tobytes() for a in pathloom_ext.offMeshLinks(copied)] == expected
        again = pathloom_ext.NavQuery(copied).findPath(A_POINT, B_POINT, links=True)
        assert again[0] == answer[0] and again[1].tobytes() == answer[1].tobytes()
        assert again[2].tolist() == answer[2].tolist()
        # The next id goes on from the original's.
        assert pathloom_ext.addOffMeshLink(copied, (3.0, 1.0, 0.0), (13.0, 1.0, 3.0)) == 3


def test_a_link_added_and_removed_while_batches_run_gives_whole_answers_of_one_state(pathloom_ext, floors):
    query = pathloom_ext.NavQuery(floors)
    starts = np.array([A_POINT] * 200)
    ends = np.array([B_POINT] * 200)
    without = query.findPathBatch(starts, ends)[0].tobytes()
    link = pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0))
    with_link = query.findPathBatch(starts, ends)[0].tobytes()
    pathloom_ext.removeOffMeshLink(floors, link)
    assert without != with_link
    stop = threading.Event()

    def toggle():
        while not stop.is_set():
            added = pathloom_ext.addOffMeshLink(floors, (3.5, 1.0, 0.0), (10.5, 1.0, 3.0))
            pathloom_ext.removeOffMeshLink(floors, added)

    toggler = threading.Thread(target=toggle)
    toggler.start()
    try:
        seen = {query.findPathBatch(starts, ends)[0].tobytes() for _ in range(60)}
    finally:
        stop.set()
        toggler.join()
    assert seen <= {without, with_link}

"""maxSnap and the never-linked mesh.

maxSnap: an end whose placed point lies farther than maxSnap (3D) from the point given is one no
cell can hold: RuntimeError for single calls, status -1 / cell -1 / NaN rows in batches, and
every other answer exactly as without the limit. The oracle is the plain distance between each
point and its placement without a limit, worked out here with numpy, over seeded meshes with
two floors, a far piece and counter-clockwise cells.

A mesh with cells that was never linked: searches and walks raise RuntimeError; placing points
does not; a mesh grown after a link, or restored from the bytes of a linked one, keeps working.
"""
import math
import re

import numpy as np
import pytest

from navmesh_shapes import ISLAND, TWO_CELLS, build
from test_query import awkward_mesh, awkward_points

BEYOND = "no cell within maxSnap of this point"
NEVER_LINKED = "the mesh was never linked; call link() first"
SEEDS = (1, 2, 3)
LIMITS = (0.0, 0.05, 0.3, 1.0, 2.9)


def plain(value):
    """An answer as nested tuples of Python values (NavVec3s and arrays included)."""
    if hasattr(value, "x"):
        return (value.x, value.y, value.z)
    if isinstance(value, np.ndarray):
        return (value.dtype.name, value.shape, value.tobytes())
    if isinstance(value, (list, tuple)):
        return tuple(plain(v) for v in value)
    return value


def snap_distances(query, points):
    """Per point: how far closestPoint moves it without a limit (NaN where it cannot)."""
    placed, _ = query.closestPointBatch(points, maxSnap=math.inf)
    given = np.asarray(points, dtype=np.float32).astype(np.float64)
    return np.sqrt(((placed.astype(np.float64) - given) ** 2).sum(axis=1))


def scene(pathloom, pathloom_ext, seed):
    query = pathloom_ext.NavQuery(build(pathloom, awkward_mesh(seed, False)))
    points = np.array(awkward_points(seed, 120), dtype=np.float64)
    # Points raised off the floors as well, so that the limits fall among the distances.
    lifted = points + np.random.default_rng(seed).uniform(0.0, 3.0, size=points.shape) * [0, 0, 1]
    return query, np.vstack([points, lifted])


@pytest.mark.parametrize("seed", SEEDS)
def test_batches_drop_exactly_the_ends_beyond_the_limit(pathloom, pathloom_ext, seed):
    query, points = scene(pathloom, pathloom_ext, seed)
    distance = snap_distances(query, points)
    starts, ends = points[0::2], points[1::2]
    free = {
        "closest": query.closestPointBatch(points),
        "find": query.findPathBatch(starts, ends),
        "distance": query.distanceBatch(starts, ends),
    }
    dropped_somewhere = kept_somewhere = 0
    for limit in LIMITS:
        beyond = ~(distance <= limit)  # NaN (no cell at all) counts as beyond
        placed, cells = query.closestPointBatch(points, maxSnap=limit)
        assert np.array_equal(cells == -1, beyond)
        assert np.isnan(placed[beyond]).all()
        assert np.array_equal(placed[~beyond], free["closest"][0][~beyond])
        assert np.array_equal(cells[~beyond], free["closest"][1][~beyond])

        pair_beyond = beyond[0::2] | beyond[1::2]
        path_points, offsets, status = query.findPathBatch(starts, ends, maxSnap=limit)
        free_points, free_offsets, free_status = free["find"]
        free_unplaceable = free_status == -1
        assert np.array_equal(status == -1, pair_beyond | free_unplaceable)
        for i in np.flatnonzero(status != -1):
            assert status[i] == free_status[i]
            assert np.array_equal(path_points[offsets[i]:offsets[i + 1]],
                                  free_points[free_offsets[i]:free_offsets[i + 1]])
        lengths = query.distanceBatch(starts, ends, maxSnap=limit)
        assert np.isnan(lengths[status == -1]).all()
        assert np.array_equal(lengths[status != -1], free["distance"][status != -1])
        dropped_somewhere += int((pair_beyond & ~free_unplaceable).sum())
        kept_somewhere += int((status != -1).sum())
    assert dropped_somewhere > 50 and kept_somewhere > 50


@pytest.mark.parametrize("seed", SEEDS)
def test_single_calls_raise_beyond_the_limit_and_answer_as_without_it_within(pathloom, pathloom_ext, seed):
    query, points = scene(pathloom, pathloom_ext, seed)
    distance = snap_distances(query, points)
    on_floor = points[distance == 0.0][0]
    calls = {
        "closestPoint": lambda p, **k: query.closestPoint(p, **k),
        "findPath": lambda p, **k: query.findPath(on_floor, p, **k),
        "shortestPath": lambda p, **k: query.shortestPath(p, on_floor, **k),
        "distance": lambda p, **k: query.distance(on_floor, p, **k),
        "getPath": lambda p, **k: query.getPath(on_floor, p, **k),
        "hasLineOfSight": lambda p, **k: query.hasLineOfSight(p, on_floor, **k),
        "moveAlongSurface": lambda p, **k: query.moveAlongSurface(p, on_floor, **k),
    }
    limit = 0.3
    checked = {"beyond": 0, "within": 0}
    for p, d in zip(points[:80], distance[:80]):
        for name, call in calls.items():
            try:
                free = call(p)
            except RuntimeError:
                continue  # no cell takes p at all: not the limit's business
            if d > limit:
                with pytest.raises(RuntimeError, match="^" + re.escape(BEYOND) + "$"):
                    call(p, maxSnap=limit)
                checked["beyond"] += 1
            else:
                assert plain(call(p, maxSnap=limit)) == plain(free), name
                checked["within"] += 1
    assert min(checked.values()) > 30, checked


def test_the_query_limit_is_the_default_and_a_call_overrides_it(pathloom, pathloom_ext):
    mesh = build(pathloom, TWO_CELLS + [ISLAND])
    above = (5.0, 5.0, 2.0)  # placed at (5, 5, 0), 2 away
    strict = pathloom_ext.NavQuery(mesh, maxSnap=1.5)
    free = pathloom_ext.NavQuery(mesh)

    def near(q, **k):
        q.seed(5)
        return q.randomPointNear(above, **k)

    for call in (lambda q, **k: q.closestPoint(above, **k), lambda q, **k: q.findPath((1, 1, 0), above, **k), near):
        with pytest.raises(RuntimeError, match="^" + re.escape(BEYOND) + "$"):
            call(strict)
        assert plain(call(strict, maxSnap=2.0)) == plain(call(free)) == plain(call(free, maxSnap=math.inf))
        with pytest.raises(RuntimeError, match="^" + re.escape(BEYOND) + "$"):
            call(free, maxSnap=1.9)
    # islandOf answers -1 for a point no cell takes, as it always has.
    assert strict.islandOf(above) == -1 and free.islandOf(above) == 0
    assert strict.distanceBatch([(1, 1, 0)], [above]).tolist() == [pytest.approx(math.nan, nan_ok=True)]


def test_the_crowd_places_agents_and_targets_within_the_limit(pathloom, pathloom_ext):
    mesh = build(pathloom, TWO_CELLS)
    crowd = pathloom_ext.NavCrowd(mesh, maxSnap=1.0)
    agent = crowd.addAgent((1, 1, 0.5), 0.3, 1.0)
    with pytest.raises(RuntimeError, match="^" + re.escape(BEYOND) + "$"):
        crowd.addAgent((1, 1, 2.0), 0.3, 1.0)
    with pytest.raises(RuntimeError, match="^" + re.escape(BEYOND) + "$"):
        crowd.setTarget(agent, (12, 5, 0))
    before = crowd.getPos(agent).tolist()
    with pytest.raises(RuntimeError, match="^" + re.escape(BEYOND) + "$"):
        crowd.teleport(agent, (3, 3, 5.0))
    assert crowd.getPos(agent).tolist() == before
    assert crowd.agentCount() == 1 and crowd.agentState(agent) == "idle"
    assert crowd.setTarget(agent, (12, 5, 0), maxSnap=2.0) == "complete"
    assert crowd.addAgent((1, 1, 2.0), 0.3, 1.0, maxSnap=math.inf) == 1


# --- a mesh never linked

def unlinked(pathloom):
    return build(pathloom, TWO_CELLS, link=False)


SEARCHES = {
    "getPath": lambda q, c: q.getPath((1, 1, 0), (8, 8, 0)),
    "findPath": lambda q, c: q.findPath((1, 1, 0), (8, 8, 0)),
    "shortestPath": lambda q, c: q.shortestPath((1, 1, 0), (8, 8, 0)),
    "distance": lambda q, c: q.distance((1, 1, 0), (8, 8, 0)),
    "hasLineOfSight": lambda q, c: q.hasLineOfSight((1, 1, 0), (8, 8, 0)),
    "moveAlongSurface": lambda q, c: q.moveAlongSurface((1, 1, 0), (8, 8, 0)),
    "getPathBatch": lambda q, c: q.getPathBatch([(1, 1, 0)], [(8, 8, 0)]),
    "findPathBatch": lambda q, c: q.findPathBatch([(1, 1, 0)], [(8, 8, 0)]),
    "shortestPathBatch": lambda q, c: q.shortestPathBatch([(1, 1, 0)], [(8, 8, 0)]),
    "distanceBatch": lambda q, c: q.distanceBatch([(1, 1, 0)], [(8, 8, 0)]),
    "hasLineOfSightBatch": lambda q, c: q.hasLineOfSightBatch([(1, 1, 0)], [(8, 8, 0)]),
    "moveAlongSurfaceBatch": lambda q, c: q.moveAlongSurfaceBatch([(1, 1, 0)], [(8, 8, 0)]),
    "NavCrowd.setTarget": lambda q, c: c.setTarget(c.addAgent((1, 1, 0), 0.3, 1.0), (8, 8, 0)),
}


@pytest.mark.parametrize("call", list(SEARCHES.values()), ids=list(SEARCHES))
def test_searches_on_a_mesh_never_linked_say_so_and_work_once_it_is(pathloom, pathloom_ext, call):
    mesh = unlinked(pathloom)
    query, crowd = pathloom_ext.NavQuery(mesh), pathloom_ext.NavCrowd(mesh)
    with pytest.raises(RuntimeError, match="^" + re.escape(NEVER_LINKED) + "$"):
        call(query, crowd)
    mesh.link()
    call(query, crowd)
    # Grown after the link: the new cell has no neighbours yet, and searches go on working.
    mesh.addCell(*(pathloom.NavVec3(*c) for c in ISLAND))
    call(query, crowd)


def test_placing_points_on_a_mesh_never_linked_works(pathloom, pathloom_ext):
    query = pathloom_ext.NavQuery(unlinked(pathloom))
    assert query.closestPoint((1, 1, 0))[1] == 0
    assert query.closestPointBatch([(1, 1, 0), (8, 8, 0)])[1].tolist() == [0, 1]
    assert query.islandOf((8, 8, 0)) == 1 and query.islandCount() == 2
    assert query.randomPointNear((1, 1, 0)).shape == (3,)
    # An empty batch does no search.
    assert query.findPathBatch(np.zeros((0, 3)), np.zeros((0, 3)))[2].shape == (0,)


def test_restored_meshes_keep_counting_as_linked_or_not(pathloom, pathloom_ext):
    linked = build(pathloom, TWO_CELLS)
    assert pathloom_ext.NavQuery(pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(linked))).findPath(
        (1, 1, 0), (8, 8, 0))[0] == "complete"
    restored = pathloom_ext.meshFromBytes(pathloom_ext.meshToBytes(unlinked(pathloom)))
    with pytest.raises(RuntimeError, match="^" + re.escape(NEVER_LINKED) + "$"):
        pathloom_ext.NavQuery(restored).findPath((1, 1, 0), (8, 8, 0))

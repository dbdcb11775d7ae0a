"""NavQuery's batches answer what its single calls answer, row for row and bit for bit, on
generated meshes (grids, random clockwise, counter-clockwise and collinear cells, linked or
not) and for any thread count. A row whose point no cell can hold (the single call raises
RuntimeError) is a NaN row, cell -1, an empty path or False."""
import contextlib
import math
import struct

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from navmesh_shapes import triple
from test_properties import build, meshes, points

NAN_ROW = struct.pack("<3f", math.nan, math.nan, math.nan)
THREAD_COUNTS = st.sampled_from([1, 3, 8])


def row_bits(array, i):
    return struct.pack("<3f", *(float(v) for v in array[i]))


def point_bits(p):
    """The bits of a NavVec3 (getPath's points) or of a pathloom_ext point array."""
    return struct.pack("<3f", *((p.x, p.y, p.z) if hasattr(p, "x") else triple(p)))


@contextlib.contextmanager
def threads(pathloom_ext, count):
    """The module's thread count set to count for one example, then given back."""
    before = pathloom_ext.threadCount()
    pathloom_ext.setThreadCount(count)
    try:
        yield
    finally:
        pathloom_ext.setThreadCount(before)


def expect_never_linked(batch, single, starts, ends):
    """On a mesh with cells that was never linked, the batch and every single call refuse to search."""
    message = "^the mesh was never linked; call link\\(\\) first$"
    with pytest.raises(RuntimeError, match=message):
        batch(starts, ends)
    for a, b in zip(starts, ends):
        with pytest.raises(RuntimeError, match=message):
            single(a, b)


def single_or_none(call, *args):
    try:
        return call(*args)
    except RuntimeError:
        return None


pairs = st.lists(st.tuples(points, points), min_size=1, max_size=12)


def arrays(pair_list):
    starts = np.array([a for a, _ in pair_list], dtype=np.float32)
    ends = np.array([b for _, b in pair_list], dtype=np.float32)
    return starts, ends


@settings(max_examples=120)
@given(triangles=meshes(), links=st.integers(0, 1), pair_list=pairs, count=THREAD_COUNTS)
def test_closest_point_batch_equals_the_single_calls(pathloom, pathloom_ext, triangles, links,
                                                    pair_list, count):
    query = pathloom_ext.NavQuery(build(pathloom, triangles, links))
    starts, _ = arrays(pair_list)
    with threads(pathloom_ext, count):
        placed, cells = query.closestPointBatch(starts)
    assert placed.shape == (len(starts), 3) and cells.shape == (len(starts),)
    for i, p in enumerate(starts):
        single = single_or_none(query.closestPoint, pathloom.NavVec3(*map(float, p)))
        if single is None:
            assert cells[i] == -1 and row_bits(placed, i) == NAN_ROW
        else:
            assert (row_bits(placed, i), int(cells[i])) == (point_bits(single[0]), single[1])


@settings(max_examples=100)
@given(triangles=meshes(), links=st.integers(0, 1), pair_list=pairs, count=THREAD_COUNTS)
def test_path_batch_equals_the_single_calls(pathloom, pathloom_ext, triangles, links, pair_list, count):
    query = pathloom_ext.NavQuery(build(pathloom, triangles, links))
    V = pathloom.NavVec3
    starts, ends = arrays(pair_list)
    if not links:
        expect_never_linked(query.getPathBatch, query.getPath, starts, ends)
        return
    with threads(pathloom_ext, count):
        flat, offsets = query.getPathBatch(starts, ends)
    assert offsets.shape == (len(starts) + 1,) and offsets[0] == 0 and offsets[-1] == len(flat)
    for i in range(len(starts)):
        single = single_or_none(query.getPath, V(*map(float, starts[i])), V(*map(float, ends[i])))
        expected = [] if single is None else [point_bits(a) for a, _ in single]
        assert [row_bits(flat, k) for k in range(offsets[i], offsets[i + 1])] == expected


@settings(max_examples=120)
@given(triangles=meshes(), links=st.integers(0, 1), pair_list=pairs, count=THREAD_COUNTS)
def test_sight_and_motion_batches_equal_the_single_calls(pathloom, pathloom_ext, triangles, links,
                                                         pair_list, count):
    query = pathloom_ext.NavQuery(build(pathloom, triangles, links))
    V = pathloom.NavVec3
    starts, ends = arrays(pair_list)
    if not links:
        expect_never_linked(query.hasLineOfSightBatch, query.hasLineOfSight, starts, ends)
        expect_never_linked(query.moveAlongSurfaceBatch, query.moveAlongSurface, starts, ends)
        return
    with threads(pathloom_ext, count):
        seen = query.hasLineOfSightBatch(starts, ends)
        reached = query.moveAlongSurfaceBatch(starts, ends)
    assert seen.dtype == np.bool_ and reached.shape == (len(starts), 3)
    for i in range(len(starts)):
        a, b = V(*map(float, starts[i])), V(*map(float, ends[i]))
        sight = single_or_none(query.hasLineOfSight, a, b)
        assert bool(seen[i]) == (sight is True)
        moved = single_or_none(query.moveAlongSurface, a, b)
        assert row_bits(reached, i) == (NAN_ROW if moved is None else point_bits(moved))

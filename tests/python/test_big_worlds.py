"""A big mesh and many threads: the queries and crowds on one mesh share what they read of it,
and a query's search state grows with what its searches touch, not with the mesh times its
threads."""
import gc
import math
import os

import numpy as np
import pytest


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def open_grid(pathloom, pathloom_ext, rows, cols):
    xs, ys = np.meshgrid(np.arange(cols + 1, dtype=np.float64), np.arange(rows + 1, dtype=np.float64))
    vertices = np.column_stack([xs.ravel(), ys.ravel(), np.zeros(xs.size)])
    x, y = np.meshgrid(np.arange(cols), np.arange(rows))
    low, high = (y * (cols + 1) + x).ravel(), ((y + 1) * (cols + 1) + x).ravel()
    triangles = np.empty((2 * low.size, 3), dtype=np.int64)
    triangles[0::2] = np.column_stack([low, high, high + 1])
    triangles[1::2] = np.column_stack([low, high + 1, low + 1])
    mesh = pathloom.NavMesh()
    pathloom_ext.addCells(mesh, vertices, triangles)
    mesh.link()
    return mesh


@pytest.mark.measures_memory
def test_a_query_on_eight_threads_and_a_distance_batch_grow_the_process_by_little_per_cell(pathloom, pathloom_ext):
    # The case: 2,000,000 cells (smaller grids measure the allocator's habits as much
    # as the data: freed blocks below its mapping threshold stay resident).
    rows = cols = 1000
    mesh = open_grid(pathloom, pathloom_ext, rows, cols)
    rng = np.random.default_rng(3)
    n = 300
    starts = np.column_stack([rng.uniform(1, 0.2 * cols, n), rng.uniform(1, rows - 1, n), np.zeros(n)])
    ends = np.column_stack([rng.uniform(0.8 * cols, cols - 1, n), rng.uniform(1, rows - 1, n), np.zeros(n)])
    before_threads = pathloom_ext.threadCount()
    gc.collect()
    baseline = resident_bytes()
    try:
        pathloom_ext.setThreadCount(8)
        query = pathloom_ext.NavQuery(mesh)
        lengths = query.distanceBatch(starts, ends)
        gc.collect()
        growth = resident_bytes() - baseline
        # Across an open grid the shortest path is the straight segment.
        straight = np.hypot(*(ends[:, :2] - starts[:, :2]).T)
        assert np.allclose(lengths, straight, rtol=1e-5)
        # A second query on the same mesh reads the data the first one made.
        second = pathloom_ext.NavQuery(mesh)
        assert np.float32(second.distance(tuple(starts[0]), tuple(ends[0]))) == lengths[0]
        grown_again = resident_bytes() - baseline
    finally:
        pathloom_ext.setThreadCount(before_threads)
    # At most 300 MB in all: the mesh's point-location grid (made by the first point location),
    # the data made for the query and the eight workers' search state. Before the data was shared
    # and the search state sparse, this grew by about 2.9 GB.
    assert growth < 300e6, f"resident memory grew by {growth} bytes"
    assert grown_again - growth < 4 * 2**20, f"the second query grew it by {grown_again - growth} bytes"

"""Pickling keeps every answer: on generated meshes (grids, random clockwise, counter-clockwise
and collinear cells, linked or not, grown after linking), a pickled and restored mesh answers the
designed calls and NavQuery's batches exactly as the original, and its default agent goes on
the same way."""
import pickle
import struct

import numpy as np
from hypothesis import given, settings
from hypothesis import strategies as st

from test_properties import any_meshes, build, points


def bits(p):
    return struct.pack("<3f", p.x, p.y, p.z)


def answers(pathloom, pathloom_ext, mesh, queries):
    """Bits of what the mesh says about the query points, errors included, then of a few agent
    steps (which change the mesh's agent: call it once per mesh)."""
    V = pathloom.NavVec3
    out = []

    def attempt(call, *args):
        try:
            return call(*args)
        except (RuntimeError, IndexError, ValueError) as error:
            return f"{type(error).__name__}: {error}"

    for p, q in zip(queries, queries[1:] + queries[:1]):
        a, b = V(*p), V(*q)
        centre = attempt(mesh.closestCell, a)
        out.append(centre if isinstance(centre, str) else bits(centre))
        route = attempt(mesh.getPath, a, b)
        out.append(route if isinstance(route, str) else [bits(first) for first, _ in route])
    starts = np.array(queries, dtype=np.float64)
    ends = np.roll(starts, 1, axis=0)
    query = pathloom_ext.NavQuery(mesh)
    if pathloom_ext.cellCount(mesh) > 0:
        placed, cells = query.closestPointBatch(starts)
        out += [placed.tobytes(), cells.tobytes()]
        # The searches raise for a mesh that was never linked: that is an answer too.
        for batch in (query.getPathBatch, query.findPathBatch):
            arrays = attempt(batch, starts, ends)
            out.append(arrays if isinstance(arrays, str) else [a.tobytes() for a in arrays])
    goal = attempt(mesh.goto, V(*queries[0]))
    out.append(goal if isinstance(goal, str) else [(bits(c), bits(w)) for c, w in goal])
    out += [bits(mesh.update(0.25)) for _ in range(5)]
    out.append(mesh.isActive())
    return out


@settings(max_examples=60)
@given(triangles=any_meshes, links=st.integers(0, 2), grown=st.booleans(),
       queries=st.lists(points, min_size=2, max_size=6))
def test_a_pickled_mesh_answers_as_the_original(pathloom, pathloom_ext, triangles, links, grown, queries):
    mesh = build(pathloom, triangles, links=0)
    for _ in range(links if pathloom_ext.cellCount(mesh) > 0 else 0):
        mesh.link()
    if grown and triangles:
        V = pathloom.NavVec3
        a, b, c = triangles[0]
        # Added after the last link: its links are none, and must come back as none.
        mesh.addCell(V(a[0] + 50, a[1], a[2]), V(b[0] + 50, b[1], b[2]), V(c[0] + 50, c[1], c[2]))
    restored = pickle.loads(pickle.dumps(mesh))
    assert pathloom_ext.meshToBytes(restored) == pathloom_ext.meshToBytes(mesh)
    # The bytes keep whether the mesh was linked, even when no side found a neighbour.
    assert answers(pathloom, pathloom_ext, restored, queries) == answers(pathloom, pathloom_ext, mesh, queries)

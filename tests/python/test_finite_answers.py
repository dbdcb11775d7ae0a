"""Finite input gives finite output on meshes of ordinary and of huge size: routes, closest
points, motion, the agent's route and its updates with time steps up to 3e38, for points up to
1e19 away (farther ones get the documented RuntimeError). The meshes include the shapes at the
edge of the float range that still behave: an exactly vertical cell (heights 0), a steep wall
and sides of 1e19. Cells with sides beyond about 1.8e19 are refused ("cell is too large to
measure"); the heights of nearly vertical slivers are kept within their corners (tests/mesh)."""
import math

import pytest

from navmesh_shapes import triple

TOO_FAR = "no cell can hold this point; it lies too far from every cell"

ACCEPTED = {
    "vertical": [(20, 0, 0), (20, 10, 0), (20, 0, 10)],
    "steep-wall": [(0, 0, 0), (0, 10, 0), (1e-3, 0, 1e3)],
    "sides-1e19": [(0, 0, 0), (0, 1e19, 0), (1e19, 0, 0)],
}

GRID = [((x0, y0, 0), (x0, y0 + 1, 0), (x0 + 1, y0, 0)) for x0 in range(3) for y0 in range(3)]


def coordinates(p):
    """A NavVec3 of the designed calls or a pathloom_ext point array, as (x, y, z)."""
    return (p.x, p.y, p.z) if hasattr(p, "x") else triple(p)


def finite(p):
    return all(math.isfinite(c) for c in coordinates(p))


@pytest.mark.parametrize("extra", list(ACCEPTED), ids=list(ACCEPTED))
@pytest.mark.parametrize("scale", [1.0, 1e18])
def test_every_answer_for_finite_points_is_finite_or_the_far_point_error(pathloom, pathloom_ext, extra, scale):
    V = pathloom.NavVec3
    mesh = pathloom.NavMesh()
    for cell in GRID:
        mesh.addCell(*(V(x * scale, y * scale, z) for x, y, z in cell))
    mesh.addCell(*(V(*c) for c in ACCEPTED[extra]))
    mesh.link()
    query = pathloom_ext.NavQuery(mesh)
    start = V(0.5 * scale, 0.5 * scale, 0)
    points = [V(s * x, s * y, z) for s in (1.0, 1e6, 1e18, 1e19) for x, y, z in
              [(0.25, 0.5, 0), (-3, 2, 5), (20, 5, 5), (4e-4, 5, 700)]]
    answers = []
    for p in points:
        for call in (lambda: [a for a, _ in mesh.getPath(start, p)], lambda: [query.closestPoint(p)[0]],
                     lambda: [a for a, _ in query.getPath(start, p)], lambda: [query.moveAlongSurface(start, p)],
                     lambda: [query.moveAlongSurface(p, start)], lambda: [b for _, b in mesh.goto(p)]):
            try:
                answers += call()
            except RuntimeError as error:
                assert str(error) == TOO_FAR
        for dt in (0.016, 1e6, 3e38):
            answers.append(mesh.update(dt))
    assert len(answers) > 100
    assert all(finite(p) for p in answers), [coordinates(p) for p in answers if not finite(p)]

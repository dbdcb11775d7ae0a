"""Properties that hold on every mesh, checked on generated ones.

The meshes are grids whose corners are jittered per vertex (so the two or more cells that
share a corner get bit-identical floats and link), random triangles wound clockwise, and
some counter-clockwise or collinear cells mixed in. Points are compared bit for bit
(struct-packed 32-bit floats), so -0.0 and 0.0 differ and nothing passes by rounding.
"""
import ctypes
import math
import struct

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

FLT_MAX = 3.4028234663852886e38
INT32 = (-2**31, 2**31 - 1)
NO_CELL_HOLDS = "no cell can hold this point; cells must run clockwise with x right and y up"
TOO_FAR = "no cell can hold this point; it lies too far from every cell"
# A grid corner moves by at most this share of the spacing in x and in y: small enough that
# both ways of splitting a jittered quad still give two clockwise triangles.
JITTER_SHARE = 0.1
# Speed that link gives the default agent, and the largest time step for which hop mode holds:
# the step dt * 1e-9 then stays below the 0.005 under which velocity components are cut.
HOP_STEP_LIMIT = 4.9e6  # a 32-bit float exactly: 4900000 < 2**24


def f32(value):
    """value narrowed to a 32-bit float as the binding layer does it (inf past the range)."""
    return ctypes.c_float(value).value


def bits(v):
    return struct.pack("<3f", v.x, v.y, v.z)


def finite32(*values):
    return all(math.isfinite(f32(x)) for x in values)


# --- meshes -------------------------------------------------------------------------------

@st.composite
def grids(draw):
    """Clockwise triangles over an nx x ny grid of jittered corners, each quad split along
    either diagonal; heights per corner, so neighbouring cells slope differently."""
    nx = draw(st.integers(1, 4))
    ny = draw(st.integers(1, 4))
    spacing = draw(st.sampled_from([1.0, 2.0, 10.0, 0.5, 3.7, 100.0]))
    jitter = f32(spacing * JITTER_SHARE)
    flat = draw(st.booleans())
    offsets = st.tuples(st.floats(-jitter, jitter, width=32), st.floats(-jitter, jitter, width=32),
                        st.just(0.0) if flat else st.floats(-2.0, 2.0, width=32))
    corner = {}
    for i in range(nx + 1):
        for j in range(ny + 1):
            dx, dy, z = draw(offsets)
            corner[i, j] = (f32(i * spacing + dx), f32(j * spacing + dy), f32(z))
    triangles = []
    for i in range(nx):
        for j in range(ny):
            p00, p10, p01, p11 = corner[i, j], corner[i + 1, j], corner[i, j + 1], corner[i + 1, j + 1]
            if draw(st.booleans()):
                triangles += [(p00, p01, p10), (p10, p01, p11)]
            else:
                triangles += [(p00, p01, p11), (p00, p11, p10)]
    return triangles


coordinate = st.floats(-50.0, 50.0, width=32)


@st.composite
def odd_cells(draw):
    """A counter-clockwise triangle, or three distinct corners on one horizontal line."""
    if draw(st.booleans()):
        a, b, c = (draw(st.tuples(coordinate, coordinate, coordinate)) for _ in range(3))
        cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return (a, c, b) if cross < 0 else (a, b, c)
    y, z = draw(coordinate), draw(coordinate)
    xs = draw(st.lists(coordinate, min_size=3, max_size=3, unique=True))
    return tuple((x, y, z) for x in xs)


@st.composite
def clockwise_cells(draw):
    """A random clockwise triangle with an area well clear of rounding."""
    while True:
        a, b, c = (draw(st.tuples(coordinate, coordinate, coordinate)) for _ in range(3))
        cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        if abs(cross) > 1.0:
            return (a, c, b) if cross > 0 else (a, b, c)


@st.composite
def meshes(draw):
    """A grid, possibly with random clockwise and odd cells before or after it: always at least
    one proper clockwise cell, so every reasonable point can be located."""
    triangles = draw(grids())
    extra = draw(st.lists(st.one_of(clockwise_cells(), odd_cells()), max_size=4))
    return extra + triangles if draw(st.booleans()) else triangles + extra


any_meshes = st.one_of(meshes(), st.lists(st.one_of(clockwise_cells(), odd_cells()), max_size=6))


def build(pathloom, triangles, links=1):
    mesh = pathloom.NavMesh()
    for triangle in triangles:
        mesh.addCell(*(pathloom.NavVec3(*corner) for corner in triangle))
    for _ in range(links):
        mesh.link()
    return mesh


def centres(mesh, count):
    return {bits(mesh.getCell(i)) for i in range(count)}


# --- points --------------------------------------------------------------------------------

# Points over and around the generated meshes, and far from them.
near = st.floats(-60.0, 460.0, width=32)
far = st.sampled_from([-1e6, 1e6, -1e12, 1e12])
points = st.tuples(st.one_of(near, far), st.one_of(near, far), st.floats(-10.0, 10.0, width=32))
# Any finite Python float, also those past the 32-bit range (they narrow to infinity).
any_float = st.floats(allow_nan=False, allow_infinity=False)
any_points = st.tuples(any_float, any_float, any_float)


# Every cell whose coordinates all lie within this bound can be measured (NavCell::isMeasurable).
MEASURABLE = 2.0 ** 62


def count_now(pathloom, mesh):
    """The cell count of mesh: a triangle with two equal corners adds nothing and answers it."""
    return mesh.addCell(pathloom.NavVec3(0, 0, 0), pathloom.NavVec3(0, 0, 0), pathloom.NavVec3(0, 1, 0))


def count_cells(pathloom, triangles):
    """The count addCell would answer after adding these triangles to a new mesh."""
    mesh = pathloom.NavMesh()
    count = 0
    for triangle in triangles:
        count = mesh.addCell(*(pathloom.NavVec3(*corner) for corner in triangle))
    return count


# --- the properties --------------------------------------------------------------------------

@settings(max_examples=200)
@given(triangles=meshes(), a=points, b=points, links=st.integers(0, 1))
def test_get_path_starts_and_ends_with_the_callers_points_in_pairs(pathloom, triangles, a, b, links):
    mesh = build(pathloom, triangles, links)
    start, end = pathloom.NavVec3(*a), pathloom.NavVec3(*b)
    path = mesh.getPath(start, end)
    assert len(path) >= 2
    assert bits(path[0][0]) == bits(start)
    assert bits(path[-1][0]) == bits(end)
    for pair in path:
        assert len(pair) == 2
        assert bits(pair[0]) == bits(pair[1])
        assert pair[0] is not pair[1]


@settings(max_examples=150)
@given(triangles=meshes(), goals=st.lists(points, min_size=1, max_size=4))
def test_every_goto_pair_starts_with_a_cell_centre(pathloom, triangles, goals):
    mesh = build(pathloom, triangles)
    known = centres(mesh, count_cells(pathloom, triangles))
    for goal in goals:
        for pair in mesh.goto(pathloom.NavVec3(*goal)):
            assert bits(pair[0]) in known


@settings(max_examples=250)
@given(triangles=meshes(), p=points)
def test_closest_cell_always_answers_a_cell_centre(pathloom, triangles, p):
    mesh = build(pathloom, triangles, links=0)
    assert bits(mesh.closestCell(pathloom.NavVec3(*p))) in centres(mesh, count_cells(pathloom, triangles))


step = st.floats(-HOP_STEP_LIMIT, HOP_STEP_LIMIT, width=32)
# Rounds of: maybe move the agent (setActorPos), maybe plan (goto), then a few updates; a move
# may also come between planning and walking, so the agent can be sent back to the first
# waypoint of its route.
rounds = st.lists(st.tuples(st.one_of(st.none(), points), st.one_of(st.none(), points),
                            st.lists(st.tuples(st.one_of(st.none(), st.none(), st.none(), points),
                                               step),
                                     min_size=1, max_size=8)),
                  min_size=1, max_size=5)


@settings(max_examples=200)
@given(triangles=meshes(), script=rounds)
def test_in_hop_mode_every_update_lands_on_a_waypoint_or_stays(pathloom, triangles, script):
    """After link (speed 1e-9) an update either leaves the agent where it stands or puts it
    exactly onto a waypoint of its route: the waypoints goto lists, plus the first one, which
    is where the agent stood when it planned and which goto leaves out."""
    mesh = build(pathloom, triangles)
    vec = pathloom.NavVec3
    route = set()
    for move, goal, updates in script:
        if move is not None:
            mesh.setActorPos(vec(*move))
        if goal is not None:
            before = bits(mesh.getPos())
            pairs = mesh.goto(vec(*goal))
            if mesh.isActive():
                route = {before} | {bits(pair[1]) for pair in pairs}
        for move_between, dt in updates:
            if move_between is not None:
                mesh.setActorPos(vec(*move_between))
            before = bits(mesh.getPos())
            after = bits(mesh.update(dt))
            assert after == before or after in route
            assert after == bits(mesh.getPos())


def path_bits(path):
    return [(bits(first), bits(second)) for first, second in path]


@settings(max_examples=100)
@given(triangles=meshes(), queries=st.lists(st.tuples(points, points), min_size=1, max_size=4))
def test_linking_twice_gives_the_paths_of_linking_once(pathloom, triangles, queries):
    once = build(pathloom, triangles, links=1)
    twice = build(pathloom, triangles, links=2)
    vec = pathloom.NavVec3
    first = [path_bits(once.getPath(vec(*a), vec(*b))) for a, b in queries]
    assert [path_bits(twice.getPath(vec(*a), vec(*b))) for a, b in queries] == first
    once.link()
    assert [path_bits(once.getPath(vec(*a), vec(*b))) for a, b in queries] == first


# --- any finite input: an answer or a documented exception -------------------------------------

calls = st.lists(st.one_of(
    st.tuples(st.just("addCell"), st.tuples(any_points, any_points, any_points)),
    st.tuples(st.just("addCell"), st.tuples(points, points, points)),
    st.tuples(st.just("link"), st.none()),
    st.tuples(st.just("getCell"), st.integers(-2**40, 2**40)),
    st.tuples(st.just("getCell"), st.integers(-3, 40)),
    st.tuples(st.just("closestCell"), st.one_of(any_points, points)),
    st.tuples(st.just("randomCell"), st.none()),
    st.tuples(st.just("getPath"), st.tuples(st.one_of(any_points, points), st.one_of(any_points, points))),
    st.tuples(st.just("addActor"), any_points),
    st.tuples(st.just("setActorPos"), st.one_of(any_points, points)),
    st.tuples(st.just("getPos"), st.none()),
    st.tuples(st.just("update"), st.one_of(any_float, step)),
    st.tuples(st.just("goto"), st.one_of(any_points, points)),
    st.tuples(st.just("isActive"), st.none()),
), min_size=1, max_size=25)


def expect_raise(error, message, call, *args):
    with pytest.raises(error) as raised:
        call(*args)
    if message is not None:
        assert str(raised.value) == message


@settings(max_examples=300)
@given(triangles=any_meshes, script=calls)
def test_every_method_answers_or_raises_a_documented_error(pathloom, triangles, script):
    mesh = build(pathloom, triangles, links=0)
    count = count_cells(pathloom, triangles)
    vec = pathloom.NavVec3

    def located(call, *points):
        """A method that locates points: finiteness first, then an empty mesh, then location."""
        if not all(finite32(*p) for p in points):
            expect_raise(ValueError, "points must be finite", call, *(vec(*p) for p in points))
            return None
        if count == 0 and call.__name__ != "goto":
            expect_raise(IndexError, "the mesh has no cells", call, *(vec(*p) for p in points))
            return None
        try:
            return call(*(vec(*p) for p in points))
        except RuntimeError as error:
            assert str(error) in (NO_CELL_HOLDS, TOO_FAR)
            return None

    for name, value in script:
        if name == "addCell":
            corners = [vec(*p) for p in value]
            if not all(finite32(*p) for p in value):
                expect_raise(ValueError, "cell corners must be finite", mesh.addCell, *corners)
            else:
                # Two corners equal as 32-bit floats (0.0 and -0.0 count as equal): refused.
                a, b, c = (tuple(f32(x) for x in p) for p in value)
                if a == b or b == c or c == a:
                    assert mesh.addCell(*corners) == count
                elif all(abs(x) <= MEASURABLE for x in a + b + c):
                    count += 1
                    assert mesh.addCell(*corners) == count
                else:
                    # Beyond the bound a cell may be too large to measure; refused, it changes nothing.
                    try:
                        count = mesh.addCell(*corners)
                    except ValueError as error:
                        assert str(error) == "cell is too large to measure"
                    assert count_now(pathloom, mesh) == count
        elif name == "link":
            if count == 0:
                expect_raise(IndexError, "the mesh has no cells", mesh.link)
            else:
                assert mesh.link() is None
        elif name == "getCell":
            if not INT32[0] <= value <= INT32[1]:
                expect_raise(OverflowError, None, mesh.getCell, value)
            elif count == 0:
                expect_raise(IndexError, "invalid vector<T> subscript", mesh.getCell, value)
            else:
                assert isinstance(mesh.getCell(value), vec)
        elif name == "randomCell":
            if count == 0:
                expect_raise(IndexError, "the mesh has no cells", mesh.randomCell)
            else:
                assert bits(mesh.randomCell()) in centres(mesh, count)
        elif name == "closestCell":
            answer = located(mesh.closestCell, value)
            if answer is not None:
                assert bits(answer) in centres(mesh, count)
        elif name == "getPath":
            answer = located(mesh.getPath, *value)
            if answer is not None:
                assert len(answer) >= 2
        elif name == "setActorPos":
            located(mesh.setActorPos, value)
        elif name == "goto":
            answer = located(mesh.goto, value)
            if answer is not None:
                assert isinstance(answer, list)
                if count == 0:
                    assert answer == []
        elif name == "addActor":
            if count < 140:
                expect_raise(IndexError, "invalid vector<T> subscript", mesh.addActor, vec(*value))
            else:
                assert isinstance(mesh.addActor(vec(*value)), pathloom.NavActor)
        elif name == "update":
            if not finite32(value):
                expect_raise(ValueError, "time step must be finite", mesh.update, value)
            else:
                assert isinstance(mesh.update(value), vec)
        elif name == "getPos":
            assert isinstance(mesh.getPos(), vec)
        else:
            assert isinstance(mesh.isActive(), bool)

"""NavMesh seen from Python: what the module registers, how arguments convert, building
the mesh, locating points and the smoothed paths of getPath."""
import math
from decimal import Decimal

import pytest

from navmesh_shapes import (
    BEND, BEND_SIDES, FLOOR_HIGH, FLOOR_LOW, ISLAND, L_CORRIDOR,
    L_CORRIDOR_SIDES, TWO_CELLS, build, centre, f32, rand, srand, strip, xyz,
)

NAVMESH_METHODS = {
    "addCell", "link", "addActor", "setActorPos", "getCell", "closestCell", "randomCell",
    "getPos", "update", "goto", "isActive", "getPath",
}


# --- the registration surface

def test_module_offers_exactly_the_three_classes(pathloom):
    public = {name for name in dir(pathloom) if not name.startswith("_")}
    assert public == {"NavMesh", "NavActor", "NavVec3"}
    assert all(isinstance(getattr(pathloom, name), type) for name in public)


@pytest.mark.parametrize("class_name, methods", [
    ("NavMesh", NAVMESH_METHODS),
    ("NavActor", {"getPos"}),
], ids=["NavMesh", "NavActor"])
def test_each_class_has_exactly_its_methods_and_no_doc_strings(pathloom, class_name, methods):
    cls = getattr(pathloom, class_name)
    own = {name for name in vars(cls) if not name.startswith("_")}
    assert own == methods
    assert cls.__doc__ is None
    for name in methods | {"__init__"}:
        assert getattr(cls, name).__doc__ is None, name


# method -> one valid argument of each of its parameters
SIGNATURES = {
    "addCell": ["point"] * 3, "link": [], "addActor": ["point"], "setActorPos": ["point"],
    "getCell": [1], "closestCell": ["point"], "randomCell": [], "getPos": [],
    "update": [0.5], "goto": ["point"], "isActive": [], "getPath": ["point"] * 2,
}
WRONG_ARITY = [(method, count) for method, params in sorted(SIGNATURES.items())
               for count in sorted({0, len(params) - 1, len(params) + 1} - {len(params), -1})]


@pytest.mark.parametrize("method, count", WRONG_ARITY,
                         ids=[f"{m}-{n}-args" for m, n in WRONG_ARITY])
def test_a_wrong_number_of_arguments_raises_type_error(pathloom, method, count):
    mesh = build(pathloom, TWO_CELLS)
    params = SIGNATURES[method]
    sample = params[0] if params else 1
    arg = pathloom.NavVec3(1, 2, 0) if sample == "point" else sample
    with pytest.raises(TypeError):
        getattr(mesh, method)(*[arg] * count)


def test_the_signature_table_covers_every_method(pathloom):
    assert set(SIGNATURES) == NAVMESH_METHODS


def test_constructors_take_no_arguments_and_methods_no_keywords(pathloom):
    with pytest.raises(TypeError):
        pathloom.NavMesh(1)
    with pytest.raises(TypeError):
        pathloom.NavActor(1)
    mesh = build(pathloom, TWO_CELLS)
    with pytest.raises(TypeError):
        mesh.getCell(i=0)
    with pytest.raises(TypeError):
        mesh.update(dt=0.5)
    with pytest.raises(TypeError):
        pathloom.NavMesh.getPos(pathloom.NavActor())


# --- conversions

def test_get_cell_takes_a_bool_as_an_int(pathloom):
    mesh = build(pathloom, TWO_CELLS)
    assert xyz(mesh.getCell(True)) == centre(TWO_CELLS[1])
    assert xyz(mesh.getCell(False)) == centre(TWO_CELLS[0])


@pytest.mark.parametrize("index, error", [
    (1.5, TypeError), (1.0, TypeError), ("1", TypeError), (None, TypeError),
    ((1,), TypeError), (2**40, OverflowError), (2**31, OverflowError),
    (-2**31 - 1, OverflowError),
], ids=["float", "whole-float", "str", "None", "tuple", "2**40", "2**31", "below-int32"])
def test_get_cell_index_conversion_errors(pathloom, index, error):
    mesh = build(pathloom, TWO_CELLS)
    with pytest.raises(error):
        mesh.getCell(index)


@pytest.mark.parametrize("index, cell", [(2**31 - 1, 1), (-2**31, 0)],
                         ids=["int32-max", "int32-min"])
def test_get_cell_accepts_the_whole_int32_range(pathloom, index, cell):
    mesh = build(pathloom, TWO_CELLS)
    assert xyz(mesh.getCell(index)) == centre(TWO_CELLS[cell])


@pytest.mark.parametrize("dt", [1, True, 0.5, 2**40], ids=["int", "bool", "float", "big-int"])
def test_update_accepts_any_number(pathloom, dt):
    result = pathloom.NavMesh().update(dt)
    assert isinstance(result, pathloom.NavVec3)
    assert xyz(result) == (0.0, 0.0, 0.0)


@pytest.mark.parametrize("dt, error", [
    ("1", TypeError), (None, TypeError), (Decimal(1), TypeError),
    (10**400, OverflowError),
], ids=["str", "None", "Decimal", "beyond-double"])
def test_update_refuses_what_is_not_a_float(pathloom, dt, error):
    with pytest.raises(error):
        pathloom.NavMesh().update(dt)


def _point_calls(pathloom, bad):
    """Every call that takes a point, with `bad` in one point slot."""
    v = pathloom.NavVec3(1, 2, 0)
    return [
        ("addCell-a", lambda m: m.addCell(bad, v, v)),
        ("addCell-b", lambda m: m.addCell(v, bad, v)),
        ("addCell-c", lambda m: m.addCell(v, v, bad)),
        ("addActor", lambda m: m.addActor(bad)),
        ("setActorPos", lambda m: m.setActorPos(bad)),
        ("closestCell", lambda m: m.closestCell(bad)),
        ("goto", lambda m: m.goto(bad)),
        ("getPath-a", lambda m: m.getPath(bad, v)),
        ("getPath-b", lambda m: m.getPath(v, bad)),
    ]


@pytest.mark.parametrize("bad", [(1, 2, 0), [1, 2, 0], 3.0, None],
                         ids=["tuple", "list", "float", "None"])
def test_a_point_must_be_a_navvec3(pathloom, bad):
    mesh = build(pathloom, TWO_CELLS)
    before = xyz(mesh.getPos())
    for name, call in _point_calls(pathloom, bad):
        with pytest.raises(TypeError):
            call(mesh)
    assert xyz(mesh.getPos()) == before
    assert mesh.addCell(*(pathloom.NavVec3(*c) for c in ISLAND)) == 3


def test_results_are_new_objects_of_the_documented_types(pathloom):
    mesh = build(pathloom, TWO_CELLS)
    first, second = mesh.getPos(), mesh.getPos()
    assert first is not second and xyz(first) == xyz(second)
    assert mesh.getCell(0) is not mesh.getCell(0)
    assert type(mesh.isActive()) is bool
    assert type(mesh.addCell(*(pathloom.NavVec3(*c) for c in ISLAND))) is int
    assert mesh.link() is None
    assert mesh.setActorPos(pathloom.NavVec3(2, 2, 0)) is None
    assert type(mesh.getPath(pathloom.NavVec3(2, 2, 0), pathloom.NavVec3(8, 8, 0))) is list
    assert type(mesh.goto(pathloom.NavVec3(8, 8, 0))) is list


# --- addCell

def test_add_cell_returns_the_count_and_refuses_two_equal_corners(pathloom):
    V = pathloom.NavVec3
    mesh = pathloom.NavMesh()
    a, b, c = V(0, 0, 0), V(0, 10, 0), V(10, 0, 0)
    assert mesh.addCell(a, b, c) == 1
    for corners in [(a, a, b), (a, b, b), (b, a, b), (a, V(0, 0, 0), c), (c, c, c)]:
        assert mesh.addCell(*corners) == 1
    assert mesh.addCell(V(0, 0, 0), V(5, 5, 0), V(10, 10, 0)) == 2  # collinear is accepted
    assert mesh.addCell(V(0, 0, 0), V(0, 0, 1), V(0, 0, 2)) == 3  # so is a vertical line
    # The refused triangles left no cell behind: index 1 is the collinear one.
    assert xyz(mesh.getCell(1)) == centre(((0, 0, 0), (5, 5, 0), (10, 10, 0)))


# --- getCell

FIVE_CELLS = strip(3)[:5]


@pytest.mark.parametrize("index, cell", [(-3, 0), (-1, 0), (0, 0), (2, 2), (4, 4), (5, 4), (99, 4)])
def test_get_cell_clamps_its_index(pathloom, index, cell):
    mesh = build(pathloom, FIVE_CELLS, link=False)
    got = mesh.getCell(index)
    assert xyz(got) == centre(FIVE_CELLS[cell])


def test_get_cell_on_an_empty_mesh_raises_index_error(pathloom):
    mesh = pathloom.NavMesh()
    for index in (0, -1, 5):
        with pytest.raises(IndexError, match=r"^invalid vector<T> subscript$"):
            mesh.getCell(index)
    assert mesh.addCell(*(pathloom.NavVec3(*c) for c in TWO_CELLS[0])) == 1


# --- closestCell

@pytest.mark.parametrize("point, cell", [
    ((2, 2, 0), 0),
    ((8, 8, 5), 1),
    ((2, 2, -100), 0),
    ((5, 5, 0), 0),     # on the shared side: both columns hold it, the first cell wins
    ((-5, 2, 0), 0),    # outside: cell 0's wall x = 0 is nearest
    ((12, 12, 0), 1),   # outside beyond the corner (10, 10)
    ((4, 30, 0), 1),    # outside above: the line from cell 1's centre meets y = 10 first
], ids=["inside-0", "inside-1", "far-below", "shared-side", "left-of-0", "beyond-1", "above"])
def test_closest_cell_answers_the_centre_of_the_located_cell(pathloom, point, cell):
    mesh = build(pathloom, TWO_CELLS)
    assert xyz(mesh.closestCell(pathloom.NavVec3(*point))) == centre(TWO_CELLS[cell])


@pytest.mark.parametrize("order", [(FLOOR_LOW, FLOOR_HIGH), (FLOOR_HIGH, FLOOR_LOW)],
                         ids=["low-added-first", "high-added-first"])
@pytest.mark.parametrize("z, floor", [(1.0, "low"), (2.5, "high"), (1.5, "first"),
                                      (-4.0, "low"), (9.0, "high")])
def test_stacked_floors_locate_the_nearer_plane_and_the_first_on_a_tie(pathloom, order, z, floor):
    mesh = build(pathloom, order, link=False)
    expected = {"low": FLOOR_LOW, "high": FLOOR_HIGH, "first": order[0]}[floor]
    assert xyz(mesh.closestCell(pathloom.NavVec3(2, 2, z))) == centre(expected)


# --- randomCell and link

@pytest.mark.parametrize("seed", [1, 2, 77, 4242])
def test_random_cell_is_the_centre_of_the_cell_rand_draws(pathloom, seed):
    cells = strip(4)
    mesh = build(pathloom, cells, link=False)
    srand(seed)
    first, second = rand(), rand()
    srand(seed)
    assert xyz(mesh.randomCell()) == centre(cells[first % len(cells)])
    assert xyz(mesh.randomCell()) == centre(cells[second % len(cells)])


@pytest.mark.parametrize("seed", [3, 19, 500])
def test_link_stands_the_agent_on_a_drawn_centre_and_shares_the_sequence(pathloom, seed):
    cells = strip(4)
    mesh = build(pathloom, cells, link=False)
    srand(seed)
    draws = [rand() for _ in range(3)]
    srand(seed)
    mesh.link()
    assert xyz(mesh.getPos()) == centre(cells[draws[0] % len(cells)])
    assert xyz(mesh.randomCell()) == centre(cells[draws[1] % len(cells)])
    mesh.link()  # linking again draws the agent's cell anew
    assert xyz(mesh.getPos()) == centre(cells[draws[2] % len(cells)])


# --- getPath

def _path(mesh, pathloom, a, b):
    result = mesh.getPath(pathloom.NavVec3(*a), pathloom.NavVec3(*b))
    for pair in result:
        assert type(pair) is tuple and len(pair) == 2
        first, second = pair
        assert first is not second and xyz(first) == xyz(second)
    return [xyz(first) for first, _ in result]


A, B = (2.0, 2.0, 0.0), (8.0, 8.0, 0.0)

GET_PATH_CASES = [
    # The walk is [a, a, (5, 5), b]: from the search's own start a the midpoint is taken
    # without a sight test and b, in sight of a, is taken past it.
    pytest.param(TWO_CELLS, A, B, [A, A, B], id="two-cells-across-one-side"),
    pytest.param(TWO_CELLS, A, (3.0, 1.0, 0.0), [A, (3.0, 1.0, 0.0)], id="same-cell"),
    pytest.param(TWO_CELLS + [ISLAND], A, (52.0, 2.0, 0.0), [A, (52.0, 2.0, 0.0)],
                 id="islands"),
    pytest.param(TWO_CELLS, (2.0, 2.0, 1.0), B, [(2.0, 2.0, 1.0)] * 2 + [B],
                 id="start-one-above-the-mesh-is-kept"),
    pytest.param(TWO_CELLS, (-5.0, 2.0, 0.0), (f32(8.3), f32(7.9), -2.5),
                 [(-5.0, 2.0, 0.0)] * 2 + [(f32(8.3), f32(7.9), -2.5)],
                 id="points-off-the-mesh-are-kept"),
    # Whole-number sides: no midpoint is ever in sight, so each crossed side gives its own
    # tuple, except the last one when b is in sight of the entry before it.
    pytest.param(L_CORRIDOR, A, (18.0, 18.0, 0.0),
                 [A, A] + L_CORRIDOR_SIDES[:4] + [(18.0, 18.0, 0.0)], id="l-corridor"),
    pytest.param(strip(3), A, (28.0, 8.0, 0.0),
                 [A, A, (5, 5, 0), (10, 5, 0), (15, 5, 0), (20, 5, 0), (28.0, 8.0, 0.0)],
                 id="strip"),
    pytest.param(BEND, (18.0, 8.0, 0.0), (9.0, 18.0, 0.0),
                 [(18.0, 8.0, 0.0)] * 2 + BEND_SIDES + [(9.0, 18.0, 0.0)],
                 id="bend-end-hidden-from-the-entry-before-the-last-side"),
    pytest.param(BEND, (18.0, 8.0, 0.0), (4.0, 12.0, 0.0),
                 [(18.0, 8.0, 0.0)] * 2 + BEND_SIDES[:1] + [(4.0, 12.0, 0.0)],
                 id="bend-end-in-sight-of-the-entry-before-the-last-side"),
]


@pytest.mark.parametrize("cells, a, b, expected", GET_PATH_CASES)
def test_get_path_lists_the_kept_waypoints_in_travel_order(pathloom, cells, a, b, expected):
    mesh = build(pathloom, cells)
    assert _path(mesh, pathloom, a, b) == [tuple(map(float, p)) for p in expected]


def test_get_path_before_link_has_no_route_across_sides(pathloom):
    mesh = build(pathloom, L_CORRIDOR, link=False)
    assert _path(mesh, pathloom, A, (18.0, 18.0, 0.0)) == [A, (18.0, 18.0, 0.0)]


def test_get_path_keeps_the_callers_points_bit_for_bit(pathloom):
    mesh = build(pathloom, TWO_CELLS)
    a = pathloom.NavVec3(0.1, 1 / 3, 1.0)
    b = pathloom.NavVec3(8.7, 9.05, -0.0)
    got = mesh.getPath(a, b)
    assert xyz(got[0][0]) == xyz(a) and xyz(got[-1][1]) == xyz(b)
    assert math.copysign(1.0, got[-1][0].z) == -1.0
    assert got[0][0] is not a and got[-1][0] is not b

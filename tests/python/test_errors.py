"""The errors NavMesh raises and their order: argument conversion (TypeError) first, then
finiteness (ValueError), then a mesh without cells (IndexError), then a point that no cell
can hold (RuntimeError). After every error the mesh, its agent and the C library's random
sequence are as they were."""
import math
import re

import pytest

from navmesh_shapes import (
    COUNTER_CLOCKWISE, L_CORRIDOR, L_CORRIDOR_SIDES, TWO_CELLS, build, centre, rand,
    seed_drawing, srand, xyz,
)

NO_CELLS = "the mesh has no cells"
NO_HOLDER = "no cell can hold this point; cells must run clockwise with x right and y up"
TOO_FAR = "no cell can hold this point; it lies too far from every cell"
CORNERS_NOT_FINITE = "cell corners must be finite"
POINTS_NOT_FINITE = "points must be finite"
STEP_NOT_FINITE = "time step must be finite"

NAN, INF = math.nan, math.inf
SEED = 2024


def first_draw(seed):
    srand(seed)
    return rand()


def snapshot(mesh):
    return (xyz(mesh.getPos()), mesh.isActive())


def expect_error_changing_nothing(mesh, call, error, message):
    """call(mesh) raises error with exactly message; the agent, and the next rand(), are
    as they were."""
    before = snapshot(mesh)
    expected_draw = first_draw(SEED)
    srand(SEED)
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        call(mesh)
    assert rand() == expected_draw, "a random number was drawn"
    assert snapshot(mesh) == before


def point_calls(pathloom, point):
    """The calls that locate a point, with `point` as that point."""
    ok = pathloom.NavVec3(2, 2, 0)
    return [
        ("closestCell", lambda m: m.closestCell(point)),
        ("getPath-a", lambda m: m.getPath(point, ok)),
        ("getPath-b", lambda m: m.getPath(ok, point)),
        ("setActorPos", lambda m: m.setActorPos(point)),
        ("goto", lambda m: m.goto(point)),
    ]


# --- a mesh without cells

@pytest.mark.parametrize("name", ["link", "randomCell", "closestCell", "getPath-a",
                                  "setActorPos"])
def test_a_mesh_without_cells_raises_index_error(pathloom, name):
    mesh = pathloom.NavMesh()
    calls = dict(point_calls(pathloom, pathloom.NavVec3(2, 2, 0)))
    calls.update(link=lambda m: m.link(), randomCell=lambda m: m.randomCell())
    expect_error_changing_nothing(mesh, calls[name], IndexError, NO_CELLS)


def test_goto_on_a_mesh_without_cells_returns_an_empty_list(pathloom):
    mesh = pathloom.NavMesh()
    srand(SEED)
    assert mesh.goto(pathloom.NavVec3(2, 2, 0)) == []
    assert rand() == first_draw(SEED)
    assert snapshot(mesh) == ((0.0, 0.0, 0.0), False)


def test_get_cell_and_add_actor_keep_the_range_tested_message_on_an_empty_mesh(pathloom):
    mesh = pathloom.NavMesh()
    for call in (lambda m: m.getCell(0), lambda m: m.addActor(pathloom.NavVec3(0, 0, 0))):
        expect_error_changing_nothing(mesh, call, IndexError, "invalid vector<T> subscript")


# --- a mesh whose cells cannot hold a point

@pytest.mark.parametrize("linked", [False, True], ids=["before-link", "after-link"])
@pytest.mark.parametrize("name", ["closestCell", "getPath-a", "getPath-b", "setActorPos",
                                  "goto"])
def test_counter_clockwise_cells_hold_no_point(pathloom, name, linked):
    mesh = build(pathloom, COUNTER_CLOCKWISE, link=linked)
    call = dict(point_calls(pathloom, pathloom.NavVec3(2, 2, 0)))[name]
    expect_error_changing_nothing(mesh, call, RuntimeError, NO_HOLDER)


@pytest.mark.parametrize("far", [(3e19, 0, 0), (0, -2e19, 0), (1.4e19, 1.4e19, 0)], ids=["x", "y", "diagonal"])
@pytest.mark.parametrize("name", ["closestCell", "getPath-a", "getPath-b", "setActorPos", "goto"])
def test_a_point_too_far_for_float_distances_has_its_own_text(pathloom, name, far):
    mesh = build(pathloom, TWO_CELLS, link=True)
    call = dict(point_calls(pathloom, pathloom.NavVec3(*far)))[name]
    expect_error_changing_nothing(mesh, call, RuntimeError, TOO_FAR)


# --- non-finite input

BAD_NUMBERS = [NAN, INF, -INF, 1e39]
BAD_IDS = ["nan", "inf", "minus-inf", "too-big-for-float"]


@pytest.mark.parametrize("value", BAD_NUMBERS, ids=BAD_IDS)
@pytest.mark.parametrize("slot", range(9), ids=[f"{'abc'[i // 3]}.{'xyz'[i % 3]}"
                                                 for i in range(9)])
def test_add_cell_refuses_non_finite_corners(pathloom, slot, value):
    V = pathloom.NavVec3
    mesh = build(pathloom, TWO_CELLS)
    numbers = [c for corner in L_CORRIDOR[2] for c in corner]
    numbers[slot] = value
    corners = [V(*numbers[i:i + 3]) for i in (0, 3, 6)]
    expect_error_changing_nothing(mesh, lambda m: m.addCell(*corners), ValueError,
                                  CORNERS_NOT_FINITE)
    assert mesh.addCell(*(V(*c) for c in L_CORRIDOR[2])) == 3


def test_non_finite_corners_are_refused_even_when_two_corners_are_equal(pathloom):
    V = pathloom.NavVec3
    mesh = pathloom.NavMesh()
    p = V(INF, 0, 0)
    with pytest.raises(ValueError, match="^" + CORNERS_NOT_FINITE + "$"):
        mesh.addCell(p, p, V(0, 1, 0))
    assert mesh.addCell(*(V(*c) for c in TWO_CELLS[0])) == 1


@pytest.mark.parametrize("value", BAD_NUMBERS, ids=BAD_IDS)
@pytest.mark.parametrize("axis", range(3), ids=list("xyz"))
@pytest.mark.parametrize("name", ["closestCell", "getPath-a", "getPath-b", "setActorPos",
                                  "goto"])
def test_points_must_be_finite(pathloom, name, axis, value):
    numbers = [2.0, 2.0, 0.0]
    numbers[axis] = value
    mesh = build(pathloom, TWO_CELLS)
    call = dict(point_calls(pathloom, pathloom.NavVec3(*numbers)))[name]
    expect_error_changing_nothing(mesh, call, ValueError, POINTS_NOT_FINITE)


@pytest.mark.parametrize("dt", [NAN, INF, -INF, 1e39, -1e39, 2**1000],
                         ids=["nan", "inf", "minus-inf", "1e39", "minus-1e39", "int-2**1000"])
@pytest.mark.parametrize("linked", [False, True], ids=["before-link", "after-link"])
def test_update_refuses_a_non_finite_step(pathloom, dt, linked):
    mesh = build(pathloom, TWO_CELLS, link=linked)
    expect_error_changing_nothing(mesh, lambda m: m.update(dt), ValueError, STEP_NOT_FINITE)


# --- which error wins

def test_conversion_errors_come_before_everything_else(pathloom):
    V = pathloom.NavVec3
    nan_point = V(NAN, 0, 0)
    for cells in ([], COUNTER_CLOCKWISE):
        mesh = build(pathloom, cells, link=False)
        calls = [
            lambda m: m.closestCell((NAN, 0, 0)),
            lambda m: m.getPath(nan_point, (1, 2, 3)),
            lambda m: m.goto([NAN, 0, 0]),
            lambda m: m.setActorPos(None),
            lambda m: m.addCell(nan_point, nan_point, (0, 1, 0)),
            lambda m: m.update("nan"),
        ]
        for call in calls:
            with pytest.raises(TypeError):
                call(mesh)


@pytest.mark.parametrize("cells", [[], COUNTER_CLOCKWISE], ids=["no-cells", "counter-clockwise"])
@pytest.mark.parametrize("name", ["closestCell", "getPath-a", "getPath-b", "setActorPos",
                                  "goto"])
def test_finiteness_comes_before_the_mesh(pathloom, cells, name):
    mesh = build(pathloom, cells, link=False)
    call = dict(point_calls(pathloom, pathloom.NavVec3(2, NAN, 0)))[name]
    expect_error_changing_nothing(mesh, call, ValueError, POINTS_NOT_FINITE)


def test_get_path_checks_both_points_before_the_mesh(pathloom):
    V = pathloom.NavVec3
    mesh = pathloom.NavMesh()
    with pytest.raises(ValueError, match="^" + POINTS_NOT_FINITE + "$"):
        mesh.getPath(V(1, 1, 1), V(0, 0, INF))


# --- a following agent loses nothing to an error

def test_errors_between_hops_leave_the_route_as_it_was(pathloom):
    V = pathloom.NavVec3
    cells = L_CORRIDOR
    mesh = build(pathloom, cells, link=False)
    srand(seed_drawing(0, len(cells)))
    mesh.link()
    route = [(xyz(c), xyz(w)) for c, w in mesh.goto(V(18, 18, 0))]
    failing = [
        (ValueError, lambda m: m.update(NAN)),
        (ValueError, lambda m: m.update(1e39)),
        (ValueError, lambda m: m.goto(V(NAN, 1, 1))),
        (ValueError, lambda m: m.setActorPos(V(1, INF, 1))),
        (ValueError, lambda m: m.getPath(V(1, 1, 1), V(NAN, 1, 1))),
        (ValueError, lambda m: m.addCell(V(NAN, 0, 0), V(0, 1, 0), V(1, 0, 0))),
        (TypeError, lambda m: m.update("1")),
        (TypeError, lambda m: m.goto((1, 1, 1))),
        (IndexError, lambda m: m.addActor(V(0, 0, 0))),
    ]
    for expected in [centre(cells[0])] + [tuple(map(float, s)) for s in L_CORRIDOR_SIDES]:
        for error, call in failing:
            with pytest.raises(error):
                call(mesh)
        assert mesh.isActive() is True
        assert xyz(mesh.update(1)) == expected
    assert mesh.isActive() is False
    # The cell count did not change either: the next cell is the seventh.
    assert mesh.addCell(*(V(*c) for c in TWO_CELLS[0])) == 7
    assert route == [(centre(cells[k]), tuple(map(float, s)))
                     for k, s in enumerate(L_CORRIDOR_SIDES)]

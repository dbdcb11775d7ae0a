"""The default agent of a NavMesh (getPos, setActorPos, goto, update, isActive), the extra
agents behind NavActor handles, and how long meshes and agents live."""
import gc
import os

import pytest

from navmesh_shapes import (
    ISLAND, L_CORRIDOR, L_CORRIDOR_SIDES, TWO_CELLS, build, centre, seed_drawing, srand,
    strip, xyz,
)

CORNER = (18.0, 18.0, 0.0)  # strictly inside the last cell of the L corridor


def linked_with_agent_on(pathloom, cells, index):
    """A linked mesh whose link stood the default agent on cell `index`."""
    mesh = build(pathloom, cells, link=False)
    srand(seed_drawing(index, len(cells)))
    mesh.link()
    assert xyz(mesh.getPos()) == centre(cells[index])
    return mesh


def corridor_route():
    """What goto reports for the agent standing on the first cell's centre and sent to the
    last cell: the crossed sides, each with the centre of the cell it leaves."""
    return [(centre(L_CORRIDOR[k]), side) for k, side in enumerate(L_CORRIDOR_SIDES)]


def as_values(route):
    return [(xyz(c), xyz(w)) for c, w in route]


# --- a new mesh

def test_a_new_mesh_has_its_agent_at_the_origin_idle_and_without_route(pathloom):
    V = pathloom.NavVec3
    mesh = pathloom.NavMesh()
    assert xyz(mesh.getPos()) == (0.0, 0.0, 0.0)
    assert xyz(mesh.update(0.5)) == (0.0, 0.0, 0.0)
    assert mesh.isActive() is False
    assert mesh.goto(V(1, 1, 0)) == []
    for cell in L_CORRIDOR:
        mesh.addCell(*(V(*c) for c in cell))
    # With cells but before link the agent is on no mesh: no route, no motion.
    assert mesh.goto(V(*CORNER)) == []
    assert mesh.isActive() is False
    assert xyz(mesh.update(0.5)) == (0.0, 0.0, 0.0)


def test_set_actor_pos_before_link_moves_to_a_centre_but_update_does_not_move(pathloom):
    mesh = build(pathloom, L_CORRIDOR, link=False)
    mesh.setActorPos(pathloom.NavVec3(*CORNER))
    assert xyz(mesh.getPos()) == centre(L_CORRIDOR[5])
    assert xyz(mesh.update(0.5)) == centre(L_CORRIDOR[5])
    assert xyz(mesh.update(1e6)) == centre(L_CORRIDOR[5])
    assert mesh.isActive() is False


# --- link, goto and update in hop mode

def test_goto_in_the_agents_own_cell_gives_no_tuples_and_one_idle_update(pathloom):
    mesh = linked_with_agent_on(pathloom, TWO_CELLS, 1)
    assert mesh.goto(pathloom.NavVec3(8, 8, 0)) == []
    assert mesh.isActive() is True
    assert xyz(mesh.update(0.5)) == centre(TWO_CELLS[1])
    assert mesh.isActive() is False


def test_goto_reports_the_route_as_cell_centre_and_waypoint_pairs(pathloom):
    mesh = linked_with_agent_on(pathloom, L_CORRIDOR, 0)
    route = mesh.goto(pathloom.NavVec3(*CORNER))
    assert mesh.isActive() is True
    assert all(type(pair) is tuple and len(pair) == 2 for pair in route)
    assert as_values(route) == corridor_route()
    # The first element is the centre of the cell the waypoint leaves, as getCell gives it.
    assert [c for c, _ in as_values(route)] == [xyz(mesh.getCell(k)) for k in range(5)]


@pytest.mark.parametrize("dt", [0.5, 1, 1000.0, 4.9e6, -4.9e6, 0.0],
                         ids=["half", "one", "thousand", "just-below-5e6", "negative", "zero"])
def test_hop_mode_lands_exactly_on_every_waypoint_in_order_then_idles(pathloom, dt):
    mesh = linked_with_agent_on(pathloom, L_CORRIDOR, 0)
    start = xyz(mesh.getPos())
    mesh.goto(pathloom.NavVec3(*CORNER))
    # The first update stays on the start waypoint; each further one lands on the next side.
    for expected in [start] + L_CORRIDOR_SIDES:
        assert mesh.isActive() is True
        assert xyz(mesh.update(dt)) == tuple(map(float, expected))
    assert mesh.isActive() is False
    # The goal, the centre of the last cell, is not a waypoint: the agent stays put.
    for _ in range(3):
        assert xyz(mesh.update(dt)) == L_CORRIDOR_SIDES[-1]


def test_failed_goto_keeps_the_previous_route_and_leaves_the_agent_idle(pathloom):
    cells = L_CORRIDOR + [ISLAND]
    mesh = linked_with_agent_on(pathloom, cells, 0)
    island = pathloom.NavVec3(52, 2, 0)
    assert mesh.goto(island) == []  # no route yet, and none found
    assert mesh.isActive() is False
    route = as_values(mesh.goto(pathloom.NavVec3(*CORNER)))
    assert route == corridor_route()
    mesh.update(1)
    mesh.update(1)  # now on the first side midpoint
    assert as_values(mesh.goto(island)) == route
    assert mesh.isActive() is False
    assert xyz(mesh.update(1)) == L_CORRIDOR_SIDES[0]  # idle: no more hops


def test_set_actor_pos_moves_only_the_position_of_a_following_agent(pathloom):
    mesh = linked_with_agent_on(pathloom, L_CORRIDOR, 0)
    mesh.goto(pathloom.NavVec3(*CORNER))
    mesh.update(1)
    mesh.update(1)
    mesh.setActorPos(pathloom.NavVec3(4, 9, 7))  # inside the second cell's column
    assert xyz(mesh.getPos()) == centre(L_CORRIDOR[1])
    assert mesh.isActive() is True
    # Still following the same route: the next hop is the second side midpoint.
    assert xyz(mesh.update(1)) == L_CORRIDOR_SIDES[1]


def test_get_path_leaves_the_agent_and_its_route_alone(pathloom):
    cells = L_CORRIDOR + [ISLAND]
    mesh = linked_with_agent_on(pathloom, cells, 0)
    route = as_values(mesh.goto(pathloom.NavVec3(*CORNER)))
    mesh.update(1)
    mesh.update(1)
    before = (xyz(mesh.getPos()), mesh.isActive())
    V = pathloom.NavVec3
    for a, b in [((2, 2, 0), CORNER), ((17, 2, 0), (2, 8, 0)), ((52, 2, 0), (2, 2, 0))]:
        mesh.getPath(V(*a), V(*b))
    assert (xyz(mesh.getPos()), mesh.isActive()) == before
    assert xyz(mesh.update(1)) == L_CORRIDOR_SIDES[1]
    # A failed goto shows the agent's route, which getPath did not replace.
    assert as_values(mesh.goto(V(52, 2, 0))) == route


# --- extra agents

CELL_139 = strip(70)[139]


def test_add_actor_needs_a_140th_cell(pathloom):
    V = pathloom.NavVec3
    cells = strip(70)
    mesh = build(pathloom, cells[:139], link=False)
    for _ in range(2):
        with pytest.raises(IndexError, match=r"^invalid vector<T> subscript$"):
            mesh.addActor(V(0, 0, 0))
    assert xyz(mesh.getPos()) == (0.0, 0.0, 0.0)
    assert mesh.addCell(*(V(*c) for c in cells[139])) == 140
    actor = mesh.addActor(V(0, 0, 0))
    assert type(actor) is pathloom.NavActor
    assert xyz(actor.getPos()) == centre(CELL_139)


@pytest.mark.parametrize("bad", [None, (1, 2, 3)], ids=["missing", "tuple"])
def test_add_actor_still_needs_a_navvec3(pathloom, bad):
    mesh = build(pathloom, strip(70), link=False)
    with pytest.raises(TypeError):
        mesh.addActor() if bad is None else mesh.addActor(bad)


def test_every_actor_stands_on_the_centre_of_cell_139_whatever_its_point(pathloom):
    V = pathloom.NavVec3
    mesh = build(pathloom, strip(70), link=False)
    points = [V(0, 0, 0), V(-500, 3, 9), V(float("nan"), 1e30, float("inf"))]
    actors = [mesh.addActor(p) for p in points]
    positions = [actor.getPos() for actor in actors]
    assert all(xyz(p) == centre(CELL_139) for p in positions)
    assert len({id(p) for p in positions}) == len(positions)


def test_actor_positions_never_change_and_outlive_their_mesh(pathloom):
    V = pathloom.NavVec3
    cells = strip(70)
    mesh = build(pathloom, cells, link=False)
    srand(seed_drawing(0, len(cells)))
    mesh.link()
    first, second = mesh.addActor(V(1, 1, 0)), mesh.addActor(V(600, 5, 0))
    mesh.goto(V(698, 8, 0))
    for _ in range(10):
        mesh.update(1)
    mesh.setActorPos(V(305, 3, 0))
    assert xyz(mesh.getPos()) == centre(cells[60])
    assert xyz(first.getPos()) == xyz(second.getPos()) == centre(CELL_139)
    del mesh
    gc.collect()
    for _ in range(3):
        assert xyz(first.getPos()) == centre(CELL_139)
        assert xyz(second.getPos()) == centre(CELL_139)


def test_a_navactor_made_directly_refers_to_no_agent(pathloom):
    actor = pathloom.NavActor()
    for _ in range(2):
        with pytest.raises(RuntimeError, match=r"^this NavActor refers to no agent$"):
            actor.getPos()


# --- memory

def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.measures_memory
def test_making_and_dropping_meshes_keeps_resident_memory_flat(pathloom):
    V = pathloom.NavVec3
    corners = [V(*c) for c in TWO_CELLS[0]]
    other = [V(*c) for c in TWO_CELLS[1]]
    kept = []
    baseline = None
    for i in range(1, 20001):
        mesh = pathloom.NavMesh()
        mesh.addCell(*corners)
        mesh.addCell(*other)
        mesh.link()
        mesh.goto(V(8, 8, 0))  # gives the default agent a path of its own
        for _ in range(138):
            mesh.addCell(*corners)
        actor = mesh.addActor(corners[0])
        if i % 100 == 0:
            kept.append(actor)  # a kept handle keeps its agent, nothing else
        del mesh, actor
        if i == 2000:
            gc.collect()
            baseline = resident_bytes()
    gc.collect()
    growth = resident_bytes() - baseline
    # 18,000 leaked meshes of 140 cells would be hundreds of MB, leaked default or extra
    # agents several MB; the 180 kept handles are a few tens of kB.
    assert growth < 2 * 1024 * 1024, f"resident memory grew by {growth} bytes"
    assert all(xyz(actor.getPos()) == centre(TWO_CELLS[0]) for actor in kept)

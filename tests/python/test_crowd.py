"""pathloom_ext.NavCrowd: its calls and their errors, one agent's walk against its speed,
routes that end short of an unreachable target, the same bytes from every thread count,
a crowd that outlives its NavMesh object, replanning after a mesh change, and every agent
kept on the surface (NavQuery.closestPoint is the independent check of that); its settings
and setters, the states and their names, targets placed where the disc fits, and agents
sharing a target. The scenes that take many agents are C++ tests (tests/crowd).
"""
import ast
import gc
import math
import re
from pathlib import Path

import numpy as np
import pytest

from navmesh_shapes import f32, triple

DT = 1.0 / 30.0
STUB = Path(__file__).resolve().parents[2] / "python" / "pathloom_ext.pyi"


def floor(pathloom, squares, slope=0.0):
    """A mesh of unit squares (x, y), two clockwise cells each, on the plane z = slope * x."""
    mesh = pathloom.NavMesh()

    def corner(x, y):
        return pathloom.NavVec3(x, y, slope * x)

    for x, y in squares:
        mesh.addCell(corner(x, y), corner(x, y + 1), corner(x + 1, y))
        mesh.addCell(corner(x + 1, y), corner(x, y + 1), corner(x + 1, y + 1))
    mesh.link()
    return mesh


def rectangle(x0, x1, y0, y1):
    return [(x, y) for x in range(x0, x1) for y in range(y0, y1)]


@pytest.fixture
def thread_count(pathloom_ext):
    before = pathloom_ext.threadCount()
    yield pathloom_ext.setThreadCount
    pathloom_ext.setThreadCount(before)


def walk_until_settled(crowd, ids, limit):
    for _ in range(limit):
        if all(crowd.agentState(i) in ("arrived", "partial") for i in ids):
            return
        crowd.update(DT)


def test_calls_keep_ids_and_arrays_in_order(pathloom, pathloom_ext):
    crowd = pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 6, 0, 2)))
    V = pathloom.NavVec3
    ids = [crowd.addAgent(V(0.5 + k, 1.0, 0.0), 0.3, 1.0) for k in range(3)]
    assert ids == [0, 1, 2]
    assert crowd.agentState(1) == "idle"
    crowd.removeAgent(1)
    # Ids are never handed out twice, even after the highest one is removed.
    assert crowd.addAgent(V(4.5, 1.0, 0.0), 0.3, 1.0) == 3
    crowd.removeAgent(3)
    assert crowd.addAgent(V(4.5, 1.5, 0.0), 0.3, 1.0) == 4
    assert crowd.agentIds().tolist() == [0, 2, 4]
    assert crowd.agentIds().dtype == np.int32
    positions = crowd.positions()
    assert positions.dtype == np.float32 and positions.shape == (3, 3)
    assert [tuple(row) for row in positions.tolist()] == [triple(crowd.getPos(i)) for i in (0, 2, 4)]

    assert crowd.setTarget(0, V(5.5, 1.0, 0.0)) == "complete"
    assert crowd.agentState(0) == "moving"
    crowd.update(DT)
    assert crowd.velocities().shape == (3, 3)
    assert tuple(crowd.velocities()[0]) == triple(crowd.getVelocity(0))
    assert crowd.getVelocity(0)[0] > 0.0
    crowd.clearTarget(0)
    assert crowd.agentState(0) == "idle"
    stopped = triple(crowd.getPos(0))
    for _ in range(10):
        crowd.update(DT)
    # An idle agent with nobody near stands still.
    assert triple(crowd.getPos(0)) == stopped
    crowd.update(0.0)
    assert triple(crowd.getPos(0)) == stopped


BAD_CALLS = [
    ("radius zero", lambda c, V: c.addAgent(V(1, 1, 0), 0.0, 1.0), ValueError),
    ("radius negative", lambda c, V: c.addAgent(V(1, 1, 0), -0.3, 1.0), ValueError),
    ("radius nan", lambda c, V: c.addAgent(V(1, 1, 0), math.nan, 1.0), ValueError),
    ("radius inf", lambda c, V: c.addAgent(V(1, 1, 0), math.inf, 1.0), ValueError),
    ("speed negative", lambda c, V: c.addAgent(V(1, 1, 0), 0.3, -1.0), ValueError),
    ("speed nan", lambda c, V: c.addAgent(V(1, 1, 0), 0.3, math.nan), ValueError),
    ("point nan", lambda c, V: c.addAgent(V(math.nan, 1, 0), 0.3, 1.0), ValueError),
    ("target inf", lambda c, V: c.setTarget(0, V(1, math.inf, 0)), ValueError),
    ("dt negative", lambda c, V: c.update(-DT), ValueError),
    ("dt nan", lambda c, V: c.update(math.nan), ValueError),
    ("dt inf", lambda c, V: c.update(math.inf), ValueError),
    ("unknown id", lambda c, V: c.getPos(7), IndexError),
    ("negative id", lambda c, V: c.getVelocity(-1), IndexError),
    ("removed id: state", lambda c, V: c.agentState(1), IndexError),
    ("removed id: target", lambda c, V: c.setTarget(1, V(2, 1, 0)), IndexError),
    ("removed id: clear", lambda c, V: c.clearTarget(1), IndexError),
    ("removed id: remove", lambda c, V: c.removeAgent(1), IndexError),
]


@pytest.mark.parametrize("call, error", [(c, e) for _, c, e in BAD_CALLS],
                         ids=[name for name, _, _ in BAD_CALLS])
def test_bad_calls_raise_and_change_nothing(pathloom, pathloom_ext, call, error):
    crowd = pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 4, 0, 2)))
    V = pathloom.NavVec3
    crowd.addAgent(V(0.5, 1.0, 0.0), 0.3, 1.0)
    crowd.removeAgent(crowd.addAgent(V(2.5, 1.0, 0.0), 0.3, 1.0))
    before = crowd.positions().tobytes()
    with pytest.raises(error) as raised:
        call(crowd, V)
    if error is IndexError:
        assert "no agent with this id" in str(raised.value)
    assert crowd.agentIds().tolist() == [0]
    assert crowd.positions().tobytes() == before


def test_points_no_cell_can_hold_raise_runtime_error(pathloom, pathloom_ext):
    V = pathloom.NavVec3
    counter_clockwise = pathloom.NavMesh()
    counter_clockwise.addCell(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0))
    counter_clockwise.link()
    crowd = pathloom_ext.NavCrowd(counter_clockwise)
    with pytest.raises(RuntimeError):
        crowd.addAgent(V(0.2, 0.2, 0.0), 0.3, 1.0)
    assert crowd.agentCount() == 0


def test_one_agent_walks_at_its_speed_and_stops_exactly_on_its_target(pathloom, pathloom_ext):
    mesh = floor(pathloom, rectangle(0, 12, 0, 2))
    crowd = pathloom_ext.NavCrowd(mesh)
    V = pathloom.NavVec3
    speed, dt = 1.5, 0.1
    agent = crowd.addAgent(V(0.5, 1.0, 0.0), 0.3, speed)
    target = (f32(10.6), 1.0, 0.0)
    assert crowd.setTarget(agent, V(*target)) == "complete"
    previous = np.array(triple(crowd.getPos(agent)), dtype=np.float64)
    steps = []
    for _ in range(200):
        crowd.update(dt)
        here = np.array(triple(crowd.getPos(agent)), dtype=np.float64)
        steps.append(np.linalg.norm(here - previous))
        previous = here
        if crowd.agentState(agent) == "arrived":
            break
    assert crowd.agentState(agent) == "arrived"
    assert triple(crowd.getPos(agent)) == target
    assert triple(crowd.getVelocity(agent)) == (0.0, 0.0, 0.0)
    # 10.1 at 0.15 a step: 67 full steps, and a shorter one that lands on the target.
    assert len(steps) == 68
    assert steps[:-1] == pytest.approx([speed * dt] * 67, rel=1e-5)
    assert 0.0 < steps[-1] < speed * dt
    assert sum(steps) == pytest.approx(10.1, rel=1e-5)
    crowd.update(dt)
    assert triple(crowd.getPos(agent)) == target


def test_target_on_another_floor_ends_partial_below_it(pathloom, pathloom_ext):
    # A balcony at height 5 over a floor it does not join: the reachable point nearest its
    # target lies inside the floor, right below, and the agent stops there.
    mesh = floor(pathloom, rectangle(0, 8, 0, 3))
    V = pathloom.NavVec3
    for x, y in rectangle(4, 7, 0, 3):
        mesh.addCell(V(x, y, 5), V(x, y + 1, 5), V(x + 1, y, 5))
        mesh.addCell(V(x + 1, y, 5), V(x, y + 1, 5), V(x + 1, y + 1, 5))
    mesh.link()
    crowd = pathloom_ext.NavCrowd(mesh)
    agent = crowd.addAgent(V(1.0, 1.5, 0.0), 0.3, 1.5)
    assert crowd.setTarget(agent, V(5.5, 1.5, 5.0)) == "partial"
    walk_until_settled(crowd, [agent], 300)
    assert crowd.agentState(agent) == "partial"
    assert triple(crowd.getPos(agent)) == pytest.approx((5.5, 1.5, 0.0), abs=1e-4)


def test_partial_route_ending_on_a_wall_settles(pathloom, pathloom_ext):
    mesh = floor(pathloom, rectangle(0, 6, 0, 2) + rectangle(10, 13, 0, 2))
    crowd = pathloom_ext.NavCrowd(mesh)
    V = pathloom.NavVec3
    agent = crowd.addAgent(V(1.0, 1.0, 0.0), 0.3, 1.5)
    assert crowd.setTarget(agent, V(11.0, 1.0, 0.0)) == "partial"
    walk_until_settled(crowd, [agent], 300)
    assert crowd.agentState(agent) == "partial"
    # It stopped at the end of its piece, about its radius from the wall at x = 6, and stays.
    stop = triple(crowd.getPos(agent))
    assert 6.0 - 0.3 * 1.1 - 0.011 <= stop[0] <= 6.0 - 0.29
    assert triple(crowd.getVelocity(agent)) == (0.0, 0.0, 0.0)
    for _ in range(30):
        crowd.update(1 / 30)
    assert triple(crowd.getPos(agent)) == stop


def test_positions_are_the_same_bytes_for_one_two_and_eight_threads(pathloom, pathloom_ext,
                                                                    thread_count):
    # A room with a pillar, two groups crossing through each other on a slope.
    squares = [s for s in rectangle(0, 12, 0, 12) if not (5 <= s[0] < 7 and 5 <= s[1] < 7)]
    mesh = floor(pathloom, squares, slope=0.1)
    query = pathloom_ext.NavQuery(mesh)
    V = pathloom.NavVec3
    results = []
    for threads in (1, 2, 8):
        thread_count(threads)
        crowd = pathloom_ext.NavCrowd(mesh)
        for k in range(24):
            row = 0.5 + (k % 12) * 0.9
            start, goal = (0.6, row), (11.4, 11.0 - row)
            if k >= 12:
                start, goal = (row, 11.4), (11.0 - row, 0.6)
            agent = crowd.addAgent(V(*start, 0.0), 0.3 + 0.01 * (k % 5), 1.2 + 0.05 * (k % 7))
            assert crowd.setTarget(agent, V(*goal, 0.0)) == "complete"
        for _ in range(500):
            crowd.update(DT)
            if threads == 1:
                points = crowd.positions()
                assert not np.isnan(points).any()
                placed, cells = query.closestPointBatch(points)
                # closestPoint keeps a point of a cell's column and puts it at the plane's height.
                assert (cells >= 0).all()
                assert placed.tobytes() == points.tobytes()
        results.append(crowd.positions().tobytes())
    assert results[1] == results[0]
    assert results[2] == results[0]


def test_the_crowd_keeps_its_mesh_alive(pathloom, pathloom_ext):
    mesh = floor(pathloom, rectangle(0, 8, 0, 2))
    crowd = pathloom_ext.NavCrowd(mesh)
    del mesh
    gc.collect()
    V = pathloom.NavVec3
    agent = crowd.addAgent(V(0.5, 1.0, 0.0), 0.3, 2.0)
    assert crowd.setTarget(agent, V(7.5, 1.0, 0.0)) == "complete"
    walk_until_settled(crowd, [agent], 200)
    assert crowd.agentState(agent) == "arrived"
    assert triple(crowd.getPos(agent)) == (7.5, 1.0, 0.0)


def test_a_mesh_change_makes_agents_replan_and_arrive(pathloom, pathloom_ext):
    mesh = floor(pathloom, rectangle(0, 4, 0, 2) + rectangle(5, 9, 0, 2))
    crowd = pathloom_ext.NavCrowd(mesh)
    V = pathloom.NavVec3
    agents = [crowd.addAgent(V(0.5, 0.5 + k, 0.0), 0.3, 1.5) for k in range(2)]
    for k, agent in enumerate(agents):
        assert crowd.setTarget(agent, V(8.5, 0.5 + k, 0.0)) == "partial"
    for _ in range(120):
        crowd.update(DT)
    # Held at the gap: the routes end on its wall.
    assert all(crowd.getPos(a)[0] < 4.0 for a in agents)
    # The bridge between the two rooms.
    for y in (0, 1):
        mesh.addCell(V(4, y, 0), V(4, y + 1, 0), V(5, y, 0))
        mesh.addCell(V(5, y, 0), V(4, y + 1, 0), V(5, y + 1, 0))
    mesh.link()
    crowd.update(DT)
    assert [crowd.agentState(a) for a in agents] == ["moving", "moving"]
    walk_until_settled(crowd, agents, 400)
    for k, agent in enumerate(agents):
        assert crowd.agentState(agent) == "arrived"
        assert triple(crowd.getPos(agent)) == (8.5, 0.5 + k, 0.0)


# Settings and setters with bad values: the error names the argument, and the crowd walks on
# exactly as a crowd that never saw the call.
SETTER_ERRORS = [
    ("neighbourRange zero", lambda c, m, x: x.NavCrowd(m, neighbourRange=0.0), ValueError,
     "neighbourRange must be positive and finite"),
    ("timeHorizon nan", lambda c, m, x: x.NavCrowd(m, timeHorizon=math.nan), ValueError,
     "timeHorizon must be positive and finite"),
    ("wallTimeHorizon negative", lambda c, m, x: x.NavCrowd(m, wallTimeHorizon=-0.5), ValueError,
     "wallTimeHorizon must be positive and finite"),
    ("floorSeparation inf", lambda c, m, x: x.NavCrowd(m, floorSeparation=math.inf), ValueError,
     "floorSeparation must be positive and finite"),
    ("blockedAfter zero", lambda c, m, x: x.NavCrowd(m, blockedAfter=0), ValueError,
     "blockedAfter must be positive and finite"),
    ("maxNeighbours negative", lambda c, m, x: x.NavCrowd(m, maxNeighbours=-1), ValueError,
     "maxNeighbours must not be negative"),
    ("maxNeighbours float", lambda c, m, x: x.NavCrowd(m, maxNeighbours=2.5), TypeError,
     "maxNeighbours must be an integer; got float"),
    ("setting by position", lambda c, m, x: x.NavCrowd(m, 4.0), TypeError,
     "NavCrowd() takes 1 positional argument but 2 were given"),
    ("arrivalRadius negative", lambda c, m, x: c.addAgent((1, 1, 0), 0.3, 1.0, arrivalRadius=-0.1), ValueError,
     "arrivalRadius must be finite and not negative"),
    ("maxAcceleration nan", lambda c, m, x: c.addAgent((1, 1, 0), 0.3, 1.0, maxAcceleration=math.nan),
     ValueError, "maxAcceleration must not be negative or NaN"),
    ("priority 256", lambda c, m, x: c.addAgent((1, 1, 0), 0.3, 1.0, priority=256), ValueError,
     "priority must be an integer from 0 to 255"),
    ("priority negative", lambda c, m, x: c.setPriority(0, -1), ValueError,
     "priority must be an integer from 0 to 255"),
    ("priority float", lambda c, m, x: c.setPriority(0, 1.0), TypeError, "priority must be an integer; got float"),
    ("setSpeed negative", lambda c, m, x: c.setSpeed(0, -1.0), ValueError, "speed must be finite and not negative"),
    ("setSpeed inf", lambda c, m, x: c.setSpeed(0, math.inf), ValueError, "speed must be finite and not negative"),
    ("setRadius zero", lambda c, m, x: c.setRadius(0, 0.0), ValueError, "radius must be positive and finite"),
    ("setArrivalRadius nan", lambda c, m, x: c.setArrivalRadius(0, math.nan), ValueError,
     "arrivalRadius must be finite and not negative"),
    ("setMaxAcceleration negative", lambda c, m, x: c.setMaxAcceleration(0, -2.0), ValueError,
     "maxAcceleration must not be negative or NaN"),
    ("teleport nan", lambda c, m, x: c.teleport(0, (math.nan, 1, 0)), ValueError, "point must be finite"),
    ("teleport type", lambda c, m, x: c.teleport(0, "here"), TypeError, "point must be a NavVec3"),
    ("setVelocity inf", lambda c, m, x: c.setVelocity(0, (math.inf, 0, 0)), ValueError, "v must be finite"),
    ("value checked before id", lambda c, m, x: c.setSpeed(9, -1.0), ValueError,
     "speed must be finite and not negative"),
] + [(f"{name} unknown id", call, IndexError, "no agent with this id") for name, call in [
    ("setSpeed", lambda c, m, x: c.setSpeed(1, 1.0)),
    ("setRadius", lambda c, m, x: c.setRadius(1, 0.3)),
    ("setArrivalRadius", lambda c, m, x: c.setArrivalRadius(1, None)),
    ("setMaxAcceleration", lambda c, m, x: c.setMaxAcceleration(1, math.inf)),
    ("setPriority", lambda c, m, x: c.setPriority(1, 3)),
    ("teleport", lambda c, m, x: c.teleport(1, (1, 1, 0))),
    ("setVelocity", lambda c, m, x: c.setVelocity(1, (1, 0, 0))),
    ("agentCorners", lambda c, m, x: c.agentCorners(1)),
    ("agentTarget", lambda c, m, x: c.agentTarget(-3)),
    ("setFilter", lambda c, m, x: c.setFilter(1, None)),
]] + [
    ("setFilter type", lambda c, m, x: c.setFilter(0, 2), TypeError,
     "filter must be a pathloom_ext.NavFilter or None; got int"),
    ("addAgent filter type", lambda c, m, x: c.addAgent((1, 1, 0), 0.3, 1.0, filter="open"), TypeError,
     "filter must be a pathloom_ext.NavFilter or None; got str"),
]


@pytest.mark.parametrize("call, error, text", [row[1:] for row in SETTER_ERRORS],
                         ids=[row[0] for row in SETTER_ERRORS])
def test_bad_settings_and_setters_raise_and_change_nothing(pathloom, pathloom_ext, call, error, text):
    mesh = floor(pathloom, rectangle(0, 6, 0, 3))

    def crowd_walking():
        crowd = pathloom_ext.NavCrowd(mesh)
        crowd.addAgent((0.5, 1.5, 0.0), 0.3, 1.0, priority=5, maxAcceleration=3.0)
        crowd.removeAgent(crowd.addAgent((2.5, 1.0, 0.0), 0.3, 1.0))
        crowd.setTarget(0, (5.5, 1.5, 0.0))
        crowd.update(DT)
        return crowd

    crowd, untouched = crowd_walking(), crowd_walking()
    with pytest.raises(error, match=re.escape(text)):
        call(crowd, mesh, pathloom_ext)
    for _ in range(30):
        crowd.update(DT)
        untouched.update(DT)
    assert crowd.agentIds().tolist() == [0]
    assert crowd.positions().tobytes() == untouched.positions().tobytes()
    assert crowd.states().tobytes() == untouched.states().tobytes()


def test_states_are_named_by_agent_states_and_the_stub(pathloom, pathloom_ext):
    assert pathloom_ext.AGENT_STATES == ("idle", "moving", "arrived", "partial", "blocked", "link")
    stub = ast.parse(STUB.read_text(encoding="utf-8"))
    literal = next(node.value for node in stub.body if isinstance(node, ast.Assign)
                   and node.targets[0].id == "_AgentState")
    assert tuple(e.value for e in literal.slice.elts) == pathloom_ext.AGENT_STATES

    crowd = pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 8, 0, 3)))
    ids = [crowd.addAgent((0.5 + 2 * k, 1.5, 0.0), 0.3, 1.5) for k in range(4)]
    crowd.removeAgent(ids[1])
    crowd.setTarget(ids[2], (7.5, 1.5, 0.0))
    crowd.setVelocity(ids[3], (0.0, 0.5, 0.0))
    codes = crowd.states()
    assert codes.dtype == np.int8 and codes.shape == (3,)
    names = [pathloom_ext.AGENT_STATES[c] for c in codes]
    assert names == [crowd.agentState(i) for i in crowd.agentIds()] == ["idle", "moving", "moving"]
    assert pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 2, 0, 2))).states().shape == (0,)


def test_two_agents_sent_to_one_point_both_arrive_and_the_readme_loop_ends(pathloom, pathloom_ext):
    crowd = pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 12, 0, 4)))
    a = crowd.addAgent((1.0, 2.0, 0.0), 0.3, 1.5)
    b = crowd.addAgent((11.0, 2.0, 0.0), 0.3, 1.5)
    for agent in (a, b):
        assert crowd.setTarget(agent, (6.0, 2.0, 0.0)) == "complete"
    updates = 0
    while "moving" in (crowd.agentState(a), crowd.agentState(b)) and updates < 30 * 30:
        crowd.update(DT)
        updates += 1
    # A free walk of 5 / 1.5 s, and at most 10 s more for the second to settle next to the first.
    assert updates * DT <= 5 / 1.5 + 10
    assert [crowd.agentState(a), crowd.agentState(b)] == ["arrived", "arrived"]
    # One holds the target (within its arrival radius, the radius), the other stands next to it.
    gaps = sorted(float(np.hypot(*(crowd.getPos(i) - np.float32((6, 2, 0)))[:2])) for i in (a, b))
    apart = float(np.hypot(*(crowd.getPos(a) - crowd.getPos(b))[:2]))
    assert gaps[0] <= 0.3
    assert 0.6 * 0.95 <= apart < 0.6 * 1.5


@pytest.mark.parametrize("target, placed", [
    ((6.0, 0.0, 0.0), (6.0, 0.3)),     # on the wall
    ((6.0, 2.9, 0.0), (6.0, 2.7)),     # within the radius of the opposite wall
    ((6.0, -4.0, 2.0), (6.0, 0.3)),    # off the mesh, placed on its edge and then inside
    ((20.0, 9.0, 0.0), (11.7, 2.7)),   # off the mesh past a corner
], ids=["on a wall", "near a wall", "off the mesh", "past a corner"])
def test_a_target_is_placed_where_the_disc_fits_and_reached_exactly(pathloom, pathloom_ext, target, placed):
    crowd = pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 12, 0, 3)))
    agent = crowd.addAgent((1.0, 1.5, 0.0), 0.3, 1.5)
    assert crowd.agentTarget(agent) is None
    assert crowd.setTarget(agent, target) == "complete"
    where = crowd.agentTarget(agent)
    assert where.dtype == np.float32 and where.shape == (3,)
    assert where[:2] == pytest.approx(placed, abs=1e-3)
    corners = crowd.agentCorners(agent)
    assert corners.dtype == np.float32 and corners.shape[1] == 3
    assert corners[-1].tobytes() == where.tobytes()
    walk_until_settled(crowd, [agent], 300)
    assert crowd.agentState(agent) == "arrived"
    assert crowd.getPos(agent).tobytes() == where.tobytes()
    assert crowd.agentCorners(agent).shape == (1, 3)
    crowd.clearTarget(agent)
    assert crowd.agentCorners(agent).shape == (0, 3) and crowd.agentTarget(agent) is None


def test_driving_teleporting_and_setters_act_on_the_agent(pathloom, pathloom_ext):
    crowd = pathloom_ext.NavCrowd(floor(pathloom, rectangle(0, 12, 0, 3)))
    agent = crowd.addAgent((1.0, 1.5, 0.0), 0.3, 1.0)
    # Driven at 2 per second, past its speed, then stopped by a zero velocity.
    crowd.setVelocity(agent, (2.0, 0.0, 5.0))
    assert crowd.agentState(agent) == "moving"
    for _ in range(15):
        crowd.update(0.1)
    assert crowd.getPos(agent)[0] == pytest.approx(4.0, abs=1e-4)
    crowd.setVelocity(agent, np.zeros(3))
    assert crowd.agentState(agent) == "idle"
    # Teleported with a target: it keeps the target and walks there from the new spot.
    crowd.setTarget(agent, (10.0, 1.5, 0.0))
    crowd.teleport(agent, (8.0, 0.5, 3.0))
    assert crowd.getPos(agent).tolist() == [8.0, 0.5, 0.0]
    crowd.setSpeed(agent, 2.0)
    crowd.setMaxAcceleration(agent, 10.0)
    crowd.setPriority(agent, 255)
    crowd.setArrivalRadius(agent, 0.1)
    crowd.setArrivalRadius(agent, None)
    crowd.update(0.1)
    # 10 per second per second from rest: 1 after one step, under the speed of 2.
    assert float(np.hypot(*crowd.getVelocity(agent)[:2])) == pytest.approx(1.0, rel=1e-5)
    walk_until_settled(crowd, [agent], 100)
    assert crowd.getPos(agent).tolist() == [10.0, 1.5, 0.0]
    # A wider body: the target placed again for it, clear of the walls.
    crowd.setTarget(agent, (10.0, 0.2, 0.0))
    crowd.setRadius(agent, 0.5)
    assert crowd.agentTarget(agent)[1] == pytest.approx(0.5, abs=1e-3)


def test_every_setting_and_setter_gives_the_same_bytes_on_one_two_and_eight_threads(
        pathloom, pathloom_ext, thread_count):
    squares = [s for s in rectangle(0, 16, 0, 10) if not (s[0] % 5 == 2 and s[1] % 4 == 2)]
    mesh = floor(pathloom, squares)
    results = []
    for threads in (1, 2, 8):
        thread_count(threads)
        crowd = pathloom_ext.NavCrowd(mesh, neighbourRange=3.0, maxNeighbours=6, timeHorizon=2.0,
                                      wallTimeHorizon=0.8, floorSeparation=1.0, blockedAfter=1.0)
        for k in range(30):
            start = (0.5 + (k % 10) * 1.5, 0.5 + (k // 10) * 0.9, 0.0)
            crowd.addAgent(start, 0.25 + 0.02 * (k % 3), 1.0 + 0.1 * (k % 4),
                           arrivalRadius=0.2 if k % 3 == 0 else None,
                           maxAcceleration=4.0 if k % 2 else math.inf, priority=k % 3)
            goal = (8.0, 8.5, 0.0) if k % 2 == 0 else (15.5 - start[0], 9.5 - start[1], 0.0)
            crowd.setTarget(k, goal)
        for step in range(240):
            if step == 40:
                crowd.setSpeed(1, 1.8)
                crowd.setRadius(3, 0.35)
                crowd.setArrivalRadius(5, 0.05)
                crowd.setMaxAcceleration(7, 1.0)
                crowd.setPriority(9, 200)
                crowd.teleport(11, (8.0, 5.0, 0.0))
                crowd.setVelocity(13, (0.4, 0.6, 0.0))
                crowd.removeAgent(15)
            if step == 150:
                crowd.clearTarget(13)
            crowd.update(DT)
        results.append((crowd.positions().tobytes(), crowd.states().tobytes()))
    assert results[1] == results[0]
    assert results[2] == results[0]


def test_an_agent_plans_with_its_own_filter_until_it_is_changed(pathloom, pathloom_ext):
    # A room 8 x 5 with a wall along y = 2 but for a gap at x 6 to 8, whose cells are flagged 2.
    squares = [(x, y) for x in range(8) for y in range(5) if not (y == 2 and x < 6)]
    mesh = floor(pathloom, squares)
    gap = [2 * k + h for k, (x, y) in enumerate(squares) if y == 2 for h in (0, 1)]
    pathloom_ext.setCellFlags(mesh, np.array(gap), np.full(len(gap), 2))
    crowd = pathloom_ext.NavCrowd(mesh)
    free = crowd.addAgent((1.0, 1.0, 0.0), 0.3, 1.5)
    kept = crowd.addAgent((1.0, 0.4, 0.0), 0.3, 1.5, filter=pathloom_ext.NavFilter(exclude=2))
    assert crowd.setTarget(free, (1.0, 4.0, 0.0)) == "complete"
    # The gap is closed to it: its route ends at the wall, below the target.
    assert crowd.setTarget(kept, (1.0, 4.0, 0.0)) == "partial"
    assert crowd.agentCorners(kept)[-1][1] <= 2.0
    walk_until_settled(crowd, [free, kept], 400)
    assert [crowd.agentState(free), crowd.agentState(kept)] == ["arrived", "partial"]
    assert crowd.getPos(kept)[1] < 2.0
    # The default filter again: planned anew at the next update, it goes round through the gap.
    crowd.setFilter(kept, None)
    crowd.update(DT)
    assert crowd.agentState(kept) == "moving"
    walk_until_settled(crowd, [free, kept], 400)
    assert crowd.agentState(kept) == "arrived"
    assert crowd.getPos(kept)[1] > 3.0

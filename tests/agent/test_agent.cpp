// NavAgent: its initial state, placing it on a mesh, the per-step update rules (step limit,
// small-component cut, landing, damping), planning with goTo and following the path.
#include "agent/NavAgent.h"
#include "mesh/NavMeshCore.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// --- meshes, all cells clockwise with x right and y up. The two-cell square and the grids
// come from the shared test meshes: square A = cell 0, B = cell 1, joined across A's side 1
// from (0, 10) to (10, 0), with the midpoint (5, 5).
using testmesh::addGrid;
using testmesh::buildTwoCells;

// Room: the two-cell square 40 wide, so an agent at (20, 10) heading for the shared side's
// midpoint (20, 20) has 10 units of open ground straight along +y. With climb > 0 the first
// cell rises toward the shared side: z = climb * (x + y) / 40, and the second lies level at
// the height of that side.
void buildRoom(NavMeshCore& mesh, float climb) {
    mesh.addCell(vector3(0, 0, 0), vector3(0, 40, climb), vector3(40, 0, climb));
    mesh.addCell(vector3(40, 0, climb), vector3(0, 40, climb), vector3(40, 40, climb));
    mesh.linkCells();
}

// Strip: n squares of 10 in a row along x, cells 2k (lower-left) and 2k + 1 (upper-right).
// Every corner is a whole number, so every side midpoint lies exactly on its side line and
// no look-ahead ever skips one.
void buildStrip(NavMeshCore& mesh, int squares) {
    addGrid(mesh, squares, 1, 10.0f);
    mesh.linkCells();
}

// The two-cell square plus an island: a third cell (index 2) that shares no corner with it,
// so no search joins the island to the square.
void buildSquareAndIsland(NavMeshCore& mesh) {
    buildTwoCells(mesh);
    mesh.addCell(vector3(50, 0, 0), vector3(50, 10, 0), vector3(60, 0, 0));
    mesh.linkCells();
}

// Cells wound counter-clockwise have no interior and give point location nothing to find.
void buildCounterClockwise(NavMeshCore& mesh) {
    mesh.addCell(vector3(0, 0, 0), vector3(10, 0, 0), vector3(0, 10, 0));
    mesh.addCell(vector3(10, 0, 0), vector3(10, 10, 0), vector3(0, 10, 0));
}

float groundDistance(const vector3& a, const vector3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::vector<NavWaypoint> copyOf(const NavPath::WaypointList& list) {
    return std::vector<NavWaypoint>(list.begin(), list.end());
}

void expectSameWaypoints(const std::vector<NavWaypoint>& expected,
                         const NavPath::WaypointList& actual) {
    ASSERT_EQ(actual.size(), expected.size());
    auto it = actual.begin();
    for (const NavWaypoint& w : expected) {
        EXPECT_EQ(it->position, w.position);
        EXPECT_EQ(it->cell, w.cell);
        ++it;
    }
}

// An agent in the room at (20, 10), after goTo into the second cell and the first update,
// which lands it on its start waypoint and picks the side midpoint as its target.
struct HeadingForSide {
    NavMeshCore mesh;
    NavAgent agent;
    vector3 target;

    explicit HeadingForSide(float climb) {
        buildRoom(mesh, climb);
        agent.placeOnMesh(&mesh, vector3(20, 10, 0), nullptr);
        NavCell* goal = mesh.getCell(1);
        agent.goTo(goal->centroid(), goal);
        agent.update(0.1f);
        target = agent.nextWaypointPosition()->position;
    }
};

// --- a new agent

TEST(NavAgentNew, StandsAtOriginOnNoMeshAtRestWithSpeedFive) {
    NavAgent agent;
    EXPECT_EQ(agent.position(), vector3(0, 0, 0));
    EXPECT_EQ(agent.agentVelocity(), vector3(0, 0, 0));
    EXPECT_EQ(agent.agentSpeed(), 5.0f);
    EXPECT_FALSE(agent.isActive());
    EXPECT_EQ(agent.agentMesh(), nullptr);
    EXPECT_EQ(agent.agentCell(), nullptr);
    EXPECT_TRUE(agent.path().waypoints().empty());
    EXPECT_TRUE(agent.records().empty());
}

TEST(NavAgentNew, UpdateAndGoToDoNothingOnNoMesh) {
    NavMeshCore mesh;
    buildTwoCells(mesh);
    NavAgent agent;
    agent.addVelocity(vector3(1, 2, 0));
    for (float dt : {0.1f, 10.0f, -3.0f}) agent.update(dt);
    agent.goTo(vector3(8, 8, 0), mesh.getCell(1));
    EXPECT_EQ(agent.position(), vector3(0, 0, 0));
    EXPECT_EQ(agent.agentVelocity(), vector3(1, 2, 0));
    EXPECT_FALSE(agent.isActive());
    EXPECT_TRUE(agent.path().waypoints().empty());
    EXPECT_EQ(mesh.searchCount(), 0);
}

// --- placeOnMesh

TEST(NavAgentPlace, NullCellIsFoundByPointLocationAndZComesFromItsPlane) {
    NavMeshCore mesh;
    buildTwoCells(mesh, 5);  // B rises to 5 at (10, 10): height 3 at (8, 8)
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(8, 8, -7), nullptr);
    EXPECT_EQ(agent.agentMesh(), &mesh);
    EXPECT_EQ(agent.agentCell(), mesh.getCell(1));
    EXPECT_EQ(agent.position().x, 8.0f);
    EXPECT_EQ(agent.position().y, 8.0f);
    EXPECT_NEAR(agent.position().z, 3.0f, 1e-5f);
}

TEST(NavAgentPlace, PointOutsideTheGivenCellMovesTowardItsCentroid) {
    NavMeshCore mesh;
    buildTwoCells(mesh);
    NavCell* a = mesh.getCell(0);
    NavAgent agent;
    // (8, 8) lies in B; pushed into A it goes 0.9 of the way from A's centroid (10/3, 10/3)
    // to where the line toward (8, 8) leaves A, the side midpoint (5, 5).
    agent.placeOnMesh(&mesh, vector3(8, 8, 4), a);
    const float expected = 10.0f / 3.0f + 0.9f * (5.0f - 10.0f / 3.0f);
    EXPECT_EQ(agent.agentCell(), a);
    EXPECT_NEAR(agent.position().x, expected, 1e-5f);
    EXPECT_NEAR(agent.position().y, expected, 1e-5f);
    EXPECT_EQ(agent.position().z, 0.0f);
    EXPECT_TRUE(a->isPointInColumn(agent.position()));
}

TEST(NavAgentPlace, VelocityBecomesZeroAndTriangleRecordsAreReleased) {
    NavMeshCore mesh;
    buildTwoCells(mesh);
    NavAgent agent;
    NavTriangleRecord record{};
    record.points[0] = vector3(1, 2, 3);
    record.points[1] = vector3(4, 5, 6);
    record.points[2] = vector3(7, 8, 9);
    record.values[0] = 0xffffffffu;  // all bits set: copied bit for bit
    record.values[1] = 0x7fc00001u;
    record.values[2] = 0;
    agent.addTriangleRecord(record);
    agent.addTriangleRecord(record);
    ASSERT_EQ(agent.records().size(), 2u);
    EXPECT_EQ(std::memcmp(&agent.records()[1], &record, sizeof record), 0);

    agent.addVelocity(vector3(1, 2, 3));
    agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
    EXPECT_EQ(agent.agentVelocity(), vector3(0, 0, 0));
    EXPECT_TRUE(agent.records().empty());
    EXPECT_EQ(agent.records().capacity(), 0u);
}

TEST(NavAgentPlace, FollowingAgentKeepsFollowingTheSameWaypointFromItsNewPlace) {
    HeadingForSide s(0);
    const NavPath::WaypointIter next = s.agent.nextWaypointPosition();
    s.agent.placeOnMesh(&s.mesh, vector3(10, 20, 0), nullptr);
    EXPECT_TRUE(s.agent.isActive());
    EXPECT_EQ(s.agent.nextWaypointPosition(), next);
    EXPECT_EQ(s.agent.position(), vector3(10, 20, 0));
    // From (10, 20) the target (20, 20) lies straight along +x.
    s.agent.update(0.1f);
    EXPECT_EQ(s.agent.position(), vector3(10.5f, 20, 0));
}

TEST(NavAgentPlace, NoCellCanHoldThePointLeavesTheAgentOnNoMeshAtThePoint) {
    NavMeshCore square;
    buildTwoCells(square);
    struct Case {
        const char* name;
        void (*build)(NavMeshCore&);
    };
    const Case cases[] = {
        {"empty mesh", [](NavMeshCore&) {}},
        {"counter-clockwise cells", buildCounterClockwise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshCore mesh;
        c.build(mesh);
        NavAgent agent;
        agent.placeOnMesh(&square, vector3(2, 2, 0), nullptr);  // first on a real mesh
        agent.addVelocity(vector3(1, 0, 0));
        const vector3 p(3, 3.5f, 7);
        agent.placeOnMesh(&mesh, p, nullptr);
        EXPECT_EQ(agent.agentMesh(), nullptr);
        EXPECT_EQ(agent.agentCell(), nullptr);
        EXPECT_EQ(agent.position(), p);
        EXPECT_EQ(agent.agentVelocity(), vector3(0, 0, 0));
        // Being on no mesh, it ignores updates.
        agent.addVelocity(vector3(1, 0, 0));
        agent.update(1.0f);
        EXPECT_EQ(agent.position(), p);
    }
}

// --- the step limit and the small-component cut

TEST(NavAgentUpdate, FlatGroundStepIsHalfAUnitAtSpeedFiveAndDtOneTenth) {
    HeadingForSide s(0);
    ASSERT_TRUE(s.agent.isActive());
    ASSERT_EQ(s.target, vector3(20, 20, 0));
    ASSERT_EQ(s.agent.position(), vector3(20, 10, 0));  // the first update did not move it
    for (int i = 1; i <= 4; ++i) {
        s.agent.update(0.1f);
        EXPECT_EQ(s.agent.position(), vector3(20, 10 + 0.5f * i, 0)) << "update " << i;
    }
}

TEST(NavAgentUpdate, HeightDifferenceShortensTheGroundStep) {
    HeadingForSide s(8);  // the agent stands at height 6, its target at height 8
    const vector3 start = s.agent.position();
    ASSERT_NEAR(s.target.z - start.z, 2.0f, 1e-4f);
    s.agent.update(0.1f);
    const vector3 moved = s.agent.position();
    // The 0.5 limit holds for the 3D difference (0, 10, 2): its ground part is 0.5 * 10 / |d|.
    EXPECT_EQ(moved.x, start.x);
    EXPECT_NEAR(moved.y - start.y, 0.5f * 10.0f / std::sqrt(104.0f), 1e-5f);
    EXPECT_LT(moved.y - start.y, 0.495f);
    // The height comes from the plane, not from the velocity.
    EXPECT_NEAR(moved.z, 8.0f * (moved.x + moved.y) / 40.0f, 1e-4f);

    // Close to the waypoint but 2 below it: 0.4 on the ground is within the step, yet the
    // 3D difference (0, 0.4, 2) is not, so the ground move is 0.5 * 0.4 / |d| only.
    s.agent.position() = s.target - vector3(0, 0.4f, 2);
    const vector3 closeBy = s.agent.position();
    s.agent.update(0.1f);
    EXPECT_NEAR(s.agent.position().y - closeBy.y, 0.5f * 0.4f / std::sqrt(4.16f), 1e-5f);
    EXPECT_TRUE(s.agent.isActive());
}

TEST(NavAgentUpdate, SmallComponentsAreCutOneByOne) {
    HeadingForSide s(0);
    // Remaining difference (0.004, 3, 0): x is cut and the whole step goes along y.
    s.agent.position() = s.target - vector3(0.004f, 3, 0);
    const vector3 before = s.agent.position();
    s.agent.update(0.1f);
    EXPECT_EQ(s.agent.position().x, before.x);
    EXPECT_NEAR(s.agent.position().y - before.y, 0.5f, 1e-5f);
    EXPECT_TRUE(s.agent.isActive());

    // Remaining difference (0.004, 0.003, 0.8): x and y are cut, so it lands on the waypoint
    // at once, height included.
    s.agent.position() = s.target - vector3(0.004f, 0.003f, 0.8f);
    s.agent.update(0.1f);
    EXPECT_EQ(s.agent.position(), s.target);
    EXPECT_EQ(s.agent.agentVelocity(), vector3(0, 0, 0));
    EXPECT_FALSE(s.agent.isActive());  // the side midpoint was the last waypoint
}

TEST(NavAgentUpdate, NegativeDtMovesTheStepAwayFromTheTarget) {
    HeadingForSide s(0);
    s.agent.update(-0.1f);
    EXPECT_EQ(s.agent.position(), vector3(20, 9.5f, 0));
    s.agent.update(-0.3f);
    EXPECT_EQ(s.agent.position().x, 20.0f);
    EXPECT_NEAR(s.agent.position().y, 8.0f, 1e-5f);
    EXPECT_TRUE(s.agent.isActive());
}

TEST(NavAgentUpdate, ZeroStepLandsOnTheNextTargetEveryUpdate) {
    struct Case {
        const char* name;
        float dt;
        float speed;
    };
    const Case cases[] = {{"dt 0", 0.0f, 5.0f}, {"speed 0", 0.1f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadingForSide s(0);
        s.agent.setSpeed(c.speed);
        s.agent.update(c.dt);
        EXPECT_EQ(s.agent.position(), s.target);
        EXPECT_FALSE(s.agent.isActive());
    }
}

TEST(NavAgentUpdate, IdleVelocityDecaysByAQuarterAndDiesBelowTheCut) {
    NavMeshCore mesh;
    buildRoom(mesh, 0);
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(10, 10, 0), nullptr);
    agent.addVelocity(vector3(1, 0, 0.006f));
    const float firstMoves[] = {0.75f, 0.5625f, 0.421875f};
    float x = 10.0f;
    for (float move : firstMoves) {
        agent.update(2.0f);  // step 10: the limit never bites
        x += move;
        EXPECT_EQ(agent.position(), vector3(x, 10, 0));
        // z is damped too, and cut on its own once below 0.005 (0.006 * 0.75 = 0.0045).
        EXPECT_EQ(agent.agentVelocity().z, 0.0f);
    }
    // The remaining moves follow the same law until the damped velocity falls below 0.005.
    float velocity = 0.421875f;
    int moving = 3;
    for (int i = 0; i < 40; ++i) {
        velocity *= 0.75f;
        agent.update(2.0f);
        if (velocity >= 0.005f) {
            x += velocity;
            ++moving;
        }
        EXPECT_EQ(agent.position(), vector3(x, 10, 0)) << "update " << i + 4;
    }
    EXPECT_EQ(agent.agentVelocity(), vector3(0, 0, 0));
    EXPECT_EQ(moving, 18);  // 0.75^18 = 0.0056 still moves, 0.75^19 = 0.0042 does not
}

// --- goTo

TEST(NavAgentGoTo, OwnCellGivesOneWaypointAndTheNextUpdateStopsWithoutMoving) {
    NavMeshCore mesh;
    buildTwoCells(mesh);
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
    NavCell* own = mesh.getCell(0);
    agent.goTo(vector3(3, 1, 0), own);
    EXPECT_TRUE(agent.isActive());
    ASSERT_EQ(agent.path().waypoints().size(), 1u);
    EXPECT_EQ(agent.path().waypoints().front().position, vector3(2, 2, 0));
    EXPECT_EQ(agent.path().waypoints().front().cell, own);
    agent.update(0.1f);
    EXPECT_FALSE(agent.isActive());
    EXPECT_EQ(agent.position(), vector3(2, 2, 0));
}

TEST(NavAgentGoTo, AcrossOneSideWalksToTheMidpointAndStopsThere) {
    NavMeshCore mesh;
    buildTwoCells(mesh);
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
    agent.addVelocity(vector3(3, 0, 0));
    NavCell* a = mesh.getCell(0);
    NavCell* b = mesh.getCell(1);
    agent.goTo(b->centroid(), b);
    EXPECT_EQ(agent.agentVelocity(), vector3(0, 0, 0));
    ASSERT_TRUE(agent.isActive());
    const NavPath::WaypointList& waypoints = agent.path().waypoints();
    ASSERT_EQ(waypoints.size(), 2u);
    const NavWaypoint mid = waypoints.back();
    EXPECT_EQ(mid.position, vector3(5, 5, 0));
    EXPECT_EQ(mid.cell, a);

    agent.update(0.1f);
    EXPECT_EQ(agent.position(), vector3(2, 2, 0));  // landed on the start waypoint
    int updates = 0;
    while (agent.isActive() && updates < 30) {
        const vector3 before = agent.position();
        agent.update(0.1f);
        ++updates;
        EXPECT_LE(groundDistance(agent.position(), before), 0.5f + 1e-6f);
        EXPECT_LE(groundDistance(agent.position(), mid.position),
                  groundDistance(before, mid.position));
        EXPECT_NEAR(agent.position().x, agent.position().y, 1e-5f);  // along the diagonal
    }
    EXPECT_FALSE(agent.isActive());
    EXPECT_EQ(agent.position(), mid.position);
    // 4.24 units at 0.5 per update: nine moves, then the landing.
    EXPECT_GE(updates, 9);
    EXPECT_LE(updates, 11);
    // The goal point itself is not visited.
    agent.update(0.1f);
    EXPECT_EQ(agent.position(), mid.position);
}

TEST(NavAgentGoTo, FailedSearchKeepsThePathAndLeavesTheAgentIdle) {
    NavMeshCore mesh;
    buildSquareAndIsland(mesh);
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
    agent.goTo(vector3(8, 8, 0), mesh.getCell(1));
    ASSERT_TRUE(agent.isActive());
    const std::vector<NavWaypoint> before = copyOf(agent.path().waypoints());
    ASSERT_EQ(before.size(), 2u);
    const NavPath::WaypointIter next = agent.nextWaypointPosition();

    agent.addVelocity(vector3(1, 0, 0));
    NavCell* island = mesh.getCell(2);
    agent.goTo(island->centroid(), island);
    EXPECT_FALSE(agent.isActive());
    EXPECT_EQ(agent.agentVelocity(), vector3(0, 0, 0));
    expectSameWaypoints(before, agent.path().waypoints());
    EXPECT_EQ(agent.nextWaypointPosition(), next);
    // Idle and at rest: the next update leaves it where it is.
    agent.update(0.1f);
    EXPECT_EQ(agent.position(), vector3(2, 2, 0));
}

TEST(NavAgentGoTo, RandomCellIsDrawnWithRand) {
    NavMeshCore mesh;
    buildStrip(mesh, 5);
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
    for (unsigned seed : {1u, 7u, 12345u, 99u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        const unsigned index = static_cast<unsigned>(std::rand()) % mesh.cellCount();
        std::srand(seed);
        agent.goToRandomCell();
        NavCell* goal = mesh.getCell(index);
        EXPECT_TRUE(agent.isActive());
        EXPECT_EQ(agent.path().endPoint().cell, goal);
        EXPECT_EQ(agent.path().endPoint().position, goal->centroid());
    }
}

TEST(NavAgentGoTo, RandomCellOnNoMeshDrawsNothing) {
    NavAgent agent;
    std::srand(42);
    const int first = std::rand();
    std::srand(42);
    agent.goToRandomCell();
    EXPECT_EQ(std::rand(), first);
    EXPECT_FALSE(agent.isActive());
}

// --- hop mode: a step below the 0.005 cut

TEST(NavAgentHop, LandingLooksAheadToTheFurthestWaypointInSight) {
    NavMeshCore mesh;
    buildTwoCells(mesh);
    NavCell* a = mesh.getCell(0);
    NavCell* b = mesh.getCell(1);
    NavAgent agent;
    agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
    agent.setSpeed(1e-9f);
    agent.goTo(vector3(3, 1, 0), a);  // own cell: the path holds the start waypoint only
    // Extend the route by hand. From (2, 2) the points (1, 4), (4, 1) and (8, 8) are in
    // sight and (12, 5), off the mesh, is not; from (8, 8) the point after (12, 5) is.
    NavPath& path = agent.path();
    path.addWaypoint(vector3(1, 4, 0), a);
    path.addWaypoint(vector3(4, 1, 0), a);
    path.addWaypoint(vector3(8, 8, 0), b);
    path.addWaypoint(vector3(12, 5, 0), b);
    path.addWaypoint(vector3(9, 9, 0), b);
    const vector3 landings[] = {vector3(2, 2, 0), vector3(8, 8, 0), vector3(9, 9, 0)};
    for (const vector3& expected : landings) {
        ASSERT_TRUE(agent.isActive());
        agent.update(1.0f);
        EXPECT_EQ(agent.position(), expected);
    }
    EXPECT_FALSE(agent.isActive());
}

TEST(NavAgentHop, EveryUpdateLandsExactlyOnTheNextWaypointInTurn) {
    const float dts[] = {0.1f, 1.0f, 1000.0f, 4.9e6f, -4.9e6f, 0.0f};
    for (float dt : dts) {
        SCOPED_TRACE(dt);
        NavMeshCore mesh;
        buildStrip(mesh, 3);
        NavAgent agent;
        agent.placeOnMesh(&mesh, vector3(2, 2, 0), nullptr);
        agent.setSpeed(1e-9f);
        NavCell* start = agent.agentCell();
        NavCell* goal = mesh.getCell(5);
        agent.goTo(goal->centroid(), goal);
        ASSERT_TRUE(agent.isActive());
        // Start, then the midpoints of the five sides crossed: (5,5) (10,5) (15,5) (20,5) (25,5).
        const std::vector<NavWaypoint> path = copyOf(agent.path().waypoints());
        ASSERT_EQ(path.size(), 6u);
        for (int k = 1; k < 6; ++k) {
            EXPECT_EQ(path[k].position, vector3(5.0f * k, 5, 0));
        }
        for (const NavWaypoint& w : path) {
            ASSERT_TRUE(agent.isActive());
            agent.update(dt);
            EXPECT_EQ(agent.position(), w.position);
            EXPECT_EQ(agent.agentCell(), start);  // landing never changes the cell
        }
        EXPECT_FALSE(agent.isActive());
        agent.update(dt);
        EXPECT_EQ(agent.position(), path.back().position);
    }
}

}  // namespace

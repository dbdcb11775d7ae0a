// Finishing the job: targets put where the disc fits, agents that share a target arriving next
// to each other, arrived agents holding their spot and walking back to it, the blocked state,
// per-agent settings and setters, and a wall index that follows the agents there are.
#include "crowd/NavCrowdCore.h"
#include "query/NavWorkerPool.h"
#include "tests/crowd/crowd_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace crowdscene;

constexpr float kStep = 1.0f / 30.0f;

double groundDistance(const vector3& a, const vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Updates until every agent is in one of the states or seconds have passed; the time taken.
float runUntil(NavCrowdCore& crowd, NavWorkerPool& pool, float dt, float seconds,
               std::initializer_list<NavCrowdState> wanted) {
    int updates = 0;
    const int limit = static_cast<int>(seconds / dt);
    while (updates < limit && !allIn(crowd, wanted)) {
        crowd.update(dt, pool);
        ++updates;
    }
    return static_cast<float>(updates) * dt;
}

/// The least ground distance, in double, from p to any wall of the mesh it faces.
double clearance(const std::vector<NavWall>& walls, const vector3& p) {
    double least = std::numeric_limits<double>::infinity();
    const vector2 g(p.x, p.y);
    for (const NavWall& wall : walls) {
        if (dot(g - wall.pointA, wall.outwardNormal) > 0.0f) continue;
        least = std::min(least, distanceToSegment(g, wall.pointA, wall.pointB));
    }
    return least;
}

struct SharedTarget {
    const char* name;
    std::vector<vector3> starts;
};

TEST(CrowdGoals, AgentsSentToOnePointArriveNextToEachOther) {
    const float radius = 0.4f, speed = 1.5f;
    const vector3 goal(10.0f, 10.0f, 0.0f);
    const SharedTarget rows[] = {
        {"two from opposite sides", {vector3(4, 10, 0), vector3(16, 10, 0)}},
        {"two one behind the other", {vector3(4, 10, 0), vector3(2, 10, 0)}},
        {"four from the four sides", {vector3(4, 10, 0), vector3(16, 10, 0), vector3(10, 4, 0), vector3(10, 16, 0)}},
        {"eight in a ring",
         {vector3(4, 10, 0), vector3(16, 10, 0), vector3(10, 4, 0), vector3(10, 16, 0), vector3(5, 5, 0),
          vector3(15, 15, 0), vector3(5, 15, 0), vector3(15, 5, 0)}},
    };
    NavMeshCore mesh;
    addRoom(mesh, 20, 20);
    mesh.linkCells();
    for (const SharedTarget& row : rows) {
        SCOPED_TRACE(row.name);
        NavCrowdCore crowd(mesh, straightPlanner());
        NavWorkerPool pool(2);
        double freeWalk = 0.0;
        for (const vector3& start : row.starts) {
            const std::uint32_t id = crowd.addAgent(start, radius, speed);
            ASSERT_EQ(crowd.setTarget(id, goal), NavRouteStatus::Complete);
            freeWalk = std::max(freeWalk, groundDistance(start, goal) / speed);
        }
        const float bound = static_cast<float>(freeWalk) + 10.0f;
        const float took = runUntil(crowd, pool, kStep, bound + 1.0f, {NavCrowdState::Arrived});
        ASSERT_TRUE(allIn(crowd, {NavCrowdState::Arrived})) << "after " << took << " s";
        EXPECT_LE(took, bound);
        // One holds the target (those arriving next to it may nudge it, within its arrival
        // radius); every other one stands next to the group, close enough that no agent could
        // stand between it and the others.
        int onTarget = 0;
        for (std::uint32_t id : crowd.ids()) {
            if (groundDistance(crowd.position(id), goal) <= radius) ++onTarget;
            double nearest = std::numeric_limits<double>::infinity();
            for (std::uint32_t other : crowd.ids()) {
                if (other != id) nearest = std::min(nearest, groundDistance(crowd.position(id), crowd.position(other)));
            }
            EXPECT_GE(nearest, 2.0 * radius * 0.95) << id;
            EXPECT_LT(nearest, 2.0 * radius * 1.5) << id;
        }
        EXPECT_EQ(onTarget, 1);
        // And they stay so, each within its arrival radius (the radius) of its spot.
        const std::vector<vector3> settled = crowd.positions();
        for (int k = 0; k < 60; ++k) crowd.update(kStep, pool);
        EXPECT_TRUE(allIn(crowd, {NavCrowdState::Arrived}));
        for (std::size_t k = 0; k < settled.size(); ++k) {
            EXPECT_LE(groundDistance(crowd.positions()[k], settled[k]), 1.5 * radius) << k;
        }
    }
}

struct Placement {
    const char* name;
    vector3 requested;
    vector3 expected;  // the nearest point where the disc fits
};

TEST(CrowdGoals, TargetsAreSetWhereTheDiscFitsAndReachedExactly) {
    // A room [0, 10] x [0, 6] with a pillar [4, 5] x [2, 3].
    NavMeshCore mesh;
    addSquares(mesh, 10, 6, 0.0f, [](int i, int j) { return !(i == 4 && j == 2); });
    mesh.linkCells();
    const std::vector<NavWall> walls = wallsOf(mesh);
    const float r = 0.4f;
    const float c = static_cast<float>(4.0 + 0.4 / std::sqrt(2.0));  // off the pillar's corner
    const Placement rows[] = {
        {"on a wall", vector3(7.0f, 0.0f, 0.0f), vector3(7.0f, r, 0.0f)},
        {"within the radius of a wall", vector3(7.0f, 5.9f, 0.0f), vector3(7.0f, 6.0f - r, 0.0f)},
        {"off the mesh", vector3(7.0f, -3.0f, 5.0f), vector3(7.0f, r, 0.0f)},
        {"off the mesh past a corner", vector3(12.0f, 9.0f, 0.0f), vector3(10.0f - r, 6.0f - r, 0.0f)},
        {"in a corner", vector3(0.1f, 0.1f, 0.0f), vector3(r, r, 0.0f)},
        {"on the pillar's side", vector3(4.5f, 2.05f, 0.0f), vector3(4.5f, 2.0f - r, 0.0f)},
        {"by the pillar's corner", vector3(3.9f, 1.9f, 0.0f), vector3(4.0f - (c - 4.0f), 2.0f - (c - 4.0f), 0.0f)},
        {"in the open", vector3(2.5f, 3.5f, 0.0f), vector3(2.5f, 3.5f, 0.0f)},
    };
    NavQuery query(mesh);
    query.prepareSurface();
    query.prepareWorkers(1);
    for (const Placement& row : rows) {
        SCOPED_TRACE(row.name);
        NavCrowdCore crowd(mesh, queryPlanner(query));
        NavWorkerPool pool(1);
        const std::uint32_t id = crowd.addAgent(vector3(8.5f, 3.0f, 0.0f), r, 1.5f);
        ASSERT_EQ(crowd.setTarget(id, row.requested), NavRouteStatus::Complete);
        const vector3 target = crowd.target(id);
        EXPECT_GE(clearance(walls, target), r - 1e-4);
        EXPECT_NEAR(target.x, row.expected.x, 2e-3);
        EXPECT_NEAR(target.y, row.expected.y, 2e-3);
        EXPECT_EQ(target.z, 0.0f);
        runUntil(crowd, pool, kStep, 20.0f, {NavCrowdState::Arrived});
        EXPECT_EQ(crowd.state(id), NavCrowdState::Arrived);
        EXPECT_EQ(crowd.position(id), target);
    }
}

TEST(CrowdGoals, AnArrivedAgentHoldsItsSpotAndWalksBackWhenPushedOff) {
    NavMeshCore mesh;
    addRoom(mesh, 12, 6);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    NavWorkerPool pool(1);
    const vector3 spot(6.0f, 3.0f, 0.0f);
    const std::uint32_t holder = crowd.addAgent(vector3(6.0f, 1.0f, 0.0f), 0.4f, 1.5f, 0.2f,
                                                std::numeric_limits<float>::infinity(), 0);
    ASSERT_EQ(crowd.setTarget(holder, spot), NavRouteStatus::Complete);
    runUntil(crowd, pool, kStep, 5.0f, {NavCrowdState::Arrived});
    ASSERT_EQ(crowd.position(holder), spot);
    EXPECT_EQ(crowd.arrivalRadius(holder), 0.2f);

    // A walker whose straight route runs through the spot: the arrived agent gives way, is
    // pushed off by more than its arrival radius, walks back and arrives on its target again.
    const std::uint32_t walker = crowd.addAgent(vector3(1.0f, 3.0f, 0.0f), 0.4f, 1.5f);
    ASSERT_EQ(crowd.setTarget(walker, vector3(11.0f, 3.0f, 0.0f)), NavRouteStatus::Complete);
    const std::uint64_t plannedBefore = crowd.plannerCalls();
    double pushed = 0.0;
    bool walkedBack = false;
    for (int k = 0; k < 600 && !(allIn(crowd, {NavCrowdState::Arrived}) && walkedBack); ++k) {
        crowd.update(kStep, pool);
        pushed = std::max(pushed, groundDistance(crowd.position(holder), spot));
        if (crowd.state(holder) == NavCrowdState::Moving) walkedBack = true;
    }
    EXPECT_GT(pushed, 0.2);
    EXPECT_TRUE(walkedBack);
    EXPECT_EQ(crowd.state(walker), NavCrowdState::Arrived);
    EXPECT_EQ(crowd.state(holder), NavCrowdState::Arrived);
    EXPECT_EQ(crowd.position(holder), spot);
    // Its spot stayed in sight, so the way back was the straight one, the planner not asked.
    EXPECT_EQ(crowd.plannerCalls(), plannedBefore);

    // Moved by hand it keeps its target and walks back to it, on a route planned from there.
    ASSERT_TRUE(crowd.teleport(holder, vector3(2.0f, 1.0f, 3.0f)));
    EXPECT_EQ(crowd.position(holder), vector3(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(crowd.state(holder), NavCrowdState::Moving);
    runUntil(crowd, pool, kStep, 10.0f, {NavCrowdState::Arrived});
    EXPECT_EQ(crowd.position(holder), spot);
    EXPECT_EQ(crowd.plannerCalls(), plannedBefore + 1);
}

TEST(CrowdGoals, AnAgentThatComesNoCloserReportsBlockedReplansAndMovesOn) {
    // The straight route from the lower room to the upper one runs into the wall between them.
    NavMeshCore mesh;
    addTwoRoomsWithDoor(mesh);
    mesh.linkCells();
    int plans = 0;
    bool straight = true;
    NavCrowdSettings settings;
    settings.blockedAfter = 1.5f;
    NavCrowdCore crowd(mesh,
                       [&](unsigned worker, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
                           ++plans;
                           return straight ? straightPlanner()(worker, from, to, corners)
                                           : doorPlanner()(worker, from, to, corners);
                       },
                       settings);
    NavWorkerPool pool(1);
    const std::uint32_t id = crowd.addAgent(vector3(5.0f, 8.0f, 0.0f), 0.3f, 1.5f);
    ASSERT_EQ(crowd.setTarget(id, vector3(5.0f, 15.0f, 0.0f)), NavRouteStatus::Complete);
    // At the wall after about 1.3 s (1.7 to walk, less the radius; the wall's avoidance slows
    // the last stretch), then no closer for 1.5 s.
    float blockedAt = 0.0f;
    for (int k = 1; k <= 150 && blockedAt == 0.0f; ++k) {
        crowd.update(kStep, pool);
        if (crowd.state(id) == NavCrowdState::Blocked) blockedAt = k * kStep;
        if (blockedAt == 0.0f) {
            ASSERT_EQ(crowd.state(id), NavCrowdState::Moving) << k;
        }
    }
    EXPECT_GE(blockedAt, 1.5f);
    EXPECT_LE(blockedAt, 1.3f + 1.5f + 1.5f);
    const int plansThen = plans;
    // Still no way through: it stays Blocked and keeps asking for a route.
    for (int k = 0; k < 150; ++k) crowd.update(kStep, pool);
    EXPECT_EQ(crowd.state(id), NavCrowdState::Blocked);
    EXPECT_GE(plans, plansThen + 2);
    // A planner that knows the door: the next replan sends it round, and it arrives.
    straight = false;
    for (int k = 0; k < 60 && crowd.state(id) == NavCrowdState::Blocked; ++k) crowd.update(kStep, pool);
    EXPECT_EQ(crowd.state(id), NavCrowdState::Moving);
    runUntil(crowd, pool, kStep, 20.0f, {NavCrowdState::Arrived});
    EXPECT_EQ(crowd.state(id), NavCrowdState::Arrived);
    EXPECT_EQ(crowd.position(id), vector3(5.0f, 15.0f, 0.0f));
}

TEST(CrowdGoals, TheBlockedRuleReplansAJamInTurnsOfSixteenPerUpdate) {
    // Forty agents that cannot walk (speed 0), each with a target in sight: all are blocked by
    // the same update and all want a replan at once. No step moves them, so no replan is for a
    // lost corner: every planner call of an update is the blocked rule's.
    NavMeshCore mesh;
    addRoom(mesh, 42, 6);
    mesh.linkCells();
    // Calls per agent, told by the target's x; each agent's count is written by its own replan
    // only, so the workers never share one.
    std::vector<int> callsOf(40, 0);
    NavCrowdSettings settings;
    settings.blockedAfter = 0.5f;
    NavCrowdCore crowd(mesh,
                       [&](unsigned worker, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
                           ++callsOf[static_cast<std::size_t>(std::lround(to.x - 0.5f))];
                           return straightPlanner()(worker, from, to, corners);
                       },
                       settings);
    NavWorkerPool pool(3);
    for (int k = 0; k < 40; ++k) {
        const std::uint32_t id = crowd.addAgent(vector3(0.5f + k, 1.5f, 0.0f), 0.3f, 0.0f);
        ASSERT_EQ(crowd.setTarget(id, vector3(0.5f + k, 4.5f, 0.0f)), NavRouteStatus::Complete);
    }
    // For each update, the agents it replanned.
    std::vector<std::vector<int>> replanned;
    for (int k = 0; k < 40; ++k) {
        const std::vector<int> before = callsOf;
        crowd.update(kStep, pool);
        replanned.emplace_back();
        for (int a = 0; a < 40; ++a) {
            if (callsOf[a] != before[a]) replanned.back().push_back(a);
        }
        if (k == 20) {
            EXPECT_TRUE(allIn(crowd, {NavCrowdState::Blocked}));
        }
    }
    // Blocked after 0.5 s: the next three updates replan agents 0 to 15, 16 to 31 and 32 to 39.
    // Half a second after its replan each is blocked again, and the turns go on from 0.
    const auto range = [](int from, int to) {
        std::vector<int> ids;
        for (int a = from; a <= to; ++a) ids.push_back(a);
        return ids;
    };
    std::vector<std::vector<int>> expected(40);
    const int first = static_cast<int>(std::find_if(replanned.begin(), replanned.end(),
                                                    [](const std::vector<int>& r) { return !r.empty(); }) -
                                       replanned.begin());
    ASSERT_LT(first + 17, 40);
    expected[first] = range(0, 15);
    expected[first + 1] = range(16, 31);
    expected[first + 2] = range(32, 39);
    expected[first + 15] = range(0, 15);
    expected[first + 16] = range(16, 31);
    expected[first + 17] = range(32, 39);
    EXPECT_EQ(replanned, expected);
}

TEST(CrowdGoals, ADrivenAgentWalksAtItsVelocityAlongWallsUntilGivenATarget) {
    NavMeshCore mesh;
    addRoom(mesh, 10, 4);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    NavWorkerPool pool(1);
    const std::uint32_t id = crowd.addAgent(vector3(2.0f, 2.0f, 0.0f), 0.3f, 1.0f);
    // Faster than its speed, and slanted into the wall at y = 4: it slides along it.
    ASSERT_TRUE(crowd.setVelocity(id, vector3(2.0f, 1.0f, 0.0f)));
    EXPECT_EQ(crowd.state(id), NavCrowdState::Moving);
    crowd.update(0.1f, pool);
    EXPECT_NEAR(crowd.position(id).x, 2.2f, 1e-5f);
    EXPECT_NEAR(crowd.position(id).y, 2.1f, 1e-5f);
    for (int k = 0; k < 25; ++k) crowd.update(0.1f, pool);
    EXPECT_GT(crowd.position(id).x, 6.5f);
    EXPECT_LE(crowd.position(id).y, 4.0f - 0.3f + 1e-3f);
    EXPECT_EQ(crowd.state(id), NavCrowdState::Moving);
    ASSERT_TRUE(crowd.setVelocity(id, vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(crowd.state(id), NavCrowdState::Idle);
    EXPECT_FALSE(crowd.setVelocity(id, vector3(std::nanf(""), 0.0f, 0.0f)));
    ASSERT_EQ(crowd.setTarget(id, vector3(1.0f, 1.0f, 0.0f)), NavRouteStatus::Complete);
    runUntil(crowd, pool, 0.1f, 20.0f, {NavCrowdState::Arrived});
    EXPECT_EQ(crowd.position(id), vector3(1.0f, 1.0f, 0.0f));
}

TEST(CrowdGoals, AccelerationIsCappedPerAgent) {
    NavMeshCore mesh;
    addRoom(mesh, 30, 4);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    NavWorkerPool pool(1);
    const std::uint32_t id = crowd.addAgent(vector3(1.0f, 2.0f, 0.0f), 0.3f, 2.0f, -1.0f, 1.0f, 0);
    ASSERT_EQ(crowd.setTarget(id, vector3(29.0f, 2.0f, 0.0f)), NavRouteStatus::Complete);
    for (int k = 1; k <= 20; ++k) {
        crowd.update(0.1f, pool);
        // 1 per second per second: 0.1 faster each step up to the speed.
        EXPECT_NEAR(crowd.velocity(id).x, std::min(0.1f * k, 2.0f), 1e-5f) << k;
    }
    EXPECT_FALSE(crowd.setMaxAcceleration(id, -1.0f));
    EXPECT_FALSE(crowd.setMaxAcceleration(id, std::nanf("")));
    EXPECT_EQ(crowd.maxAcceleration(id), 1.0f);
}

TEST(CrowdGoals, SettersRefuseBadValuesAndChangeNothing) {
    NavMeshCore mesh;
    addRoom(mesh, 4, 4);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    const std::uint32_t id = crowd.addAgent(vector3(1.0f, 1.0f, 0.0f), 0.3f, 1.0f);
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf, -1.0f}) {
        EXPECT_FALSE(crowd.setSpeed(id, bad)) << bad;
        EXPECT_FALSE(crowd.setRadius(id, bad)) << bad;
    }
    // No acceleration cap is infinity.
    for (float bad : {nan, -inf, -1.0f}) {
        EXPECT_FALSE(crowd.setMaxAcceleration(id, bad)) << bad;
        EXPECT_EQ(crowd.addAgent(vector3(1, 1, 0), 0.3f, 1.0f, 0.0f, bad, 0), NavCrowdCore::kNoAgent) << bad;
    }
    for (float bad : {nan, inf, -inf}) {
        EXPECT_FALSE(crowd.setArrivalRadius(id, bad)) << bad;
        EXPECT_FALSE(crowd.teleport(id, vector3(bad, 1.0f, 0.0f))) << bad;
        EXPECT_FALSE(crowd.setVelocity(id, vector3(1.0f, bad, 0.0f))) << bad;
    }
    EXPECT_EQ(crowd.speed(id), 1.0f);
    EXPECT_EQ(crowd.radius(id), 0.3f);
    EXPECT_EQ(crowd.arrivalRadius(id), 0.3f);
    EXPECT_EQ(crowd.position(id), vector3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(crowd.state(id), NavCrowdState::Idle);
    EXPECT_EQ(crowd.agentCount(), 1u);
    EXPECT_THROW(crowd.setSpeed(id + 5, 1.0f), std::out_of_range);
    EXPECT_THROW(crowd.teleport(id + 5, vector3(1, 1, 0)), std::out_of_range);
}

TEST(CrowdGoals, TheWallIndexFollowsTheReachOfTheAgentsThereAre) {
    // A long corridor: one fast agent's reach would list thousands of walls for every cell.
    NavMeshCore mesh;
    addRoom(mesh, 2000, 1);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    NavWorkerPool pool(2);
    const std::uint32_t slow = crowd.addAgent(vector3(1.0f, 0.5f, 0.0f), 0.3f, 1.5f);
    const float slowReach = crowd.settings().wallTimeHorizon * 1.5f + 0.3f;
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.wallReach(), slowReach);
    // Added and removed before an update: no update ever lists walls for it.
    crowd.removeAgent(crowd.addAgent(vector3(5.0f, 0.5f, 0.0f), 0.3f, 1.0e4f));
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.wallReach(), slowReach);
    // Present for an update, then removed: the index shrinks back.
    const std::uint32_t fast = crowd.addAgent(vector3(5.0f, 0.5f, 0.0f), 0.3f, 100.0f);
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.wallReach(), crowd.settings().wallTimeHorizon * 100.0f + 0.3f);
    crowd.removeAgent(fast);
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.wallReach(), slowReach);
    // A wider agent made narrow again by setRadius shrinks it as well.
    ASSERT_TRUE(crowd.setSpeed(slow, 40.0f));
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.wallReach(), crowd.settings().wallTimeHorizon * 40.0f + 0.3f);
    ASSERT_TRUE(crowd.setSpeed(slow, 1.5f));
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.wallReach(), slowReach);
}

TEST(CrowdGoals, EverySettingAndSetterGivesTheSameBitsOnOneTwoAndEightWorkers) {
    NavMeshCore mesh;
    addSquares(mesh, 24, 16, 0.0f, [](int i, int j) { return !(i % 6 == 3 && j % 5 == 2); });
    mesh.linkCells();
    NavQuery query(mesh);
    query.prepareSurface();
    query.prepareWorkers(8);
    NavCrowdSettings settings;
    settings.neighbourRange = 3.0f;
    settings.maxNeighbours = 6;
    settings.timeHorizon = 2.0f;
    settings.wallTimeHorizon = 0.8f;
    settings.floorSeparation = 1.0f;
    settings.blockedAfter = 1.0f;
    std::vector<std::vector<vector3>> results;
    std::vector<std::vector<NavCrowdState>> states;
    for (unsigned workers : {1u, 2u, 8u}) {
        NavCrowdCore crowd(mesh, queryPlanner(query), settings);
        NavWorkerPool pool(workers);
        for (int k = 0; k < 60; ++k) {
            const vector3 start(0.5f + (k % 12) * 1.9f, 0.5f + (k / 12) * 0.8f, 0.0f);
            const std::uint32_t id = crowd.addAgent(start, 0.25f + 0.02f * (k % 4), 1.0f + 0.1f * (k % 5),
                                                    k % 3 == 0 ? 0.5f : -1.0f, k % 4 == 0 ? 3.0f : 1.0e9f,
                                                    static_cast<std::uint8_t>(k % 3));
            // Half of them to one of four shared points, the rest across the room.
            const vector3 goal = k % 2 == 0 ? vector3(6.0f + 12.0f * (k % 4 / 2), 13.0f, 0.0f)
                                            : vector3(23.5f - start.x, 15.5f - start.y, 0.0f);
            crowd.setTarget(id, goal);
        }
        for (int step = 0; step < 450; ++step) {
            if (step == 60) {
                crowd.setSpeed(3, 2.0f);
                crowd.setRadius(5, 0.4f);
                crowd.setArrivalRadius(7, 0.1f);
                crowd.setMaxAcceleration(9, 0.5f);
                crowd.setPriority(11, 200);
                crowd.teleport(13, vector3(12.0f, 8.0f, 0.0f));
                crowd.setVelocity(15, vector3(0.5f, 0.7f, 0.0f));
                crowd.removeAgent(17);
            }
            if (step == 200) crowd.clearTarget(15);
            crowd.update(kStep, pool);
        }
        results.push_back(crowd.positions());
        states.push_back(crowd.agentStates());
    }
    for (std::size_t r = 1; r < results.size(); ++r) {
        ASSERT_EQ(results[r].size(), results[0].size());
        EXPECT_EQ(std::memcmp(results[r].data(), results[0].data(), results[0].size() * sizeof(vector3)), 0) << r;
        EXPECT_EQ(states[r], states[0]) << r;
    }
}

}  // namespace

// One or two agents: walking at their speed and stopping exactly on the target, turning the L
// corridor's corner clear of the wall, partial and failed routes, floors that ignore each other,
// replans, and steps of any length that never leave the surface.
#include "crowd/NavCrowdCore.h"
#include "query/NavWorkerPool.h"
#include "tests/crowd/crowd_scenes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

using namespace crowdscene;

constexpr float kStep = 1.0f / 30.0f;

float groundDistance(const vector3& a, const vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(CrowdAgent, WalksAtItsSpeedAndStopsExactlyOnTheTarget) {
    NavMeshCore mesh;
    addRoom(mesh, 20, 20);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    NavWorkerPool pool(1);
    const std::uint32_t id = crowd.addAgent(vector3(2.0f, 2.5f, 7.0f), 0.4f, 1.5f);
    ASSERT_NE(id, NavCrowdCore::kNoAgent);
    EXPECT_EQ(crowd.position(id).z, 0.0f);  // put on the surface
    const vector3 goal(17.3f, 13.1f, 0.0f);
    ASSERT_EQ(crowd.setTarget(id, goal), NavRouteStatus::Complete);
    EXPECT_EQ(crowd.state(id), NavCrowdState::Moving);
    int updates = 0;
    vector3 before = crowd.position(id);
    while (crowd.state(id) == NavCrowdState::Moving && updates < 1000) {
        crowd.update(kStep, pool);
        ++updates;
        const vector3 now = crowd.position(id);
        if (crowd.state(id) == NavCrowdState::Moving) {
            EXPECT_NEAR(groundDistance(before, now), 1.5f * kStep, 1e-5f) << updates;
        }
        before = now;
        expectOnSurface(crowd);
    }
    EXPECT_EQ(crowd.state(id), NavCrowdState::Arrived);
    EXPECT_EQ(crowd.position(id), goal);
    // The straight distance at the speed: put on the target by the update that comes within the
    // arrival distance of it.
    const float distance = std::hypot(17.3f - 2.0f, 13.1f - 2.5f);
    const float arrival = crowd.settings().arrivalDistance;
    EXPECT_GE(updates * 1.5f * kStep, distance - arrival - 1e-4f);
    EXPECT_LT((updates - 1) * 1.5f * kStep, distance - arrival + 1e-4f);
    // Once there it stays.
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.position(id), goal);
    EXPECT_EQ(crowd.velocity(id), vector3(0, 0, 0));
}

TEST(CrowdAgent, TurnsTheCornerOfTheLWithoutTouchingTheWall) {
    NavMeshCore mesh;
    addLCorridor(mesh);
    mesh.linkCells();
    const std::vector<NavWall> walls = wallsOf(mesh);
    for (const float radius : {0.3f, 0.6f, 0.9f}) {
        SCOPED_TRACE(radius);
        NavCrowdCore crowd(mesh, lCorridorPlanner());
        NavWorkerPool pool(1);
        const std::uint32_t id = crowd.addAgent(vector3(1.0f, 1.0f, 0.0f), radius, 1.5f);
        ASSERT_EQ(crowd.setTarget(id, vector3(9.0f, 9.0f, 0.0f)), NavRouteStatus::Complete);
        float nearest = std::numeric_limits<float>::infinity();
        for (int k = 0; k < 600 && crowd.state(id) == NavCrowdState::Moving; ++k) {
            crowd.update(kStep, pool);
            expectOnSurface(crowd);
            const vector3 p = crowd.position(id);
            for (const NavWall& w : walls) {
                nearest = std::min(nearest, static_cast<float>(distanceToSegment(vector2(p.x, p.y), w.pointA, w.pointB)));
            }
        }
        EXPECT_EQ(crowd.state(id), NavCrowdState::Arrived);
        EXPECT_EQ(crowd.position(id), vector3(9.0f, 9.0f, 0.0f));
        // The target is 1 from the side walls, so a body of 0.9 still fits beside them.
        EXPECT_GE(nearest, radius - 0.01f);
    }
}

TEST(CrowdAgent, PartialRouteStopsAtItsEndAndFailedTargetsLeaveTheAgentIdle) {
    NavMeshCore mesh;
    addRoom(mesh, 20, 20);
    mesh.linkCells();
    // Reaches only halfway to any target.
    NavCrowdCore crowd(mesh, [](unsigned, const vector3& from, const vector3& to, std::vector<vector3>& c) {
        c = {from, (from + to) * 0.5f};
        return false;
    });
    NavWorkerPool pool(2);
    const std::uint32_t id = crowd.addAgent(vector3(2, 2, 0), 0.3f, 2.0f);
    ASSERT_EQ(crowd.setTarget(id, vector3(12, 2, 0)), NavRouteStatus::Partial);
    for (int k = 0; k < 200; ++k) crowd.update(kStep, pool);
    EXPECT_EQ(crowd.state(id), NavCrowdState::Partial);
    EXPECT_EQ(crowd.position(id), vector3(7, 2, 0));

    EXPECT_EQ(crowd.setTarget(id, vector3(std::nanf(""), 1, 0)), NavRouteStatus::Failed);
    EXPECT_EQ(crowd.state(id), NavCrowdState::Idle);
    NavCrowdCore empty(mesh, [](unsigned, const vector3&, const vector3&, std::vector<vector3>& c) {
        c.clear();
        return false;
    });
    const std::uint32_t other = empty.addAgent(vector3(2, 2, 0), 0.3f, 2.0f);
    EXPECT_EQ(empty.setTarget(other, vector3(5, 5, 0)), NavRouteStatus::Failed);
    EXPECT_EQ(empty.state(other), NavCrowdState::Idle);
    EXPECT_THROW(crowd.position(99), std::out_of_range);
    EXPECT_EQ(crowd.addAgent(vector3(1, 1, 0), -1.0f, 1.0f), NavCrowdCore::kNoAgent);
    EXPECT_EQ(crowd.addAgent(vector3(1, std::numeric_limits<float>::infinity(), 0), 0.3f, 1.0f),
              NavCrowdCore::kNoAgent);
}

TEST(CrowdAgent, IdsAreNeverReusedAndBulkArraysFollowIdOrder) {
    NavMeshCore mesh;
    addRoom(mesh, 10, 10);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    const std::uint32_t a = crowd.addAgent(vector3(1, 1, 0), 0.3f, 1.0f);
    const std::uint32_t b = crowd.addAgent(vector3(2, 1, 0), 0.3f, 1.0f);
    EXPECT_TRUE(crowd.removeAgent(a));
    EXPECT_FALSE(crowd.removeAgent(a));
    const std::uint32_t c = crowd.addAgent(vector3(3, 1, 0), 0.3f, 1.0f);
    EXPECT_NE(c, a);
    EXPECT_EQ(crowd.ids(), (std::vector<std::uint32_t>{b, c}));
    EXPECT_EQ(crowd.positions()[1], vector3(3, 1, 0));
    // Outside the mesh: the nearest point of the nearest cell.
    const std::uint32_t d = crowd.addAgent(vector3(-4, 5.5f, 2), 0.3f, 1.0f);
    EXPECT_EQ(crowd.position(d), vector3(0, 5.5f, 0));
}

TEST(CrowdAgent, AgentsOnDifferentFloorsIgnoreEachOther) {
    NavMeshCore mesh;
    addRoom(mesh, 20, 10, 0.0f);
    addRoom(mesh, 20, 10, 3.0f);
    mesh.linkCells();
    NavCrowdCore crowd(mesh, straightPlanner());
    NavWorkerPool pool(1);
    const std::uint32_t low = crowd.addAgent(vector3(2, 5, 0.2f), 0.5f, 1.5f);
    const std::uint32_t high = crowd.addAgent(vector3(18, 5, 2.9f), 0.5f, 1.5f);
    EXPECT_EQ(crowd.position(high).z, 3.0f);
    crowd.setTarget(low, vector3(18, 5, 0));
    crowd.setTarget(high, vector3(2, 5, 3));
    for (int k = 0; k < 400; ++k) {
        const vector3 before = crowd.position(low);
        crowd.update(kStep, pool);
        // Straight through the other, never turning aside.
        EXPECT_EQ(crowd.position(low).y, 5.0f);
        EXPECT_EQ(crowd.position(high).y, 5.0f);
        if (crowd.state(low) == NavCrowdState::Moving) {
            EXPECT_NEAR(crowd.position(low).x - before.x, 1.5f * kStep, 1e-5f);
        }
    }
    EXPECT_EQ(crowd.state(low), NavCrowdState::Arrived);
    EXPECT_EQ(crowd.state(high), NavCrowdState::Arrived);
}

TEST(CrowdAgent, ReplansWhenTheNextCornerIsLostAndWhenTheMeshChanges) {
    NavMeshCore mesh;
    addLCorridor(mesh);
    mesh.linkCells();
    // The first answer runs straight through the wall; later ones turn the corner.
    int calls = 0;
    NavCrowdCore crowd(mesh, [&calls](unsigned, const vector3& from, const vector3& to, std::vector<vector3>& c) {
        if (calls++ == 0) {
            c = {from, to};
            return true;
        }
        return lCorridorPlanner()(0, from, to, c);
    });
    NavWorkerPool pool(4);
    const std::uint32_t id = crowd.addAgent(vector3(6, 1, 0), 0.3f, 1.5f);
    crowd.setTarget(id, vector3(9, 9, 0));
    for (int k = 0; k < 600 && crowd.state(id) != NavCrowdState::Arrived; ++k) {
        crowd.update(kStep, pool);
        expectOnSurface(crowd);
    }
    EXPECT_EQ(crowd.state(id), NavCrowdState::Arrived);
    EXPECT_EQ(crowd.plannerCalls(), 2u);
    EXPECT_EQ(crowd.route(id).size(), 3u);

    // A changed mesh: every agent is located again and every route planned anew.
    crowd.meshChanged();
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.plannerCalls(), 3u);
    expectOnSurface(crowd);
}

TEST(CrowdAgent, ARebuiltMeshIsNoticedByItsVersionAndRoutesArePlannedAgainOnWorkers) {
    // Two rooms joined by one door; halfway through the walk the mesh is built again with the
    // door moved from x 9..11 to x 3..5, so every route runs into a wall. No meshChanged call:
    // the version alone must make the next update plan every route again, on the pool's
    // workers, and everyone must still arrive through the new door.
    NavMeshCore mesh;
    int doorLow = 9;
    auto build = [&mesh, &doorLow] {
        mesh.clear();
        addSquares(mesh, 20, 21, 0.0f, [&](int i, int j) { return j != 10 || i == doorLow || i == doorLow + 1; });
        mesh.linkCells();
    };
    build();
    constexpr unsigned kWorkers = 4;
    std::atomic<int> busy[kWorkers] = {};
    std::atomic<int> overlapping{0}, badWorker{0}, callsOffWorker0{0};
    NavCrowdCore crowd(mesh, [&](unsigned worker, const vector3& from, const vector3& to, std::vector<vector3>& c) {
        if (worker >= kWorkers) {
            ++badWorker;
            return false;
        }
        if (busy[worker]++ != 0) ++overlapping;  // one worker number never runs twice at once
        if (worker != 0) ++callsOffWorker0;
        const float door = static_cast<float>(doorLow) + 1.0f;
        c = {from};
        if ((from.y <= 10.0f) != (to.y <= 10.0f)) {
            c.push_back(vector3(door, from.y <= 10.0f ? 10.0f : 11.0f, 0.0f));
            c.push_back(vector3(door, from.y <= 10.0f ? 11.0f : 10.0f, 0.0f));
        }
        c.push_back(to);
        --busy[worker];
        return true;
    });
    NavWorkerPool pool(kWorkers);
    std::vector<vector3> goals;
    for (int k = 0; k < 40; ++k) {
        const std::uint32_t id = crowd.addAgent(vector3(1.5f + 0.9f * (k % 20), 1.0f + 1.5f * (k / 20), 0), 0.3f, 1.5f);
        goals.push_back(vector3(1.5f + 0.9f * (k % 20), 17.0f + 1.5f * (k / 20), 0));
        ASSERT_EQ(crowd.setTarget(id, goals.back()), NavRouteStatus::Complete);
    }
    EXPECT_EQ(callsOffWorker0.load(), 0);  // setTarget plans on the caller's thread, as worker 0
    for (int k = 0; k < 60; ++k) crowd.update(kStep, pool);
    const std::uint64_t before = crowd.plannerCalls();
    doorLow = 3;
    build();
    crowd.update(kStep, pool);
    EXPECT_EQ(crowd.plannerCalls(), before + 40);  // every route, each once
    expectOnSurface(crowd);
    for (std::uint32_t id : crowd.ids()) EXPECT_EQ(crowd.route(id)[1].x, 4.0f) << id;
    for (int k = 0; k < 2400; ++k) {
        crowd.update(kStep, pool);
        expectOnSurface(crowd);
    }
    for (std::size_t k = 0; k < goals.size(); ++k) {
        const std::uint32_t id = crowd.ids()[k];
        EXPECT_EQ(crowd.state(id), NavCrowdState::Arrived) << id;
        EXPECT_EQ(crowd.position(id), goals[k]) << id;
    }
    // Which worker takes which replan is up to the scheduler (under valgrind the calling thread
    // may take them all), so only the rules are checked, not that other workers took some.
    EXPECT_EQ(overlapping.load(), 0);
    EXPECT_EQ(badWorker.load(), 0);
}

TEST(CrowdAgent, StepsOfAnyLengthKeepEveryAgentOnTheSurface) {
    NavMeshCore mesh;
    addTwoRoomsWithDoor(mesh);
    mesh.linkCells();
    for (const float dt : {1e-30f, 1e-6f, 1.0f / 30.0f, 0.5f, 10.0f, 1e6f, 3e38f}) {
        SCOPED_TRACE(dt);
        NavCrowdCore crowd(mesh, doorPlanner());
        NavWorkerPool pool(2);
        for (int i = 0; i < 12; ++i) {
            const std::uint32_t id =
                crowd.addAgent(vector3(2.0f + 1.3f * i, 5.0f + 0.1f * (i % 3), 0), 0.4f, 2.0f);
            // Some targets far off the level: they are taken to its nearest point.
            const vector3 goal = i % 4 == 0 ? vector3(1e30f, -1e30f, 0) : vector3(18.0f - 1.3f * i, 16, 0);
            crowd.setTarget(id, goal);
        }
        // Two agents on the very same spot part.
        crowd.addAgent(vector3(10, 3, 0), 0.4f, 1.0f);
        crowd.addAgent(vector3(10, 3, 0), 0.4f, 1.0f);
        for (int k = 0; k < 40; ++k) {
            crowd.update(dt, pool);
            expectOnSurface(crowd);
        }
    }
}

}  // namespace

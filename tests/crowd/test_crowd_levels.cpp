// Larger crowds that must finish: 500 agents to random targets in a room of pillars, 150 agents
// on the undulating sample level, and a hundred through a door whether the rooms are cut into
// half-unit squares or a few large cells. Routes come from NavQuery, as in the Python module.
// These scenes take seconds in Release, so they live in their own executable, which the
// valgrind and sanitizer runs leave out (tests/crowd/CMakeLists.txt).
#include "crowd/NavCrowdCore.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"
#include "tests/crowd/crowd_scenes.h"
#include "tests/support/level_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

using namespace crowdscene;

double groundDistance(const vector3& a, const vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// A crowd on mesh with routes from its own query, for a pool of the given size.
struct QueryCrowd {
    QueryCrowd(const NavMeshCore& mesh, unsigned workers) : query(mesh), pool(workers) {
        query.prepareSurface();
        query.prepareWorkers(workers);
        crowd = std::make_unique<NavCrowdCore>(mesh, queryPlanner(query));
    }
    /// Updates until every agent is in one of the states or seconds have passed; the time taken.
    float runUntil(float dt, float seconds, std::initializer_list<NavCrowdState> wanted) {
        int updates = 0;
        const int limit = static_cast<int>(std::ceil(seconds / dt));
        while (updates < limit && !allIn(*crowd, wanted)) {
            crowd->update(dt, pool);
            ++updates;
        }
        return static_cast<float>(updates) * dt;
    }
    /// The agents not in one of the states, for the failure message.
    std::string stragglers(std::initializer_list<NavCrowdState> wanted) const {
        std::string text;
        for (std::uint32_t id : crowd->ids()) {
            const NavCrowdState state = crowd->state(id);
            if (std::find(wanted.begin(), wanted.end(), state) != wanted.end()) continue;
            const vector3 p = crowd->position(id), t = crowd->target(id);
            char line[160];
            std::snprintf(line, sizeof line, " [%u state %d at (%.2f, %.2f), target (%.2f, %.2f)]", id,
                          static_cast<int>(state), p.x, p.y, t.x, t.y);
            text += line;
            if (text.size() > 1500) return text + " ...";
        }
        return text;
    }
    NavQuery query;
    NavWorkerPool pool;
    std::unique_ptr<NavCrowdCore> crowd;
};

TEST(CrowdLevels, FiveHundredAgentsToRandomTargetsInARoomOfPillarsAllArrive) {
    // 40 x 30 with a 1 x 1 pillar every 5 units: (2, 2), (7, 2), ... (37, 27).
    NavMeshCore mesh;
    const auto pillar = [](int i, int j) { return i % 5 == 2 && j % 5 == 2; };
    addSquares(mesh, 40, 30, 0.0f, [&](int i, int j) { return !pillar(i, j); });
    mesh.linkCells();
    QueryCrowd scene(mesh, 4);
    const float radius = 0.3f, speed = 1.5f;
    std::mt19937 random(20);
    std::uniform_real_distribution<float> x(0.0f, 40.0f), y(0.0f, 30.0f);
    const auto free = [&](const vector3& p) {
        return !pillar(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    std::vector<vector3> starts;
    while (starts.size() < 500) {
        const vector3 p(x(random), y(random), 0.0f);
        if (!free(p)) continue;
        // Starts apart, so that nobody begins inside another; targets anywhere, many of them
        // within two radii of another's.
        bool apart = true;
        for (const vector3& s : starts) apart = apart && groundDistance(s, p) >= 2.2 * radius;
        if (apart) starts.push_back(p);
    }
    double longestWalk = 0.0;
    for (const vector3& start : starts) {
        vector3 goal(x(random), y(random), 0.0f);
        while (!free(goal)) goal = vector3(x(random), y(random), 0.0f);
        const std::uint32_t id = scene.crowd->addAgent(start, radius, speed);
        ASSERT_EQ(scene.crowd->setTarget(id, goal), NavRouteStatus::Complete);
        longestWalk = std::max(longestWalk, groundDistance(start, goal) / speed);
    }
    // The longest free walk is under 34 s; 120 s is what the crowd gets, and by then every agent
    // has arrived (measured: all by 58.2 s).
    const float took = scene.runUntil(1.0f / 30.0f, 120.0f, {NavCrowdState::Arrived});
    EXPECT_TRUE(allIn(*scene.crowd, {NavCrowdState::Arrived}))
        << "after " << took << " s:" << scene.stragglers({NavCrowdState::Arrived});
    const auto& states = scene.crowd->agentStates();
    const long arrived = std::count(states.begin(), states.end(), NavCrowdState::Arrived);
    std::printf("[ scene    ] pillared room: %ld of 500 agents arrived in %.2f s (longest free walk %.1f s)\n",
                arrived, took, longestWalk);
}

TEST(CrowdLevels, OneHundredFiftyAgentsOnTheUndulatingLevelAllArriveWithin90Seconds) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    std::vector<vector3> vertices, starts, ends;
    std::vector<std::uint32_t> corners;
    if (dir.empty() || !levels::readObj(dir + "/undulating.obj", vertices, corners) ||
        !levels::readQueries(dir + "/undulating.queries.txt", starts, ends)) {
        GTEST_SKIP() << "the shared level meshes are not there";
    }
    NavMeshCore mesh;
    for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
        mesh.addCell(vertices[corners[f]], vertices[corners[f + 1]], vertices[corners[f + 2]]);
    }
    mesh.linkCells();
    QueryCrowd scene(mesh, 4);
    const float radius = 0.3f, speed = 2.0f;
    // The query pairs in file order, each kept when its start and its end lie at least 2.5
    // radii from every start and end kept before, and its route is complete.
    std::vector<vector3> keptStarts, keptEnds;
    std::vector<vector3> path;
    for (std::size_t q = 0; q < starts.size() && keptStarts.size() < 150; ++q) {
        bool apart = true;
        for (std::size_t k = 0; k < keptStarts.size() && apart; ++k) {
            apart = groundDistance(starts[q], keptStarts[k]) >= 2.5 * radius &&
                    groundDistance(ends[q], keptEnds[k]) >= 2.5 * radius;
        }
        if (!apart || scene.query.findPath(0, starts[q], ends[q], path) != NavPathStatus::Complete) continue;
        keptStarts.push_back(starts[q]);
        keptEnds.push_back(ends[q]);
    }
    ASSERT_EQ(keptStarts.size(), 150u);
    for (std::size_t k = 0; k < keptStarts.size(); ++k) {
        const std::uint32_t id = scene.crowd->addAgent(keptStarts[k], radius, speed);
        ASSERT_NE(id, NavCrowdCore::kNoAgent);
        ASSERT_EQ(scene.crowd->setTarget(id, keptEnds[k]), NavRouteStatus::Complete) << k;
    }
    const float took = scene.runUntil(1.0f / 30.0f, 90.0f, {NavCrowdState::Arrived});
    EXPECT_TRUE(allIn(*scene.crowd, {NavCrowdState::Arrived}))
        << "after " << took << " s:" << scene.stragglers({NavCrowdState::Arrived});
    expectOnSurface(*scene.crowd);
    std::printf("[ scene    ] undulating level: 150 agents arrived in %.2f s\n", took);
}

/// The bottleneck: a room 20 x 20, a wall 1 thick with a door 3 wide in its middle, and a room
/// 33 x 20 beyond, either cut into squares of the given size or made of a few large cells.
void addBottleneck(NavMeshCore& mesh, float square) {
    const float doorLow = 8.5f, doorHigh = 11.5f;
    if (square > 0.0f) {
        const int n = static_cast<int>(std::lround(54.0f / square)), m = static_cast<int>(std::lround(20.0f / square));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < m; ++j) {
                const float x0 = i * square, y0 = j * square, x1 = (i + 1) * square, y1 = (j + 1) * square;
                const bool inWall = x0 >= 20.0f && x1 <= 21.0f;
                if (inWall && !(y0 >= doorLow && y1 <= doorHigh)) continue;
                mesh.addCell(vector3(x0, y0, 0), vector3(x0, y1, 0), vector3(x1, y0, 0));
                mesh.addCell(vector3(x1, y0, 0), vector3(x0, y1, 0), vector3(x1, y1, 0));
            }
        }
        return;
    }
    // The rooms as fans split at the door's corners, so that their sides meet the door's; each
    // fan starts at a corner from which no two of its triangles' far corners line up with it.
    addFan(mesh, {vector2(0, 0), vector2(0, 20), vector2(20, 20), vector2(20, doorHigh), vector2(20, doorLow),
                  vector2(20, 0)});
    addFan(mesh, {vector2(20, doorLow), vector2(20, doorHigh), vector2(21, doorHigh), vector2(21, doorLow)});
    addFan(mesh, {vector2(54, 0), vector2(21, 0), vector2(21, doorLow), vector2(21, doorHigh), vector2(21, 20),
                  vector2(54, 20)});
}

/// How the hundred fared: the time from the start until the last one crossed the door's middle
/// line, the agents per second through the door between its first and last crossing, the time
/// until every one arrived (or the limit), and how many arrived by then.
struct Bottleneck {
    float lastThrough = 0.0f;
    float flow = 0.0f;
    float took = 0.0f;
    long arrived = 0;
};

Bottleneck runBottleneck(float square, float limit) {
    NavMeshCore mesh;
    addBottleneck(mesh, square);
    mesh.linkCells();
    QueryCrowd scene(mesh, 4);
    Bottleneck result;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const vector3 start(5.0f + 1.2f * i, 4.0f + 1.2f * j, 0.0f);
            // Goals on a lattice 1.3 apart in the far room.
            const vector3 goal(27.0f + 1.3f * i, 4.15f + 1.3f * j, 0.0f);
            const std::uint32_t id = scene.crowd->addAgent(start, 0.5f, 1.5f);
            if (scene.crowd->setTarget(id, goal) != NavRouteStatus::Complete) {
                ADD_FAILURE() << "no complete route to " << goal.x << ", " << goal.y;
                return result;
            }
        }
    }
    // Each agent's first crossing of the door's middle line.
    std::vector<float> crossed(100, -1.0f);
    int updates = 0;
    const int most = static_cast<int>(std::ceil(limit / 0.1f));
    while (updates < most && !allIn(*scene.crowd, {NavCrowdState::Arrived})) {
        scene.crowd->update(0.1f, scene.pool);
        ++updates;
        for (std::size_t k = 0; k < 100; ++k) {
            if (crossed[k] < 0.0f && scene.crowd->positions()[k].x > 20.5f) crossed[k] = updates * 0.1f;
        }
    }
    EXPECT_EQ(std::count(crossed.begin(), crossed.end(), -1.0f), 0) << "square " << square;
    const auto [first, last] = std::minmax_element(crossed.begin(), crossed.end());
    const auto& states = scene.crowd->agentStates();
    result.lastThrough = *last;
    result.flow = 99.0f / (*last - *first);
    result.took = updates * 0.1f;
    result.arrived = std::count(states.begin(), states.end(), NavCrowdState::Arrived);
    EXPECT_EQ(result.arrived, 100) << "square " << square << ", " << mesh.cellCount() << " cells, after "
                                  << result.took << " s:" << scene.stragglers({NavCrowdState::Arrived});
    return result;
}

TEST(CrowdLevels, TheDoorLetsAHundredThroughNearlyAsFastOnAFineGridAsOnLargeCells) {
    const Bottleneck large = runBottleneck(0.0f, 150.0f);
    const Bottleneck fine = runBottleneck(0.5f, 150.0f);
    // Measured 0.91 (54.2 s against 59.4 s).
    EXPECT_LE(fine.lastThrough, 1.1f * large.lastThrough);
    std::printf("[ scene    ] bottleneck, large cells / 0.5 squares: all through the door after %.1f / %.1f s, "
                "%.2f / %.2f agents/s, %ld / %ld arrived after %.1f / %.1f s\n",
                large.lastThrough, fine.lastThrough, large.flow, fine.flow, large.arrived, fine.arrived, large.took,
                fine.took);
}

}  // namespace

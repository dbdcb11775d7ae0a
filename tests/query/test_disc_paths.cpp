// Paths of a disc (NavQuery::discPath): the length round one pillar worked out by hand, the corners
// NavClearance finds, and batches that answer as single calls whatever the number of workers (the
// corners' lists of corners in sight are then made by several threads at once).
#include "query/NavClearance.h"
#include "query/NavIslands.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"
#include "tests/query/query_fixtures.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNoSnapLimit = std::numeric_limits<double>::infinity();

/// A room of width x height unit squares without the squares `solid` says are walls.
template <class Solid>
void buildRoom(NavMeshCore& mesh, int width, int height, Solid solid) {
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            if (solid(i, j)) continue;
            testmesh::addSplitRectangle(mesh, static_cast<float>(i), static_cast<float>(j), static_cast<float>(i + 1),
                                        static_cast<float>(j + 1));
        }
    }
    mesh.linkCells();
}

double groundLength(const std::vector<vector3>& points) { return NavQuery::groundLength(points); }

TEST(DiscPath, RoundOnePillarIsTangentArcTangentAlongTheSideAndBack) {
    // A 10 x 10 room with the pillar [4, 6] x [4, 6]; from (2, 5) to (8, 5) the disc of radius
    // 0.5 goes round the pillar's top (or bottom) side: a tangent to the circle about (4, 6), the
    // arc up to (4, 6.5), the side's length 2, and the same again mirrored.
    NavMeshCore mesh;
    buildRoom(mesh, 10, 10, [](int i, int j) { return i >= 4 && i < 6 && j >= 4 && j < 6; });
    NavQuery query(mesh);
    query.prepareSurface();
    query.prepareClearance();
    const double r = 0.5;
    const double toCorner = std::sqrt(5.0);  // from (2, 5) to (4, 6)
    const double tangent = std::sqrt(toCorner * toCorner - r * r);
    const double turn = std::atan2(1.0, 2.0) + std::asin(r / toCorner);
    const double expected = 2.0 * (tangent + r * turn) + 2.0;
    std::vector<vector3> points;
    ASSERT_EQ(query.discPath(0, vector3(2, 5, 0), vector3(8, 5, 0), NavDisc{r, r / 1000.0, kNoSnapLimit}, points),
              NavPathStatus::Complete);
    // Chords are shorter than their arcs, by far less than this at a chord error of r / 1000.
    EXPECT_NEAR(groundLength(points), expected, 1e-3 * r);
    EXPECT_LE(groundLength(points), expected + 1e-6);
    EXPECT_EQ(points.front().x, 2.0f);
    EXPECT_EQ(points.back().x, 8.0f);
    // Every point keeps its distance from the pillar's corners and sides, less the chord error.
    for (const vector3& p : points) {
        const double dx = std::max({4.0 - p.x, 0.0, p.x - 6.0}), dy = std::max({4.0 - p.y, 0.0, p.y - 6.0});
        EXPECT_GE(std::hypot(dx, dy), r - r / 1000.0 - 1e-6) << p.x << ", " << p.y;
    }
    // A disc too wide for the gaps beside the pillar (4 wide) has room only in the four corners
    // of the room: the ends move into the nearest of them, which do not join.
    EXPECT_EQ(query.discPath(0, vector3(2, 5, 0), vector3(8, 5, 0), NavDisc{2.05, 1e-3, kNoSnapLimit}, points),
              NavPathStatus::Partial);
}

TEST(NavClearance, TheLShapeBendsAtItsInnerCornerOnly) {
    NavMeshCore mesh;
    queryfixture::buildLShape(mesh);
    const NavIslands pieces(mesh);
    const NavClearance clearance(mesh, pieces);
    ASSERT_EQ(clearance.corners().size(), 1u);
    const NavClearance::Corner& corner = clearance.corners()[0];
    EXPECT_EQ(corner.at.x, 1.0);
    EXPECT_EQ(corner.at.y, 1.0);
    EXPECT_NEAR(corner.span, kPi / 2.0, 1e-12);
    EXPECT_EQ(clearance.walls().size(), 8u);
}

TEST(DiscPathBatch, AnswersAsSingleCallsOnEveryWorkerCount) {
    // Rooms with pillars and a door of width 1 between two halves; radii 0 (shortestPath), under
    // and over half the door, and one with room nowhere.
    NavMeshCore mesh;
    buildRoom(mesh, 16, 9, [](int i, int j) {
        const bool wall = i == 8 && j != 4;
        const bool pillar = (i == 3 || i == 12) && (j == 2 || j == 6);
        return wall || pillar;
    });
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> x(0.0f, 16.0f), y(0.0f, 9.0f);
    std::vector<vector3> starts, ends;
    std::vector<double> radii;
    const double table[] = {0.0, 0.2, 0.45, 0.55, 5.0};
    for (int i = 0; i < 30; ++i) {
        starts.emplace_back(x(random), y(random), 0.0f);
        ends.emplace_back(x(random), y(random), 0.0f);
        radii.push_back(table[i % 5]);
    }
    std::vector<std::vector<vector3>> expected(starts.size());
    std::vector<std::int8_t> expectedStatus(starts.size());
    {
        NavQuery single(mesh);
        single.prepareSurface();
        single.prepareClearance();
        for (std::size_t i = 0; i < starts.size(); ++i) {
            expectedStatus[i] = static_cast<std::int8_t>(single.discPath(
                0, starts[i], ends[i], NavDisc{radii[i], std::numeric_limits<double>::quiet_NaN(), kNoSnapLimit},
                expected[i]));
            if (expectedStatus[i] < 0) expected[i].clear();
        }
    }
    int seen[3] = {0, 0, 0};
    for (std::int8_t s : expectedStatus) ++seen[s + 1];
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        NavWorkerPool pool(workers);
        NavQuery query(mesh);  // fresh, so that its workers make the corners' lists between them
        std::vector<vector3> points;
        std::vector<std::int64_t> offsets;
        std::vector<std::int8_t> status(starts.size());
        query.discPathBatch(pool, starts.data(), ends.data(), radii.data(), starts.size(),
                            std::numeric_limits<double>::quiet_NaN(), kNoSnapLimit, points, offsets, status.data());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            ASSERT_EQ(status[i], expectedStatus[i]) << i;
            ASSERT_EQ(static_cast<std::size_t>(offsets[i + 1] - offsets[i]), expected[i].size()) << i;
            // No bytes to compare for an empty answer (memcmp must not see a null pointer).
            if (expected[i].empty()) continue;
            EXPECT_EQ(std::memcmp(points.data() + offsets[i], expected[i].data(), expected[i].size() * sizeof(vector3)),
                      0)
                << i;
        }
    }
}

}  // namespace

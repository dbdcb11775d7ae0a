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
    // shortest: discPath; else discFindPath, whose sides' room the workers work out between them.
    for (const bool shortest : {true, false}) {
        SCOPED_TRACE(shortest);
        std::vector<std::vector<vector3>> expected(starts.size());
        std::vector<std::int8_t> expectedStatus(starts.size());
        {
            NavQuery single(mesh);
            single.prepareSurface();
            single.prepareClearance();
            for (std::size_t i = 0; i < starts.size(); ++i) {
                const NavDisc disc{radii[i], std::numeric_limits<double>::quiet_NaN(), kNoSnapLimit};
                const NavPathStatus answer = shortest ? single.discPath(0, starts[i], ends[i], disc, expected[i])
                                                      : single.discFindPath(0, starts[i], ends[i], disc, expected[i]);
                expectedStatus[i] = static_cast<std::int8_t>(answer);
                if (expectedStatus[i] < 0) expected[i].clear();
            }
        }
        int seen[3] = {0, 0, 0};
        for (std::int8_t s : expectedStatus) {
            if (s >= -1) ++seen[s + 1];  // an inexact point path (-2) is not counted
        }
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
            query.discPathBatch(pool, shortest, NavFilter(), starts.data(), ends.data(), radii.data(), starts.size(),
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
}

/// The largest room on the segment a-b by brute force: the best of many points along it, each's
/// distance to the nearest wall of the piece.
double sampledRoom(const NavClearance& clearance, const NavPoint2& a, const NavPoint2& b, std::int32_t piece,
                   int samples) {
    double best = 0.0;
    for (int k = 0; k <= samples; ++k) {
        const double t = static_cast<double>(k) / samples;
        const NavPoint2 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        double nearest = std::numeric_limits<double>::infinity();
        for (const NavClearance::Wall& w : clearance.walls()) {
            if (w.piece == piece) nearest = std::min(nearest, NavClearance::squaredDistanceToSegment(p, w.from, w.to));
        }
        best = std::max(best, std::sqrt(nearest));
    }
    return best;
}

TEST(DiscFindPath, SidesHaveRoomExactlyWhereSomePointOfThemHasIt) {
    // Pillars, a door of width 1 and diagonal cuts, so that many sides have walls near them that
    // are not their own ends; each walkable side held to the brute-force room along it for radii
    // near and far from it.
    NavMeshCore mesh;
    buildRoom(mesh, 12, 8, [](int i, int j) {
        return (i == 6 && j != 3) || ((i == 2 || i == 9) && (j == 2 || j == 5)) || (i == 4 && j == 6);
    });
    const NavIslands pieces(mesh);
    const NavClearance clearance(mesh, pieces);
    int yes = 0, no = 0;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int side = 0; side < 3; ++side) {
            if (((pieces.walkableSides(c) >> side) & 1u) == 0) continue;
            const NavPoint2 a{cell.vertex(side).x, cell.vertex(side).y};
            const NavPoint2 b{cell.vertex((side + 1) % 3).x, cell.vertex((side + 1) % 3).y};
            const double room = sampledRoom(clearance, a, b, pieces.islandOfCell(c), 4000);
            // The samples miss the best point by at most half their spacing (the room changes
            // no faster than the point moves); radii that close are not judged.
            const double spacing = 2.0 / 4000;
            for (const double r : {0.1, 0.3, 0.45, 0.5, 0.55, 0.7, 1.0, 1.5, 2.5, room - 1e-3, room + 1e-3}) {
                if (std::fabs(r - room) < spacing) continue;
                const bool has = clearance.sideHasRoom(static_cast<std::int32_t>(c), side, r);
                EXPECT_EQ(has, r < room) << c << " side " << side << " r " << r << " room " << room;
                EXPECT_EQ(clearance.segmentHasRoom(a, b, r, pieces.islandOfCell(c)), r < room) << c << " " << r;
                (has ? yes : no) += 1;
            }
        }
    }
    EXPECT_GT(yes, 100);
    EXPECT_GT(no, 100);
}

/// The nearest any wall of the piece comes to the segment p-q, by brute force.
double wallDistance(const NavClearance& clearance, const vector3& p, const vector3& q, std::int32_t piece) {
    double best = std::numeric_limits<double>::infinity();
    const NavPoint2 a{p.x, p.y}, b{q.x, q.y};
    for (const NavClearance::Wall& w : clearance.walls()) {
        if (w.piece != piece) continue;
        // Nearest pair of two segments that do not cross: an end of one against the other.
        best = std::min({best, NavClearance::squaredDistanceToSegment(a, w.from, w.to),
                         NavClearance::squaredDistanceToSegment(b, w.from, w.to),
                         NavClearance::squaredDistanceToSegment(w.from, a, b),
                         NavClearance::squaredDistanceToSegment(w.to, a, b)});
    }
    return std::sqrt(best);
}

TEST(DiscFindPath, KeepsClearWithTheShortestStatusMostlyThroughItsOwnCorridor) {
    NavMeshCore mesh;
    buildRoom(mesh, 16, 9, [](int i, int j) {
        const bool wall = i == 8 && j != 4;
        const bool pillar = (i == 3 || i == 12) && (j == 2 || j == 6);
        return wall || pillar;
    });
    NavQuery query(mesh);
    query.prepareSurface();
    query.prepareClearance();
    const NavClearance& clearance = *query.clearance();
    std::mt19937 random(19u);
    std::uniform_real_distribution<float> x(0.0f, 16.0f), y(0.0f, 9.0f);
    int pulled = 0, answered = 0, statuses[3] = {0, 0, 0};
    std::vector<vector3> found, shortest, plain;
    for (int i = 0; i < 400; ++i) {
        const vector3 a(x(random), y(random), 0.0f), b(x(random), y(random), 0.0f);
        const double r = (i % 4 == 0) ? 0.0 : (i % 4 == 1 ? 0.2 : (i % 4 == 2 ? 0.45 : 0.55));
        const NavDisc disc{r, r / 1000.0, kNoSnapLimit};
        const NavPathStatus status = query.discFindPath(0, a, b, disc, found);
        ASSERT_EQ(status, query.discPath(0, a, b, disc, shortest)) << i;
        if (r == 0.0) {
            // Radius 0 is findPath, bit for bit.
            ASSERT_EQ(query.findPath(0, a, b, plain), status);
            ASSERT_EQ(plain.size(), found.size());
            EXPECT_EQ(std::memcmp(plain.data(), found.data(), plain.size() * sizeof(vector3)), 0) << i;
            continue;
        }
        ++statuses[static_cast<int>(status) + 1];
        if (status == NavPathStatus::Unplaceable) continue;
        ++answered;
        pulled += query.lastDiscFellBack(0) ? 0 : 1;
        ASSERT_FALSE(shortest.empty());
        EXPECT_EQ(found.front().x, shortest.front().x);
        EXPECT_EQ(found.front().y, shortest.front().y);
        // Every segment keeps the radius (less the chord allowance and the float32 points).
        for (std::size_t k = 0; k + 1 < found.size(); ++k) {
            EXPECT_GE(wallDistance(clearance, found[k], found[k + 1], 0), r - r / 1000.0 - 1e-5) << i << " " << k;
        }
        if (status == NavPathStatus::Complete) {
            EXPECT_GE(groundLength(found), groundLength(shortest) - 1e-4) << i;
        }
    }
    EXPECT_GT(statuses[1], 10);  // partial: the door is narrower than the disc of 0.55
    EXPECT_GT(statuses[2], 100);
    // The corridor's own string answers most pairs; the exact search is the exception.
    EXPECT_GT(pulled, answered * 3 / 4) << pulled << " of " << answered;
}

TEST(DiscFindPath, RoundsThePillarAsTheShortestPathDoes) {
    // One pillar in a room: the string through the corridor past it is the shortest path, its
    // arc on the circle about the pillar's corners.
    NavMeshCore mesh;
    buildRoom(mesh, 10, 10, [](int i, int j) { return i >= 4 && i < 6 && j >= 4 && j < 6; });
    NavQuery query(mesh);
    query.prepareSurface();
    query.prepareClearance();
    const NavDisc disc{0.5, 0.5 / 1000.0, kNoSnapLimit};
    std::vector<vector3> found, shortest;
    ASSERT_EQ(query.discFindPath(0, vector3(2, 5, 0), vector3(8, 6.5f, 0), disc, found), NavPathStatus::Complete);
    ASSERT_FALSE(query.lastDiscFellBack(0));
    ASSERT_EQ(query.discPath(0, vector3(2, 5, 0), vector3(8, 6.5f, 0), disc, shortest), NavPathStatus::Complete);
    EXPECT_NEAR(groundLength(found), groundLength(shortest), 1e-5);
    EXPECT_GT(found.size(), 4u);  // points on the arcs
}

}  // namespace

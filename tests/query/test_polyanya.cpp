// NavPolyanya against the visibility-graph oracle: exact lengths on seeded awkward meshes and a
// level, walkable segments, corners that are mesh vertices, failure between separate pieces.
#include "query/NavPolyanya.h"
#include "query/NavWorkerPool.h"

#include "tests/query/query_fixtures.h"
#include "tests/support/level_files.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

/// Relative agreement asked of the search's length with the oracle's.
constexpr double kLengthTolerance = 1e-5;

/// Runs seeded pairs on one mesh and checks every answer against the oracle; returns the number
/// of pairs that had a path.
int checkPairsAgainstOracle(const NavMeshCore& mesh, std::uint32_t seed, int pairs) {
    const oracle::SurfaceOracle reference(mesh);
    NavPolyanya search;
    std::mt19937 rng(seed);
    std::vector<vector3> points;
    int found = 0;
    for (int q = 0; q < pairs; ++q) {
        const NavCell* startCell = surfacemesh::randomWalkableCell(mesh, rng);
        const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
        const vector3 start = surfacemesh::randomPointIn(*startCell, rng);
        const vector3 end = surfacemesh::randomPointIn(*endCell, rng);
        SCOPED_TRACE("pair " + std::to_string(q) + " from (" + std::to_string(start.x) + ", " +
                     std::to_string(start.y) + ") to (" + std::to_string(end.x) + ", " +
                     std::to_string(end.y) + ")");
        const double best = reference.shortestLength(startCell, start, endCell, end);
        const bool ok = search.findShortest(mesh, startCell, start, endCell, end, points);
        if (best == std::numeric_limits<double>::infinity()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(points.empty());
            continue;
        }
        ++found;
        EXPECT_TRUE(ok);
        if (!ok) continue;
        const double length = oracle::pathLength(points);
        EXPECT_LE(length, best * (1.0 + kLengthTolerance) + 1e-9);
        // Not shorter than the oracle beyond rounding: it must be a path on the surface.
        EXPECT_GE(length, best * (1.0 - kLengthTolerance) - 1e-9);
        EXPECT_NEAR(search.lastLength(), length, 1e-9 * (1.0 + length));
        EXPECT_TRUE(reference.walkablePath(startCell, points, endCell));
        EXPECT_TRUE(queryfixture::innerPointsAreVertices(mesh, points));
        EXPECT_EQ(points.front(), start);
        EXPECT_EQ(points.back(), end);
    }
    return found;
}

struct MeshFamily {
    const char* name;
    std::function<void(NavMeshCore&, std::uint32_t)> build;
};

void PrintTo(const MeshFamily& family, std::ostream* out) { *out << family.name; }

class PolyanyaOnSeededMeshes : public ::testing::TestWithParam<MeshFamily> {};

TEST_P(PolyanyaOnSeededMeshes, MatchesTheVisibilityGraphOracle) {
    int found = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        found += checkPairsAgainstOracle(mesh, 1000 + seed, 40);
    }
    // Most pairs must have a path, or the lengths above say little.
    EXPECT_GT(found, 12 * 40 / 3);
}

INSTANTIATE_TEST_SUITE_P(
    Families, PolyanyaOnSeededMeshes,
    ::testing::Values(MeshFamily{"PillarRooms", surfacemesh::buildPillarRooms},
                      MeshFamily{"Corridor", surfacemesh::buildCorridor},
                      MeshFamily{"StackedFloors", surfacemesh::buildStackedFloors}),
    [](const ::testing::TestParamInfo<MeshFamily>& info) { return std::string(info.param.name); });

TEST(NavPolyanya, TurnsAtTheInnerCornerOfAnLShapedRoom) {
    NavMeshCore mesh;
    queryfixture::buildLShape(mesh);
    const vector3 start(1.8f, 0.5f, 0.0f), end(0.5f, 1.8f, 0.0f);
    NavPolyanya search;
    std::vector<vector3> points;
    ASSERT_TRUE(search.findShortest(mesh, mesh.getCell(3), start, mesh.getCell(5), end, points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], start);
    EXPECT_EQ(points[1], vector3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(points[2], end);
    EXPECT_GT(search.lastExpansions(), 0u);
}

TEST(NavPolyanya, EndsInOneCellGiveTheStraightSegment) {
    NavMeshCore mesh;
    queryfixture::buildLShape(mesh);
    const vector3 start(0.1f, 0.1f, 0.0f), end(0.2f, 0.7f, 0.0f);
    NavPolyanya search;
    std::vector<vector3> points;
    ASSERT_TRUE(search.findShortest(mesh, mesh.getCell(0), start, mesh.getCell(0), end, points));
    EXPECT_EQ(points, (std::vector<vector3>{start, end}));
    EXPECT_EQ(search.lastExpansions(), 0u);
}

TEST(NavPolyanya, ReportsFailureWithoutAWalkableRoute) {
    NavMeshCore mesh;
    testmesh::addSplitRectangle(mesh, 0.0f, 0.0f, 1.0f, 1.0f);
    testmesh::addSplitRectangle(mesh, 5.0f, 0.0f, 6.0f, 1.0f);
    // A counter-clockwise cell over the gap links to both pieces but holds no point.
    mesh.addCell(vector3(1.0f, 0.0f, 0.0f), vector3(5.0f, 0.0f, 0.0f), vector3(1.0f, 1.0f, 0.0f));
    mesh.linkCells();
    NavPolyanya search;
    std::vector<vector3> points{vector3(9.0f, 9.0f, 9.0f)};
    const vector3 a(0.2f, 0.2f, 0.0f), b(5.5f, 0.5f, 0.0f);
    EXPECT_FALSE(search.findShortest(mesh, mesh.getCell(0), a, mesh.getCell(2), b, points));
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(search.findShortest(mesh, nullptr, a, mesh.getCell(2), b, points));
    EXPECT_FALSE(search.findShortest(mesh, mesh.getCell(0), a, mesh.getCell(4), a, points));
}

TEST(NavPolyanya, BendsEitherWayRoundAVertexWhoseCellsFoldOverEachOther) {
    // The raised corner of the folded cell is reached across the diagonal only, so from the
    // upper-left square the path bends at (1,1) away from the way a flat fan would allow.
    NavMeshCore mesh;
    queryfixture::buildFoldedCell(mesh);
    const NavCell* folded = mesh.getCell(18);
    const vector3 end(2.0f, 1.0f, 3.0f);
    const vector3 starts[] = {vector3(0.5f, 1.2f, 0.0f), vector3(0.2f, 1.5f, 0.0f),
                              vector3(0.5f, 1.5f, 0.0f), vector3(0.5f, 0.2f, 0.0f)};
    NavPolyanya search;
    std::vector<vector3> points;
    for (const vector3& start : starts) {
        SCOPED_TRACE("start (" + std::to_string(start.x) + ", " + std::to_string(start.y) + ")");
        NavCell* startCell = nullptr;
        for (std::uint32_t i = 0; i < 18 && startCell == nullptr; ++i) {
            if (mesh.getCell(i)->isPointInColumn(start)) startCell = mesh.getCell(i);
        }
        ASSERT_TRUE(search.findShortest(mesh, startCell, start, folded, end, points));
        if (start.y > 1.0f) {
            EXPECT_EQ(points, (std::vector<vector3>{start, vector3(1.0f, 1.0f, 0.0f), end}));
        } else {
            EXPECT_EQ(points, (std::vector<vector3>{start, end}));
        }
        const oracle::SurfaceOracle reference(mesh);
        EXPECT_NEAR(oracle::pathLength(points),
                    reference.shortestLength(startCell, start, folded, end), 1e-9);
    }
}

TEST(NavPolyanya, KeepsStackedFloorsApart) {
    NavMeshCore mesh;
    surfacemesh::buildStackedFloors(mesh, 2);
    // The same ground point on both floors: the route must climb the ramp (x 12..16) and return.
    const vector3 below(6.5f, 3.5f, 0.0f), above(6.5f, 3.5f, 4.0f);
    NavCell* lower = nullptr;
    NavCell* upper = nullptr;
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        NavCell* cell = mesh.getCell(i);
        if (!cell->isPointInColumn(below)) continue;
        (cell->vertex(0).z == 0.0f ? lower : upper) = cell;
    }
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    NavPolyanya search;
    std::vector<vector3> points;
    ASSERT_TRUE(search.findShortest(mesh, lower, below, upper, above, points));
    EXPECT_GT(oracle::pathLength(points), 2.0 * (12.0 - 6.5));
    const oracle::SurfaceOracle reference(mesh);
    EXPECT_NEAR(oracle::pathLength(points), reference.shortestLength(lower, below, upper, above),
                1e-5 * oracle::pathLength(points));
}

TEST(NavPolyanya, RepeatedQueriesGiveTheSameBits) {
    NavMeshCore mesh;
    surfacemesh::buildPillarRooms(mesh, 4);
    NavPolyanya reused;
    std::mt19937 rng(77);
    std::vector<vector3> first, again;
    for (int q = 0; q < 60; ++q) {
        const NavCell* a = surfacemesh::randomWalkableCell(mesh, rng);
        const NavCell* b = surfacemesh::randomWalkableCell(mesh, rng);
        const vector3 p = surfacemesh::randomPointIn(*a, rng),
                      r = surfacemesh::randomPointIn(*b, rng);
        NavPolyanya fresh;
        const bool okReused = reused.findShortest(mesh, a, p, b, r, first);
        const std::size_t expanded = reused.lastExpansions();
        EXPECT_EQ(fresh.findShortest(mesh, a, p, b, r, again), okReused);
        EXPECT_EQ(fresh.lastExpansions(), expanded);
        ASSERT_EQ(first.size(), again.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(std::memcmp(&first[i], &again[i], sizeof(vector3)), 0);
        }
    }
}

TEST(NavPolyanya, GivesTheSameBitsOnEveryThreadCount) {
    // One search per worker over a shared mesh: any state shared between searches shows here.
    NavMeshCore mesh;
    surfacemesh::buildPillarRooms(mesh, 6);
    struct Query {
        const NavCell* startCell;
        const NavCell* endCell;
        vector3 start;
        vector3 end;
    };
    std::mt19937 rng(31);
    std::vector<Query> queries;
    for (int q = 0; q < 200; ++q) {
        Query query;
        query.startCell = surfacemesh::randomWalkableCell(mesh, rng);
        query.endCell = surfacemesh::randomWalkableCell(mesh, rng);
        query.start = surfacemesh::randomPointIn(*query.startCell, rng);
        query.end = surfacemesh::randomPointIn(*query.endCell, rng);
        queries.push_back(query);
    }
    const auto runAll = [&](unsigned workers) {
        NavWorkerPool pool(workers);
        std::vector<NavPolyanya> searches(pool.workerCount());
        std::vector<std::vector<vector3>> answers(queries.size());
        pool.run(queries.size(), [&](std::size_t begin, std::size_t end, unsigned worker) {
            for (std::size_t i = begin; i < end; ++i) {
                const Query& q = queries[i];
                searches[worker].findShortest(mesh, q.startCell, q.start, q.endCell, q.end,
                                              answers[i]);
            }
        }, 7);
        return answers;
    };
    const std::vector<std::vector<vector3>> alone = runAll(1);
    const std::vector<std::vector<vector3>> shared = runAll(4);
    ASSERT_EQ(alone.size(), shared.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        ASSERT_EQ(alone[i].size(), shared[i].size());
        // An empty answer (no route) has no data to compare.
        if (alone[i].empty()) continue;
        EXPECT_EQ(std::memcmp(alone[i].data(), shared[i].data(), alone[i].size() * sizeof(vector3)),
                  0);
    }
}

TEST(NavPolyanya, MatchesTheVisibilityGraphOracleOnALevel) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    std::vector<vector3> vertices, starts, ends;
    std::vector<std::uint32_t> corners;
    if (dir.empty() || !levels::readObj(dir + "/dungeon.obj", vertices, corners) ||
        !levels::readQueries(dir + "/dungeon.queries.txt", starts, ends)) {
        GTEST_SKIP() << "the shared level meshes are not there";
    }
    NavMeshCore mesh;
    for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
        mesh.addCell(vertices[corners[f]], vertices[corners[f + 1]], vertices[corners[f + 2]]);
    }
    mesh.linkCells();
    const oracle::SurfaceOracle reference(mesh);
    NavPolyanya search;
    std::vector<vector3> points;
    int found = 0;
    for (std::size_t q = 0; q < 40; ++q) {
        SCOPED_TRACE("query " + std::to_string(q));
        NavCell* startCell = mesh.findClosestCell(starts[q]);
        NavCell* endCell = mesh.findClosestCell(ends[q]);
        ASSERT_NE(startCell, nullptr);
        ASSERT_NE(endCell, nullptr);
        const vector3 start = mesh.snapPointToCell(startCell, starts[q]);
        const vector3 end = mesh.snapPointToCell(endCell, ends[q]);
        const double best = reference.shortestLength(startCell, start, endCell, end);
        const bool ok = search.findShortest(mesh, startCell, start, endCell, end, points);
        ASSERT_EQ(ok, best < std::numeric_limits<double>::infinity());
        if (!ok) continue;
        ++found;
        EXPECT_NEAR(oracle::pathLength(points), best, kLengthTolerance * best + 1e-9);
        EXPECT_TRUE(reference.walkablePath(startCell, points, endCell));
        EXPECT_TRUE(queryfixture::innerPointsAreVertices(mesh, points));
    }
    EXPECT_GT(found, 20);
}

}  // namespace

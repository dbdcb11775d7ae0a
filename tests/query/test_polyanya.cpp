// NavPolyanya against the visibility-graph oracle: exact lengths on seeded awkward meshes and a
// level, walkable segments, corners that are mesh vertices, failure between separate pieces.
#include "query/NavPolyanya.h"
#include "query/NavQuery.h"
#include "query/NavSurface.h"
#include "query/NavWorkerPool.h"

#include "tests/query/query_fixtures.h"
#include "tests/support/level_files.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/// The cell point location gives p and p placed on it, as the queries place their ends.
struct PlacedPoint {
    const NavCell* cell;
    vector3 point;
};
PlacedPoint placed(NavMeshCore& mesh, const vector3& p) {
    NavCell* cell = mesh.findClosestCell(p);
    return PlacedPoint{cell, cell != nullptr ? nearestPointOfCell(*cell, p) : p};
}

// Starts on a side, or within a float step of one, on floors whose diagonals line up: the slack
// that lets a start lie on its own cell's sides up to rounding must not reach a diagonal farther
// along the same line, or the thin view past it to the pillar corner the line runs into is lost
// and the path goes round the pillar's other side (5.610 where the shortest is 5.194, the first
// case below).
TEST(NavPolyanya, StartsOnAndBesideSidesOfLinedUpDiagonalsMatchTheOracle) {
    // Pairs of the seeded floors of test_taut_path.cpp that showed it, with the oracle's length.
    struct Case {
        float size;
        bool mixed;
        std::uint32_t seed;
        vector3 start;
        vector3 end;
        double shortest;
    };
    const Case cases[] = {
        {0.5f, false, 2, vector3(10.52853f, 1.471471f, 0.0f), vector3(9.255507f, 6.0f, 0.0f), 5.193793},
        {1.0f, false, 4, vector3(11.52117f, 0.4788305f, 0.0f), vector3(6.636405f, 13.0f, 0.0f), 13.654031},
        {1.0f, true, 4, vector3(1.274945f, 4.274945f, 0.0f), vector3(11.81804f, 15.0f, 0.0f), 15.039591},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("floor of " + std::to_string(c.size) + (c.mixed ? ", mixed" : "") + ", seed " + std::to_string(c.seed));
        NavMeshCore mesh;
        surfacemesh::buildPillarFloor(mesh, 20, 16, c.size, 8, c.mixed, c.seed);
        const PlacedPoint a = placed(mesh, c.start);
        const PlacedPoint b = placed(mesh, c.end);
        ASSERT_NE(a.cell, nullptr);
        ASSERT_NE(b.cell, nullptr);
        NavPolyanya search;
        std::vector<vector3> points;
        ASSERT_TRUE(search.findShortest(mesh, a.cell, a.point, b.cell, b.point, points));
        const double best = oracle::SurfaceOracle(mesh).shortestLength(a.cell, a.point, b.cell, b.point);
        EXPECT_NEAR(best, c.shortest, 1e-5);
        EXPECT_NEAR(oracle::pathLength(points), best, kLengthTolerance * best);
    }
    int onSides = 0;
    for (const bool mixed : {false, true}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(mixed ? "mixed" : "falling") + " diagonals, seed " + std::to_string(seed));
            NavMeshCore mesh;
            surfacemesh::buildPillarFloor(mesh, 12, 10, 0.5f, 4, mixed, seed);
            const oracle::SurfaceOracle reference(mesh);
            NavPolyanya search;
            std::mt19937 rng(500 + seed);
            std::vector<vector3> points;
            for (int pair = 0; pair < 60; ++pair) {
                // A point along a cell's diagonal, rounded to floats, then left there or moved a
                // float step.
                const NavCell* cell = surfacemesh::randomWalkableCell(mesh, rng);
                int k = 0;
                while (cell->vertex(k).x == cell->vertex((k + 1) % 3).x || cell->vertex(k).y == cell->vertex((k + 1) % 3).y) ++k;
                const vector3& u = cell->vertex(k);
                const vector3& v = cell->vertex((k + 1) % 3);
                const double t = surfacemesh::unit(rng);
                vector3 p(static_cast<float>(u.x + t * (static_cast<double>(v.x) - u.x)),
                          static_cast<float>(u.y + t * (static_cast<double>(v.y) - u.y)), 0.0f);
                const std::uint32_t nudge = surfacemesh::below(rng, 3);
                if (nudge != 0) p.x = std::nextafter(p.x, nudge == 1 ? 1e9f : -1e9f);
                const PlacedPoint a = placed(mesh, p);
                const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
                const vector3 end = surfacemesh::randomPointIn(*endCell, rng);
                if (a.cell == nullptr || !canHoldPoints(*a.cell)) continue;
                SCOPED_TRACE("pair " + std::to_string(pair) + " from (" + std::to_string(a.point.x) + ", " +
                             std::to_string(a.point.y) + ")");
                const double best = reference.shortestLength(a.cell, a.point, endCell, end);
                if (best == std::numeric_limits<double>::infinity()) continue;
                ++onSides;
                ASSERT_TRUE(search.findShortest(mesh, a.cell, a.point, endCell, end, points));
                EXPECT_NEAR(oracle::pathLength(points), best, kLengthTolerance * best + 1e-9);
                EXPECT_TRUE(reference.walkablePath(a.cell, points, endCell));
            }
        }
    }
    EXPECT_GT(onSides, 250);
}

// Three cells, two of them one triangle wound both ways, from 0 to 1e5: the start's cell and the
// end's meet only along the side from (10, 0) to the corner at 1e5, and between x = 0 and 10
// they are 0.001 apart. The way is round the corner (10, 0), 20 long; an oracle whose slack grew
// with the mesh's extent (0.05 here) took the straight 0.001 across the gap.
TEST(NavPolyanya, AGapNarrowerThanTheMeshsExtentIsNotCrossed) {
    NavMeshCore mesh;
    const vector3 corner(10.0f, -0x1.ad7f2ap-24f, 10.0f), far(1e5f, -4.0f, 8.0f);
    const vector3 apex(0x1.c0365cp-100f, 0.001f, -5.0f), origin(0.0f, 0.0f, 0.0f);
    mesh.addCell(corner, far, apex);     // counter-clockwise: holds no point
    mesh.addCell(corner, far, origin);   // the end's cell
    mesh.addCell(corner, apex, far);     // the start's cell
    mesh.linkCells();
    const NavCell* startCell = mesh.getCell(2);
    const NavCell* endCell = mesh.getCell(1);
    ASSERT_TRUE(canHoldPoints(*startCell) && canHoldPoints(*endCell));
    const vector3 start = apex, end = origin;
    const oracle::SurfaceOracle reference(mesh);
    const double best = reference.shortestLength(startCell, start, endCell, end);
    EXPECT_NEAR(best, 20.0, 1e-5);
    EXPECT_FALSE(reference.walkablePath(startCell, {start, end}, endCell) && best < 1.0);
    NavPolyanya search;
    std::vector<vector3> points;
    ASSERT_TRUE(search.findShortest(mesh, startCell, start, endCell, end, points));
    EXPECT_NEAR(oracle::pathLength(points), best, kLengthTolerance * best);
    EXPECT_TRUE(reference.walkablePath(startCell, points, endCell));
}

// The start may lie on a side of its own cell up to the rounding of its coordinates; a side
// whose far corner lies at 1.7e7 does not make that 8 units (fuzz_query's 30-minute run, after
// 44,661 executions): from 0.9 below such a side the search took the start for lying on it,
// saw nothing beyond but by turning at an inner vertex, found no way and answered Inexact.
TEST(NavPolyanya, AStartNearASideWithAFarCornerIsNotOnIt) {
    NavMeshCore mesh;
    const vector3 inner(0.9f, 0.9f, 0.0f), up(6.0f, 6.0f, 6.0f), farRight(16777216.0f, -8.0f, 7.0f);
    const vector3 farLeft(-0x1.b5b5b4p+54f, 6.0f, 6.0f), beyond(123456.7f, 100000.0f, -5.0f);
    mesh.addCell(inner, farLeft, up);        // above the start's cell, left of inner -> up
    mesh.addCell(inner, up, farRight);       // right of it
    mesh.addCell(up, beyond, farRight);      // the end's cell
    mesh.addCell(inner, farRight, farLeft);  // the start's cell, a sliver 1e17 long below inner
    mesh.linkCells();
    NavQuery query(mesh);
    query.prepareSurface();
    const vector3 start(0.0f, -0x1.41ab66p-124f, 5.0f);
    const NavLocation from = query.placePoint(start);
    ASSERT_EQ(from.cell, mesh.getCell(3));
    std::vector<vector3> points;
    // Straight through the inner vertex, along the side the two upper cells share.
    EXPECT_EQ(query.shortestPath(0, start, up, points), NavPathStatus::Complete);
    EXPECT_EQ(points, (std::vector<vector3>{from.point, up}));
    NavPolyanya search;
    EXPECT_TRUE(search.findShortest(mesh, mesh.getCell(3), from.point, mesh.getCell(2), up, points));
    EXPECT_EQ(points, (std::vector<vector3>{from.point, up}));
}

// The same corners and a cell over the gap that is not linked to the end's cell; the start is
// the corner at 1e5, in a cell that reaches the end's cell only round by (0, 0). Every way into
// the end's cell crosses its side from (10, 0) on, so the shortest is 100,015; an oracle that
// gave the whole segment from the corner at 1e5 to (0, 0.001) the slack of a float at 1e5
// (0.05) walked it through the gap and said 100,005.
TEST(NavPolyanya, TheOraclesSlackIsEachEndsOwn) {
    NavMeshCore mesh;
    const vector3 corner(10.0f, -0x1.ad7f2ap-24f, 10.0f), far(1e5f, -4.0f, -1.0f);
    const vector3 apex(0x1.c0365cp-100f, 0.001f, -5.0f), origin(0.0f, 0.0f, 0x1.d8p-128f);
    const vector3 above(0x1.0624dep-10f, 2.0f, -10.0f), below(-2.0f, -2.0f, -2.0f);
    mesh.addCell(corner, far, apex);                            // 0: holds no point
    mesh.addCell(corner, far, origin);                          // 1
    mesh.addCell(corner, apex, far);                            // 2: the end's cell
    mesh.addCell(corner, origin, above);                        // 3: over the gap
    mesh.addCell(above, origin, below);                         // 4
    mesh.addCell(origin, far, below);                           // 5: the start's cell
    mesh.addCell(origin, far, vector3(-2.0f, -0x1.7537dp-124f, 6.0f));  // 6
    const int links[][3] = {{1, 2, 2}, {2, 6, 3}, {0, 0, 1}, {1, 4, -1}, {3, 5, -1}, {1, -1, 4}, {1, -1, -1}};
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        for (int k = 0; k < 3; ++k) mesh.getCell(i)->setLink(k, links[i][k] < 0 ? nullptr : mesh.getCell(links[i][k]));
    }
    mesh.markLinked();
    const vector3 end(5.0f, 0x1.061e28p-11f, 0.0f);
    const oracle::SurfaceOracle reference(mesh);
    const double best = reference.shortestLength(mesh.getCell(5), far, mesh.getCell(2), end);
    EXPECT_NEAR(best, 100015.0, 0.01);
    NavPolyanya search;
    std::vector<vector3> points;
    ASSERT_TRUE(search.findShortest(mesh, mesh.getCell(5), far, mesh.getCell(2), end, points));
    EXPECT_NEAR(oracle::pathLength(points), best, kLengthTolerance * best);
    EXPECT_TRUE(reference.walkablePath(mesh.getCell(5), points, mesh.getCell(2)));
}

// Where two linked cells walk their shared side the same way, the second lies over the first (a
// fold): the search entered it by a side it was not entered by and went round such cells with
// the same length for ever, until its budget stopped it. It takes a fold for a wall now, ends at
// once, and NavQuery says that it has no exact answer: Inexact, with findPath's points.
TEST(NavPolyanya, AFoldIsAWallAndTheSearchEndsByItself) {
    {
        // The mesh fuzz_query stopped on (cells and links as it had them, cell 4 without flags).
        NavMeshCore mesh;
        const float c[][9] = {
            {1, -2, -0x1.a64f58p+31f, -3, 7, -1, 2, 8, -0x1.0000a6p-61f},
            {0, 0, 0, 0, -0x1.cf268cp-69f, 0.25f, -1, -6, -7},
            {0, 0, 0x1.579ap-134f, -5, 8, 2, -30, 48, 12},
            {0, 0, 0, -1, -6, -7, 0, -0x1.cf268cp-69f, 0.25f},
            {0, 0, 0, 0, -0x1.cf268cp-69f, 0.25f, -1, -6, -7},
            {1, -2, -0x1.a64f58p+31f, 2, 8, -0x1.0000a6p-61f, -3, 7, -1},
            {100, 100000.5f, 100000.5f, 100000.5f, 100000.5f, 100000.5f, 0x1.29ba6ap+33f, 100000.5f, 100000.5f},
            {-1, -6, -7, 0, -0x1.cf268cp-69f, 0.25f, 0, -8, 0x1p-126f},
            {0, -8, 0x1p-126f, 0, -0x1.cf268cp-69f, 0.25f, 100000.5f, 100000.5f, 100000.5f},
            {0, -8, 0x1p-126f, 0, -0x1.cf268cp-69f, 0.25f, 100000.5f, 100000.5f, 100000.5f},
            {-1, -6, -7, 0, -0x1.cf268cp-69f, 0.25f, 100000.5f, 100000.5f, 100000.5f},
            {0, -8, 10, 0, -0x1.cf268cp-69f, 10.25f, 100000.5f, 100000.5f, 100005.25f},
            {0, -0x1.cf268cp-69f, 0.25f, -3, 7, -1, 1, -2, -0x1.a64f58p+31f}};
        const int links[][3] = {{5, 5, 5},  {4, 10, 3},   {-1, -1, -1}, {4, 4, 1},  {1, 3, 3},
                                {0, 0, 0},  {-1, -1, -1}, {1, 9, -1},   {7, 10, 9}, {7, 8, 8},
                                {1, 8, -1}, {-1, -1, -1}, {-1, -1, -1}};
        for (const auto& r : c) mesh.addCell(vector3(r[0], r[1], r[2]), vector3(r[3], r[4], r[5]), vector3(r[6], r[7], r[8]));
        for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
            for (int k = 0; k < 3; ++k) mesh.getCell(i)->setLink(k, links[i][k] < 0 ? nullptr : mesh.getCell(links[i][k]));
        }
        mesh.markLinked();
        const std::uint32_t unflagged = 4;
        const std::uint16_t noFlags = 0;
        mesh.setCellFlags(&unflagged, &noFlags, 1);
        NavQuery query(mesh);
        query.prepareSurface();
        const vector3 a(-0x1.555556p-2f, -2.0f, -2.25f), b(0.0f, -0x1.cf268cp-69f, 10.25f);
        std::vector<vector3> points, pulled;
        EXPECT_EQ(query.shortestPath(0, a, b, points), NavPathStatus::Inexact);
        EXPECT_LT(query.lastExpansions(0), 100u);
        EXPECT_FALSE(query.lastShortestGaveUp(0));
        EXPECT_EQ(query.findPath(0, a, b, pulled), NavPathStatus::Partial);
        EXPECT_EQ(points, pulled);
    }
    {
        // A cell rising over another from their shared side x = 0, and a square beside the first.
        NavMeshCore mesh;
        mesh.addCell(vector3(0, 0, 0), vector3(0, 1, 0), vector3(1, 0, 0));
        mesh.addCell(vector3(0, 0, 0), vector3(0, 1, 0), vector3(0.5f, 0.2f, 3.0f));
        mesh.addCell(vector3(1, 0, 0), vector3(0, 1, 0), vector3(1, 1, 0));
        mesh.linkCells();
        ASSERT_EQ(mesh.getCell(0)->link(0), mesh.getCell(1));
        ASSERT_EQ(walkableNeighbour(*mesh.getCell(1), 0), mesh.getCell(0));
        NavQuery query(mesh);
        query.prepareSurface();
        std::vector<vector3> points, pulled;
        const vector3 onTop = mesh.getCell(1)->centroid(), beside(0.8f, 0.8f, 0.0f);
        ASSERT_EQ(mesh.findClosestCell(onTop), mesh.getCell(1));
        EXPECT_EQ(query.shortestPath(0, onTop, beside, points), NavPathStatus::Inexact);
        EXPECT_FALSE(query.lastShortestGaveUp(0));
        EXPECT_EQ(query.findPath(0, onTop, beside, pulled), NavPathStatus::Complete);
        EXPECT_EQ(points, pulled);
        // Away from the fold the search answers as ever.
        EXPECT_EQ(query.shortestPath(0, vector3(0.2f, 0.2f, 0.0f), beside, points), NavPathStatus::Complete);
        EXPECT_EQ(points.size(), 2u);
    }
}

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

// Every pair of the three level meshes' query files: no search stops at its budget and none is
// Inexact (the levels have no folds), and the most any search expands stays far below the budget.
TEST(NavPolyanya, NoSearchOfTheLevelPairsReachesItsBudget) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    if (dir.empty()) GTEST_SKIP() << "the shared level meshes are not there";
    for (const char* level : {"dungeon", "nav_test", "undulating"}) {
        SCOPED_TRACE(level);
        std::vector<vector3> vertices, starts, ends;
        std::vector<std::uint32_t> corners;
        ASSERT_TRUE(levels::readObj(dir + "/" + level + ".obj", vertices, corners));
        ASSERT_TRUE(levels::readQueries(dir + "/" + level + ".queries.txt", starts, ends));
        NavMeshCore mesh;
        for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
            mesh.addCell(vertices[corners[f]], vertices[corners[f + 1]], vertices[corners[f + 2]]);
        }
        mesh.linkCells();
        NavQuery query(mesh);
        query.prepareSurface();
        std::vector<vector3> points;
        int inexact = 0, gaveUp = 0, placed = 0;
        std::size_t most = 0;
        for (std::size_t q = 0; q < starts.size(); ++q) {
            const NavPathStatus status = query.shortestPath(0, starts[q], ends[q], points);
            placed += status != NavPathStatus::Unplaceable;
            inexact += status == NavPathStatus::Inexact;
            gaveUp += query.lastShortestGaveUp(0);
            most = std::max(most, query.lastExpansions(0));
        }
        EXPECT_EQ(placed, static_cast<int>(starts.size()));
        EXPECT_EQ(inexact, 0);
        EXPECT_EQ(gaveUp, 0);
        EXPECT_LT(most, mesh.cellCount() * 2u);
    }
}

}  // namespace

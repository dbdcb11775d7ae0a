// Taut string-pulled paths: NavQuery::findPath cuts every corner sight lets it cut, so that on
// finely cut grid floors with pillars it is about as short as the exact shortest path, and the
// cutting enters only the cells its filter admits.
#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavFunnel.h"
#include "query/NavQuery.h"
#include "query/NavSegmentWalk.h"
#include "query/NavTautPath.h"
#include "tests/query/query_fixtures.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(TautPath, AGoalInSightOfTheStartIsOneSegmentOnAFinelyCutGrid) {
    NavMeshCore mesh;
    testmesh::addGrid(mesh, 8, 8);
    mesh.linkCells();
    NavQuery query(mesh);
    query.prepareSurface();
    std::vector<vector3> points;
    ASSERT_EQ(query.findPath(0, vector3(0.25f, 0.75f, 0.0f), vector3(7.5f, 2.25f, 0.0f), points),
              NavPathStatus::Complete);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], vector3(0.25f, 0.75f, 0.0f));
    EXPECT_EQ(points[1], vector3(7.5f, 2.25f, 0.0f));
}

TEST(TautPath, KeepsTheCornerOfTheLThatHidesTheGoal) {
    NavMeshCore mesh;
    queryfixture::buildLShape(mesh);
    NavQuery query(mesh);
    query.prepareSurface();
    std::vector<vector3> points;
    ASSERT_EQ(query.findPath(0, vector3(1.75f, 0.5f, 0.0f), vector3(0.5f, 1.75f, 0.0f), points),
              NavPathStatus::Complete);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], vector3(1.0f, 1.0f, 0.0f));
}

// A floor of 8 x 3 squares whose bottom row is dear from x = 2 to x = 6: the corridor goes round
// through the row above, and no cut takes the path back into the dear cells, though the goal is
// in plain sight along the bottom row.
TEST(TautPath, NeverCutsThroughCellsDearerThanTheCorridors) {
    NavMeshCore mesh;
    testmesh::addGrid(mesh, 8, 3);
    mesh.linkCells();
    std::vector<std::uint32_t> dear;
    for (int i = 2; i < 6; ++i) {
        dear.push_back(static_cast<std::uint32_t>(testmesh::gridCellIndex(8, i, 0, false)));
        dear.push_back(static_cast<std::uint32_t>(testmesh::gridCellIndex(8, i, 0, true)));
    }
    const std::vector<std::uint8_t> areas(dear.size(), 1);
    mesh.setCellAreas(dear.data(), areas.data(), dear.size());
    NavFilter filter;
    filter.areaCosts[1] = 20.0f;
    NavQuery query(mesh);
    query.prepareSurface(filter);
    std::vector<vector3> points;
    const vector3 a(0.5f, 0.5f, 0.0f), b(7.5f, 0.5f, 0.0f);
    ASSERT_EQ(query.findPath(0, filter, a, b, points), NavPathStatus::Complete);
    ASSERT_GT(points.size(), 2u);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) EXPECT_GE(points[i].y, 1.0f);
    // With every area at cost 1 the same pair is one segment.
    const NavFilter plain;
    query.prepareSurface(plain);
    ASSERT_EQ(query.findPath(0, plain, a, b, points), NavPathStatus::Complete);
    EXPECT_EQ(points.size(), 2u);
}

struct FloorCase {
    const char* name;
    float size;
    bool mixed;
};

void PrintTo(const FloorCase& floor, std::ostream* out) { *out << floor.name; }

class TautPathOnPillarFloors : public ::testing::TestWithParam<FloorCase> {};

// 1,000 seeded pairs over a few seeded floors: every path walkable and with mesh vertices for
// corners, never shorter than the shortest walkable length, within 1 % of shortestPath's on average, and a single
// segment wherever the oracle finds the goal in sight.
TEST_P(TautPathOnPillarFloors, IsWithinOnePercentOfTheShortestPathOnAverage) {
    const FloorCase floor = GetParam();
    double ratioSum = 0.0;
    int measured = 0;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        surfacemesh::buildPillarFloor(mesh, 20, 16, floor.size, 8, floor.mixed, seed);
        const oracle::SurfaceOracle reference(mesh);
        NavQuery query(mesh);
        query.prepareSurface();
        std::mt19937 rng(900 + seed);
        std::vector<vector3> found, shortest;
        for (int pair = 0; pair < 250; ++pair) {
            SCOPED_TRACE("pair " + std::to_string(pair));
            const NavCell* startCell = surfacemesh::randomWalkableCell(mesh, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
            const vector3 a = surfacemesh::randomPointIn(*startCell, rng);
            const vector3 b = surfacemesh::randomPointIn(*endCell, rng);
            const NavPathStatus status = query.findPath(0, a, b, found);
            ASSERT_EQ(query.shortestPath(0, a, b, shortest), status);
            if (status != NavPathStatus::Complete) continue;
            const NavLocation from = query.closestPoint(a), to = query.closestPoint(b);
            EXPECT_TRUE(queryfixture::innerPointsAreVertices(mesh, found));
            EXPECT_TRUE(reference.walkablePath(from.cell, found, to.cell));
            const double length = oracle::pathLength(found), best = oracle::pathLength(shortest);
            // The visibility graph's shortest length, the bound no walkable path beats, on one pair
            // in fifty (the oracle is slow).
            if (pair % 50 == 0) {
                EXPECT_GE(length, reference.shortestLength(from.cell, from.point, to.cell, to.point) * (1.0 - 1e-9));
            }
            if (reference.walkablePath(from.cell, {from.point, to.point}, to.cell) &&
                seesAcrossSurface(*from.cell, from.point, *to.cell, to.point)) {
                EXPECT_EQ(found.size(), 2u);
            }
            ratioSum += best > 0.0 ? length / best : 1.0;
            ++measured;
        }
    }
    ASSERT_GT(measured, 900);
    EXPECT_LE(ratioSum / measured, 1.01);
}

INSTANTIATE_TEST_SUITE_P(Floors, TautPathOnPillarFloors,
                         ::testing::Values(FloorCase{"UnitSquares", 1.0f, false},
                                           FloorCase{"HalfUnitSquares", 0.5f, false},
                                           FloorCase{"UnitSquaresMixedDiagonals", 1.0f, true},
                                           FloorCase{"HalfUnitSquaresMixedDiagonals", 0.5f, true}),
                         [](const ::testing::TestParamInfo<FloorCase>& info) {
                             return std::string(info.param.name);
                         });

// The filter is the hook for searches that weigh cells. The string pulled through a corridor is
// the shortest path inside it, so cutting only through the corridor's own cells keeps the path on
// the surface made of the corridor alone and no shorter than the string; cutting freely leaves
// the corridor and shortens many of them.
TEST(TautPath, CutsOnlyThroughTheCellsTheFilterAdmits) {
    int shortenedOutside = 0;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        surfacemesh::buildPillarRooms(mesh, seed);
        const oracle::SurfaceOracle reference(mesh);
        std::mt19937 rng(70 + seed);
        std::vector<vector3> pulled, portals;
        for (int pair = 0; pair < 40; ++pair) {
            SCOPED_TRACE("pair " + std::to_string(pair));
            const NavCell* startCell = surfacemesh::randomWalkableCell(mesh, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
            const vector3 a = surfacemesh::randomPointIn(*startCell, rng);
            const vector3 b = surfacemesh::randomPointIn(*endCell, rng);
            const std::vector<const NavCell*> corridor = surfacemesh::fewestCellCorridor(mesh, startCell, endCell);
            if (corridor.empty() || !pullString(corridor, a, b, pulled, portals)) continue;
            const std::set<const NavCell*> inside(corridor.begin(), corridor.end());
            std::vector<vector3> kept = pulled;
            tautenBySight(kept, corridor, *startCell, *endCell,
                          [&inside](const NavCell& cell) { return inside.count(&cell) != 0; });
            EXPECT_TRUE(oracle::SurfaceOracle(mesh, corridor).walkablePath(startCell, kept, endCell));
            EXPECT_NEAR(oracle::pathLength(kept), oracle::pathLength(pulled), 1e-9 * (1.0 + oracle::pathLength(pulled)));

            std::vector<vector3> free = pulled;
            tautenBySight(free, corridor, *startCell, *endCell);
            EXPECT_TRUE(reference.walkablePath(startCell, free, endCell));
            EXPECT_LE(oracle::pathLength(free), oracle::pathLength(pulled) * (1.0 + 1e-12));
            if (oracle::pathLength(free) < oracle::pathLength(pulled) * (1.0 - 1e-6)) ++shortenedOutside;
        }
    }
    EXPECT_GT(shortenedOutside, 20);
}

}  // namespace

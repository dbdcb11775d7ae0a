// Filters on NavQuery: the cheapest corridor against a plain Dijkstra over the same side graph
// (tests/support/corridor_oracle.h), shortest paths, islands, sight and motion under
// include/exclude against the same mesh with the left-out cells removed, placement on the nearest allowed cell, doors, and
// random points.
#include "query/NavFilter.h"
#include "query/NavQuery.h"
#include "query/NavSurface.h"

#include "tests/query/query_fixtures.h"
#include "tests/support/corridor_oracle.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

/// Flag bit of cells the tests' filters leave out.
constexpr std::uint16_t kClosed = 2;

/// Costs of the four areas the seeded meshes use.
constexpr float kAreaCost[4] = {1.0f, 1.5f, 3.0f, 10.0f};

/// Random areas on every cell and the closed flag on about one in eight.
void tagRandomly(NavMeshCore& mesh, std::mt19937& rng) {
    std::vector<std::uint32_t> cells(mesh.cellCount());
    std::vector<std::uint8_t> areas(cells.size());
    std::vector<std::uint16_t> flags(cells.size());
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        cells[c] = c;
        areas[c] = static_cast<std::uint8_t>(surfacemesh::below(rng, 4));
        flags[c] = surfacemesh::chance(rng, 0.125) ? kClosed : 1;
    }
    mesh.setCellAreas(cells.data(), areas.data(), cells.size());
    mesh.setCellFlags(cells.data(), flags.data(), cells.size());
}

NavFilter weightedFilter() {
    NavFilter filter;
    for (int k = 0; k < 4; ++k) filter.areaCosts[k] = kAreaCost[k];
    filter.exclude = kClosed;
    return filter;
}

struct MeshFamily {
    const char* name;
    std::function<void(NavMeshCore&, std::uint32_t)> build;
};

void PrintTo(const MeshFamily& family, std::ostream* out) { *out << family.name; }

const MeshFamily kFamilies[] = {
    {"PillarRooms", surfacemesh::buildPillarRooms},
    {"Corridor", surfacemesh::buildCorridor},
    {"StackedFloors", surfacemesh::buildStackedFloors},
};

class FiltersOnSeededMeshes : public ::testing::TestWithParam<MeshFamily> {};

TEST_P(FiltersOnSeededMeshes, CorridorCostsWhatDijkstraFindsAndAvoidsLeftOutCells) {
    // The corridor search over cells (shortestPath's fallback) against the plain Dijkstra; the
    // search over regions (findPath's) against the bounds any corridor's cost keeps: no less than
    // the cheapest area's cost times the shortest length, and, with every cost 1, no less than
    // the length of the path pulled through it.
    int compared = 0;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        std::mt19937 rng(500 + seed);
        tagRandomly(mesh, rng);
        const NavFilter filter = weightedFilter();
        NavFilter unit;
        unit.exclude = kClosed;
        NavQuery query(mesh);
        query.prepareSurface(filter);
        std::vector<std::uint8_t> usable;
        usableCells(mesh, filter, usable);
        const NavIslands sides(mesh, usable.data());
        NavCorridorSearch cellSearch;
        std::vector<const NavCell*> corridor;
        std::vector<vector3> points, shortest;
        for (int q = 0; q < 30; ++q) {
            SCOPED_TRACE("pair " + std::to_string(q));
            const vector3 a = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng);
            const vector3 b = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng);
            const NavLocation from = query.placePoint(a), to = query.placePoint(b);
            const NavPathStatus status = query.findPath(0, filter, a, b, points);
            if (from.cell == nullptr || to.cell == nullptr) {
                EXPECT_EQ(status, NavPathStatus::Unplaceable);
                continue;
            }
            ASSERT_TRUE(filter.usable(mesh.cellTags().flags(from.cell->index())));
            if (status != NavPathStatus::Complete) continue;
            EXPECT_EQ(points.front(), from.point);
            EXPECT_EQ(points.back(), to.point);
            const double regionCost = query.lastCorridorCost(0);
            ASSERT_EQ(query.shortestPath(0, unit, a, b, shortest), NavPathStatus::Complete);
            const double shortestLength = oracle::pathLength(shortest);
            EXPECT_GE(regionCost, filter.leastCost() * shortestLength * (1.0 - 1e-9));
            // (unit has the flags of filter: the surface prepared for one serves the other.)
            ASSERT_EQ(query.findPath(0, unit, a, b, points), NavPathStatus::Complete);
            EXPECT_GE(query.lastCorridorCost(0), oracle::pathLength(points) * (1.0 - 1e-9));

            const double expected =
                oracle::cheapestCorridorCost(mesh, filter, from.cell, from.point, to.cell, to.point);
            if (std::isnan(expected)) continue;
            ASSERT_TRUE(cellSearch.find(mesh, sides, filter, from.cell, from.point, to.cell, to.point, corridor));
            EXPECT_NEAR(cellSearch.lastCost(), expected, 1e-9 * (1.0 + expected));
            ++compared;
        }
    }
    EXPECT_GT(compared, 60);
}

/// The same mesh with only the cells the filter allows, in their order.
void copyAllowedCells(const NavMeshCore& mesh, const NavFilter& filter, NavMeshCore& pruned) {
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        if (!filter.usable(mesh.cellTags().flags(c))) continue;
        const NavCell& cell = *mesh.getCell(c);
        pruned.addCell(cell.vertex(0), cell.vertex(1), cell.vertex(2));
    }
    pruned.linkCells();
}

/// Walkable sides between cells the filter allows (all cells for the default filter).
int walkableSideCount(const NavMeshCore& mesh, const NavFilter& filter) {
    int count = 0;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = walkableNeighbour(cell, i);
            count += next != nullptr && filter.usable(mesh.cellTags().flags(c)) &&
                     filter.usable(mesh.cellTags().flags(next->index()));
        }
    }
    return count;
}

TEST_P(FiltersOnSeededMeshes, LeftOutCellsActAsIfRemoved) {
    int meshes = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        std::mt19937 rng(700 + seed);
        tagRandomly(mesh, rng);
        NavFilter filter;
        filter.exclude = kClosed;
        NavMeshCore pruned;
        copyAllowedCells(mesh, filter, pruned);
        // Where three cells share an edge, removing one lets the linker join the other two: that
        // pruned mesh is another surface, no reference.
        if (walkableSideCount(pruned, NavFilter()) != walkableSideCount(mesh, filter)) continue;
        ++meshes;
        NavQuery query(mesh), reference(pruned);
        query.prepareSurface(filter);
        reference.prepareSurface();
        EXPECT_EQ(query.islands().islandCount(), reference.islands().islandCount());
        const oracle::SurfaceOracle walls(pruned);
        std::vector<vector3> points, expected;
        for (int q = 0; q < 30; ++q) {
            SCOPED_TRACE("pair " + std::to_string(q));
            // Ends inside cells the filter allows, so that both meshes place them alike.
            const NavCell* startCell = surfacemesh::randomWalkableCell(pruned, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(pruned, rng);
            const vector3 a = startCell->centroid(), b = endCell->centroid();
            const NavPathStatus status = query.shortestPath(0, filter, a, b, points);
            const NavPathStatus expectedStatus = reference.shortestPath(0, a, b, expected);
            ASSERT_EQ(status, expectedStatus);
            const double length = oracle::pathLength(points), best = oracle::pathLength(expected);
            EXPECT_NEAR(length, best, 1e-9 * (1.0 + best));
            // A partial path ends beside another piece, where the ends' cells are not plain to see.
            if (status != NavPathStatus::Complete) continue;
            EXPECT_TRUE(walls.walkablePath(startCell, points, endCell));
            query.findPath(0, filter, a, b, points);
            EXPECT_TRUE(walls.walkablePath(startCell, points, endCell));
        }
    }
    EXPECT_GE(meshes, 5);
}

TEST_P(FiltersOnSeededMeshes, SightAndMotionTreatLeftOutCellsAsRemoved) {
    bool comparedSome = false;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        std::mt19937 rng(900 + seed);
        tagRandomly(mesh, rng);
        NavFilter filter;
        filter.exclude = kClosed;
        NavMeshCore pruned;
        copyAllowedCells(mesh, filter, pruned);
        // As above: a pruned mesh whose linker joined cells the full one does not is no reference.
        if (walkableSideCount(pruned, NavFilter()) != walkableSideCount(mesh, filter)) continue;
        comparedSome = true;
        NavQuery query(mesh), reference(pruned);
        query.prepareSurface(filter);
        for (int q = 0; q < 40; ++q) {
            SCOPED_TRACE("pair " + std::to_string(q));
            // A start inside a cell both meshes have, so that both place it alike; the target of
            // the motion anywhere near the surface, the end of the sight on an allowed cell.
            const vector3 a = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(pruned, rng), rng);
            const vector3 b = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(pruned, rng), rng);
            const vector3 target(b.x + std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng),
                                 b.y + std::uniform_real_distribution<float>(-2.0f, 2.0f)(rng), b.z);
            bool seen = false, expectedSeen = false;
            ASSERT_TRUE(query.surfaceSight(a, b, seen));
            ASSERT_TRUE(reference.hasLineOfSight(a, b, expectedSeen));
            EXPECT_EQ(seen, expectedSeen);
            vector3 reached, expectedReached;
            ASSERT_TRUE(query.surfaceMove(a, target, reached));
            ASSERT_TRUE(reference.moveAlongSurface(a, target, expectedReached));
            EXPECT_EQ(reached, expectedReached);
        }
    }
    ASSERT_TRUE(comparedSome) << "every seeded mesh was skipped";
}

INSTANTIATE_TEST_SUITE_P(Families, FiltersOnSeededMeshes, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<MeshFamily>& info) { return std::string(info.param.name); });

/// A 6 x 3 grid of unit squares (cells 2 * (row * 6 + col) + 0 or 1, as testmesh::addGrid
/// numbers them):
///
///   3 +--+--+--+--+--+--+
///     |  |  |  |  |  |  |   row 2
///   2 +--+--+--+--+--+--+
///     |  |  |##|  |  |  |   row 1: the square of column 2 is the door (or the water)
///   1 +--+--+--+--+--+--+
///     |  |  |##|  |  |  |   row 0: column 2 as well
///   0 +--+--+--+--+--+--+
///     0  1  2  3  4  5  6
/// Column 2 of rows 0 and 1 is a wall that leaves only row 2 open.
class DoorGrid : public ::testing::Test {
protected:
    void SetUp() override {
        testmesh::addGrid(mesh, 6, 3);
        mesh.linkCells();
    }
    void setColumnTwo(int rows, std::uint16_t flags, std::uint8_t area) {
        std::vector<std::uint32_t> cells;
        for (int row = 0; row < rows; ++row) {
            for (bool upper : {false, true}) {
                cells.push_back(static_cast<std::uint32_t>(testmesh::gridCellIndex(6, 2, row, upper)));
            }
        }
        const std::vector<std::uint16_t> f(cells.size(), flags);
        const std::vector<std::uint8_t> a(cells.size(), area);
        mesh.setCellFlags(cells.data(), f.data(), cells.size());
        mesh.setCellAreas(cells.data(), a.data(), cells.size());
    }
    NavMeshCore mesh;
    const vector3 left{0.5f, 0.5f, 0.0f};
    const vector3 right{5.5f, 0.5f, 0.0f};
};

TEST_F(DoorGrid, ClosingAndOpeningTheDoorTakesEffectAtOnce) {
    NavQuery query(mesh);
    std::vector<vector3> open, closed, reopened;
    query.prepareSurface();
    ASSERT_EQ(query.shortestPath(0, left, right, open), NavPathStatus::Complete);
    EXPECT_DOUBLE_EQ(oracle::pathLength(open), 5.0);
    setColumnTwo(3, 0, 0);  // the whole column: nothing gets across
    query.prepareSurface();
    EXPECT_EQ(query.shortestPath(0, left, right, closed), NavPathStatus::Partial);
    EXPECT_EQ(query.islands().islandCount(), 2);
    EXPECT_LE(closed.back().x, 2.0f);
    setColumnTwo(3, 1, 0);
    query.prepareSurface();
    ASSERT_EQ(query.shortestPath(0, left, right, reopened), NavPathStatus::Complete);
    EXPECT_EQ(reopened, open);
    EXPECT_EQ(query.mesh().version(), mesh.version());
}

TEST_F(DoorGrid, CostlyAreaIsWalkedAroundWhenTheDetourCostsLess) {
    setColumnTwo(2, 1, 1);
    NavQuery query(mesh);
    NavFilter filter;
    std::vector<vector3> points;
    for (const float waterCost : {1.0f, 1.2f, 10.0f}) {
        SCOPED_TRACE("water costs " + std::to_string(waterCost));
        filter.areaCosts[1] = waterCost;
        query.prepareSurface(filter);
        ASSERT_EQ(query.findPath(0, filter, left, right, points), NavPathStatus::Complete);
        // Through the water the path stays low; round it, it climbs to the top row.
        float highest = 0.0f;
        for (const vector3& p : points) highest = std::max(highest, p.y);
        if (waterCost == 10.0f) {
            EXPECT_GE(highest, 2.0f);
        } else {
            EXPECT_LE(highest, 1.0f);
        }
    }
}

TEST_F(DoorGrid, EndsOnLeftOutCellsArePlacedOnTheNearestAllowedCell) {
    setColumnTwo(3, kClosed, 0);
    NavFilter filter;
    filter.exclude = kClosed;
    NavQuery query(mesh);
    query.prepareSurface(filter);
    const NavLocation placed = query.placePoint(vector3(2.25f, 0.5f, 0.0f));
    ASSERT_NE(placed.cell, nullptr);
    EXPECT_EQ(placed.point.x, 2.0f);
    EXPECT_EQ(placed.point.y, 0.5f);
    EXPECT_TRUE(filter.usable(mesh.cellTags().flags(placed.cell->index())));

    NavFilter nothing;
    nothing.include = 0;
    query.prepareSurface(nothing);
    std::vector<vector3> points;
    EXPECT_EQ(query.placePoint(left).cell, nullptr);
    EXPECT_EQ(query.findPath(0, nothing, left, right, points), NavPathStatus::Unplaceable);
    EXPECT_EQ(query.shortestPath(0, nothing, left, right, points), NavPathStatus::Unplaceable);
    EXPECT_EQ(query.islands().islandCount(), 0);
    NavRandom random;
    vector3 p;
    EXPECT_FALSE(query.randomPoint(random, NavIslands::kNone, p));
}

TEST_F(DoorGrid, RandomPointsLieOnlyOnAllowedCells) {
    setColumnTwo(2, kClosed, 0);
    NavFilter filter;
    filter.exclude = kClosed;
    NavQuery query(mesh);
    query.prepareSurface(filter);
    NavRandom random(3);
    for (int i = 0; i < 400; ++i) {
        vector3 p;
        ASSERT_TRUE(query.randomPoint(random, NavIslands::kNone, p));
        EXPECT_FALSE(p.x > 2.0f && p.x < 3.0f && p.y < 2.0f) << p.x << ", " << p.y;
    }
}

}  // namespace

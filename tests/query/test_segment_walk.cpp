// The segment walk over the walkable surface, through NavQuery: sight between placed points where
// sides and corners belong to every cell sharing them, and motion that slides along walls with no
// pull toward a cell's centre; both against the plain walk of tests/support on seeded meshes.
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"
#include "query/NavSegmentWalk.h"
#include "query/NavSurface.h"
#include "query/NavMeshShared.h"
#include "tests/query/query_fixtures.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

/// Two unit squares that touch only at (1, 1): a pinch, no walkable side between them.
void buildPinch(NavMeshCore& mesh) {
    testmesh::addSplitRectangle(mesh, 0.0f, 0.0f, 1.0f, 1.0f);
    testmesh::addSplitRectangle(mesh, 1.0f, 1.0f, 2.0f, 2.0f);
    mesh.linkCells();
}

/// A 1 x 2 rectangle beside two unit squares: its side x = 1 runs the length of both squares'
/// sides there, so nothing links across x = 1 (a T-junction).
void buildTJunction(NavMeshCore& mesh) {
    testmesh::addSplitRectangle(mesh, 0.0f, 0.0f, 1.0f, 2.0f);
    testmesh::addSplitRectangle(mesh, 1.0f, 0.0f, 2.0f, 1.0f);
    testmesh::addSplitRectangle(mesh, 1.0f, 1.0f, 2.0f, 2.0f);
    mesh.linkCells();
}

void buildOpenGrid(NavMeshCore& mesh) {
    testmesh::addGrid(mesh, 8, 8);
    mesh.linkCells();
}

void buildSquare(NavMeshCore& mesh) { testmesh::buildTwoCells(mesh); }

/// Two floors over the same triangle, 3 apart, not joined.
void buildTwoFloors(NavMeshCore& mesh) {
    testmesh::addStackedFloors(mesh, {0.0f, 3.0f});
    mesh.linkCells();
}

struct SightCase {
    const char* name;
    std::function<void(NavMeshCore&)> build;
    vector3 a, b;
    bool seen;
};

// Every case also holds the other way round (all meshes are planar but the stacked floors, whose
// cases are blocked both ways).
const SightCase kSightCases[] = {
    {"EndOnTheSharedSide", buildSquare, {1, 1, 0}, {5, 5, 0}, true},
    {"CornerToCornerAcrossTheSharedSide", buildSquare, {0, 0, 0}, {10, 10, 0}, true},
    {"AlongAWall", buildSquare, {0, 1, 0}, {0, 9, 0}, true},
    {"TouchingAWallInTheMiddle", buildSquare, {0, 5, 0}, {10, 5, 0}, true},
    {"FarEndPlacedOnTheWall", buildSquare, {2, 2, 0}, {12, 5, 0}, true},
    {"ThroughGridVerticesAlongDiagonals", buildOpenGrid, {0.5f, 0.5f, 0}, {2.5f, 2.5f, 0}, true},
    {"ThroughGridVerticesAcrossDiagonals", buildOpenGrid, {0.5f, 1.5f, 0}, {2.5f, -0.5f + 1.0f, 0}, true},
    {"ThroughEveryVertexOfTheGridDiagonal", buildOpenGrid, {0, 0, 0}, {8, 8, 0}, true},
    {"AlongAGridLine", buildOpenGrid, {0, 3, 0}, {8, 3, 0}, true},
    {"TouchingTheInnerCornerOfTheL", queryfixture::buildLShape, {1.5f, 0.5f, 0}, {0.5f, 1.5f, 0}, true},
    {"AlongTheWallBesideTheMissingSquare", queryfixture::buildLShape, {1, 0, 0}, {1, 2, 0}, true},
    {"CuttingTheMissingSquare", queryfixture::buildLShape, {1.75f, 0.5f, 0}, {0.5f, 1.75f, 0}, false},
    {"ThroughAPinch", buildPinch, {0.5f, 0.5f, 0}, {1.5f, 1.5f, 0}, false},
    {"AcrossATJunction", buildTJunction, {0.5f, 1, 0}, {1.5f, 1, 0}, false},
    {"FromOneFloorToTheOther", buildTwoFloors, {2, 2, 0}, {3, 3, 3}, false},
};

TEST(SegmentWalk, SightHoldsExactlyWhenTheSegmentLiesOnTheSurfaceBothWays) {
    for (const SightCase& row : kSightCases) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        row.build(mesh);
        const NavQuery query(mesh);
        bool forth = !row.seen, back = !row.seen;
        ASSERT_TRUE(query.hasLineOfSight(row.a, row.b, forth));
        ASSERT_TRUE(query.hasLineOfSight(row.b, row.a, back));
        EXPECT_EQ(forth, row.seen);
        EXPECT_EQ(back, row.seen);
    }
}

TEST(SegmentWalk, SightEntersOnlyCellsTheFilterAdmits) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    const NavCell& a = *mesh.getCell(testmesh::kCellA);
    const NavCell& b = *mesh.getCell(testmesh::kCellB);
    const NavCellFilter onlyA = [&a](const NavCell& cell) { return &cell == &a; };
    EXPECT_TRUE(seesAcrossSurface(a, vector3(2, 2, 0), a, vector3(3, 3, 0), onlyA));
    EXPECT_TRUE(seesAcrossSurface(a, vector3(2, 2, 0), b, vector3(8, 8, 0)));
    EXPECT_FALSE(seesAcrossSurface(a, vector3(2, 2, 0), b, vector3(8, 8, 0), onlyA));
    // A point on the shared side is A's as well as B's.
    EXPECT_TRUE(seesAcrossSurface(a, vector3(2, 2, 0), b, vector3(5, 5, 0), NavCellFilter()));
}

struct MotionCase {
    const char* name;
    std::function<void(NavMeshCore&)> build;
    vector3 a, b;
    vector3 reached;
};

const MotionCase kMotionCases[] = {
    {"NothingInTheWay", buildSquare, {2, 2, 0}, {8, 8, 0}, {8, 8, 0}},
    {"OntoTheSharedSide", buildSquare, {2, 2, 0}, {5, 5, 0}, {5, 5, 0}},
    {"StraightIntoAWallStopsOnIt", buildSquare, {2, 2, 0}, {-3, 2, 0}, {0, 2, 0}},
    {"SlidesUpTheWall", buildSquare, {2, 2, 0}, {-3, 7, 0}, {0, 7, 0}},
    {"SlidesAlongTheFarWall", buildSquare, {2, 2, 0}, {12, 5, 0}, {10, 5, 0}},
    {"IntoTheCornerStopsInIt", buildSquare, {2, 2, 0}, {-5, 20, 0}, {0, 10, 0}},
    {"AlongAWallOfManyCells", buildOpenGrid, {0.5f, 0.5f, 0}, {-1, 7.5f, 0}, {0, 7.5f, 0}},
    {"RoundTheInnerCornerOfTheL", queryfixture::buildLShape, {1.5f, 0.5f, 0}, {1.5f, 3, 0}, {1.5f, 1, 0}},
    {"ThroughAPinchIsAWall", buildPinch, {0.5f, 0.5f, 0}, {1.5f, 1.5f, 0}, {1, 1, 0}},
    {"ATJunctionIsAWall", buildTJunction, {0.5f, 1, 0}, {1.5f, 1, 0}, {1, 1, 0}},
};

TEST(SegmentWalk, MotionSlidesAlongWallsAndStopsOnThem) {
    for (const MotionCase& row : kMotionCases) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        row.build(mesh);
        const NavQuery query(mesh);
        vector3 reached;
        ASSERT_TRUE(query.moveAlongSurface(row.a, row.b, reached));
        EXPECT_NEAR(reached.x, row.reached.x, 1e-5f);
        EXPECT_NEAR(reached.y, row.reached.y, 1e-5f);
        EXPECT_EQ(reached.z, row.reached.z);
    }
}

TEST(SegmentWalk, MotionAlongAWallKeepsExactlyToItsLine) {
    NavMeshCore mesh;
    buildOpenGrid(mesh);
    const NavQuery query(mesh);
    vector3 reached;
    ASSERT_TRUE(query.moveAlongSurface(vector3(0.3f, 0.7f, 0), vector3(-2, 6.25f, 0), reached));
    // On the wall's line, at the target's own y: the slide keeps the motion's whole part along
    // the wall, with nothing drawn inward.
    EXPECT_EQ(reached.x, 0.0f);
    EXPECT_EQ(reached.y, 6.25f);
}

TEST(SegmentWalk, MotionTakesItsHeightFromTheCellItEndsIn) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh, 5.0f);
    const NavQuery query(mesh);
    vector3 reached;
    ASSERT_TRUE(query.moveAlongSurface(vector3(2, 2, 0), vector3(8, 8, 7), reached));
    EXPECT_EQ(reached, vector3(8, 8, 3));
}

struct MeshFamily {
    const char* name;
    std::function<void(NavMeshCore&, std::uint32_t)> build;
    bool planar;
};

void PrintTo(const MeshFamily& family, std::ostream* out) { *out << family.name; }

class SegmentWalkOnSeededMeshes : public ::testing::TestWithParam<MeshFamily> {};

// Ends inside cells, on their sides and on their corners. The oracle walks the segment over every
// cell it touches within its own, wider slack, so it sees at least what the walk sees; where it
// sees more, the segment passes within that slack of leaving the surface, which random ends
// almost never do. Motion that meets no wall reaches its target exactly, and sight implies it.
TEST_P(SegmentWalkOnSeededMeshes, SightAgreesWithThePlainWalkAndMotionReachesWhatIsSeen) {
    int seen = 0, hidden = 0;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        const oracle::SurfaceOracle reference(mesh);
        const NavQuery query(mesh);
        const auto numbers = surfacemesh::cellNumbers(mesh);
        std::mt19937 rng(300 + seed);
        for (int pair = 0; pair < 300; ++pair) {
            SCOPED_TRACE("pair " + std::to_string(pair));
            const NavCell* startCell = surfacemesh::randomWalkableCell(mesh, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
            // Half the pairs close together, so that many of them are in sight.
            if (surfacemesh::chance(rng, 0.5)) {
                for (int tries = 0; tries < 20; ++tries) {
                    const NavCell* near = surfacemesh::randomWalkableCell(mesh, rng);
                    const vector3 d = near->centroid() - startCell->centroid();
                    if (d.x * d.x + d.y * d.y < 9.0f) {
                        endCell = near;
                        break;
                    }
                }
            }
            const vector3 a = surfacemesh::randomPointIn(*startCell, rng);
            const vector3 b = surfacemesh::randomPointIn(*endCell, rng);
            const bool sight = seesAcrossSurface(*startCell, a, *endCell, b);
            const std::vector<std::uint32_t> reached = reference.walk({numbers.at(startCell)}, a, b);
            const bool oracleSight =
                std::find(reached.begin(), reached.end(), numbers.at(endCell)) != reached.end();
            EXPECT_EQ(sight, oracleSight) << a.x << " " << a.y << " -> " << b.x << " " << b.y;
            if (GetParam().planar) {
                EXPECT_EQ(seesAcrossSurface(*endCell, b, *startCell, a), sight);
            }
            (sight ? seen : hidden) += 1;

            const NavWalkEnd end = slideAcrossSurface(*startCell, a, b, 32);
            vector3 onPlane = end.point;
            end.cell->mapHeight(onPlane);
            EXPECT_EQ(onPlane.z, end.point.z);
            EXPECT_TRUE(reference.walkablePath(end.cell, {end.point}, end.cell));
            if (sight) {
                EXPECT_EQ(end.point.x, b.x);
                EXPECT_EQ(end.point.y, b.y);
            }
        }
    }
    EXPECT_GT(seen, 300);
    EXPECT_GT(hidden, 300);
}

// The walks read their walkable sides from the table the mesh's shared data makes once per
// version; with it and without it, sight and motion give the same bits. Seed 7 adds cells after
// the link, two of them on a side two cells share already, so that some links go one way.
TEST_P(SegmentWalkOnSeededMeshes, TheTableOfWalkableSidesGivesTheSameAnswersAsSideBySideTests) {
    for (std::uint32_t seed = 1; seed <= 7; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        if (seed == 7) {
            mesh.addCell(vector3(0, 0, 9), vector3(0, 1, 9), vector3(1, 0, 9));
            mesh.addCell(vector3(1, 0, 3), vector3(0, 1, 3), vector3(1, 1, 3));
            mesh.addCell(vector3(1, 0, 6), vector3(0, 1, 6), vector3(1, 1, 6));
            mesh.linkCells();
        }
        NavMeshShared shared(mesh);
        const std::uint8_t* sides = shared.version()->walkableSides(nullptr).data();
        std::mt19937 rng(700 + seed);
        int movedOn = 0;
        for (int pair = 0; pair < 400; ++pair) {
            SCOPED_TRACE("pair " + std::to_string(pair));
            const NavCell* startCell = surfacemesh::randomWalkableCell(mesh, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
            const vector3 a = surfacemesh::randomPointIn(*startCell, rng);
            const vector3 b = surfacemesh::randomPointIn(*endCell, rng);
            EXPECT_EQ(seesAcrossSurface(*startCell, a, *endCell, b, NavCellFilter(), sides),
                      seesAcrossSurface(*startCell, a, *endCell, b));
            const NavWalkEnd tested = slideAcrossSurface(*startCell, a, b, 32);
            const NavWalkEnd read = slideAcrossSurface(*startCell, a, b, 32, NavCellFilter(), sides);
            EXPECT_EQ(read.cell, tested.cell);
            EXPECT_EQ(std::memcmp(&read.point, &tested.point, sizeof read.point), 0);
            movedOn += tested.cell != startCell ? 1 : 0;
        }
        EXPECT_GT(movedOn, 100);
    }
}

TEST(SegmentWalk, TheTableMarksExactlyTheSidesBothCellsShareAndThatLeadToCellsHoldingPoints) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);  // cells 0 and 1 share cell 0's side 1
    mesh.addCell(vector3(10, 0, 3), vector3(0, 10, 3), vector3(10, 10, 3));  // 2: cell 1's twin
    mesh.addCell(vector3(10, 0, 0), vector3(20, 0, 0), vector3(10, 10, 0));  // 3: counter-clockwise
    mesh.linkCells();
    NavMeshShared shared(mesh);
    const std::vector<std::uint8_t>& sides = shared.version()->walkableSides(nullptr);
    ASSERT_EQ(sides.size(), 4u);
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(((sides[c] >> i) & 1u) != 0, walkableNeighbour(*mesh.getCell(c), i) != nullptr) << c << " " << i;
        }
    }
    // Cell 3 holds no point, so no side leads into or out of it; of 1 and 2, 0 links back one.
    EXPECT_EQ(sides[3], 0u);
    EXPECT_EQ((sides[1] & 1u) + (sides[2] & 1u), 1u);
}

TEST(SegmentWalk, AQueryReadsNoTableTheMeshHasOutgrown) {
    // One cell, its table made; then its neighbour comes and is linked: a query that read the old
    // table would see a wall where the new side is (and read past the table's end).
    NavMeshCore mesh;
    mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
    mesh.linkCells();
    NavQuery query(mesh);
    query.prepareWalks();
    bool seen = true;
    ASSERT_TRUE(query.hasLineOfSight(vector3(1, 1, 0), vector3(2, 2, 0), seen));
    EXPECT_TRUE(seen);
    mesh.addCell(vector3(10, 0, 0), vector3(0, 10, 0), vector3(10, 10, 0));
    mesh.linkCells();
    for (int prepared = 0; prepared < 2; ++prepared) {
        SCOPED_TRACE(prepared);
        if (prepared == 1) query.prepareWalks();
        seen = false;
        ASSERT_TRUE(query.hasLineOfSight(vector3(1, 1, 0), vector3(8, 8, 0), seen));
        EXPECT_TRUE(seen);
        vector3 reached;
        ASSERT_TRUE(query.moveAlongSurface(vector3(1, 1, 0), vector3(8, 8, 0), reached));
        EXPECT_EQ(reached, vector3(8, 8, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, SegmentWalkOnSeededMeshes,
    ::testing::Values(MeshFamily{"PillarRooms", surfacemesh::buildPillarRooms, false},
                      MeshFamily{"Corridor", surfacemesh::buildCorridor, true},
                      MeshFamily{"StackedFloors", surfacemesh::buildStackedFloors, false}),
    [](const ::testing::TestParamInfo<MeshFamily>& info) { return std::string(info.param.name); });

}  // namespace

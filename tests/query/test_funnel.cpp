// pullString against the visibility-graph oracle run on the corridor's cells alone: the pulled
// string is the shortest path inside its corridor, walkable, bending only at mesh vertices.
#include "query/NavFunnel.h"
#include "query/NavPolyanya.h"

#include "tests/query/query_fixtures.h"
#include "tests/support/surface_meshes.h"
#include "tests/support/surface_oracle.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(NavFunnel, TurnsAtTheInnerCornerOfAnLShapedRoom) {
    NavMeshCore mesh;
    queryfixture::buildLShape(mesh);
    // Square (1,0) upper cell, its lower cell, square (0,0) upper cell, square (0,1) both cells.
    const std::vector<const NavCell*> corridor{mesh.getCell(3), mesh.getCell(2), mesh.getCell(1),
                                               mesh.getCell(4), mesh.getCell(5)};
    // Both ends lie on the line x + y = 2.3, which passes x = 1 at y = 1.3, over the missing
    // square. The straight segment would leave the room, so the string has to bend at (1, 1).
    const vector3 start(1.8f, 0.5f, 0.0f), end(0.5f, 1.8f, 0.0f);
    std::vector<vector3> points;
    ASSERT_TRUE(pullString(corridor, start, end, points));
    EXPECT_EQ(points, (std::vector<vector3>{start, vector3(1.0f, 1.0f, 0.0f), end}));
}

TEST(NavFunnel, RejectsCorridorsWithoutAWalkableStep) {
    NavMeshCore mesh;
    queryfixture::buildLShape(mesh);
    const vector3 p(0.2f, 0.2f, 0.0f);
    // Starts with one point in it, so the emptiness check in the loop shows that a rejected
    // corridor also clears what the caller's vector held before.
    std::vector<vector3> points{p};
    struct Case {
        const char* name;
        std::vector<const NavCell*> corridor;
    };
    const Case cases[] = {
        {"empty", {}},
        {"cells that share no side", {mesh.getCell(0), mesh.getCell(3)}},
        {"a cell twice", {mesh.getCell(0), mesh.getCell(0)}},
        {"a null cell", {mesh.getCell(0), nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pullString(c.corridor, p, p, points));
        EXPECT_TRUE(points.empty());
    }
}

TEST(NavFunnel, StopsAtAOneWayLink) {
    // Three cells on the diagonal of one square: the third, raised, takes the lower cell's link,
    // so the upper cell's link back is one way and not a walkable step.
    NavMeshCore mesh;
    testmesh::addSplitRectangle(mesh, 0.0f, 0.0f, 10.0f, 10.0f);
    mesh.addCell(vector3(10.0f, 0.0f, 0.0f), vector3(0.0f, 10.0f, 0.0f),
                 vector3(10.0f, 10.0f, 3.0f));
    mesh.linkCells();
    // These two asserts pin the linking the test depends on: cell 1 points to cell 0, but cell 0
    // does not point back. If the linker gave the side to another cell, the expectations below
    // would prove nothing.
    ASSERT_EQ(mesh.getCell(1)->link(0), mesh.getCell(0));
    ASSERT_NE(mesh.getCell(0)->link(1), mesh.getCell(1));
    std::vector<vector3> points;
    // Point a keeps height 0 although cell 2 rises to 3 * (8 + 8 - 10) / 10 = 1.8 there; only the
    // returned verdict is compared, not the points.
    const vector3 a(8.0f, 8.0f, 0.0f), b(1.0f, 1.0f, 0.0f);
    EXPECT_FALSE(pullString({mesh.getCell(1), mesh.getCell(0)}, a, b, points));
    EXPECT_TRUE(pullString({mesh.getCell(2), mesh.getCell(0)}, a, b, points));
}

struct MeshFamily {
    const char* name;
    std::function<void(NavMeshCore&, std::uint32_t)> build;
};

// GoogleTest finds this by argument-dependent lookup and prints the family's name; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const MeshFamily& family, std::ostream* out) { *out << family.name; }

class FunnelOnSeededMeshes : public ::testing::TestWithParam<MeshFamily> {};

TEST_P(FunnelOnSeededMeshes, PullsTheShortestPathInsideItsCorridor) {
    int pulled = 0;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NavMeshCore mesh;
        GetParam().build(mesh, seed);
        const oracle::SurfaceOracle reference(mesh);
        NavPolyanya search;
        // A fixed seed per mesh makes the pairs repeat from run to run, so the traced seed and
        // pair numbers are enough to find a failure again.
        std::mt19937 rng(500 + seed);
        // Shared by all pairs of a mesh, so each call also has to replace the results left by the
        // pair before.
        std::vector<vector3> points, shortest, portals;
        for (int q = 0; q < 30; ++q) {
            SCOPED_TRACE("pair " + std::to_string(q));
            const NavCell* startCell = surfacemesh::randomWalkableCell(mesh, rng);
            const NavCell* endCell = surfacemesh::randomWalkableCell(mesh, rng);
            const vector3 start = surfacemesh::randomPointIn(*startCell, rng);
            const vector3 end = surfacemesh::randomPointIn(*endCell, rng);
            const std::vector<const NavCell*> corridor =
                surfacemesh::fewestCellCorridor(mesh, startCell, endCell);
            // Without a corridor there is nothing to pull. Skipped pairs are left out of the count
            // checked after the loops.
            if (corridor.empty()) continue;
            ++pulled;
            ASSERT_TRUE(pullString(corridor, start, end, points, portals));
            EXPECT_EQ(points.front(), start);
            EXPECT_EQ(points.back(), end);
            EXPECT_TRUE(queryfixture::innerPointsAreVertices(mesh, points));
            // The reference covers the whole mesh, so this tests walkability, not whether the path
            // keeps to its corridor.
            EXPECT_TRUE(reference.walkablePath(startCell, points, endCell));

            // The shortest path on the surface made of the corridor alone.
            const oracle::SurfaceOracle inside(mesh, corridor);
            const double best = inside.shortestLength(startCell, start, endCell, end);
            const double length = oracle::pathLength(points);
            // Two-sided: a longer path was not pulled tight, a shorter one cut outside the
            // corridor. The 1 + keeps the tolerance above zero when both points nearly coincide.
            EXPECT_NEAR(length, best, 1e-6 * (1.0 + best));

            ASSERT_TRUE(search.findShortest(mesh, startCell, start, endCell, end, shortest));
            // The corridor need not contain the mesh-wide shortest path, so the pulled string may
            // be longer but not shorter, apart from rounding.
            EXPECT_GE(length, oracle::pathLength(shortest) * (1.0 - 1e-9));
        }
    }
    // More than 100 of the 300 pairs must have had a corridor, or the test could pass while
    // comparing next to nothing.
    EXPECT_GT(pulled, 10 * 30 / 3);
}

// The last argument turns each family's name into the test's suffix, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Families, FunnelOnSeededMeshes,
    ::testing::Values(MeshFamily{"PillarRooms", surfacemesh::buildPillarRooms},
                      MeshFamily{"Corridor", surfacemesh::buildCorridor},
                      MeshFamily{"StackedFloors", surfacemesh::buildStackedFloors}),
    [](const ::testing::TestParamInfo<MeshFamily>& info) { return std::string(info.param.name); });

}  // namespace

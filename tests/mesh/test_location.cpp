// Point location: which cell holds or lies nearest to a point, and the point's place on a cell.
#include "mesh/NavMeshCore.h"
#include "tests/support/test_meshes.h"
#include "tests/support/test_printers.h"

#include <gtest/gtest.h>

namespace {

using testmesh::cellIndex;

TEST(NavMeshLocate, StackedFloorsGiveTheCellWhosePlaneIsNearerInHeight) {
    struct Row {
        const char* name;
        float floor0, floor1;  // heights of cells 0 and 1, same column
        float pointZ;
        int expected;
    };
    const Row rows[] = {
        {"just above the lower floor", 0, 4, 1, 0},
        {"just below the upper floor", 0, 4, 3, 1},
        {"above both", 0, 4, 9, 1},
        {"below both", 0, 4, -9, 0},
        {"halfway goes to the floor added first", 0, 4, 2, 0},
        {"halfway goes to the floor added first, upper first", 4, 0, 2, 0},
        {"nearer the lower floor, upper added first", 4, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        testmesh::addStackedFloors(mesh, {row.floor0, row.floor1});
        EXPECT_EQ(cellIndex(mesh, mesh.findClosestCell(vector3(2, 3, row.pointZ))), row.expected);
    }
}

TEST(NavMeshLocate, PointOnASharedEdgeGoesToTheCellAddedFirst) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "B added first" : "A added first");
        NavMeshCore mesh;
        if (reversed) {
            mesh.addCell(vector3(10, 0, 0), vector3(0, 10, 0), vector3(10, 10, 0));
            mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
        } else {
            testmesh::addSplitRectangle(mesh, 0, 0, 10, 10);
        }
        for (const vector3& p : {vector3(5, 5, 0), vector3(5, 5, 2), vector3(0, 10, 0)}) {
            EXPECT_EQ(cellIndex(mesh, mesh.findClosestCell(p)), 0) << p.x << ", " << p.y;
        }
    }
}

TEST(NavMeshLocate, OutsideEveryColumnTheNearestBoundaryInThreeDimensionsWins) {
    struct Row {
        const char* name;
        vector3 p;
        int expected;
    };
    // Two-cell square, plus cell 2: a raised platform just right of it, at height 10.
    const Row rows[] = {
        {"beyond B's wall x = 10", {12, 5, 0}, testmesh::kCellB},
        {"beyond A's wall x = 0", {-3, 2, 0}, testmesh::kCellA},
        {"below A's wall y = 0", {5, -3, 0}, testmesh::kCellA},
        {"above B's wall y = 10", {5, 12, 0}, testmesh::kCellB},
        // Nearer the platform's edge x = 14 on the ground, but ten units below it.
        {"near the platform's edge seen from below", {13, 3, 0}, testmesh::kCellB},
        {"near the platform's edge at its height", {13, 3, 10}, 2},
    };
    NavMeshCore mesh;
    testmesh::addSplitRectangle(mesh, 0, 0, 10, 10);
    mesh.addCell(vector3(14, 0, 10), vector3(14, 10, 10), vector3(24, 0, 10));
    mesh.linkCells();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cellIndex(mesh, mesh.findClosestCell(row.p)), row.expected);
    }
}

TEST(NavMeshLocate, OutsideEveryColumnEqualBoundaryDistancesGoToTheEarlierCell) {
    // A far cell, then the same triangle twice (a duplicated face): both copies reach the
    // point's boundary at the same distance.
    NavMeshCore mesh;
    mesh.addCell(vector3(100, 0, 0), vector3(100, 10, 0), vector3(110, 0, 0));
    testmesh::addStackedFloors(mesh, {0, 0});
    for (const vector3& p : {vector3(-3, 2, 0), vector3(5, -4, 1), vector3(9, 9, -2)}) {
        EXPECT_EQ(cellIndex(mesh, mesh.findClosestCell(p)), 1) << testing::PrintToString(p);
    }
}

TEST(NavMeshLocate, AnyColumnHoldingThePointBeatsEveryBoundary) {
    // The point lies a hair outside floor 0's wall x = 0 at its own height, and inside the
    // column of a basement cell fifty units below: the column wins, whatever the order.
    const vector3 p(-0.1f, 5, 0);
    for (bool basementFirst : {false, true}) {
        SCOPED_TRACE(basementFirst ? "basement first" : "floor first");
        NavMeshCore mesh;
        auto addBasement = [&] {
            mesh.addCell(vector3(-5, 0, -50), vector3(-5, 10, -50), vector3(5, 0, -50));
        };
        if (basementFirst) addBasement();
        mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
        if (!basementFirst) addBasement();
        NavCell* found = mesh.findClosestCell(p);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->vertex(0).z, -50.0f);
    }
}

TEST(NavMeshLocate, EmptyMeshHasNoCell) {
    NavMeshCore mesh;
    EXPECT_EQ(mesh.findClosestCell(vector3(0, 0, 0)), nullptr);
    NavCell unrelated;
    NavCell* cell = &unrelated;
    mesh.snapPointToMesh(cell, vector3(1, 2, 3));
    EXPECT_EQ(cell, nullptr);
}

TEST(NavMeshLocate, TheLocationIndexStaysLinearInTheCellsHoweverTheyOverlap) {
    // Copies of one large cell, each box covering the whole mesh: the index once took a bucket
    // entry per cell and covered bucket, about N * N / 8 of them (16 kB per cell here, and a
    // 32-bit count that wrapped past 185,000 copies).
    NavMeshCore mesh;
    constexpr int kCopies = 8000;
    for (int i = 0; i < kCopies; ++i) mesh.addCell(vector3(0, 0, 0), vector3(0, 100, 0), vector3(100, 0, 0));
    // Equal height differences everywhere: the earliest column and the earliest boundary win.
    EXPECT_EQ(mesh.findClosestCell(vector3(10, 10, 0)), mesh.getCell(0));
    EXPECT_EQ(mesh.findClosestCell(vector3(200, 10, 0)), mesh.getCell(0));
    EXPECT_LE(mesh.locateIndexBytes(), 200u * kCopies);
    // Cells added after the first query go in as late entries, under the same bound.
    for (int i = 0; i < kCopies; ++i) mesh.addCell(vector3(0, 0, 1), vector3(0, 100, 1), vector3(100, 0, 1));
    EXPECT_EQ(mesh.findClosestCell(vector3(10, 10, 0.75f)), mesh.getCell(kCopies));
    EXPECT_LE(mesh.locateIndexBytes(), 200u * 2 * kCopies);
}

TEST(NavMeshSnap, KeepsXAndYInTheColumnAndTakesThePlaneHeight) {
    // A cell rising along x: z = x / 2.
    NavMeshCore mesh;
    mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 5));
    NavCell* cell = mesh.getCell(0);
    const vector2 c(10.0f / 3.0f, 10.0f / 3.0f);
    struct Row {
        const char* name;
        vector3 p;
        vector2 expected;
    };
    // (-4, 2) leaves the cell through x = 0 at t = c.x / (c.x + 4) along the way from c.
    const float t = c.x / (c.x + 4.0f);
    const vector2 crossing(0.0f, c.y + (2.0f - c.y) * t);
    const Row rows[] = {
        {"inside", {2, 3, 9}, {2, 3}},
        {"on the edge x = 0", {0, 5, -4}, {0, 5}},
        {"on the diagonal", {5, 5, 1}, {5, 5}},
        {"outside", {-4, 2, 0}, c + (crossing - c) * 0.9f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const vector3 q = mesh.snapPointToCell(cell, row.p);
        if (cell->isPointInColumn(row.p)) {
            EXPECT_EQ(q.x, row.p.x);
            EXPECT_EQ(q.y, row.p.y);
        } else {
            EXPECT_NEAR(q.x, row.expected.x, 1e-5f);
            EXPECT_NEAR(q.y, row.expected.y, 1e-5f);
        }
        EXPECT_NEAR(q.z, q.x / 2.0f, 1e-5f);
        EXPECT_EQ(q.z, cell->cellPlane().heightAt(q.x, q.y));
    }
}

TEST(NavMeshSnap, SnapPointToMeshLocatesThenSnaps) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh, 5.0f);
    for (const vector3& p : {vector3(8, 8, 0), vector3(12, 5, 3), vector3(2, 2, 7)}) {
        SCOPED_TRACE(testing::PrintToString(p));
        NavCell* cell = nullptr;
        const vector3 q = mesh.snapPointToMesh(cell, p);
        ASSERT_EQ(cell, mesh.findClosestCell(p));
        EXPECT_EQ(q, mesh.snapPointToCell(cell, p));
    }
}

}  // namespace

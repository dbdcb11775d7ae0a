// Walking a ground segment over the mesh: line of sight, and motion that crosses linked sides
// and slides along walls. Also the walks that rounding would keep going for ever.
#include "mesh/NavMeshCore.h"
#include "tests/support/test_meshes.h"
#include "tests/support/test_printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testmesh::cellIndex;
using testmesh::kCellA;
using testmesh::kCellB;

TEST(NavMeshSight, TwoCellSquareAnswers) {
    struct Row {
        const char* name;
        vector3 start;
        vector3 end;
        bool visible;
    };
    // Every start is given with cell A.
    const Row rows[] = {
        {"across the shared side", {2, 2, 0}, {8, 8, 0}, true},
        {"within A", {2, 2, 0}, {3, 3, 0}, true},
        {"to itself", {2, 2, 0}, {2, 2, 0}, true},
        {"heights play no part", {2, 2, -40}, {8, 8, 75}, true},
        {"onto the shared side", {2, 2, 0}, {5, 5, 0}, false},
        {"from the shared side", {5, 5, 0}, {8, 8, 0}, true},
        {"beyond A's wall", {2, 2, 0}, {-1, 2, 0}, false},
        {"onto A's wall", {2, 2, 0}, {0, 2, 0}, false},
        {"beyond B's wall", {2, 2, 0}, {12, 5, 0}, false},
    };
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mesh.hasLineOfSight(mesh.getCell(kCellA), row.start, row.end), row.visible);
    }
}

TEST(NavMeshMotion, TwoCellSquareResults) {
    enum Mesh { Square, SlopedSquare, CellAAlone };
    struct Row {
        const char* name;
        Mesh mesh;
        vector3 start;
        vector3 target;
        vector3 expected;
        float tolerance;  // 0: exact
        int cell;
    };
    const Row rows[] = {
        {"within A, target height ignored", Square, {2, 2, 0}, {3, 3, 5}, {3, 3, 0}, 0, kCellA},
        {"no motion", Square, {2, 2, 7}, {2, 2, 9}, {2, 2, 0}, 0, kCellA},
        {"across into B", Square, {2, 2, 0}, {8, 8, 0}, {8, 8, 0}, 0, kCellB},
        {"across into sloped B", SlopedSquare, {2, 2, 0}, {8, 8, 0}, {8, 8, 3}, 0, kCellB},
        {"onto the shared side ends in B", Square, {2, 2, 0}, {5, 5, 0}, {5, 5, 0}, 0, kCellB},
        {"head-on into A's wall", Square, {2, 2, 0}, {-3, 2, 0}, {0.034f, 2.013f, 0}, 1e-3f,
         kCellA},
        {"across and into B's wall", Square, {2, 2, 0}, {12, 5, 0}, {9.966f, 4.963f, 0}, 1e-3f,
         kCellB},
        {"into the corner (0, 10), across into B", Square, {2, 2, 0}, {2, 20, 0},
         {2.047f, 9.966f, 0}, 1e-3f, kCellB},
        {"into the corner (0, 10) of A alone", CellAAlone, {2, 2, 0}, {2, 20, 0},
         {0.007f, 9.992f, 0}, 1e-3f, kCellA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        if (row.mesh == CellAAlone) {
            mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
            mesh.linkCells();
        } else {
            testmesh::buildTwoCells(mesh, row.mesh == SlopedSquare ? 5.0f : 0.0f);
        }
        vector3 end = row.target;
        NavCell* endCell = nullptr;
        mesh.resolveMotion(row.start, mesh.getCell(kCellA), end, endCell);
        EXPECT_EQ(cellIndex(mesh, endCell), row.cell);
        if (row.tolerance == 0) {
            EXPECT_EQ(end, row.expected);
        } else {
            EXPECT_NEAR(end.x, row.expected.x, row.tolerance);
            EXPECT_NEAR(end.y, row.expected.y, row.tolerance);
            EXPECT_EQ(end.z, row.expected.z);
        }
        // Sliding never crosses a wall: the result stays in its cell's column.
        EXPECT_TRUE(endCell->isPointInColumn(end));
    }
}

// What every motion result must satisfy: a cell of the mesh, and the height of that cell's
// plane at the point reached.
void expectOnItsCell(const NavMeshCore& mesh, NavCell* cell, const vector3& p) {
    ASSERT_GE(cellIndex(mesh, cell), 0);
    EXPECT_EQ(p.z, cell->cellPlane().heightAt(p.x, p.y));
}

// Walks toward a point that lies on a linked side. Rounding puts each crossing a hair to one
// side of the target, so the walk hops between the two cells; a repeated state stops it where
// it stands.
TEST(NavMeshMotionCircling, WalkToTheSharedSideMidpointOfAThinSplitRectangleEnds) {
    // Agents head for such points all the time: path waypoints are side midpoints. Many of
    // these rectangles (0.2 x 1.3 is one) hop for ever between their two cells without a stop
    // on repeated states.
    for (int w = 1; w <= 30; ++w) {
        for (int h = 1; h <= 30; ++h) {
            const float width = w / 10.0f, height = h / 10.0f;
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            NavMeshCore mesh;
            testmesh::addSplitRectangle(mesh, 0, 0, width, height, 0, 1.0f);
            mesh.linkCells();
            NavCell* a = mesh.getCell(kCellA);
            const vector3 target = mesh.snapPointToCell(a, a->wallMidpoint(1));
            vector3 end = target;
            NavCell* endCell = nullptr;
            mesh.resolveMotion(a->centroid(), a, end, endCell);
            expectOnItsCell(mesh, endCell, end);
            EXPECT_NEAR(end.x, target.x, 1e-6f);
            EXPECT_NEAR(end.y, target.y, 1e-6f);
        }
    }
}

TEST(NavMeshMotionCircling, HopBetweenTwoCellsStopsWhereTheWalkFirstEnteredTheOtherCell) {
    // The 0.2 x 1.3 split rectangle, from A's centre to the midpoint of the diagonal: A's
    // crossing lands a hair past the target, B's crossing from there a hair short of it, and
    // so on. The third state (in B at A's crossing) repeats the first, so the walk stops there.
    NavMeshCore mesh;
    testmesh::addSplitRectangle(mesh, 0, 0, 0.2f, 1.3f, 0, 1.0f);
    mesh.linkCells();
    NavCell* a = mesh.getCell(kCellA);
    NavCell* b = mesh.getCell(kCellB);
    const vector3 target = mesh.snapPointToCell(a, a->wallMidpoint(1));
    const vector2 target2(target.x, target.y);

    NavCell* next = nullptr;
    int side = 0;
    vector2 entry;
    const line2 first(vector2(a->centroid().x, a->centroid().y), target2);
    ASSERT_EQ(a->classifyPathToCell(first, next, side, &entry), ExitsCell);
    ASSERT_EQ(next, b);
    ASSERT_NE(entry, target2);
    vector2 back;
    ASSERT_EQ(b->classifyPathToCell(line2(entry, target2), next, side, &back), ExitsCell);
    ASSERT_EQ(next, a);
    ASSERT_NE(back, target2);

    vector3 end = target;
    NavCell* endCell = nullptr;
    mesh.resolveMotion(a->centroid(), a, end, endCell);
    EXPECT_EQ(endCell, b);
    EXPECT_EQ(end, vector3(entry.x, entry.y, b->cellPlane().heightAt(entry.x, entry.y)));
}

TEST(NavMeshMotionCircling, WalkThatCirclesThroughFourStatesEndsAtTheClassificationLimit) {
    // A sheared pair of level cells. Walking from A's centre to the shared side's midpoint,
    // each cell in turn exits across the side, then finds the standing point outside and
    // pulls it in: four states repeat, none equal to the one or two before it.
    NavMeshCore mesh;
    mesh.addCell(vector3(0, 0, 0), vector3(-0.45f, 1, 0), vector3(0.9f, 0, 0));
    mesh.addCell(vector3(0.9f, 0, 0), vector3(-0.45f, 1, 0), vector3(0.45f, 1, 0));
    mesh.linkCells();
    NavCell* a = mesh.getCell(kCellA);
    NavCell* b = mesh.getCell(kCellB);
    ASSERT_EQ(a->link(1), b);
    const vector3 target = b->wallMidpoint(0);
    vector3 end = target;
    NavCell* endCell = nullptr;
    mesh.resolveMotion(a->centroid(), a, end, endCell);
    expectOnItsCell(mesh, endCell, end);
    EXPECT_NEAR(end.x, target.x, 0.02f);
    EXPECT_NEAR(end.y, target.y, 0.02f);
}

TEST(NavMeshMotionCircling, WallContactNearCoordinate1e5WhereThePushIsLostEnds) {
    // Floats near 1e5 are 1/128 apart, so the 0.001 push off a wall rounds away and the
    // shortened slide lands on the wall again: the same contact repeats unchanged.
    const float o = 1e5f;
    struct Row {
        const char* name;
        vector3 target;
        int cell;
    };
    const Row rows[] = {
        {"into A's wall x = o", {o - 1, o + 0.5f, 0}, kCellA},
        {"across into B's wall x = o + 1", {o + 2, o + 0.5f, 0}, kCellB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        testmesh::addSplitRectangle(mesh, o, o, o + 1, o + 1);
        mesh.linkCells();
        vector3 end = row.target;
        NavCell* endCell = nullptr;
        mesh.resolveMotion(vector3(o + 0.25f, o + 0.25f, 0), mesh.getCell(kCellA), end, endCell);
        EXPECT_EQ(cellIndex(mesh, endCell), row.cell);
        expectOnItsCell(mesh, endCell, end);
        EXPECT_TRUE(endCell->isPointInColumn(end)) << testing::PrintToString(end);
    }
}

TEST(NavMeshMotionCircling, WalkToACornerThatRoundingSlipsPastStaysWhereItStands) {
    // Both crossings at the corner round to just outside their side segments, so the walk
    // finds no way out, and the standing point, strictly inside, is not moved by pulling it
    // in: the state repeats at once and the start is the result.
    NavMeshCore mesh;
    mesh.addCell(vector3(-0.7f, 2.2f, 0), vector3(2.3f, 0.2f, 0), vector3(-1.4f, 2.4f, 0));
    NavCell* cell = mesh.getCell(0);
    const vector3 start(1.7f, 0.6f, 0);
    const vector3 corner = cell->vertex(0);
    NavCell* next = nullptr;
    int side = 0;
    const vector2 start2(start.x, start.y);
    ASSERT_EQ(cell->classifyPathToCell(line2(start2, vector2(corner.x, corner.y)), next, side),
              NoRelationship);
    ASSERT_EQ(cell->classifyPathToCell(line2(start2, start2), next, side), EndsInCell);

    vector3 end = corner;
    NavCell* endCell = nullptr;
    mesh.resolveMotion(start, cell, end, endCell);
    EXPECT_EQ(endCell, cell);
    EXPECT_EQ(end, vector3(start.x, start.y, cell->cellPlane().heightAt(start.x, start.y)));
}

TEST(NavMeshSightCircling, SightFromASharedCornerToTheSharedSideMidpointDoesNotBounce) {
    // A sheared pair: the midpoint of the shared side is on or beyond that side for both
    // cells, and a walk that starts at one of the side's corners leaves each cell across it
    // into the other, for ever unless a walk turning back is stopped.
    NavMeshCore mesh;
    mesh.addCell(vector3(0, 0, 0), vector3(0.2f, 1, 0), vector3(1, 0, 0));
    mesh.addCell(vector3(1, 0, 0), vector3(0.2f, 1, 0), vector3(1.2f, 1, 0));
    mesh.linkCells();
    NavCell* a = mesh.getCell(kCellA);
    NavCell* b = mesh.getCell(kCellB);
    ASSERT_EQ(a->link(1), b);
    const vector3 midpoint = a->wallMidpoint(1);
    for (NavCell* startCell : {a, b}) {
        for (const vector3& corner : {vector3(0.2f, 1, 0), vector3(1, 0, 0)}) {
            SCOPED_TRACE(testing::Message() << "from " << testing::PrintToString(corner)
                                            << " in cell " << cellIndex(mesh, startCell));
            EXPECT_FALSE(mesh.hasLineOfSight(startCell, corner, midpoint));
        }
    }
}

}  // namespace

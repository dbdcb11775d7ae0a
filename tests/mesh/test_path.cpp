// Paths of waypoints and the look-ahead that skips the waypoints seen past.
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "tests/support/test_meshes.h"
#include "tests/support/test_printers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

using testmesh::kCellA;
using testmesh::kCellB;

// Restarting a used path must drop what it held: three waypoints are in the list when the second
// startPath runs, and one must remain.
TEST(NavPathStart, StartPathForgetsEarlierWaypointsAndHoldsOnlyTheStart) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    NavCell* a = mesh.getCell(kCellA);
    NavCell* b = mesh.getCell(kCellB);
    NavPath path;
    EXPECT_EQ(path.pathMesh(), nullptr);
    EXPECT_TRUE(path.waypoints().empty());

    path.startPath(&mesh, vector3(1, 1, 0), a, vector3(9, 9, 0), b);
    path.addWaypoint(vector3(5, 5, 0), a);
    path.addWaypoint(vector3(7, 7, 0), b);
    path.startPath(&mesh, vector3(2, 3, 0), a, vector3(8, 7, 0), b);

    // This has to stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(path.waypoints().size(), 1u);
    EXPECT_EQ(path.waypoints().front().position, vector3(2, 3, 0));
    EXPECT_EQ(path.waypoints().front().cell, a);
    EXPECT_EQ(path.startPoint().position, vector3(2, 3, 0));
    EXPECT_EQ(path.startPoint().cell, a);
    EXPECT_EQ(path.endPoint().position, vector3(8, 7, 0));
    EXPECT_EQ(path.endPoint().cell, b);
    EXPECT_EQ(path.pathMesh(), &mesh);

    // The restarted path must still accept waypoints. The new one goes behind the start, while the
    // end point is held apart from the list and doesn't count towards its size.
    path.addWaypoint(vector3(4, 4, 0), b);
    ASSERT_EQ(path.waypoints().size(), 2u);
    EXPECT_EQ(path.waypoints().back().position, vector3(4, 4, 0));
    EXPECT_EQ(path.waypoints().back().cell, b);
}

TEST(NavPathLookAhead, EndLastAndBeforeLastNeedNoSightTest) {
    // A path on no mesh at all: any sight test would have nothing to walk on.
    NavPath path;
    path.startPath(nullptr, vector3(0, 0, 0), nullptr, vector3(9, 9, 0), nullptr);
    path.addWaypoint(vector3(1, 1, 0), nullptr);
    NavPath::WaypointList& list = path.waypoints();
    const NavPath::WaypointIter first = list.begin();
    const NavPath::WaypointIter last = std::next(first);
    // With a single waypoint left to choose, it is returned untested. From the last one, or from
    // end() itself, the answer is end(), so the iterator never steps past the list.
    EXPECT_EQ(path.furthestVisibleWaypoint(first), last);
    EXPECT_EQ(path.furthestVisibleWaypoint(last), list.end());
    EXPECT_EQ(path.furthestVisibleWaypoint(list.end()), list.end());
}

TEST(NavPathLookAhead, StopsAtTheFirstWaypointOutOfSightOfTheViewpoint) {
    struct Row {
        const char* name;
        std::vector<vector3> following;  // the waypoints after the viewpoint (2, 2) in A
        // Index 0 is the viewpoint, so following[0] has index 1; a result of 1 means nothing was
        // skipped.
        int expected;                    // index of the result among all waypoints
    };
    // In the first row (3, 3) is taken unseen, (8, 8) is seen and (12, 5) lies off the mesh, so
    // the result is index 2 although (7, 7) beyond it is in sight. In the last row (5, 5) lies on
    // the diagonal x + y = 10 and hides (8, 8) in the same way.
    const Row rows[] = {
        {"P2 in sight, P3 not, P4 in sight", {{3, 3, 0}, {8, 8, 0}, {12, 5, 0}, {7, 7, 0}}, 2},
        {"P2 in sight, P3 not, P4 not", {{3, 3, 0}, {8, 8, 0}, {12, 5, 0}, {-5, -5, 0}}, 2},
        {"all in sight", {{3, 3, 0}, {8, 8, 0}, {7, 7, 0}, {6, 8, 0}}, 4},
        {"the first one is taken unseen", {{12, 5, 0}, {8, 8, 0}}, 2},
        {"the first one is taken unseen, the next is not seen", {{12, 5, 0}, {-5, -5, 0}}, 1},
        {"a point on the shared side is not in sight", {{3, 3, 0}, {5, 5, 0}, {8, 8, 0}}, 1},
    };
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    NavCell* a = mesh.getCell(kCellA);
    NavCell* b = mesh.getCell(kCellB);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavPath path;
        path.startPath(&mesh, vector3(2, 2, 0), a, vector3(9, 9, 0), b);
        // The candidates' cells are never used; tag them all with B to show it.
        for (const vector3& p : row.following) path.addWaypoint(p, b);
        const NavPath::WaypointIter result =
            path.furthestVisibleWaypoint(path.waypoints().begin());
        EXPECT_EQ(std::distance(path.waypoints().begin(), result), row.expected);
    }
}

TEST(NavPathLookAhead, WholeNumberGridMidpointsOnSideLinesAreNeverSkipped) {
    // Each side midpoint of a whole-number grid lies exactly on its side line, so it is never
    // strictly inside any cell and never in sight: the look-ahead takes one waypoint at a time.
    const int cols = 4, rows = 3;
    NavMeshCore mesh;
    testmesh::addGrid(mesh, cols, rows);
    mesh.linkCells();
    NavCell* start = mesh.getCell(testmesh::gridCellIndex(cols, 0, 0, false));
    NavCell* end = mesh.getCell(testmesh::gridCellIndex(cols, 3, 2, true));
    NavPath path;
    ASSERT_TRUE(mesh.buildPath(path, start, vector3(0.3f, 0.2f, 0), end, vector3(3.7f, 2.8f, 0)));
    NavPath::WaypointList& list = path.waypoints();
    // Three waypoints are the fewest for which the second loop runs at all.
    ASSERT_GE(list.size(), 3u);
    // The first waypoint is skipped because it is the start point, not a side midpoint.
    for (auto it = std::next(list.begin()); it != list.end(); ++it) {
        // The search runs backwards from the end cell, so a cell's arrival side is the one the
        // path leaves by. It is read from the mesh's own context, which another search on this
        // mesh would overwrite.
        line2 crossed = it->cell->side(mesh.searchContext().node(*it->cell).arrivalSide);
        // Zero tolerance works because halves of whole numbers are exact in a float.
        EXPECT_EQ(crossed.classifyPoint(vector2(it->position.x, it->position.y), 0.0f), OnLine);
    }
    // The last two waypoints are left out: their answer needs no sight test, so it would prove
    // nothing about midpoints.
    for (auto it = list.begin(); std::distance(it, list.end()) > 2; ++it) {
        EXPECT_EQ(path.furthestVisibleWaypoint(it), std::next(it))
            << "from waypoint " << std::distance(list.begin(), it);
    }
}

TEST(NavPathLookAhead, PathWithinOneCellHoldsOnlyTheStart) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    NavCell* a = mesh.getCell(kCellA);
    NavPath path;
    ASSERT_TRUE(mesh.buildPath(path, a, vector3(1, 2, 0), a, vector3(3, 1, 0)));
    ASSERT_EQ(path.waypoints().size(), 1u);
    // The start is also the last waypoint here, so nothing follows it; the target (3, 1) is not in
    // the list.
    EXPECT_EQ(path.furthestVisibleWaypoint(path.waypoints().begin()), path.waypoints().end());
}

}  // namespace

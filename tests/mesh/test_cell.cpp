// One cell on its own: the data derived from its corners, linking a side, and the point and
// segment tests against its three sides.
#include "mesh/NavCell.h"
#include "tests/support/test_meshes.h"
#include "tests/support/test_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Cell A of the two-cell square: clockwise, sides 0 (x = 0), 1 (x + y = 10) and 2 (y = 0).
NavCell makeCellA() {
    NavCell cell;
    cell.initialize(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
    return cell;
}

TEST(NavCellData, DerivesCentroidSidesMidpointsAndDistancesInCornerOrder) {
    // Unequal sides, so every midpoint and distance sits at a distinct, checkable index.
    const vector3 p0(0, 0, 0), p1(0, 4, 2), p2(6, 0, 4);
    NavCell cell;
    cell.initialize(p0, p1, p2);

    EXPECT_EQ(cell.vertex(0), p0);
    EXPECT_EQ(cell.vertex(1), p1);
    EXPECT_EQ(cell.vertex(2), p2);
    EXPECT_EQ(cell.centroid(), vector3(2, 4.0f / 3.0f, 2));

    const vector2 sideStart[3] = {{0, 0}, {0, 4}, {6, 0}};
    const vector2 sideEnd[3] = {{0, 4}, {6, 0}, {0, 0}};
    const vector3 midpoint[3] = {{0, 2, 1}, {3, 2, 3}, {3, 0, 2}};
    // Distances run between consecutive midpoints: 0-1, 1-2, 2-0.
    const float distance[3] = {std::sqrt(13.0f), std::sqrt(5.0f), std::sqrt(14.0f)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell.side(i).pointA(), sideStart[i]);
        EXPECT_EQ(cell.side(i).pointB(), sideEnd[i]);
        EXPECT_EQ(cell.wallMidpoint(i), midpoint[i]);
        EXPECT_EQ(cell.wallDistance(i), distance[i]);
        EXPECT_EQ(cell.link(i), nullptr);
    }
}

TEST(NavCellData, ClockwiseCellHasPlaneNormalTowardMinusZAndMapsCornerHeights) {
    NavCell level = makeCellA();
    EXPECT_EQ(level.cellPlane().normal.x, 0.0f);
    EXPECT_EQ(level.cellPlane().normal.y, 0.0f);
    EXPECT_LT(level.cellPlane().normal.z, 0.0f);

    const vector3 corners[3] = {{0, 0, 0}, {0, 4, 2}, {6, 0, 4}};
    ASSERT_TRUE(testmesh::isClockwise(corners[0], corners[1], corners[2]));
    NavCell sloped;
    sloped.initialize(corners[0], corners[1], corners[2]);
    EXPECT_LT(sloped.cellPlane().normal.z, 0.0f);
    for (const vector3& corner : corners) {
        vector3 p(corner.x, corner.y, 99.0f);
        sloped.mapHeight(p);
        EXPECT_NEAR(p.z, corner.z, 1e-5f);
        EXPECT_EQ(p.x, corner.x);
        EXPECT_EQ(p.y, corner.y);
    }
}

TEST(NavCellData, HeightsThatLeaveTheFloatRangeStayWithinTheCellsCorners) {
    // A sliver 1e-38 wide standing 2 to 7 high: its normal's z is about 1e-39, so a point a few
    // units off in x is on the plane far beyond the float range, upward on one side of the
    // sliver and downward on the other.
    NavCell sliver;
    sliver.initialize(vector3(0, 0, 2), vector3(0, 1, 2), vector3(1e-38f, 0, 7));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float x, y;
        float expected;
    };
    const Row rows[] = {
        {"plane height +inf: the highest corner", 3.0f, 0.5f, 7.0f},
        {"plane height -inf: the lowest corner", -3.0f, 0.5f, 2.0f},
        {"far along y, still +inf", 1.0f, -1e30f, 7.0f},
        {"NaN ground point: the centroid", nan, 0.5f, sliver.centroid().z},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const float raw = sliver.cellPlane().heightAt(row.x, row.y);
        ASSERT_FALSE(std::isfinite(raw));
        vector3 p(row.x, row.y, 99.0f);
        sliver.mapHeight(p);
        EXPECT_EQ(p.z, row.expected);
    }
    // Finite heights are the plane's to the bit, even those far outside the corners' range.
    NavCell sloped;
    sloped.initialize(vector3(0, 0, 0), vector3(0, 4, 2), vector3(6, 0, 4));
    for (const NavCell* cell : {&sliver, &sloped}) {
        for (const vector2& g : {vector2(0, 0.5f), vector2(1e-39f, 0.25f), vector2(5e-39f, 0.1f),
                                 vector2(-1e4f, 3e4f), vector2(1e18f, -1e18f)}) {
            const float raw = cell->cellPlane().heightAt(g.x, g.y);
            if (!std::isfinite(raw)) continue;
            vector3 p(g.x, g.y, 0.0f);
            cell->mapHeight(p);
            EXPECT_EQ(std::memcmp(&p.z, &raw, sizeof raw), 0) << g.x << " " << g.y;
        }
    }
}

TEST(NavCellLink, RequestLinkMatchesASideByItsEndPointsInEitherOrder) {
    struct Row {
        const char* name;
        vector3 p, q;
        int side;  // -1: no side matches
    };
    const Row rows[] = {
        {"side 0", {0, 0, 0}, {0, 10, 0}, 0},
        {"side 0 reversed", {0, 10, 0}, {0, 0, 0}, 0},
        {"side 1", {0, 10, 0}, {10, 0, 0}, 1},
        {"side 1 reversed", {10, 0, 0}, {0, 10, 0}, 1},
        {"side 2", {10, 0, 0}, {0, 0, 0}, 2},
        {"side 2 reversed", {0, 0, 0}, {10, 0, 0}, 2},
        {"first point a corner, second not", {0, 0, 0}, {5, 5, 0}, -1},
        {"second point a corner, first not", {1, 1, 0}, {0, 10, 0}, -1},
        {"the same corner twice", {0, 0, 0}, {0, 0, 0}, -1},
        {"right x and y, other height", {0, 10, 1}, {10, 0, 0}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavCell cell = makeCellA();
        NavCell asker = makeCellA();
        EXPECT_EQ(cell.requestLink(row.p, row.q, &asker), row.side >= 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cell.link(i), i == row.side ? &asker : nullptr) << "side " << i;
        }
    }
}

TEST(NavCellLink, RequestLinkReplacesAnEarlierNeighbour) {
    NavCell cell = makeCellA();
    NavCell first = makeCellA();
    NavCell second = makeCellA();
    ASSERT_TRUE(cell.requestLink(vector3(0, 10, 0), vector3(10, 0, 0), &first));
    ASSERT_TRUE(cell.requestLink(vector3(10, 0, 0), vector3(0, 10, 0), &second));
    EXPECT_EQ(cell.link(1), &second);
}

TEST(NavCellColumn, EdgesAndCornersCountAsInsideAndHeightPlaysNoPart) {
    struct Row {
        const char* name;
        vector3 p;
        bool inside;
    };
    const float justBelowZero = std::nextafter(0.0f, -1.0f);
    const Row rows[] = {
        {"interior", {2, 2, 0}, true},
        {"interior far above", {2, 2, 1000}, true},
        {"on side 0", {0, 5, 0}, true},
        {"on side 1", {5, 5, 0}, true},
        {"on side 2", {5, 0, 0}, true},
        {"corner 0", {0, 0, 0}, true},
        {"corner 1", {0, 10, 0}, true},
        {"corner 2", {10, 0, 0}, true},
        {"a hair beyond side 0", {justBelowZero, 5, 0}, false},
        {"a hair beyond side 2", {5, justBelowZero, 0}, false},
        {"beyond side 1", {5.5f, 5, 0}, false},
        {"on side 0's line past the corner", {0, 11, 0}, false},
    };
    NavCell cell = makeCellA();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cell.isPointInColumn(row.p), row.inside);
        EXPECT_EQ(cell.isPointInColumn(vector2(row.p.x, row.p.y)), row.inside);
    }
}

TEST(NavCellClassify, ReportsTheFirstQualifyingSideWithNeighbourAndCrossing) {
    enum Next { None, ToB, Wall };
    struct Row {
        const char* name;
        vector2 start, end;
        CellPathResult result;
        int side;
        Next next;
        vector2 crossing;
    };
    const Row rows[] = {
        {"ends inside", {2, 2}, {3, 3}, EndsInCell, -1, None, {}},
        {"enters from outside and stops inside", {-1, 2}, {2, 2}, EndsInCell, -1, None, {}},
        {"leaves through the linked side", {2, 2}, {8, 8}, ExitsCell, 1, ToB, {5, 5}},
        {"ends on the linked side", {2, 2}, {5, 5}, ExitsCell, 1, ToB, {5, 5}},
        {"ends on the wall", {2, 2}, {0, 2}, ExitsCell, 0, Wall, {0, 2}},
        {"starts on the linked side", {5, 5}, {8, 8}, ExitsCell, 1, ToB, {5, 5}},
        // A corner qualifies for both of its sides; the lower side number wins.
        {"corner of sides 0 and 1", {2, 2}, {0, 10}, ExitsCell, 0, Wall, {0, 10}},
        {"corner of sides 1 and 2", {2, 2}, {10, 0}, ExitsCell, 1, ToB, {10, 0}},
        {"corner of sides 2 and 0", {2, 2}, {0, 0}, ExitsCell, 0, Wall, {0, 0}},
        // Along a side line there is no crossing with that side.
        {"along side 0", {0, 2}, {0, 8}, NoRelationship, -1, None, {}},
        {"along side 0 past its corner", {0, 2}, {0, 12}, ExitsCell, 1, ToB, {0, 10}},
        {"start and end beyond side 0", {-1, 2}, {-2, 3}, NoRelationship, -1, None, {}},
    };
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    NavCell* a = mesh.getCell(testmesh::kCellA);
    NavCell* b = mesh.getCell(testmesh::kCellB);
    NavCell sentinel;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavCell* next = &sentinel;
        int side = 7;
        vector2 crossing(-99, -99);
        const line2 path(row.start, row.end);
        ASSERT_EQ(a->classifyPathToCell(path, next, side, &crossing), row.result);
        NavCell* noCrossingNext = &sentinel;
        int noCrossingSide = 7;
        EXPECT_EQ(a->classifyPathToCell(path, noCrossingNext, noCrossingSide), row.result);
        if (row.result == ExitsCell) {
            EXPECT_EQ(side, row.side);
            EXPECT_EQ(next, row.next == ToB ? b : nullptr);
            EXPECT_EQ(crossing, row.crossing);
            EXPECT_EQ(noCrossingSide, row.side);
        } else {
            EXPECT_EQ(next, &sentinel);
            EXPECT_EQ(side, 7);
            EXPECT_EQ(noCrossingNext, &sentinel);
        }
    }
}

TEST(NavCellClassify, CounterClockwiseCellHasNoInterior) {
    NavCell reversed;
    reversed.initialize(vector3(0, 0, 0), vector3(10, 0, 0), vector3(0, 10, 0));
    // Quarter offsets keep every sample off the three side lines.
    std::vector<vector2> samples;
    for (int i = -2; i <= 12; i += 2) {
        for (int j = -2; j <= 12; j += 2) samples.emplace_back(i + 0.25f, j + 0.25f);
    }
    for (const vector2& p : samples) {
        EXPECT_FALSE(reversed.isPointInColumn(p)) << p.x << ", " << p.y;
    }
    const vector2 starts[] = {{2.25f, 2.25f}, {-3.25f, 4.25f}, {0, 5}, {5, 5}};
    for (const vector2& start : starts) {
        for (const vector2& end : samples) {
            NavCell* next = nullptr;
            int side = 0;
            EXPECT_NE(reversed.classifyPathToCell(line2(start, end), next, side), EndsInCell);
        }
    }
}

TEST(NavCellForce, PointNotStrictlyInsideMovesNineTenthsFromCentroidToTheBoundary) {
    struct Row {
        const char* name;
        vector2 p;
        bool moves;
        vector2 boundary;  // where the segment from the centroid (2, 2) toward p leaves
    };
    const Row rows[] = {
        {"strictly inside", {1, 1}, false, {}},
        {"on side 0", {0, 3}, true, {0, 3}},
        {"beyond side 0", {-4, 2}, true, {0, 2}},
        {"beyond side 2", {2, -4}, true, {2, 0}},
        {"beyond corner 0", {-3, -3}, true, {0, 0}},
    };
    NavCell cell;
    cell.initialize(vector3(0, 0, 0), vector3(0, 6, 0), vector3(6, 0, 0));
    const vector2 c(2, 2);
    ASSERT_EQ(cell.centroid(), vector3(2, 2, 0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vector2 p = row.p;
        EXPECT_EQ(cell.forcePointIntoCell(p), row.moves);
        const vector2 expected = row.moves ? c + (row.boundary - c) * 0.9f : row.p;
        EXPECT_NEAR(p.x, expected.x, 1e-5f);
        EXPECT_NEAR(p.y, expected.y, 1e-5f);

        vector3 q(row.p.x, row.p.y, 7.5f);
        EXPECT_EQ(cell.forcePointIntoCell(q), row.moves);
        EXPECT_EQ(vector2(q.x, q.y), p);
        EXPECT_EQ(q.z, 7.5f);
    }
}

TEST(NavCellForce, PointWhoseSegmentSlipsPastACornerGoesToTheCentroid) {
    // A point just beyond corner 0 on the ray from the centroid through it: rounding puts the
    // segment's crossings just outside both side segments at that corner.
    NavCell cell;
    cell.initialize(vector3(-0.3f, -0.8f, 0), vector3(-2.3f, 0.8f, 0), vector3(1.5f, -0.2f, 0));
    const vector2 beyondCorner(-0.240000039f, -1.46000004f);
    NavCell* next = nullptr;
    int side = 0;
    const vector2 c(cell.centroid().x, cell.centroid().y);
    ASSERT_EQ(cell.classifyPathToCell(line2(c, beyondCorner), next, side), NoRelationship);

    vector2 p = beyondCorner;
    EXPECT_TRUE(cell.forcePointIntoCell(p));
    EXPECT_EQ(p, c);
}

TEST(NavCellPush, EndsOnTheInnerSideOfTheSideLine) {
    struct Row {
        const char* name;
        int side;
        vector2 p;
        bool moves;
        float distanceAfter;  // signed distance from the side line afterwards
    };
    const Row rows[] = {
        {"half a unit inside", 0, {0.5f, 5}, false, 0.5f},
        {"on the line", 0, {0, 5}, true, 0.001f},
        {"two beyond", 0, {-2, 5}, true, 0.001f},
        {"inside by less than the clearance", 0, {0.0005f, 5}, true, 0.0015f},
        {"inside by exactly the clearance", 0, {0.001f, 5}, true, 0.002f},
        {"on the diagonal", 1, {5, 5}, true, 0.001f},
        {"beyond the diagonal", 1, {6, 6}, true, 0.001f},
    };
    NavCell cell = makeCellA();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vector2 p = row.p;
        EXPECT_EQ(cell.pushPointOffSide(row.side, p), row.moves);
        if (!row.moves) {
            EXPECT_EQ(p, row.p);
        }
        line2 sideLine = cell.side(row.side);
        EXPECT_NEAR(sideLine.signedDistance(p), row.distanceAfter, 5e-6f);
    }
    // The push is along the side's normal: on the wall x = 0 only x changes.
    vector2 onWall(0, 5);
    cell.pushPointOffSide(0, onWall);
    EXPECT_EQ(onWall, vector2(0.001f, 5));
}

TEST(NavCellSlide, KeepsTheMotionAlongTheSideAndBothEndsInside) {
    NavCell cell = makeCellA();
    struct Row {
        const char* name;
        int side;
        vector2 start, end;
        vector2 expectedStart, expectedEnd;
        float tolerance;
    };
    const Row rows[] = {
        // The component along x = 0 is the motion's y; both ends are well inside already.
        {"oblique into the wall", 0, {0.5f, 2}, {-1, 5}, {0.5f, 2}, {0.5f, 5}, 0.0f},
        // Along the diagonal (10, -10) the component of (4, 2) is sqrt(2), i.e. (1, -1).
        {"oblique toward the diagonal", 1, {4, 4}, {8, 6}, {4, 4}, {5, 3}, 1e-5f},
        // Head-on: nothing along the wall; the contact point is pulled a tenth of the way
        // toward the centroid and the end pushed just off the wall.
        {"head-on from the wall", 0, {0, 2}, {-3, 2}, {1.0f / 3.0f, 2.0f + 0.4f / 3.0f},
         {0.001f, 2}, 1e-5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        line2 path(row.start, row.end);
        cell.slidePathAlongSide(row.side, path);
        EXPECT_NEAR(path.pointA().x, row.expectedStart.x, row.tolerance);
        EXPECT_NEAR(path.pointA().y, row.expectedStart.y, row.tolerance);
        EXPECT_NEAR(path.pointB().x, row.expectedEnd.x, row.tolerance);
        EXPECT_NEAR(path.pointB().y, row.expectedEnd.y, row.tolerance);
    }
}

// --- which cells can be measured

TEST(NavCellMeasurable, RefusesCellsOnlyWhereALengthOrTheCentreOverflows) {
    constexpr float kMax = std::numeric_limits<float>::max();
    // For the right triangle (0,0), (0,L), (L,0) the diagonal's squared ground length 2 L^2 is
    // the first number to overflow: at L = sqrt(FLT_MAX / 2), about 1.3044e19.
    struct Row {
        const char* name;
        vector3 a, b, c;
        bool measurable;
    };
    const Row rows[] = {
        {"right triangle just below the bound", {0, 0, 0}, {0, 1.30e19f, 0}, {1.30e19f, 0, 0}, true},
        {"right triangle just above the bound", {0, 0, 0}, {0, 1.31e19f, 0}, {1.31e19f, 0, 0}, false},
        // A sliver: tiny area, but one side's square alone overflows.
        {"side of 1.9e19 along x", {0, 0, 0}, {0, 1, 0}, {1.9e19f, 0, 0}, false},
        {"side of 1.8e19 along x", {0, 0, 0}, {0, 1, 0}, {1.8e19f, 0, 0}, true},
        // Only the height difference is huge: the ground sides stay small, the 3D distances
        // between side midpoints overflow.
        {"cliff of 4e19", {0, 0, 0}, {0, 1, 4e19f}, {1, 0, 0}, false},
        // Far out, corners a float step apart are already too far apart: at 1e27 a step is
        // about 6.9e19, at 1e25 about 1.1e18.
        {"smallest cell at 1e27", {1e27f, 1e27f, 0}, {1e27f, std::nextafter(1e27f, kMax), 0},
         {std::nextafter(1e27f, kMax), 1e27f, 0}, false},
        {"cell of 1e19 at 1e25", {1e25f, 1e25f, 0}, {1e25f, 1e25f + 1e19f, 0},
         {1e25f + 1e19f, 1e25f, 0}, true},
        {"corners at the largest float", {kMax, 0, 0}, {kMax, 1, 0}, {0, 0, 0}, false},
        {"ordinary cell", {0, 0, 0}, {0, 10, 0}, {10, 0, 0}, true},
        // Collinear corners derive a zero plane normal, which is finite.
        {"collinear corners", {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NavCell::isMeasurable(row.a, row.b, row.c), row.measurable);
    }
}

TEST(NavCellMeasurable, EveryCellWithCoordinatesWithinTwoToThe62IsMeasurable) {
    // Corners drawn from the extremes of the documented box and from points well inside it, in
    // every order; the worst case is two corners at opposite corners of the box.
    const float e = std::ldexp(1.0f, 62);
    const float values[] = {-e, e, 0.0f, 0.5f * e, -0.75f * e};
    std::vector<vector3> points;
    for (float x : values) {
        for (float y : values) {
            for (float z : {-e, e}) points.emplace_back(x, y, z);
        }
    }
    int checked = 0;
    for (std::size_t i = 0; i < points.size(); i += 3) {
        for (std::size_t j = 1; j < points.size(); j += 5) {
            for (std::size_t k = 2; k < points.size(); k += 7) {
                const vector3 &a = points[i], &b = points[j], &c = points[k];
                if (a == b || b == c || c == a) continue;
                ASSERT_TRUE(NavCell::isMeasurable(a, b, c)) << i << " " << j << " " << k;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

}  // namespace

// line2: the normal to the right of travel and its cache, side classification with its
// tolerance boundaries, and every kind of segment crossing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "math/line2.h"

namespace {

// Comparisons with NaN are false, so the rows and segments built from it show which result is left
// when every range or tolerance test fails.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Exact equality works here because the segments lie along the axes with lengths 1, 2, 4 and 10,
// so scaling to unit length leaves no rounding error. West, for example, runs from (3,1) to
// (-1,1): the direction is (-1,0), and turning it clockwise as (dir.y, -dir.x) gives (0,1).
TEST(Line2Normal, PointsToTheRightOfTravel) {
    struct Row {
        const char* name;
        vector2 a, b, normal;
    };
    const Row rows[] = {
        {"east", {0, 0}, {1, 0}, {0, -1}},
        {"north", {0, 0}, {0, 2}, {1, 0}},
        {"west", {3, 1}, {-1, 1}, {0, 1}},
        {"south", {2, 5}, {2, -5}, {-1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        line2 line(row.a, row.b);
        EXPECT_EQ(line.normal(), row.normal);
        EXPECT_EQ(line.pointA(), row.a);
        EXPECT_EQ(line.pointB(), row.b);
    }
}

// A 3-4-5 triangle: the step (3,4) has length 5, so the direction is (0.6, 0.8) and the normal
// (0.8, -0.6). Those fractions have no exact float, hence the tolerant comparison with the
// literals.
TEST(Line2Normal, SlantedSegmentHasUnitNormalTurnedClockwise) {
    line2 line(vector2(1, 1), vector2(4, 5));
    const vector2& n = line.normal();
    EXPECT_FLOAT_EQ(n.x, 0.8f);
    EXPECT_FLOAT_EQ(n.y, -0.6f);
    vector2 dir;
    // direction() fills its argument and returns a reference to that same object, which the
    // address comparison checks.
    EXPECT_EQ(&line.direction(dir), &dir);
    EXPECT_EQ(n, vector2(dir.y, -dir.x));
}

// With a zero normal the distance is a sum of products with zero, so even a point at 1e30 comes
// out at exactly 0 and passes a zero tolerance.
TEST(Line2Normal, ZeroLengthSegmentHasZeroNormalAndEveryPointOnLine) {
    line2 line(vector2(2, 3), vector2(2, 3));
    const vector2 n = line.normal();
    EXPECT_TRUE(n.isZero());
    EXPECT_TRUE(std::signbit(n.y));  // (dir.y, -dir.x) of a zero direction is (0, -0)
    const vector2 points[] = {{2, 3}, {5, -3}, {-1e30f, 1e30f}, {0, 0}};
    for (const vector2& p : points) {
        EXPECT_EQ(line.signedDistance(p), 0.0f);
        EXPECT_EQ(line.classifyPoint(p, 0.0f), OnLine);
    }
}

// The normal is computed once and kept, so each setter has to discard it. After setPointB(0,1) the
// segment runs north with normal (1,0), and (1, 0.5) lies at distance +1; the old normal (0,-1)
// would have put it at -0.5, on the negative side.
TEST(Line2Normal, EveryEndPointChangeClearsTheCache) {
    struct Row {
        const char* name;
        std::function<void(line2&)> change;
        vector2 normal;
        vector2 rightSide;  // a point the new normal puts on the positive side
    };
    const Row rows[] = {
        {"setPointB", [](line2& l) { l.setPointB(vector2(0, 1)); }, {1, 0}, {1, 0.5f}},
        {"setPointA", [](line2& l) { l.setPointA(vector2(2, 0)); }, {0, 1}, {1.5f, 1}},
        {"setPoints",
         [](line2& l) { l.setPoints(vector2(0, 0), vector2(0, -3)); },
         {-1, 0},
         {-1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        line2 line(vector2(0, 0), vector2(1, 0));
        // Without this call the cache would still be empty when the end point changes, and a
        // setter that forgot to clear it would pass.
        ASSERT_EQ(line.normal(), vector2(0, -1));  // fills the cache for the old end points
        row.change(line);
        EXPECT_EQ(line.normal(), row.normal);
        EXPECT_EQ(line.classifyPoint(row.rightSide, 0.0f), PositiveSide);
    }
}

TEST(Line2Classify, SideAndDistanceOfPointsAroundAnEastboundSegment) {
    struct Row {
        vector2 p;
        float distance;
        PointSide side;
    };
    // The normal is (0,-1), so the distance is -y: the point at y = -2 gives +2. The points at x =
    // 7 and x = -4 lie beyond the ends yet count as on the line, since the segment's extent plays
    // no part.
    const Row rows[] = {
        {{0.5f, -2}, 2.0f, PositiveSide},
        {{0.5f, 3}, -3.0f, NegativeSide},
        {{7, 0}, 0.0f, OnLine},
        {{-4, 0}, 0.0f, OnLine},
    };
    for (const Row& row : rows) {
        line2 line(vector2(0, 0), vector2(1, 0));
        EXPECT_EQ(line.signedDistance(row.p), row.distance) << row.p.x << "," << row.p.y;
        line2 fresh(vector2(0, 0), vector2(1, 0));  // classify on a stale cache fills it too
        EXPECT_EQ(fresh.classifyPoint(row.p, 0.0f), row.side) << row.p.x << "," << row.p.y;
    }
}

TEST(Line2Classify, ToleranceBoundariesAreOnLine) {
    struct Row {
        float y;  // signed distance is -y for the eastbound segment
        float tolerance;
        PointSide side;
    };
    // The tolerance itself still counts as on the line: distance 0.5 is OnLine at 0.5 but
    // PositiveSide at 0.4999. The 1e-30 rows show that a zero tolerance allows no hidden slack,
    // and a NaN distance is on neither side, so it ends as OnLine.
    const Row rows[] = {
        {-0.5f, 0.5f, OnLine},         {0.5f, 0.5f, OnLine},           {-0.75f, 0.5f, PositiveSide},
        {0.75f, 0.5f, NegativeSide},   {-0.5f, 0.4999f, PositiveSide}, {0.0f, 0.0f, OnLine},
        {-1e-30f, 0.0f, PositiveSide}, {1e-30f, 0.0f, NegativeSide},   {kNaN, 0.0f, OnLine},
        {kNaN, 1.0f, OnLine},
    };
    line2 line(vector2(0, 0), vector2(1, 0));
    for (const Row& row : rows) {
        EXPECT_EQ(line.classifyPoint(vector2(0.25f, row.y), row.tolerance), row.side)
            << "y " << row.y << " tolerance " << row.tolerance;
    }
}

TEST(Line2Classify, MinusZeroDistanceIsOnLineWithZeroTolerance) {
    line2 line(vector2(0, 0), vector2(1, 0));
    const vector2 p(-1, 0);  // (-1)*0 + 0*(-1) is -0
    // Guards the premise: if the distance were +0, the check below would no longer exercise the
    // negative zero.
    ASSERT_TRUE(std::signbit(line.signedDistance(p)));
    EXPECT_EQ(line.classifyPoint(p, 0.0f), OnLine);
}

// One pair of segments: a1-b1 is the line intersect() is called on, a2-b2 the one passed to it, so
// "this" and "other" in the result refer to them in that order.
struct CrossingRow {
    const char* name;
    vector2 a1, b1, a2, b2;
    LineCrossing result;
    vector2 point;  // expected crossing; ignored for SameLine and Parallel
};

// The result depends on how far along each segment the crossing lies, with 0 and 1 included. In
// "other only" it is at (3,0): 1.5 along the first segment, outside, and 0.5 along the second,
// inside. In "other ends just short" the second needs 1/0.999, just over 1. Without a crossing,
// the first segment's start decides between SameLine and Parallel.
const CrossingRow kCrossings[] = {
    {"both", {0, 0}, {2, 0}, {1, -1}, {1, 1}, CrossOnBoth, {1, 0}},
    {"other only", {0, 0}, {2, 0}, {3, -1}, {3, 1}, CrossOnOther, {3, 0}},
    {"this only", {0, 0}, {2, 0}, {1, 1}, {1, 2}, CrossOnThis, {1, 0}},
    {"outside", {0, 0}, {2, 0}, {3, 1}, {3, 2}, CrossOutside, {3, 0}},
    {"outside behind start", {0, 0}, {2, 0}, {-1, 1}, {-1, 2}, CrossOutside, {-1, 0}},
    {"same line", {0, 0}, {2, 0}, {5, 0}, {6, 0}, SameLine, {0, 0}},
    {"same line reversed", {0, 0}, {2, 0}, {6, 0}, {-5, 0}, SameLine, {0, 0}},
    {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, Parallel, {0, 0}},
    {"touching at this end and other start", {0, 0}, {1, 0}, {1, 0}, {1, 1}, CrossOnBoth, {1, 0}},
    {"touching at both ends", {0, 0}, {1, 0}, {1, 1}, {1, 0}, CrossOnBoth, {1, 0}},
    {"touching at this start", {0, 0}, {1, 0}, {0, -1}, {0, 1}, CrossOnBoth, {0, 0}},
    {"other ends just short", {0, 0}, {2, 0}, {1, 1}, {1, 0.001f}, CrossOnThis, {1, 0}},
    {"diagonal", {0, 0}, {4, 4}, {0, 4}, {4, 0}, CrossOnBoth, {2, 2}},
    {"zero-length this off the other line", {1, 1}, {1, 1}, {0, 0}, {2, 0}, Parallel, {0, 0}},
    {"zero-length this on the other line", {1, 0}, {1, 0}, {0, 0}, {2, 0}, SameLine, {0, 0}},
    // A zero-length other segment spans no direction, so every start lies "on" its line.
    {"zero-length other", {0, 0}, {2, 0}, {1, 1}, {1, 1}, SameLine, {0, 0}},
};

TEST(Line2Intersect, ResultAndCrossingPointForEachKindOfCrossing) {
    // No row expects this value, so a write to the point in the SameLine and Parallel cases would
    // show.
    const vector2 untouched(99, -99);
    for (const CrossingRow& row : kCrossings) {
        SCOPED_TRACE(row.name);
        const line2 self(row.a1, row.b1);
        const line2 other(row.a2, row.b2);
        vector2 point = untouched;
        EXPECT_EQ(self.intersect(other, &point), row.result);
        if (row.result == SameLine || row.result == Parallel) {
            EXPECT_EQ(point, untouched);
        } else {
            EXPECT_EQ(point, row.point);
        }
    }
}

TEST(Line2Intersect, NullPointIsAcceptedForEveryResult) {
    for (const CrossingRow& row : kCrossings) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(line2(row.a1, row.b1).intersect(line2(row.a2, row.b2), nullptr), row.result);
    }
}

// The crossing (3,0) is past the end of the horizontal segment but halfway along the vertical one,
// so exchanging the roles changes the result and leaves the point alone.
TEST(Line2Intersect, SwappingTheSegmentsSwapsOnThisAndOnOther) {
    const line2 horizontal(vector2(0, 0), vector2(2, 0));
    const line2 shortVertical(vector2(3, -1), vector2(3, 1));
    vector2 point;
    EXPECT_EQ(horizontal.intersect(shortVertical, &point), CrossOnOther);
    EXPECT_EQ(shortVertical.intersect(horizontal, &point), CrossOnThis);
    EXPECT_EQ(point, vector2(3, 0));
}

TEST(Line2Intersect, NaNParameterFailsEveryRangeTest) {
    const line2 broken(vector2(0, 0), vector2(kNaN, 0));
    const line2 crossing(vector2(1, -1), vector2(1, 1));
    vector2 point(99, -99);
    // A NaN denominator does not equal zero, so the lines are not taken for parallel, and the NaN
    // positions then fall inside neither segment.
    EXPECT_EQ(broken.intersect(crossing, &point), CrossOutside);
    EXPECT_TRUE(std::isnan(point.x));  // written, as for every non-parallel result
}

}  // namespace

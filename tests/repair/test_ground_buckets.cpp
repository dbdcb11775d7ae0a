// NavGroundBuckets against a scan of every point: each point within reach of a segment is
// visited, and visited once.
#include "repair/NavGroundBuckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Projects the point onto the segment's line and clamps the parameter t to the segment, so past an
// end the distance is to that end. A zero-length segment would divide by zero, so t stays 0 and
// the result is the distance to (ax, ay).
double groundDistanceToSegment(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0.0 ? ((x - ax) * dx + (y - ay) * dy) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

struct BucketCase {
    const char* name;
    double spread;  // points uniform in [0, spread)^2 plus the offset
    double offset;
    double bucketSize;
    // Distance from the segment, inclusive, within which a point has to be visited.
    double reach;
};

class GroundBuckets : public testing::TestWithParam<BucketCase> {};

// The check is one-sided: a point within reach must be visited once, while one beyond it may be
// visited or not, but never twice.
TEST_P(GroundBuckets, VisitEveryPointWithinReachOfASegmentExactlyOnce) {
    const BucketCase& row = GetParam();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> coordinate(0.0, row.spread);
        std::vector<double> xs(300), ys(300);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            xs[i] = row.offset + coordinate(random);
            // A few points on a grid line, where rounding of the bucket bounds matters most.
            ys[i] = i % 7 == 0 ? row.offset + std::floor(coordinate(random))
                               : row.offset + coordinate(random);
        }
        const NavGroundBuckets buckets(xs.data(), ys.data(), xs.size(), row.bucketSize);
        for (int query = 0; query < 40; ++query) {
            double ax = row.offset + coordinate(random), ay = row.offset + coordinate(random);
            double bx = row.offset + coordinate(random), by = row.offset + coordinate(random);
            // Four of every five queries are special shapes; those with query % 5 == 4 keep four
            // random coordinates.
            if (query % 5 == 0) bx = ax;  // vertical
            if (query % 5 == 1) by = ay;  // horizontal
            if (query % 5 == 2) {         // a point
                bx = ax;
                by = ay;
            }
            // Here the distance to point number query is exactly 0, so even the ZeroReach case has
            // a point it must find. The index is in range, as query stays below 40 and there are
            // 300 points.
            if (query % 5 == 3) ax = xs[query], ay = ys[query];  // from a point exactly
            std::vector<int> visits(xs.size(), 0);
            buckets.forEachNearSegment(ax, ay, bx, by, row.reach,
                                       [&](std::size_t i) { ++visits[i]; });
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const bool near =
                    groundDistanceToSegment(xs[i], ys[i], ax, ay, bx, by) <= row.reach;
                EXPECT_TRUE(visits[i] == 1 || (visits[i] == 0 && !near))
                    << row.name << " seed " << seed << " query " << query << " point " << i
                    << " visited " << visits[i] << " times" << (near ? ", within reach" : "");
            }
        }
    }
}

// The cases stretch the ratio of reach to bucket size: 2.0 over 0.3 spans several buckets to each
// side, while a bucket of 100 holds the whole spread of 20. Taken literally, 1e-12 would mean 2e13
// buckets along each axis.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroundBuckets,
    testing::Values(BucketCase{"UnitBuckets", 20.0, 0.0, 1.0, 0.5},
                    BucketCase{"ReachWiderThanABucket", 20.0, 0.0, 0.3, 2.0},
                    BucketCase{"ZeroReach", 20.0, 0.0, 1.0, 0.0},
                    BucketCase{"OneBucketForAll", 20.0, 0.0, 100.0, 1.0},
                    BucketCase{"BucketsTooSmallAreRaised", 20.0, 0.0, 1e-12, 0.01},
                    BucketCase{"FarFromTheOrigin", 20.0, 1e7, 1.0, 0.25}),
    [](const testing::TestParamInfo<BucketCase>& info) { return info.param.name; });

TEST(GroundBucketsEdges, NoPointsVisitNothingAndCoincidentPointsAreAllFound) {
    const NavGroundBuckets none(nullptr, nullptr, 0, 1.0);
    int visits = 0;
    none.forEachNearSegment(0, 0, 1, 1, 1, [&](std::size_t) { ++visits; });
    EXPECT_EQ(visits, 0);

    const std::vector<double> xs(5, 2.0), ys(5, -3.0);
    // Five equal points have no extent in either axis, and the bucket size is 0 as well, so
    // neither gives the grid a usable width.
    const NavGroundBuckets same(xs.data(), ys.data(), xs.size(), 0.0);
    same.forEachNearSegment(2, -3, 2, -3, 0.0, [&](std::size_t) { ++visits; });
    EXPECT_EQ(visits, 5);
    // Unlike the seeded cases, this one demands no visit at all: the points lie about 15 units
    // from the segment.
    visits = 0;
    same.forEachNearSegment(10, 10, 11, 11, 0.5, [&](std::size_t) { ++visits; });
    EXPECT_EQ(visits, 0);
}

}  // namespace

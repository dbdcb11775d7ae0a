// NavQuery's snap limit: an end placed farther than the limit from the point given is an end no
// cell can hold, in every call that places one, single or batched.
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"
#include "query/NavWorkerPool.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The square [0, 10]^2 as two cells at z = 0: (5, 5, 3) is placed at (5, 5, 0), 3 away, and
// (13, 5, 0) at (10, 5, 0), 3 away in the ground plane.
struct SnapScene {
    // Declared before the query, which is constructed from it. The cells are added only in the
    // constructor body, so prepareSurface() has to come after buildTwoCells().
    NavMeshCore mesh;
    NavQuery query{mesh};
    SnapScene() {
        testmesh::buildTwoCells(mesh);
        query.prepareSurface();
    }
};

const vector3 kAbove(5.0f, 5.0f, 3.0f);
const vector3 kBeside(13.0f, 5.0f, 0.0f);
const vector3 kOn(2.0f, 2.0f, 0.0f);

TEST(NavQuerySnap, AnEndExactlyAtTheLimitIsPlacedAndOneBeyondItIsNot) {
    SnapScene s;
    EXPECT_EQ(s.query.maxSnap(), std::numeric_limits<float>::infinity());
    for (const vector3& p : {kAbove, kBeside}) {
        s.query.setMaxSnap(3.0f);
        const NavLocation at = s.query.closestPoint(p);
        ASSERT_NE(at.cell, nullptr);
        // The largest float below 3, so the distance of exactly 3 is now over the limit by the
        // smallest step a float can show.
        s.query.setMaxSnap(std::nextafter(3.0f, 0.0f));
        EXPECT_EQ(s.query.closestPoint(p).cell, nullptr);
        std::vector<vector3> points;
        // The far point is the goal in some of these calls and the start in others, so both ends
        // are held to the limit.
        EXPECT_EQ(s.query.findPath(0, kOn, p, points), NavPathStatus::Unplaceable);
        EXPECT_EQ(s.query.shortestPath(0, p, kOn, points), NavPathStatus::Unplaceable);
        EXPECT_FALSE(s.query.getPath(0, kOn, p, points));
        bool seen = false;
        EXPECT_FALSE(s.query.hasLineOfSight(p, kOn, seen));
        vector3 reached;
        EXPECT_FALSE(s.query.moveAlongSurface(p, kOn, reached));
        // A point on the surface needs no snap at all.
        s.query.setMaxSnap(0.0f);
        EXPECT_NE(s.query.closestPoint(kOn).cell, nullptr);
        EXPECT_EQ(s.query.closestPoint(p).cell, nullptr);
    }
}

TEST(NavQuerySnap, BatchesMarkTheEndsBeyondTheLimitAndAnswerTheRestAsWithout) {
    SnapScene s;
    NavWorkerPool pool(3);
    const std::vector<vector3> starts = {kOn, kAbove, kBeside, kOn};
    const std::vector<vector3> ends = {kAbove, kOn, kOn, vector3(8.0f, 9.0f, 0.0f)};
    // Only the starts go to closestPointBatch, while surfacePathBatch places both ends of each
    // pair. The first three outputs are sized beforehand because the batches write them through
    // raw pointers.
    auto run = [&](float limit, std::vector<vector3>& placed, std::vector<std::int32_t>& cells,
                   std::vector<std::int8_t>& status, std::vector<vector3>& points) {
        s.query.setMaxSnap(limit);
        placed.resize(starts.size());
        cells.resize(starts.size());
        status.resize(starts.size());
        std::vector<std::int64_t> offsets;
        s.query.closestPointBatch(pool, starts.data(), starts.size(), placed.data(), cells.data());
        s.query.surfacePathBatch(pool, false, NavFilter(), starts.data(), ends.data(), starts.size(), points,
                                 offsets, status.data());
    };
    std::vector<vector3> placed, points, freePlaced, freePoints;
    std::vector<std::int32_t> cells, freeCells;
    std::vector<std::int8_t> status, freeStatus;
    // The far points lie 3 away, so a limit of 2 refuses them and infinity lets them all through.
    run(2.0f, placed, cells, status, points);
    run(std::numeric_limits<float>::infinity(), freePlaced, freeCells, freeStatus, freePoints);
    // Entry 0 keeps its cell because its start is kOn; its far end shows only in the path status
    // below.
    EXPECT_EQ(cells, (std::vector<std::int32_t>{freeCells[0], -1, -1, freeCells[3]}));
    // A start that is not placed comes back as NaN, which equals nothing, itself included, so it
    // is tested with isnan.
    EXPECT_TRUE(std::isnan(placed[1].x) && std::isnan(placed[2].z));
    EXPECT_EQ(placed[0], freePlaced[0]);
    // Pairs 0 to 2 each have one end 3 away and get -1; pair 3 has both ends on the square and
    // gets 1, as without a limit.
    EXPECT_EQ(status, (std::vector<std::int8_t>{-1, -1, -1, 1}));
    EXPECT_EQ(freeStatus, (std::vector<std::int8_t>{1, 1, 1, 1}));
}

}  // namespace

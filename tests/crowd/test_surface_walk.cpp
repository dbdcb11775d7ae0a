// Motion over the surface: a clear segment is walked to its end, a wall stops or slides the
// motion with no pull toward any cell's centre, and wherever a walk ends its cell's column holds
// it, on a floor that never changes.
#include "crowd/NavSurfaceWalk.h"
#include "crowd/NavWallIndex.h"
#include "query/NavWorkerPool.h"
#include "tests/crowd/crowd_scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using crowdscene::addLCorridor;
using crowdscene::addRoom;

NavCell* cellAt(const NavMeshCore& mesh, float x, float y, float z = 0.0f) {
    return mesh.findClosestCell(vector3(x, y, z));
}

TEST(SurfaceWalk, SlidesAlongAWallWithoutDriftingInward) {
    NavMeshCore mesh;
    addRoom(mesh, 10, 10);
    mesh.linkCells();
    struct Row {
        const char* name;
        vector2 from, motion, expected;
    };
    const Row rows[] = {
        {"clear diagonal", {2.5f, 2.5f}, {3.0f, 4.0f}, {5.5f, 6.5f}},
        {"into the floor wall", {5.25f, 0.5f}, {1.0f, -2.0f}, {6.25f, 0.0f}},
        {"into the right wall", {9.5f, 3.25f}, {2.0f, 1.0f}, {10.0f, 4.25f}},
        {"into a room corner", {9.5f, 9.5f}, {3.0f, 2.0f}, {10.0f, 10.0f}},
        {"straight at a wall", {5.0f, 5.0f}, {0.0f, 20.0f}, {5.0f, 10.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NavSurfaceMove m = walkOnSurface(cellAt(mesh, row.from.x, row.from.y), row.from,
                                               row.motion, row.motion, 8);
        EXPECT_NEAR(m.position.x, row.expected.x, 1e-5f);
        EXPECT_NEAR(m.position.y, row.expected.y, 1e-5f);
        EXPECT_TRUE(isInColumn(*m.cell, m.position));
    }
    // The velocity loses exactly its part into the wall.
    const NavSurfaceMove m = walkOnSurface(cellAt(mesh, 5.25f, 0.5f), vector2(5.25f, 0.5f),
                                           vector2(1.0f, -2.0f), vector2(3.0f, -6.0f), 8);
    EXPECT_TRUE(m.blocked);
    EXPECT_NEAR(m.velocity.x, 3.0f, 1e-6f);
    EXPECT_NEAR(m.velocity.y, 0.0f, 1e-6f);
}

TEST(SurfaceWalk, SeededMotionsEndOnTheSurfaceOfTheirOwnFloor) {
    // The L corridor on two floors, 3 apart, plus a counter-clockwise cell overlapping it that
    // holds no point: no walk may step onto it or onto the other floor.
    NavMeshCore mesh;
    addLCorridor(mesh);
    crowdscene::addSquares(mesh, 10, 10, 3.0f, [](int i, int j) { return j < 2 || i >= 8; });
    mesh.addCell(vector3(1, 0.5f, 0), vector3(3, 0.5f, 0), vector3(1, 1.5f, 0));
    mesh.linkCells();
    std::mt19937 engine(3);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(engine() % 1000000) / 1000000.0f;
    };
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const float z = round % 2 == 0 ? 0.0f : 3.0f;
        const vector2 from = engine() % 2 == 0 ? vector2(uniform(0, 10), uniform(0, 2))
                                               : vector2(uniform(8, 10), uniform(0, 10));
        // Points on corners and edges come up often: whole and half numbers.
        const vector2 start = round % 5 == 0 ? vector2(std::round(from.x * 2) / 2, std::round(from.y * 2) / 2) : from;
        NavCell* cell = cellAt(mesh, start.x, start.y, z);
        ASSERT_NE(cell, nullptr);
        const vector2 begin = keepInColumn(*cell, start);
        const vector2 motion(uniform(-15, 15), uniform(-15, 15));
        const NavSurfaceMove m = walkOnSurface(cell, begin, motion, motion, round % 3 == 0 ? 0 : 8);
        ASSERT_TRUE(canHoldPoints(*m.cell));
        EXPECT_TRUE(isInColumn(*m.cell, m.position));
        EXPECT_EQ(m.cell->vertex(0).z, z);
        // Inside the corridor's outline (walls are never crossed), up to the column test's own
        // rounding at a corner.
        const float e = 1e-6f;
        const vector2 q = m.position;
        const bool inBottom = q.y >= -e && q.y <= 2 + e && q.x >= -e && q.x <= 10 + e;
        const bool inSide = q.x >= 8 - e && q.x <= 10 + e && q.y >= -e && q.y <= 10 + e;
        EXPECT_TRUE(inBottom || inSide) << m.position.x << " " << m.position.y;
        // A motion that stays inside one arm is walked to its end.
        const vector2 end = begin + motion;
        const bool sameArmBottom = begin.y <= 2 && end.y >= 0 && end.y <= 2 && end.x >= 0 && end.x <= 10 && begin.y >= 0;
        if (sameArmBottom && !m.blocked) {
            EXPECT_NEAR(m.position.x, end.x, 1e-4f);
            EXPECT_NEAR(m.position.y, end.y, 1e-4f);
        }
        if (sameArmBottom && end.y > 1e-3f && end.y < 2 - 1e-3f && end.x > 1e-3f && end.x < 10 - 1e-3f) {
            EXPECT_FALSE(m.blocked);
        }
    }
}

TEST(SurfaceWalk, SightStopsAtTheInnerCornerOfTheL) {
    NavMeshCore mesh;
    addLCorridor(mesh);
    mesh.linkCells();
    NavCell* start = cellAt(mesh, 1.0f, 1.0f);
    EXPECT_TRUE(canSeeOnSurface(start, vector2(1, 1), vector2(8, 2), 0.01f));  // corner on the wall
    EXPECT_TRUE(canSeeOnSurface(start, vector2(1, 1), vector2(9.5f, 1.5f), 0.0f));
    EXPECT_FALSE(canSeeOnSurface(start, vector2(1, 1), vector2(9, 9), 0.01f));
}

TEST(WallIndex, ListsTheFacingWallsWithinRangeOfTheAgentsOwnFloor) {
    // The L alone gives the oracle: every wall of it that faces the point and comes within range.
    // The index of two Ls stacked 3 apart must find exactly those on either floor, none of the
    // other floor's walls straight above or below.
    NavMeshCore single;
    addLCorridor(single);
    single.linkCells();
    const std::vector<NavWall> all = crowdscene::wallsOf(single);
    NavMeshCore stacked;
    addLCorridor(stacked);
    crowdscene::addSquares(stacked, 10, 10, 3.0f, [](int i, int j) { return j < 2 || i >= 8; });
    stacked.linkCells();
    NavWorkerPool pool(3);
    NavWallIndex index;
    index.build(stacked, 3.0f, pool);
    EXPECT_EQ(index.cellCount(), stacked.cellCount());
    for (const float z : {0.0f, 3.0f}) {
        for (const vector2 p : {vector2(7.5f, 1.5f), vector2(9, 5), vector2(0.25f, 0.25f), vector2(8, 2), vector2(10, 0.5f)}) {
            const NavCell* cell = cellAt(stacked, p.x, p.y, z);
            ASSERT_EQ(cell->cellPlane().heightAt(p.x, p.y), z);
            for (const float range : {0.5f, 1.2f, 3.0f}) {
                std::size_t found = 0, expected = 0;
                for (const NavWall* w = index.begin(*cell); w != index.end(*cell); ++w) found += NavWallIndex::faces(*w, p, range);
                for (const NavWall& w : all) {
                    const bool facing = dot(p - w.pointA, w.outwardNormal) <= 0.0f;
                    if (facing && crowdscene::distanceToSegment(p, w.pointA, w.pointB) < range) ++expected;
                }
                EXPECT_EQ(found, expected) << p.x << " " << p.y << " " << z << " " << range;
            }
        }
    }
}

}  // namespace

// The bake layer through its own API: corners shared exactly, the same triangles however the
// tiles are run, the memory estimate above what the bake holds, and the degenerate inputs.
#include "bake/NavBake.h"
#include "bake/NavBakeIslands.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

namespace {

/// A level as exporters write it: faces counter-clockwise seen from the side they face, z up.
struct Level {
    // Three doubles per corner and three indices per triangle, both flat. Corners are never reused
    // between quads, so a box adds 24 vertices and equal positions occur under different indices.
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;

    // Splits the quad along a-c into (a, b, c) and (a, c, d), which keeps the winding of the four
    // corners. They must run counter-clockwise seen from the side the quad faces.
    void quad(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c,
              std::array<double, 3> d) {
        const std::uint32_t base = static_cast<std::uint32_t>(vertices.size() / 3);
        for (const auto& p : {a, b, c, d}) vertices.insert(vertices.end(), p.begin(), p.end());
        triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Faces up only while x0 < x1 and y0 < y1; swapping one pair turns it over.
    void floor(double x0, double y0, double x1, double y1, double z) {
        quad({x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z});
    }
    void box(double x0, double y0, double z0, double x1, double y1, double z1) {
        const std::array<std::array<double, 3>, 8> p = {{{x0, y0, z0},
                                                         {x1, y0, z0},
                                                         {x1, y1, z0},
                                                         {x0, y1, z0},
                                                         {x0, y0, z1},
                                                         {x1, y0, z1},
                                                         {x1, y1, z1},
                                                         {x0, y1, z1}}};
        // Indices 0 to 3 run round the bottom and 4 to 7 lie above them. Each row winds so that
        // its quad faces out of the box: {3, 2, 1, 0} reverses the bottom ring to face down.
        const int faces[6][4] = {{4, 5, 6, 7}, {3, 2, 1, 0}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& f : faces) quad(p[f[0]], p[f[1]], p[f[2]], p[f[3]]);
    }
    // The result only points into this level's vectors, so the level must outlive it and must not
    // grow while it is in use.
    NavBakeInput input() const {
        NavBakeInput in;
        in.vertices = vertices.data();
        in.vertexCount = vertices.size() / 3;
        in.triangles = triangles.data();
        in.triangleCount = triangles.size() / 3;
        return in;
    }
};

/// A floor with boxes of several heights, one of them low enough to step onto, and a slab.
Level roomWithBoxes() {
    Level level;
    level.floor(0, 0, 16, 12, 0);
    level.box(2, 2, 0, 5, 6, 1.6);
    level.box(7, 1, 0, 11, 4, 0.3);
    level.box(9, 6, 0, 14, 10, 2.4);
    level.box(1, 8, 2.6, 6, 11, 2.8);
    return level;
}

// The values returned are the resolved ones, so a test can read a field such as minRegionArea from
// them directly.
NavBakeSettings settingsWith(double tileSize) {
    NavBakeSettings s;
    s.agentRadius = 0.4;
    s.cellSize = 0.2;
    s.cellHeight = 0.1;
    s.tileSize = tileSize;
    return resolvedBakeSettings(s);
}

// The plan is made from the same input, settings and worker count that the bake then gets. Without
// a parallelFor the call passes an empty function.
NavBakeResult bakeOf(const Level& level, const NavBakeSettings& settings,
                     const NavParallelFor& parallelFor = {}, unsigned workers = 1) {
    const NavBakeInput input = level.input();
    return bakeWalkableSurface(input, settings, planBake(input, settings, workers), parallelFor, workers);
}

/// Runs the tiles on `threads` threads, each taking every threads-th tile.
NavParallelFor threadsOf(unsigned threads) {
    // With 5 tiles on 2 threads, one takes 0, 2, 4 and the other 1, 3. No index is handed out
    // twice, and a thread whose number is not below count runs nothing.
    return [threads](std::size_t count, const std::function<void(std::size_t)>& body) {
        std::vector<std::thread> running;
        for (unsigned t = 0; t < threads; ++t) {
            // t is copied because the loop goes on changing it; count and body can be held by
            // reference since every thread is joined before the call returns.
            running.emplace_back([&, t] {
                for (std::size_t i = t; i < count; i += threads) body(i);
            });
        }
        for (std::thread& t : running) t.join();
    };
}

}  // namespace

TEST(Bake, NeighbouringCellsShareBothCornersOfEverySideInside) {
    for (const double tile : {kBakeDefault, 2.6, 5.0}) {
        SCOPED_TRACE(tile);
        const NavBakeResult result = bakeOf(roomWithBoxes(), settingsWith(tile));
        // Without this an empty bake would pass every loop below.
        ASSERT_GT(result.triangles.size(), 0u);
        // Each side appears once or twice, twice only in opposite directions (clockwise cells
        // meet that way), and no corner lies inside another cell's side: no T-junction.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
        const std::size_t n = result.triangles.size() / 3;
        for (std::size_t t = 0; t < n; ++t) {
            for (int k = 0; k < 3; ++k) {
                // The key keeps the direction: triangle (4, 7, 9) adds 4-7, 7-9 and 9-4, and its
                // neighbour over 4-7 must add 7-4.
                ++sides[{result.triangles[3 * t + k], result.triangles[3 * t + (k + 1) % 3]}];
            }
        }
        const auto& v = result.vertices;
        for (const auto& [side, count] : sides) {
            EXPECT_EQ(count, 1);
            const auto [a, b] = side;
            // The opposite side exists, so two cells share both corners by index and nothing more
            // needs checking.
            if (sides.count({b, a}) != 0) continue;
            // A side on the outline: no other corner of the same height lies strictly on it.
            for (std::size_t c = 0; c < v.size() / 3; ++c) {
                // Sides whose ends differ in height are left out of the check altogether, as are
                // corners at another height.
                if (c == a || c == b || v[3 * c + 2] != v[3 * a + 2] || v[3 * a + 2] != v[3 * b + 2])
                    continue;
                // Zero when c lies on the line through a and b. For a (0, 0), b (4, 0) and c (1,
                // 0), cross is 0, along is 4 and length2 is 16, so c would split the side and the
                // test fails.
                const double cross = (v[3 * b] - v[3 * a]) * (v[3 * c + 1] - v[3 * a + 1]) -
                                     (v[3 * b + 1] - v[3 * a + 1]) * (v[3 * c] - v[3 * a]);
                const double along = (v[3 * c] - v[3 * a]) * (v[3 * b] - v[3 * a]) +
                                     (v[3 * c + 1] - v[3 * a + 1]) * (v[3 * b + 1] - v[3 * a + 1]);
                const double length2 = (v[3 * b] - v[3 * a]) * (v[3 * b] - v[3 * a]) +
                                       (v[3 * b + 1] - v[3 * a + 1]) * (v[3 * b + 1] - v[3 * a + 1]);
                EXPECT_FALSE(cross == 0.0 && along > 0.0 && along < length2)
                    << "corner " << c << " on side " << a << "-" << b;
            }
        }
        // Every cell runs clockwise with x right and y up.
        for (std::size_t t = 0; t < n; ++t) {
            const float* p = &v[3 * result.triangles[3 * t]];
            const float* q = &v[3 * result.triangles[3 * t + 1]];
            const float* r = &v[3 * result.triangles[3 * t + 2]];
            // For p (0, 0), q (0, 1) and r (1, 0), a clockwise cell, this gives -1. A cell without
            // area gives 0 and fails too.
            EXPECT_LT((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]), 0.0f);
        }
    }
}

TEST(Bake, TilesGiveTheSameTrianglesOnAnyNumberOfThreads) {
    const Level level = roomWithBoxes();
    const NavBakeSettings settings = settingsWith(2.0);
    const NavBakeResult serial = bakeOf(level, settings);
    for (const unsigned threads : {2u, 5u}) {
        const NavBakeResult threaded = bakeOf(level, settings, threadsOf(threads), threads);
        // Vectors are compared element by element, so the order of corners and cells must not
        // depend on which tile finishes first.
        EXPECT_EQ(threaded.vertices, serial.vertices);
        EXPECT_EQ(threaded.triangles, serial.triangles);
        EXPECT_EQ(threaded.islands, serial.islands);
    }
}

TEST(Bake, TheEstimateCoversWhatTheBakeHolds) {
    const Level level = roomWithBoxes();
    for (const double tile : {kBakeDefault, 3.0}) {
        const NavBakeSettings settings = settingsWith(tile);
        const NavBakeInput input = level.input();
        const NavBakePlan plan = planBake(input, settings, 4);
        const NavBakeResult result = bakeWalkableSurface(input, settings, plan, threadsOf(4), 4);
        // A peak of zero would meet the bound below without showing anything.
        EXPECT_GT(result.report.peakBytes, 0.0);
        EXPECT_LE(result.report.peakBytes, plan.estimatedBytes);
    }
}

TEST(Bake, AreaIdsFollowTheFacesTheCellsStandOn) {
    Level level;
    level.floor(0, 0, 6, 6, 0);
    level.floor(6, 0, 12, 6, 0);
    std::vector<std::uint8_t> areas(level.triangles.size() / 3, 0);
    // There is one area per input triangle and each floor adds two, so 2 and 3 are the second
    // floor, from x = 6 on.
    areas[2] = areas[3] = 7;
    NavBakeInput input = level.input();
    input.areas = areas.data();
    const NavBakeSettings settings = settingsWith(kBakeDefault);
    const NavBakeResult result = bakeWalkableSurface(input, settings, planBake(input, settings, 1));
    ASSERT_FALSE(result.areas.empty());
    for (std::size_t t = 0; t < result.areas.size(); ++t) {
        const float x = result.vertices[3 * result.triangles[3 * t]];
        // The mean of the corners decides the side even when a cell touches the border: x values
        // 6, 6 and 9 give 7, hence area 7, while 3, 6 and 6 give 5, hence area 0.
        const float centre = (x + result.vertices[3 * result.triangles[3 * t + 1]] +
                              result.vertices[3 * result.triangles[3 * t + 2]]) /
                             3.0f;
        EXPECT_EQ(result.areas[t], centre > 6.0f ? 7 : 0);
    }
}

TEST(Bake, EmptyAndFlatInputsBakeNothing) {
    Level empty;
    const NavBakeSettings settings = settingsWith(kBakeDefault);
    // Both counts are zero here, and data() of an empty vector may be null.
    EXPECT_TRUE(bakeOf(empty, settings).triangles.empty());
    Level upright;  // one wall and nothing to stand on
    upright.quad({0, 0, 0}, {4, 0, 0}, {4, 0, 3}, {0, 0, 3});
    EXPECT_TRUE(bakeOf(upright, settings).triangles.empty());
    Level facingDown;  // a floor wound the wrong way faces down
    facingDown.quad({0, 0, 0}, {0, 6, 0}, {6, 6, 0}, {6, 0, 0});
    EXPECT_TRUE(bakeOf(facingDown, settings).triangles.empty());
}

TEST(Bake, AGridTooLargeToIndexIsEstimatedAsInfinite) {
    Level huge;
    huge.floor(0, 0, 1e30, 1e30, 0);
    const NavBakeInput input = huge.input();
    // At a cell size of 0.2 each axis would need about 5e30 cells, beyond any 64-bit index. Only
    // the plan is made; nothing is baked.
    EXPECT_TRUE(std::isinf(planBake(input, settingsWith(kBakeDefault), 1).estimatedBytes));
}

TEST(Bake, TiledPiecesAreThePiecesOfThePassOverEveryEdge) {
    // Tiles join their pieces over the sides on their edges only; the plain pass over every
    // side of the joined triangles is the oracle, for the filter by area and the numbering.
    Level level = roomWithBoxes();
    level.box(12.4, 0.4, 0, 14.4, 2.4, 1.0);  // a top too small to keep
    for (const double tile : {kBakeDefault, 1.4, 2.6, 5.0}) {
        SCOPED_TRACE(tile);
        NavBakeSettings keepAll = settingsWith(tile);
        // Set after the settings were resolved, so the zero reaches the bake as it stands and no
        // piece is dropped for its area.
        keepAll.minRegionArea = 0.0;
        const NavBakeResult all = bakeOf(level, keepAll, threadsOf(3), 3);
        const NavBakeResult filtered = bakeOf(level, settingsWith(tile), threadsOf(3), 3);
        NavBakedSurface oracle;
        oracle.vertices = all.vertices;
        oracle.triangles = all.triangles;
        // Grounds hold the area plus one, so area 0 becomes 1.
        for (const std::uint8_t a : all.areas) oracle.grounds.push_back(static_cast<std::uint16_t>(a + 1));
        oracle.latticeX.assign(all.vertices.size() / 3, 0);
        oracle.latticeY.assign(all.vertices.size() / 3, 0);
        std::vector<std::int32_t> allIslands;
        // A minimum of zero must come first: it numbers the pieces while all are still there, to
        // compare with the unfiltered bake. The next call filters this same surface in place.
        keepLargeIslands(oracle, 0.0, allIslands);
        EXPECT_EQ(allIslands, all.islands);
        std::vector<std::int32_t> islands;
        keepLargeIslands(oracle, settingsWith(tile).minRegionArea, islands);
        EXPECT_EQ(oracle.vertices, filtered.vertices);
        EXPECT_EQ(oracle.triangles, filtered.triangles);
        EXPECT_EQ(islands, filtered.islands);
        // Shows that the filter did remove a piece; otherwise the comparisons above would hold for
        // a filter that does nothing.
        EXPECT_LT(filtered.report.islands, all.report.islands);
    }
}

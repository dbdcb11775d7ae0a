// The disc's searches with what they keep between calls (the tangents between corners and their
// room per radius, the states' angles, the walls whose boxes lie far from a segment) held to the
// straightforward searches bit for bit, on seeded meshes of rooms, corridors and stacked floors.
#include "query/NavClearance.h"
#include "query/NavDiscSearch.h"
#include "query/NavIslands.h"
#include "tests/support/surface_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace surfacemesh;

/// Builds seeded mesh number `kind` (0 pillar rooms, 1 corridor, 2 stacked floors).
void buildSeeded(NavMeshCore& mesh, int kind, std::uint32_t seed) {
    if (kind == 0) buildPillarRooms(mesh, seed);
    if (kind == 1) buildCorridor(mesh, seed);
    if (kind == 2) buildStackedFloors(mesh, seed);
}

NavPoint2 ground(const vector3& p) { return NavPoint2{p.x, p.y}; }

TEST(DiscKept, SegmentTestsAnswerAsEveryWallsFullDistance) {
    // Segments between random points, and along the walls' own lines (where the boxes of a
    // segment and a wall beyond it are apart while the segments are collinear).
    int clear = 0, blocked = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            NavMeshCore mesh;
            buildSeeded(mesh, kind, seed);
            const NavIslands pieces(mesh);
            const NavClearance clearance(mesh, pieces);
            std::mt19937 rng(seed * 31u + static_cast<std::uint32_t>(kind));
            for (int i = 0; i < 3000; ++i) {
                const NavCell& from = *randomWalkableCell(mesh, rng);
                NavPoint2 p = ground(randomPointIn(from, rng)), q = ground(randomPointIn(*randomWalkableCell(mesh, rng), rng));
                if (i % 3 == 0 && !clearance.walls().empty()) {
                    const NavClearance::Wall& w = clearance.walls()[below(rng, static_cast<std::uint32_t>(clearance.walls().size()))];
                    const double s = 1.0 + 3.0 * unit(rng), t = s + 4.0 * unit(rng);
                    p = NavPoint2{w.from.x + s * (w.to.x - w.from.x), w.from.y + s * (w.to.y - w.from.y)};
                    q = NavPoint2{w.from.x + t * (w.to.x - w.from.x), w.from.y + t * (w.to.y - w.from.y)};
                }
                const double r = 0.02 + 1.2 * unit(rng);
                const std::int32_t piece = pieces.islandOfCell(from.index());
                const bool fast = clearance.segmentClear(p, q, r, piece);
                ASSERT_EQ(fast, clearance.segmentClearPlain(p, q, r, piece)) << kind << " " << seed << " " << i;
                (fast ? clear : blocked) += 1;
            }
        }
    }
    EXPECT_GT(clear, 1000);
    EXPECT_GT(blocked, 1000);
}

TEST(DiscKept, ArcTestsAnswerAsEveryWallsFullDistance) {
    // Arcs about every corner, of random starts and sweeps within and beyond the corner's own,
    // radii from a tenth to more than a square.
    int clear = 0, blocked = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            NavMeshCore mesh;
            buildSeeded(mesh, kind, seed);
            const NavIslands pieces(mesh);
            const NavClearance clearance(mesh, pieces);
            std::mt19937 rng(seed * 13u + static_cast<std::uint32_t>(kind));
            for (std::size_t c = 0; c < clearance.corners().size(); ++c) {
                const NavClearance::Corner& corner = clearance.corners()[c];
                for (int k = 0; k < 6; ++k) {
                    const double r = 0.1 + 1.3 * unit(rng);
                    const double from = std::atan2(corner.first.y, corner.first.x) + (unit(rng) - 0.3) * corner.span;
                    const double sweep = 1.4 * unit(rng) * corner.span;
                    const std::int32_t corner32 = static_cast<std::int32_t>(c);
                    const bool fast = clearance.arcClear(corner32, from, sweep, r, corner.piece);
                    ASSERT_EQ(fast, clearance.arcClearPlain(corner32, from, sweep, r, corner.piece)) << c << " " << k;
                    (fast ? clear : blocked) += 1;
                }
            }
        }
    }
    EXPECT_GT(clear, 500);
    EXPECT_GT(blocked, 500);
}

TEST(DiscKept, SearchesWithKeptTangentsAnswerAsPlainSearches) {
    // One search object keeps its tangents over every pair and radius of a mesh (radii repeat,
    // so kept tangents are read again, and change, so they are dropped); the plain one works
    // everything out afresh. Every answer, reached or not, the same bits.
    int reached = 0, notReached = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            NavMeshCore mesh;
            buildSeeded(mesh, kind, seed);
            const NavIslands pieces(mesh);
            const NavClearance clearance(mesh, pieces);
            NavDiscSearch kept, plain;
            plain.setPlain(true);
            std::mt19937 rng(seed * 7u + static_cast<std::uint32_t>(kind));
            const double radii[] = {0.2, 0.35, 0.2, 0.49, 0.51, 0.35, 0.8};
            std::vector<NavPoint2> a, b;
            for (int i = 0; i < 140; ++i) {
                const double r = radii[(i / 10) % 7];
                const NavCell& from = *randomWalkableCell(mesh, rng);
                const NavCell& to = *randomWalkableCell(mesh, rng);
                const NavPoint2 start = ground(randomPointIn(from, rng)), goal = ground(randomPointIn(to, rng));
                const std::int32_t piece = pieces.islandOfCell(from.index());
                if (piece != pieces.islandOfCell(to.index())) continue;
                if (!clearance.segmentClear(start, start, r, piece) || !clearance.segmentClear(goal, goal, r, piece)) {
                    continue;
                }
                const std::int32_t startCell = static_cast<std::int32_t>(from.index());
                const bool found = kept.findShortest(clearance, piece, start, startCell, goal, r, r / 1000.0, a);
                ASSERT_EQ(found, plain.findShortest(clearance, piece, start, startCell, goal, r, r / 1000.0, b))
                    << kind << " " << seed << " " << i;
                ASSERT_EQ(a.size(), b.size()) << kind << " " << seed << " " << i;
                EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(NavPoint2)), 0) << kind << " " << seed << " " << i;
                EXPECT_EQ(kept.lastExpansions(), plain.lastExpansions());
                (found ? reached : notReached) += 1;
            }
        }
    }
    EXPECT_GT(reached, 300);
    EXPECT_GT(notReached, 10);
}

}  // namespace

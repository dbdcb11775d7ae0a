// The corridor search reading its side midpoints and lengths from a table made once per mesh
// version (NavCellCrossings) against the same search working them out on each step: the same
// corridor and the same cost, bit for bit, on the level meshes' query pairs and on seeded meshes
// with random areas and closed cells; and sight and motion, which place each end once, against
// the same calls made step by step as they were before.
#include "query/NavCorridorSearch.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "query/NavQuery.h"
#include "query/NavSegmentWalk.h"
#include "query/NavSurface.h"

#include "tests/support/level_files.h"
#include "tests/support/surface_meshes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the bit pattern of a double as an integer, so that comparing two costs through it is
// stricter than ==: 0.0 and -0.0 compare as different, and a NaN matches only the same NaN.
// Copying the bytes is the defined way to read them as another type; a pointer cast would break
// the aliasing rules.
std::uint64_t bitsOf(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

/// Runs both searches for the pair; returns whether a corridor was found, which it is exactly
/// when both ends lie on one piece of the surface.
bool expectSameCorridor(const NavMeshCore& mesh, const NavIslands& sides, const NavFilter& filter,
                        const NavCellCrossings& crossings, const NavQuery& query, const vector3& a,
                        const vector3& b) {
    const NavLocation from = query.placePoint(a), to = query.placePoint(b);
    // A pair with an end that found no cell leaves here before any check and counts as not found.
    // The callers therefore can't take a false return as proof that the two searches were
    // compared.
    if (from.cell == nullptr || to.cell == nullptr) return false;
    // The islands give an answer that uses neither search, so two searches that fail in the same
    // wrong way are still caught. This holds only while the caller builds the islands from the
    // cells usable under the same filter.
    const bool onePiece = sides.islandOfCell(from.cell->index()) == sides.islandOfCell(to.cell->index());
    // Each run gets its own search object, so neither can pick up working state from the other,
    // and both costs can still be read after both runs.
    NavCorridorSearch plain, tabled;
    std::vector<const NavCell*> expected, found;
    const bool plainFound = plain.find(mesh, sides, filter, from.cell, from.point, to.cell, to.point, expected);
    // The arguments are those of the plain run but for the table at the end, so any difference in
    // the results comes from reading the crossings there.
    const bool tabledFound =
        tabled.find(mesh, sides, filter, from.cell, from.point, to.cell, to.point, found, &crossings);
    EXPECT_EQ(plainFound, onePiece);
    EXPECT_EQ(tabledFound, plainFound);
    // The elements are cell pointers, so this asks for the same cells in the same order. It and
    // the cost check also run when no corridor was found: what a failed search leaves behind has
    // to agree too.
    EXPECT_EQ(found, expected);
    EXPECT_EQ(bitsOf(tabled.lastCost()), bitsOf(plain.lastCost()));
    return plainFound;
}

TEST(CorridorCrossings, TheLevelPairsGetTheCorridorAndCostOfTheSearchWithoutTheTable) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    if (dir.empty()) GTEST_SKIP() << "the shared level meshes are not there";
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        SCOPED_TRACE(name);
        std::vector<vector3> vertices, starts, ends;
        std::vector<std::uint32_t> corners;
        ASSERT_TRUE(levels::readObj(dir + "/" + name + ".obj", vertices, corners));
        ASSERT_TRUE(levels::readQueries(dir + "/" + name + ".queries.txt", starts, ends));
        NavMeshCore mesh;
        // Every three corner indices make one cell, in file order. The bound drops an incomplete
        // last group: with 7 indices, f takes the values 0 and 3, and the seventh index is not
        // used.
        for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
            mesh.addCell(vertices[corners[f]], vertices[corners[f + 1]], vertices[corners[f + 2]]);
        }
        mesh.linkCells();
        const NavFilter filter;
        std::vector<std::uint8_t> usable;
        usableCells(mesh, filter, usable);
        // The usable flags and the islands are worked out after linking and from the same filter
        // that both searches get, which the one-piece check in expectSameCorridor depends on.
        const NavIslands sides(mesh, usable.data());
        NavCellCrossings crossings;
        crossings.build(mesh);
        NavQuery query(mesh);
        query.prepareSurface(filter);
        std::size_t found = 0;
        for (std::size_t q = 0; q < starts.size(); ++q) {
            found += expectSameCorridor(mesh, sides, filter, crossings, query, starts[q], ends[q]) ? 1 : 0;
            // The checks in expectSameCorridor record a failure without stopping, so the test
            // looks for one after each pair and ends at the first, naming the pair.
            if (HasFailure()) FAIL() << "pair " << q;
        }
        // Keeps the test from passing on nothing, since pairs that were not placed or have no
        // corridor return false without failing.
        EXPECT_GT(found, 0u);
    }
}

/// Sight as it was first made: the ends located and placed anew for each use.
bool stepwiseSight(const NavMeshCore& mesh, float maxSnap, const vector3& a, const vector3& b, bool& seen) {
    // The limit is inclusive and measured in three dimensions. With 0.05, an offset of (0.03, 0,
    // 0.03) is about 0.042 long and passes, while (0.04, 0, 0.04) is about 0.057 and does not. An
    // infinite limit accepts without looking at the distance.
    const auto within = [maxSnap](const vector3& placed, const vector3& p) {
        const double dx = static_cast<double>(placed.x) - p.x, dy = static_cast<double>(placed.y) - p.y,
                     dz = static_cast<double>(placed.z) - p.z;
        return maxSnap == std::numeric_limits<float>::infinity() || std::sqrt(dx * dx + dy * dy + dz * dz) <= maxSnap;
    };
    const NavCell* cell = mesh.findClosestCell(a);
    if (cell == nullptr || !within(nearestPointOfCell(*cell, a), a)) return false;
    const NavCell* endCell = mesh.findClosestCell(b);
    // A missing end cell is not a refusal, unlike a missing start cell: the call goes on and
    // answers true with seen false. Only an end placed too far away returns false here, leaving
    // seen as the caller set it.
    if (endCell != nullptr && !within(nearestPointOfCell(*endCell, b), b)) return false;
    seen = endCell != nullptr &&
           seesAcrossSurface(*cell, nearestPointOfCell(*cell, a), *endCell, nearestPointOfCell(*endCell, b));
    return true;
}

TEST(CorridorCrossings, SightAndMotionOnTheLevelPairsAnswerAsTheStepwiseCalls) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    if (dir.empty()) GTEST_SKIP() << "the shared level meshes are not there";
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        SCOPED_TRACE(name);
        std::vector<vector3> vertices, starts, ends;
        std::vector<std::uint32_t> corners;
        ASSERT_TRUE(levels::readObj(dir + "/" + name + ".obj", vertices, corners));
        ASSERT_TRUE(levels::readQueries(dir + "/" + name + ".queries.txt", starts, ends));
        NavMeshCore mesh;
        for (std::size_t f = 0; f + 2 < corners.size(); f += 3) {
            mesh.addCell(vertices[corners[f]], vertices[corners[f + 1]], vertices[corners[f + 2]]);
        }
        mesh.linkCells();
        // A snap limit that the query files' points sometimes pass, and none.
        // With the table of walkable sides the calls read once it is made, and without it.
        struct Case {
            float maxSnap;
            bool withTable;
        };
        const float none = std::numeric_limits<float>::infinity();
        for (const Case& c : {Case{none, true}, Case{0.05f, true}, Case{none, false}}) {
            const float maxSnap = c.maxSnap;
            const bool withTable = c.withTable;
            SCOPED_TRACE(maxSnap);
            // The limit alone does not tell the cases apart, as the first and third both have
            // none.
            SCOPED_TRACE(withTable);
            NavQuery query(mesh);
            query.setMaxSnap(maxSnap);
            if (withTable) query.prepareWalks();
            std::size_t refused = 0;
            for (std::size_t q = 0; q < starts.size(); ++q) {
                bool seen = false, expectedSeen = false;
                const bool placed = query.hasLineOfSight(starts[q], ends[q], seen);
                const bool expectedPlaced = stepwiseSight(mesh, maxSnap, starts[q], ends[q], expectedSeen);
                EXPECT_EQ(placed, expectedPlaced);
                // Sight is compared only for placed pairs, because a refused call has no answer to
                // compare.
                if (placed) {
                    EXPECT_EQ(seen, expectedSeen);
                }
                refused += placed ? 0 : 1;
                vector3 reached;
                const NavCell* cell = mesh.findClosestCell(starts[q]);
                const vector3 start = nearestPointOfCell(*cell, starts[q]);
                const bool moved = query.moveAlongSurface(starts[q], ends[q], reached);
                if (moved) {
                    // The expected motion starts from the start's nearest point on its closest
                    // cell but heads for the raw end point, which is not placed first.
                    const vector3 expected = slideAcrossSurface(*cell, start, ends[q], 32).point;
                    EXPECT_EQ(std::memcmp(&reached, &expected, sizeof reached), 0);
                }
                if (HasFailure()) FAIL() << "pair " << q;
            }
            // Without a limit no pair may be refused. With 0.05 refusals are allowed, and each has
            // already been matched against stepwiseSight.
            if (maxSnap == std::numeric_limits<float>::infinity()) {
                EXPECT_EQ(refused, 0u);
            }
        }
    }
}

TEST(CorridorCrossings, SeededMeshesWithAreasAndClosedCellsGetTheSameCorridorAndCost) {
    const std::function<void(NavMeshCore&, std::uint32_t)> families[] = {
        surfacemesh::buildPillarRooms, surfacemesh::buildCorridor, surfacemesh::buildStackedFloors};
    for (const auto& build : families) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            NavMeshCore mesh;
            build(mesh, seed);
            // The areas, the flags and then the query points all come from this one generator, so
            // an added or moved draw changes every later one for the seed.
            std::mt19937 rng(900 + seed);
            std::vector<std::uint32_t> cells(mesh.cellCount());
            std::vector<std::uint8_t> areas(cells.size());
            std::vector<std::uint16_t> flags(cells.size());
            for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
                cells[c] = c;
                // The bound matches the four area costs given to the filter below.
                areas[c] = static_cast<std::uint8_t>(surfacemesh::below(rng, 4));
                // Flag 2 is the one the filter excludes, so these are the closed cells; the others
                // carry 1 and stay open.
                flags[c] = surfacemesh::chance(rng, 0.125) ? 2 : 1;
            }
            mesh.setCellAreas(cells.data(), areas.data(), cells.size());
            mesh.setCellFlags(cells.data(), flags.data(), cells.size());
            NavFilter filter;
            const float costs[4] = {1.0f, 1.5f, 3.0f, 10.0f};
            for (int k = 0; k < 4; ++k) filter.areaCosts[k] = costs[k];
            filter.exclude = 2;
            std::vector<std::uint8_t> usable;
            // Has to come after the areas, flags and filter are set, since the islands are built
            // from this result.
            usableCells(mesh, filter, usable);
            const NavIslands sides(mesh, usable.data());
            NavCellCrossings crossings;
            crossings.build(mesh);
            NavQuery query(mesh);
            query.prepareSurface(filter);
            for (int q = 0; q < 60; ++q) {
                const vector3 a = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng);
                const vector3 b = surfacemesh::randomPointIn(*surfacemesh::randomWalkableCell(mesh, rng), rng);
                // The return value is ignored on purpose of the check: closed cells can cut a mesh
                // into pieces, and a pair with no corridor is as good a case, as both searches
                // must then fail alike.
                expectSameCorridor(mesh, sides, filter, crossings, query, a, b);
                if (HasFailure()) FAIL() << "pair " << q;
            }
        }
    }
}

}  // namespace

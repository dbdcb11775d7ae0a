// repairTriangles against a plain all-pairs repair on seeded soups, and what the repair is for:
// the repaired soup links into the pieces the unbroken floor has, whatever the order of rows.
#include "repair/NavTriangleRepair.h"

#include "mesh/NavMeshCore.h"
#include "query/NavIslands.h"
#include "repair/NavMeshReport.h"
#include "repair/NavNearness.h"
#include "tests/support/flawed_soups.h"
#include "tests/support/repair_oracle.h"
#include "tests/support/level_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using flawedsoup::Soup;
using oracle::plainRepair;
using oracle::stored;

// Passes counts of vertices and triangles, not of array elements: each vertex is three doubles and
// each triangle three indices.
NavRepairedTriangles repaired(const Soup& soup, bool orient, double weld) {
    return repairTriangles(soup.vertices.data(), soup.vertexCount(), soup.triangles.data(),
                           soup.triangleCount(), orient, weld);
}

/// The repaired triangles as a soup of their own.
Soup asSoup(const Soup& input, const NavRepairedTriangles& result) {
    // The result names vertices in two steps: triangles index into vertexRows, and vertexRows
    // holds rows of the input. Copying the rows in that order makes entry i the new vertex i, so
    // the triangles can be taken over unchanged. Row 2, for example, copies doubles 6 to 8.
    Soup soup;
    for (std::int64_t row : result.vertexRows) {
        soup.vertices.insert(soup.vertices.end(), input.vertices.begin() + 3 * row,
                             input.vertices.begin() + 3 * row + 3);
    }
    soup.triangles = result.triangles;
    return soup;
}

// Each flaw follows the seed with its own modulus, so the seeds mix them differently. Seed 14
// gives 5 columns, 4 rows, a gap of 1e-3, a wide top row, mirrored triangles, no upper floor, the
// offset and shuffled rows.
flawedsoup::Flaws seededFlaws(unsigned seed) {
    const double gaps[] = {0.0, 1e-6, 1e-3};
    flawedsoup::Flaws flaws;
    flaws.columns = 3 + static_cast<int>(seed % 6);
    flaws.rows = 2 + static_cast<int>(seed % 4);
    flaws.gap = gaps[seed % 3];
    flaws.wideTopRow = seed % 4 != 1;
    flaws.mirroredShare = seed % 2 == 0 ? 0.2 : 0.0;
    flaws.upperFloor = seed % 5 < 2;
    flaws.offset = seed % 7 == 0 ? 4096.1 : 0.0;
    flaws.shuffled = seed % 3 == 2;
    return flaws;
}

TEST(TriangleRepair, MatchesThePlainAllPairsRepairOnSeededSoups) {
    // The welds run from none, through values below and above the seeded gaps of 1e-6 and 1e-3, to
    // far wider ones where many corners may compete to be merged.
    const double welds[] = {0.0, 1e-7, 2e-6, 1e-2, 0.4, 1.2};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const Soup soup = flawedsoup::makeSoup(seed, seededFlaws(seed));
        for (double weld : welds) {
            for (bool orient : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << " weld " << weld << " orient " << orient);
                const NavRepairedTriangles fast = repaired(soup, orient, weld),
                                           plain = plainRepair(soup, orient, weld);
                // All three lists are compared exactly, order included, so the fast repair must
                // pick the same surviving rows and emit triangles in the same sequence as the
                // plain one.
                EXPECT_EQ(fast.vertexRows, plain.vertexRows);
                EXPECT_EQ(fast.triangles, plain.triangles);
                EXPECT_EQ(fast.source, plain.source);
            }
        }
    }
}

TEST(TriangleRepair, MatchesThePlainRepairOnTheLevelMeshesAndMendsThemCutApart) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    if (dir.empty()) GTEST_SKIP() << "the shared level meshes are not there";
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        std::vector<vector3> vertices;
        std::vector<std::uint32_t> corners;
        ASSERT_TRUE(levels::readObj(dir + "/" + name + ".obj", vertices, corners)) << name;
        const Soup whole = flawedsoup::soupOf(vertices, corners);
        // The cut of 1e-4 is well below the 1e-3 weld used for mending further down, so that weld
        // can close it.
        const Soup cut = flawedsoup::cutApart(whole, 1e-4, 0.2, 9);
        for (double weld : {0.0, 1e-3, 0.05}) {
            SCOPED_TRACE(testing::Message() << name << " weld " << weld);
            for (const Soup* soup : {&whole, &cut}) {
                const NavRepairedTriangles fast = repaired(*soup, true, weld),
                                           plain = plainRepair(*soup, true, weld);
                EXPECT_EQ(fast.vertexRows, plain.vertexRows);
                EXPECT_EQ(fast.triangles, plain.triangles);
                EXPECT_EQ(fast.source, plain.source);
            }
        }
        // Welded by 1e-3, the cut level has the pieces of the whole one again.
        NavMeshCore original, broken, mended;
        flawedsoup::addToMesh(whole, original);
        flawedsoup::addToMesh(cut, broken);
        flawedsoup::addToMesh(asSoup(cut, repaired(cut, true, 1e-3)), mended);
        // Shows that the cut really separated pieces; without it the next check could pass on a
        // level that never needed mending.
        EXPECT_GT(NavIslands(broken).islandCount(), NavIslands(original).islandCount()) << name;
        EXPECT_EQ(NavIslands(mended).islandCount(), NavIslands(original).islandCount()) << name;
    }
}

TEST(TriangleRepair, RepairedSoupsLinkIntoThePiecesOfTheUnbrokenFloorAndReportNoFlaw) {
    int brokenApart = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        flawedsoup::Flaws flaws = seededFlaws(seed);
        const Soup soup = flawedsoup::makeSoup(seed, flaws);
        // Only the gap, the wide top row and the mirroring are switched off. Size, upper floor,
        // offset and shuffling stay as they were, so the same seed gives the floor that the
        // repaired one is measured against.
        flaws.gap = 0.0;
        flaws.wideTopRow = false;
        flaws.mirroredShare = 0.0;
        NavMeshCore unbroken, broken, fixed;
        flawedsoup::addToMesh(flawedsoup::makeSoup(seed, flaws), unbroken);
        flawedsoup::addToMesh(soup, broken);
        // The weld of 1e-2 is ten times the widest seeded gap, 1e-3. Orienting is on because the
        // report below must find no counter-clockwise cell.
        const Soup repairedSoup = asSoup(soup, repaired(soup, true, 1e-2));
        flawedsoup::addToMesh(repairedSoup, fixed);
        const std::int32_t expected = NavIslands(unbroken).islandCount();
        if (NavIslands(broken).islandCount() != expected) ++brokenApart;
        EXPECT_EQ(NavIslands(fixed).islandCount(), expected);
        const NavMeshReport report = reportMesh(fixed, defaultReportTolerance(fixed));
        EXPECT_TRUE(report.counterClockwise.empty());
        EXPECT_TRUE(report.cracks.empty());
        EXPECT_TRUE(report.tJunctions.empty());
        // The floors keep their area: a T-junction's cell becomes two, nothing is lost.
        double area = 0.0, unbrokenArea = 0.0;
        for (double a : report.islandAreas) area += a;
        for (double a : reportMesh(unbroken, 0.0).islandAreas) unbrokenArea += a;
        // The tolerance is relative, as welding may shift corners slightly: an unbroken area of 48
        // allows a difference of 0.048.
        EXPECT_NEAR(area, unbrokenArea, 1e-3 * unbrokenArea);
    }
    // More than half of the 24 seeds must start with a wrong number of islands, or the island
    // checks above would prove little about the repair.
    EXPECT_GT(brokenApart, 12);
}

TEST(TriangleRepair, TheOrderOfRowsAndTrianglesDoesNotChangeTheRepairedGeometry) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        flawedsoup::Flaws flaws = seededFlaws(seed);
        flaws.shuffled = false;
        const Soup ordered = flawedsoup::makeSoup(seed, flaws);
        flaws.shuffled = true;
        const Soup shuffled = flawedsoup::makeSoup(seed, flaws);
        // Indices differ between the two orders, so triangles are compared by their corner
        // coordinates. Each corner goes from the result's index through vertexRows to the input
        // row.
        auto geometry = [](const Soup& soup) {
            const NavRepairedTriangles result = repaired(soup, true, 1e-2);
            std::vector<std::array<double, 9>> triangles;
            for (std::size_t t = 0; t < result.source.size(); ++t) {
                std::array<NavPoint3d, 3> c;
                for (int k = 0; k < 3; ++k)
                    c[k] = stored(
                        soup,
                        result.vertexRows[static_cast<std::size_t>(result.triangles[3 * t + k])]);
                // Rotated to start at the smallest corner: the winding stays, the start does not
                // matter.
                int first = 0;
                for (int k = 1; k < 3; ++k) {
                    if (std::make_tuple(c[k].x, c[k].y, c[k].z) <
                        std::make_tuple(c[first].x, c[first].y, c[first].z))
                        first = k;
                }
                // Nine coordinates starting at the smallest corner and keeping the cyclic order:
                // if corner 2 is smallest, the key holds corners 2, 0, 1. A triangle turned the
                // other way would give a different key.
                std::array<double, 9> key;
                for (int k = 0; k < 3; ++k) {
                    const NavPoint3d& p = c[(first + k) % 3];
                    key[3 * k] = p.x;
                    key[3 * k + 1] = p.y;
                    key[3 * k + 2] = p.z;
                }
                triangles.push_back(key);
            }
            // Sorting removes the order of the triangles but keeps duplicates, so a triangle
            // emitted twice still counts.
            std::sort(triangles.begin(), triangles.end());
            return triangles;
        };
        // The coordinates must match to the last bit, so which of several welded corners survives
        // may not depend on the row order.
        EXPECT_EQ(geometry(ordered), geometry(shuffled));
    }
}

TEST(TriangleRepair, RefusesNonFiniteCornersBeforeIndicesOutOfRangeAndDropsTrianglesWithoutArea) {
    const double nan = std::nan("");
    const std::vector<double> vertices{0,   0, 0, 0, 1, 0, 1, 0,        0,
                                       nan, 0, 0, 2, 0, 0, 0, 1 + 1e-9, 0};
    const std::vector<std::int64_t> bad{0, 1, 7, 0, 1, 3};
    // Triangle 0 names the missing vertex 7 and triangle 1 the NaN in row 3. The non-finite corner
    // is reported although the bad index comes first.
    EXPECT_THROW(repairTriangles(vertices.data(), 6, bad.data(), 2, false, 0.0),
                 std::invalid_argument);
    try {
        // With a count of 1 only triangle 0 is passed. Row 3 still holds its NaN, but no triangle
        // names it, so the index error is the one thrown.
        repairTriangles(vertices.data(), 6, bad.data(), 1, false, 0.0);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "triangle 0 refers to vertex 7 of 6");
    }
    // Collinear corners, a corner named twice, and corners equal only as 32-bit floats go;
    // a counter-clockwise triangle is turned.
    const std::vector<std::int64_t> triangles{0, 2, 4, 0, 0, 1, 0, 1, 5, 0, 2, 1};
    const NavRepairedTriangles result =
        repairTriangles(vertices.data(), 6, triangles.data(), 4, true, 0.0);
    // Only the last triangle is kept, and source gives its input number, 3. The third one falls
    // away because 1 + 1e-9 narrows to the float 1, which makes vertices 1 and 5 equal.
    EXPECT_EQ(result.source, (std::vector<std::int64_t>{3}));
    // The corners 0, 2, 1 run counter-clockwise through (0,0), (1,0), (0,1); turned, they read 0,
    // 1, 2.
    EXPECT_EQ(result.triangles, (std::vector<std::int64_t>{0, 1, 2}));
    // With a weld of 0 every input row stays in the list, even those no kept triangle uses, the
    // NaN row 3 among them. Rows 1 and 5 are not merged either.
    EXPECT_EQ(result.vertexRows, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace

// reportMesh against a plain all-pairs report on seeded flawed meshes, and the findings on the
// small meshes that show each flaw.
#include "repair/NavMeshReport.h"

#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"
#include "repair/NavNearness.h"
#include "tests/support/flawed_soups.h"
#include "tests/support/repair_oracle.h"
#include "tests/support/level_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using oracle::plainReport;

void expectSameReport(const NavMeshReport& fast, const NavMeshReport& plain) {
    EXPECT_EQ(fast.counterClockwise, plain.counterClockwise);
    EXPECT_EQ(fast.degenerate, plain.degenerate);
    EXPECT_EQ(fast.emptyCells, plain.emptyCells);
    EXPECT_EQ(fast.cracks, plain.cracks);
    EXPECT_EQ(fast.tJunctions, plain.tJunctions);
    EXPECT_EQ(fast.islandAreas, plain.islandAreas);
    EXPECT_EQ(fast.linked, plain.linked);
}

TEST(MeshReport, MatchesThePlainAllPairsReportOnSeededFlawedMeshes) {
    const double gaps[] = {0.0, 1e-6, 1e-3, 0.05};
    const double tolerances[] = {0.0, 1e-6, 2e-5, 1e-3, 0.3, 1.5};
    int flawsSeen = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        flawedsoup::Flaws flaws;
        flaws.columns = 3 + static_cast<int>(seed % 6);
        flaws.rows = 2 + static_cast<int>(seed % 4);
        flaws.gap = gaps[seed % 4];
        flaws.wideTopRow = seed % 3 != 0;
        flaws.mirroredShare = seed % 2 == 0 ? 0.2 : 0.0;
        flaws.upperFloor = seed % 5 < 2;
        flaws.offset = seed % 7 == 0 ? 4096.0 + 0.1 : 0.0;
        flaws.shuffled = seed % 4 == 3;
        NavMeshCore mesh;
        flawedsoup::addToMesh(flawedsoup::makeSoup(seed, flaws), mesh);
        for (double tolerance : tolerances) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " tolerance " << tolerance);
            const NavMeshReport fast = reportMesh(mesh, tolerance);
            expectSameReport(fast, plainReport(mesh, tolerance));
            flawsSeen += static_cast<int>(fast.cracks.size() + fast.tJunctions.size() +
                                          fast.counterClockwise.size());
        }
    }
    EXPECT_GT(flawsSeen, 0);
}

TEST(MeshReport, MatchesThePlainReportOnAnUnlinkedMeshAndOnSliversAndSeams) {
    // Unlinked: every side is a wall, but sides with exactly the same corners are no cracks.
    NavMeshCore unlinked;
    const flawedsoup::Soup soup = flawedsoup::makeSoup(3, flawedsoup::Flaws{});
    for (std::size_t t = 0; t < soup.triangleCount(); ++t) {
        vector3 c[3];
        for (int k = 0; k < 3; ++k) {
            const double* row =
                &soup.vertices[3 * static_cast<std::size_t>(soup.triangles[3 * t + k])];
            c[k] = vector3(static_cast<float>(row[0]), static_cast<float>(row[1]),
                           static_cast<float>(row[2]));
        }
        unlinked.addCell(c[0], c[1], c[2]);
    }
    const NavMeshReport report = reportMesh(unlinked, 1e-4);
    expectSameReport(report, plainReport(unlinked, 1e-4));
    EXPECT_FALSE(report.linked);
    EXPECT_TRUE(report.cracks.empty());
    EXPECT_TRUE(report.tJunctions.empty());

    // A fan of slivers around one corner, some collinear, and cells that meet in one point.
    NavMeshCore slivers;
    slivers.addCell(vector3(0, 0, 0), vector3(0, 1, 0), vector3(1e-7f, 2, 0));
    slivers.addCell(vector3(0, 0, 0), vector3(0, 1, 0), vector3(0, 2, 0));
    slivers.addCell(vector3(0, 0, 0), vector3(1, 1, 0), vector3(1, 0, 0));
    slivers.addCell(vector3(1, 1, 0), vector3(2, 2, 0), vector3(2, 1, 0));
    slivers.addCell(vector3(0.5f, 0.5f, 0), vector3(1.5f, 1.5f + 1e-7f, 0), vector3(1.5f, 0.5f, 0));
    slivers.linkCells();
    for (double tolerance : {0.0, 1e-7, 1e-3, 0.7}) {
        SCOPED_TRACE(tolerance);
        expectSameReport(reportMesh(slivers, tolerance), plainReport(slivers, tolerance));
    }
}

TEST(MeshReport, MatchesThePlainReportOnTheLevelMeshesWholeAndCutApart) {
    const std::string dir = levels::meshDir(PATHLOOM_SOURCE_DIR);
    if (dir.empty()) GTEST_SKIP() << "the shared level meshes are not there";
    for (const char* name : {"dungeon", "nav_test", "undulating"}) {
        std::vector<vector3> vertices;
        std::vector<std::uint32_t> corners;
        ASSERT_TRUE(levels::readObj(dir + "/" + name + ".obj", vertices, corners)) << name;
        const flawedsoup::Soup whole = flawedsoup::soupOf(vertices, corners);
        for (double gap : {0.0, 5e-4, 1e-2}) {
            NavMeshCore mesh;
            flawedsoup::addToMesh(gap == 0.0 ? whole : flawedsoup::cutApart(whole, gap, 0.2, 5),
                                  mesh);
            for (double tolerance : {0.0, 1e-5, defaultReportTolerance(mesh), 0.05}) {
                SCOPED_TRACE(testing::Message()
                             << name << " gap " << gap << " tolerance " << tolerance);
                const NavMeshReport report = reportMesh(mesh, tolerance);
                expectSameReport(report, plainReport(mesh, tolerance));
                // 5e-4 in x and y is at least one float step even near 5,000 (undulating), and
                // within the default tolerance of every level.
                if (gap == 5e-4 && tolerance == defaultReportTolerance(mesh)) {
                    EXPECT_FALSE(report.cracks.empty());
                    EXPECT_FALSE(report.counterClockwise.empty());
                }
            }
        }
    }
}

/// The two floors of seed 1 without flaws: nothing to report, floors 3 units apart included.
TEST(MeshReport, FindsNothingOnAnUnbrokenMeshWithTwoFloors) {
    flawedsoup::Flaws flaws;
    flaws.upperFloor = true;
    NavMeshCore mesh;
    flawedsoup::addToMesh(flawedsoup::makeSoup(1, flaws), mesh);
    const NavMeshReport report = reportMesh(mesh, defaultReportTolerance(mesh));
    EXPECT_TRUE(report.counterClockwise.empty());
    EXPECT_TRUE(report.degenerate.empty());
    EXPECT_TRUE(report.emptyCells.empty());
    EXPECT_TRUE(report.cracks.empty());
    EXPECT_TRUE(report.tJunctions.empty());
    EXPECT_EQ(report.islandAreas, (std::vector<double>{48.0, 48.0}));
    EXPECT_TRUE(report.linked);
}

/// A 2 x 1 rectangle (cells 0, 1) above two unit squares (cells 2 to 5):
///
///   (0,2) +-----------+ (2,2)
///         | 0 \     1 |       cell 0's side 2 runs from (2,1) to (0,1), past the corner (1,1)
///   (0,1) +-----+-----+ (2,1) of cells 2 to 5: a T-junction, and no crack anywhere
///         | 2 \3| 4 \5|
///   (0,0) +-----+-----+ (2,0)
TEST(MeshReport, NamesTheLongSideOfATJunctionAndTheBorderSidesOfACrack) {
    NavMeshCore junction;
    junction.addCell(vector3(0, 1, 0), vector3(0, 2, 0), vector3(2, 1, 0));
    junction.addCell(vector3(2, 1, 0), vector3(0, 2, 0), vector3(2, 2, 0));
    junction.addCell(vector3(0, 0, 0), vector3(0, 1, 0), vector3(1, 0, 0));
    junction.addCell(vector3(1, 0, 0), vector3(0, 1, 0), vector3(1, 1, 0));
    junction.addCell(vector3(1, 0, 0), vector3(1, 1, 0), vector3(2, 0, 0));
    junction.addCell(vector3(2, 0, 0), vector3(1, 1, 0), vector3(2, 1, 0));
    junction.linkCells();
    NavMeshReport report = reportMesh(junction, defaultReportTolerance(junction));
    EXPECT_EQ(report.tJunctions, (std::vector<NavCellSide>{{0, 2}}));
    EXPECT_TRUE(report.cracks.empty());
    EXPECT_EQ(report.islandAreas, (std::vector<double>{2.0, 2.0}));

    // Two unit squares, the upper one 1e-6 higher up in y: cell 1's top side and cell 2's
    // bottom side lie within the default tolerance (2e-5) of each other, end to end.
    NavMeshCore crack;
    crack.addCell(vector3(0, 0, 0), vector3(0, 1, 0), vector3(1, 0, 0));
    crack.addCell(vector3(1, 0, 0), vector3(0, 1, 0), vector3(1, 1, 0));
    crack.addCell(vector3(0, 1 + 1e-6f, 0), vector3(0, 2, 0), vector3(1, 1 + 1e-6f, 0));
    crack.addCell(vector3(1, 1 + 1e-6f, 0), vector3(0, 2, 0), vector3(1, 2, 0));
    crack.linkCells();
    report = reportMesh(crack, defaultReportTolerance(crack));
    EXPECT_EQ(report.cracks, (std::vector<NavCellSide>{{1, 1}, {2, 2}}));
    EXPECT_TRUE(report.tJunctions.empty());
    EXPECT_TRUE(reportMesh(crack, 1e-7).cracks.empty());
}

}  // namespace

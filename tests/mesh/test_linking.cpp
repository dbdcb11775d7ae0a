// The mesh as a container of cells and its linking pass over all ordered pairs of cells.
#include "mesh/NavMeshCore.h"
#include "tests/support/test_meshes.h"
#include "tests/support/test_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testmesh::cellIndex;

// Every link of every cell as a cell index (-1 for a wall), three per cell.
std::vector<int> linkTable(const NavMeshCore& mesh) {
    std::vector<int> table;
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        for (int s = 0; s < 3; ++s) table.push_back(cellIndex(mesh, mesh.getCell(i)->link(s)));
    }
    return table;
}

TEST(NavMeshCells, GetCellGivesCellsInOrderOfAdditionAndThrowsPastTheEnd) {
    NavMeshCore mesh;
    EXPECT_THROW(mesh.getCell(0), std::out_of_range);
    testmesh::buildTwoCells(mesh);
    ASSERT_EQ(mesh.cellCount(), 2u);
    EXPECT_EQ(mesh.getCell(1)->vertex(2), vector3(10, 10, 0));  // the last cell added
    EXPECT_EQ(mesh.getCell(0)->vertex(2), vector3(10, 0, 0));
    // A negative index from a caller arrives as a very large unsigned one.
    for (std::uint32_t index : {2u, 0xFFFFFFFFu}) {
        try {
            mesh.getCell(index);
            ADD_FAILURE() << "no exception for index " << index;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
    EXPECT_EQ(mesh.cellCount(), 2u);
}

TEST(NavMeshCells, ClearRemovesEveryCellButSearchNumbersKeepRising) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    NavPath path;
    NavCell* a = mesh.getCell(0);
    ASSERT_TRUE(mesh.buildPath(path, a, vector3(2, 2, 0), a, vector3(2, 2, 0)));
    ASSERT_EQ(mesh.searchCount(), 1);
    mesh.clear();
    EXPECT_EQ(mesh.cellCount(), 0u);
    EXPECT_EQ(mesh.findClosestCell(vector3(2, 2, 0)), nullptr);
    EXPECT_EQ(mesh.searchCount(), 1);
}

TEST(NavMeshLinking, TheMeshRemembersItWasLinkedUntilItIsCleared) {
    NavMeshCore mesh;
    mesh.linkCells();  // no cells: still a link pass
    EXPECT_TRUE(mesh.wasLinked());
    mesh.clear();
    EXPECT_FALSE(mesh.wasLinked());
    testmesh::addSplitRectangle(mesh, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f);
    EXPECT_FALSE(mesh.wasLinked());
    mesh.linkCells();
    EXPECT_TRUE(mesh.wasLinked());
    // A mesh grown after its link stays linked; its new cell simply has no neighbours yet.
    mesh.addCell(vector3(20, 0, 0), vector3(20, 10, 0), vector3(30, 0, 0));
    EXPECT_TRUE(mesh.wasLinked());
    mesh.clear();
    EXPECT_FALSE(mesh.wasLinked());
}

TEST(NavMeshLinking, SharedSideIsLinkedBothWaysWhateverTheOrderOfCells) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "B added first" : "A added first");
        NavMeshCore mesh;
        const vector3 a[3] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}};
        const vector3 b[3] = {{10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
        if (reversed) mesh.addCell(b[0], b[1], b[2]);
        mesh.addCell(a[0], a[1], a[2]);
        if (!reversed) mesh.addCell(b[0], b[1], b[2]);
        mesh.linkCells();
        const int ia = reversed ? 1 : 0;
        const int ib = reversed ? 0 : 1;
        NavCell* cellA = mesh.getCell(ia);
        NavCell* cellB = mesh.getCell(ib);
        EXPECT_EQ(cellA->link(0), nullptr);
        EXPECT_EQ(cellA->link(1), cellB);
        EXPECT_EQ(cellA->link(2), nullptr);
        EXPECT_EQ(cellB->link(0), cellA);
        EXPECT_EQ(cellB->link(1), nullptr);
        EXPECT_EQ(cellB->link(2), nullptr);
    }
}

TEST(NavMeshLinking, CornersMustBeEqualFloatsForAnEdgeToLink) {
    const float nearTen = std::nextafter(10.0f, 11.0f);
    const float tinyHeight = std::nextafter(0.0f, 1.0f);
    struct Row {
        const char* name;
        vector3 b0, b1, b2;  // the second cell; the first is cell A of the two-cell square
        bool linked;
    };
    const Row rows[] = {
        {"shared edge", {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, true},
        {"negative zeros equal zeros", {10, -0.0f, -0.0f}, {-0.0f, 10, -0.0f}, {10, 10, 0}, true},
        {"one corner moved a float step in x", {nearTen, 0, 0}, {0, 10, 0}, {10, 10, 0}, false},
        {"one corner moved a float step in y", {10, 0, 0}, {0, nearTen, 0}, {10, 10, 0}, false},
        {"one corner raised by the smallest float", {10, 0, tinyHeight}, {0, 10, 0}, {10, 10, 0},
         false},
        {"only a corner in common", {10, 0, 0}, {20, 10, 0}, {20, 0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        mesh.addCell(vector3(0, 0, 0), vector3(0, 10, 0), vector3(10, 0, 0));
        mesh.addCell(row.b0, row.b1, row.b2);
        mesh.linkCells();
        const std::vector<int> expected =
            row.linked ? std::vector<int>{-1, 1, -1, 0, -1, -1} : std::vector<int>(6, -1);
        EXPECT_EQ(linkTable(mesh), expected);
    }
}

TEST(NavMeshLinking, EdgeSharedByThreeCellsEndsWithTheLinksOfTheLastFreeSide) {
    // Floor A and floor B meet at the diagonal; ramp R rises from the same diagonal over B.
    // A (cell 0) links to B first; when R (cell 2) is the first cell its side is still free,
    // so it takes A's side over. B keeps pointing at A, which no longer points back.
    NavMeshCore mesh;
    testmesh::addSplitRectangle(mesh, 0, 0, 10, 10);
    mesh.addCell(vector3(10, 0, 0), vector3(0, 10, 0), vector3(12, 12, 4));
    mesh.linkCells();
    EXPECT_EQ(linkTable(mesh), (std::vector<int>{-1, 2, -1, 0, -1, -1, 0, -1, -1}));

    // A second pass finds every shared side linked already and changes nothing.
    mesh.linkCells();
    EXPECT_EQ(linkTable(mesh), (std::vector<int>{-1, 2, -1, 0, -1, -1, 0, -1, -1}));
}

TEST(NavMeshLinking, SecondPassLinksOnlyCellsAddedSince) {
    NavMeshCore mesh;
    testmesh::addGrid(mesh, 3, 2);
    mesh.linkCells();
    const std::vector<int> before = linkTable(mesh);
    mesh.linkCells();
    EXPECT_EQ(linkTable(mesh), before);

    // A cell across the top edge of square (1, 1): unlinked until the next pass.
    const int upper = testmesh::gridCellIndex(3, 1, 1, true);
    mesh.addCell(vector3(1, 2, 0), vector3(1.5f, 3, 0), vector3(2, 2, 0));
    const int added = static_cast<int>(mesh.cellCount()) - 1;
    std::vector<int> expected = before;
    expected.insert(expected.end(), {-1, -1, -1});
    EXPECT_EQ(linkTable(mesh), expected);

    mesh.linkCells();
    expected[3 * upper + 1] = added;  // the upper cell's side 1 runs (1,2) -> (2,2)
    expected[3 * added + 2] = upper;  // the new cell's side 2 runs (2,2) -> (1,2)
    EXPECT_EQ(linkTable(mesh), expected);
}

TEST(NavMeshLinking, GridLinksAreMutualAndOnlyOuterEdgesAreWalls) {
    const int cols = 4, rows = 3;
    NavMeshCore mesh;
    testmesh::addGrid(mesh, cols, rows);
    mesh.linkCells();
    int walls = 0;
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        NavCell* cell = mesh.getCell(i);
        for (int s = 0; s < 3; ++s) {
            NavCell* other = cell->link(s);
            if (other == nullptr) {
                ++walls;
                continue;
            }
            // The neighbour links back across the side with the same two corners.
            bool back = false;
            for (int t = 0; t < 3; ++t) {
                back = back || (other->link(t) == cell &&
                                other->vertex(t) == cell->vertex((s + 1) % 3) &&
                                other->vertex((t + 1) % 3) == cell->vertex(s));
            }
            EXPECT_TRUE(back) << "cell " << i << " side " << s;
        }
    }
    EXPECT_EQ(walls, 2 * (cols + rows));
}

}  // namespace

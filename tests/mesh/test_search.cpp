// The path search: the open heap and its tie order, the search steps per cell, the backwards A*
// and the waypoints it writes, and search contexts apart from the mesh's own.
#include "mesh/NavMeshCore.h"
#include "mesh/NavOpenHeap.h"
#include "mesh/NavSearchContext.h"
#include "tests/support/test_meshes.h"
#include "tests/support/test_printers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

namespace {

using testmesh::cellIndex;
using testmesh::kCellA;
using testmesh::kCellB;

// ---------------------------------------------------------------------------------------------
// The open heap

// The heap as the rules state it: the array heap with the greater-than comparison on
// totalCost, a node rising only past a strictly greater parent, the hole of a pop sinking to
// the bottom (right child on equal costs) before the last node is put in and raised, and a
// node found for adjusting by a scan from the front.
class ReferenceHeap {
public:
    void add(NavCell* cell, float totalCost) {
        nodes.push_back(NavHeapNode{cell, totalCost});
        raise(nodes.size() - 1);
    }
    void adjust(NavCell* cell, float totalCost) {
        std::size_t k = 0;
        while (k < nodes.size() && nodes[k].cell != cell) ++k;
        if (k == nodes.size()) return;
        nodes[k].totalCost = totalCost;
        raise(k);
    }
    NavHeapNode pop() {
        const NavHeapNode top = nodes.front();
        const std::size_t n = nodes.size();
        if (n >= 2) {
            const NavHeapNode last = nodes[n - 1];
            const std::size_t len = n - 1;
            std::size_t hole = 0;
            while (2 * hole + 2 < len) {
                const std::size_t left = 2 * hole + 1, right = 2 * hole + 2;
                const std::size_t child =
                    nodes[left].totalCost < nodes[right].totalCost ? left : right;
                nodes[hole] = nodes[child];
                hole = child;
            }
            if (2 * hole + 1 < len) {
                nodes[hole] = nodes[2 * hole + 1];
                hole = 2 * hole + 1;
            }
            nodes[hole] = last;
            raise(hole);
        }
        nodes.pop_back();
        return top;
    }
    std::vector<NavHeapNode> nodes;

private:
    void raise(std::size_t k) {
        const NavHeapNode node = nodes[k];
        while (k > 0 && nodes[(k - 1) / 2].totalCost > node.totalCost) {
            nodes[k] = nodes[(k - 1) / 2];
            k = (k - 1) / 2;
        }
        nodes[k] = node;
    }
};

void expectSameNodes(const NavOpenHeap& heap, const ReferenceHeap& reference) {
    ASSERT_EQ(heap.size(), reference.nodes.size());
    for (std::size_t k = 0; k < heap.size(); ++k) {
        EXPECT_EQ(heap.node(k).cell, reference.nodes[k].cell) << "position " << k;
        EXPECT_EQ(heap.node(k).totalCost, reference.nodes[k].totalCost) << "position " << k;
    }
}

/// Cells numbered 0 .. n-1 and a context with room for them; the heap tests set costs directly.
struct NumberedCells {
    std::vector<NavCell> cells;
    NavSearchContext context;
    explicit NumberedCells(std::size_t n) : cells(n) {
        for (std::size_t i = 0; i < n; ++i) cells[i].setIndex(static_cast<std::uint32_t>(i));
        context.prepare(static_cast<std::uint32_t>(n));
    }
    NavSearchNode& state(std::size_t i) { return context.node(cells[i]); }
    void setCost(std::size_t i, float arrivalCost, float heuristic) {
        state(i).arrivalCost = arrivalCost;
        state(i).heuristic = heuristic;
    }
};

TEST(NavOpenHeapOrder, EqualCostsLeaveByTheRightChildFirst) {
    // Added in order: 1, 2 (a), 2 (b), 3. The first pop moves the hole down to the right
    // child b on the tie, so b leaves before a.
    NumberedCells numbered(4);
    std::vector<NavCell>& cells = numbered.cells;
    const float costs[4] = {1, 2, 2, 3};
    NavOpenHeap& heap = numbered.context.heap();
    heap.setup(1, vector3(0, 0, 0));
    for (int i = 0; i < 4; ++i) {
        numbered.setCost(i, costs[i], 0);
        heap.addCell(&cells[i]);
    }
    const int expectedOrder[4] = {0, 2, 1, 3};
    for (int expected : expectedOrder) {
        ASSERT_TRUE(heap.notEmpty());
        NavHeapNode top;
        heap.popTop(top);
        EXPECT_EQ(top.cell, &cells[expected]);
        EXPECT_EQ(top.totalCost, costs[expected]);
    }
    EXPECT_FALSE(heap.notEmpty());
}

TEST(NavOpenHeapOrder, MatchesTheReferenceHeapOnRandomCostsWithManyTies) {
    constexpr int kCells = 24;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        NumberedCells numbered(kCells);
        std::vector<NavCell>& cells = numbered.cells;
        std::vector<bool> inHeap(kCells, false);
        NavOpenHeap& heap = numbered.context.heap();
        heap.setup(static_cast<int>(seed), vector3(0, 0, 0));
        ReferenceHeap reference;
        for (int step = 0; step < 300; ++step) {
            const int c = static_cast<int>(rng() % kCells);
            const unsigned op = rng() % 8;
            if (op < 4 && !inHeap[c]) {
                // Few distinct costs, so many totals tie.
                numbered.setCost(c, static_cast<float>(rng() % 5), static_cast<float>(rng() % 3));
                heap.addCell(&cells[c]);
                reference.add(&cells[c], numbered.state(c).totalCost());
                inHeap[c] = true;
            } else if (op < 6 && inHeap[c] && numbered.state(c).arrivalCost > 0) {
                NavSearchNode& s = numbered.state(c);
                s.arrivalCost -= static_cast<float>(1 + rng() % 2);
                if (s.arrivalCost < 0) s.arrivalCost = 0;
                heap.adjustCell(&cells[c]);
                reference.adjust(&cells[c], s.totalCost());
            } else if (heap.notEmpty()) {
                NavHeapNode top;
                heap.popTop(top);
                const NavHeapNode expected = reference.pop();
                ASSERT_EQ(top.cell, expected.cell) << "step " << step;
                EXPECT_EQ(top.totalCost, expected.totalCost);
                inHeap[top.cell - cells.data()] = false;
            }
            expectSameNodes(heap, reference);
            if (HasFailure()) return;
        }
    }
}

TEST(NavOpenHeapOrder, SetupStartsAnEmptyHeapForTheNextSearch) {
    NumberedCells numbered(1);
    NavCell& cell = numbered.cells[0];
    numbered.setCost(0, 1, 1);
    NavOpenHeap& heap = numbered.context.heap();
    EXPECT_EQ(heap.searchId(), 0);
    EXPECT_EQ(heap.goal(), vector3(0, 0, 0));
    EXPECT_FALSE(heap.notEmpty());
    heap.setup(4, vector3(1, 2, 3));
    heap.addCell(&cell);
    EXPECT_EQ(heap.findCell(&cell), 0u);
    heap.setup(5, vector3(4, 5, 6));
    EXPECT_FALSE(heap.notEmpty());
    EXPECT_EQ(heap.findCell(&cell), heap.size());
    EXPECT_EQ(heap.searchId(), 5);
    EXPECT_EQ(heap.goal(), vector3(4, 5, 6));
    // A cell that is not in the heap is left alone by adjusting.
    heap.adjustCell(&cell);
    EXPECT_FALSE(heap.notEmpty());
}

// ---------------------------------------------------------------------------------------------
// The cells' search steps

// A centre cell T with unequal sides (midpoint distances 3, 2 and sqrt(13)) and one neighbour
// across each side:
//
//        N0 | T  \  N1          T  = (0,0), (0,4), (6,0)     cell 0
//           |     \             N0 = (0,4), (0,0), (-3,2)    cell 1, across T's side 0
//           +------+            N1 = (6,0), (0,4), (6,4)     cell 2, across T's side 1
//              N2               N2 = (0,0), (6,0), (3,-2)    cell 3, across T's side 2
struct StarMesh {
    NavMeshCore mesh;
    NavCell* centre;
    NavCell* neighbour[3];
    StarMesh() {
        mesh.addCell(vector3(0, 0, 0), vector3(0, 4, 0), vector3(6, 0, 0));
        mesh.addCell(vector3(0, 4, 0), vector3(0, 0, 0), vector3(-3, 2, 0));
        mesh.addCell(vector3(6, 0, 0), vector3(0, 4, 0), vector3(6, 4, 0));
        mesh.addCell(vector3(0, 0, 0), vector3(6, 0, 0), vector3(3, -2, 0));
        mesh.linkCells();
        centre = mesh.getCell(0);
        for (int i = 0; i < 3; ++i) neighbour[i] = mesh.getCell(i + 1);
    }
};

TEST(NavCellSearch, FirstReachFromAParentOpensTheCellWithItsArrivalSide) {
    StarMesh star;
    ASSERT_EQ(star.centre->link(1), star.neighbour[1]);
    NavSearchContext context;
    context.prepare(star.mesh.cellCount());
    NavOpenHeap& heap = context.heap();
    // Max-norm distance from the centroid (2, 4/3, 0): the z difference is the largest.
    heap.setup(3, vector3(1, 1, -20));
    EXPECT_TRUE(context.reachFrom(*star.centre, star.neighbour[1], 5));
    EXPECT_EQ(context.node(*star.centre).searchId, 3);
    EXPECT_TRUE(context.node(*star.centre).open);
    EXPECT_EQ(context.node(*star.centre).arrivalCost, 5);
    EXPECT_EQ(context.node(*star.centre).heuristic, 20);
    EXPECT_EQ(context.node(*star.centre).arrivalSide, 1);
    ASSERT_EQ(heap.size(), 1u);
    EXPECT_EQ(heap.node(0).cell, star.centre);
    EXPECT_EQ(heap.node(0).totalCost, 25);
}

TEST(NavCellSearch, HeuristicIsTheLargestCoordinateDifference) {
    NavCell cell;
    cell.initialize(vector3(0, 0, 0), vector3(0, 4, 0), vector3(6, 0, 0));
    const float cy = 4.0f / 3.0f;
    struct Row {
        vector3 goal;
        float expected;
    };
    const Row rows[] = {
        {{9, 1, 0}, 7},
        {{2, -8, 1}, std::fabs(-8 - cy)},
        {{1, 1, -20}, 20},
        {{2, cy, 0}, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cell.heuristicTo(row.goal), row.expected) << testing::PrintToString(row.goal);
    }
}

TEST(NavCellSearch, LaterReachChangesTheCellOnlyForAStrictlyLowerTotal) {
    StarMesh star;
    NavCell* t = star.centre;
    NavSearchContext context;
    context.prepare(star.mesh.cellCount());
    NavOpenHeap& heap = context.heap();
    heap.setup(1, vector3(2, 10, 0));
    ASSERT_TRUE(context.reachFrom(*t, star.neighbour[0], 5));
    const float h = context.node(*t).heuristic;

    EXPECT_FALSE(context.reachFrom(*t, star.neighbour[2], 5));  // equal total
    EXPECT_FALSE(context.reachFrom(*t, star.neighbour[2], 6));  // higher total
    EXPECT_EQ(context.node(*t).arrivalCost, 5);
    EXPECT_EQ(context.node(*t).arrivalSide, 0);
    EXPECT_EQ(heap.node(0).totalCost, 5 + h);

    EXPECT_TRUE(context.reachFrom(*t, star.neighbour[2], 4));
    EXPECT_EQ(context.node(*t).arrivalCost, 4);
    EXPECT_EQ(context.node(*t).arrivalSide, 2);
    EXPECT_EQ(context.node(*t).heuristic, h);
    EXPECT_EQ(heap.node(0).totalCost, 4 + h);

    // A parent that is none of the cell's neighbours leaves the arrival side as it was.
    NavCell stranger;
    EXPECT_TRUE(context.reachFrom(*t, &stranger, 3));
    EXPECT_EQ(context.node(*t).arrivalCost, 3);
    EXPECT_EQ(context.node(*t).arrivalSide, 2);

    // Once expanded the cell is closed for the rest of the search.
    EXPECT_TRUE(context.expandCell(*t));
    EXPECT_FALSE(context.node(*t).open);
    EXPECT_FALSE(context.reachFrom(*t, star.neighbour[1], 0));
    EXPECT_EQ(context.node(*t).arrivalCost, 3);
}

TEST(NavCellSearch, TheRootIsNeverOpenAndRefusesEveryLaterReach) {
    StarMesh star;
    NavCell* t = star.centre;
    NavSearchContext context;
    context.prepare(star.mesh.cellCount());
    NavOpenHeap& heap = context.heap();
    heap.setup(1, vector3(40, 40, 40));
    EXPECT_TRUE(context.reachFrom(*t, nullptr, 7));
    EXPECT_FALSE(context.node(*t).open);
    EXPECT_EQ(context.node(*t).arrivalCost, 0);
    EXPECT_EQ(context.node(*t).heuristic, 0);
    EXPECT_EQ(context.node(*t).arrivalSide, 0);
    ASSERT_EQ(heap.size(), 1u);
    EXPECT_EQ(heap.node(0).totalCost, 0);
    EXPECT_FALSE(context.reachFrom(*t, star.neighbour[1], 0));
    EXPECT_EQ(context.node(*t).arrivalSide, 0);
    EXPECT_EQ(heap.size(), 1u);
}

TEST(NavCellSearch, ExpandingAnUnreachedCellOffersNothing) {
    StarMesh star;
    NavSearchContext context;
    context.prepare(star.mesh.cellCount());
    NavOpenHeap& heap = context.heap();
    heap.setup(1, vector3(0, 0, 0));
    EXPECT_FALSE(context.expandCell(*star.centre));
    EXPECT_FALSE(heap.notEmpty());
    for (NavCell* n : star.neighbour) EXPECT_EQ(context.node(*n).searchId, 0);
}

TEST(NavCellSearch, StepCostIsLookedUpByTheDifferenceOfSideNumbers) {
    StarMesh star;
    NavCell* t = star.centre;
    // Distances between T's side midpoints: 0-1 is 3, 1-2 is 2, 2-0 is sqrt(13).
    ASSERT_EQ(t->wallDistance(0), 3.0f);
    ASSERT_EQ(t->wallDistance(1), 2.0f);
    ASSERT_EQ(t->wallDistance(2), std::sqrt(13.0f));
    // entry[arrival side][exit side]: which distance a step through T costs.
    const int entry[3][3] = {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}};
    NavSearchContext context;
    context.prepare(star.mesh.cellCount());
    NavOpenHeap& heap = context.heap();
    for (int arrival = 0; arrival < 3; ++arrival) {
        SCOPED_TRACE(testing::Message() << "arrival side " << arrival);
        // A new search number for each round: no cell needs resetting.
        heap.setup(arrival + 1, vector3(50, 50, 0));
        ASSERT_TRUE(context.reachFrom(*t, star.neighbour[arrival], 10));
        ASSERT_EQ(context.node(*t).arrivalSide, arrival);
        ASSERT_TRUE(context.expandCell(*t));
        for (int exit = 0; exit < 3; ++exit) {
            EXPECT_EQ(context.node(*star.neighbour[exit]).searchId, arrival + 1);
            EXPECT_EQ(context.node(*star.neighbour[exit]).arrivalCost,
                      10 + t->wallDistance(entry[arrival][exit]))
                << "exit side " << exit;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// buildPath

std::vector<NavWaypoint> waypointsOf(const NavPath& path) {
    return std::vector<NavWaypoint>(path.waypoints().begin(), path.waypoints().end());
}

void expectSameWaypoints(const std::vector<NavWaypoint>& actual,
                         const std::vector<NavWaypoint>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].position, expected[i].position) << "waypoint " << i;
        EXPECT_EQ(actual[i].cell, expected[i].cell) << "waypoint " << i;
    }
}

// A found path is a chain: the start waypoint in the start cell, then for each side crossed
// the snapped midpoint of a side of the cell being left whose link is the next cell, the
// last of them leading into the end cell.
void expectChainOfLinkedSides(NavMeshCore& mesh, const NavPath& path, NavCell* startCell,
                              NavCell* endCell) {
    const NavSearchContext& search = mesh.searchContext();
    const std::vector<NavWaypoint> w = waypointsOf(path);
    ASSERT_FALSE(w.empty());
    ASSERT_EQ(w[0].cell, startCell);
    if (w.size() == 1) {
        EXPECT_EQ(startCell, endCell);
    }
    for (std::size_t i = 1; i < w.size(); ++i) {
        NavCell* cell = w[i].cell;
        EXPECT_EQ(cell, i == 1 ? startCell : w[i - 1].cell->link(search.node(*w[i - 1].cell).arrivalSide));
        NavCell* next = i + 1 < w.size() ? w[i + 1].cell : endCell;
        int side = -1;
        for (int s = 0; s < 3; ++s) {
            if (cell->link(s) == next) side = s;
        }
        ASSERT_GE(side, 0) << "waypoint " << i << " in cell " << cellIndex(mesh, cell)
                           << " does not lead to cell " << cellIndex(mesh, next);
        EXPECT_EQ(w[i].position, mesh.snapPointToCell(cell, cell->wallMidpoint(side)));
    }
}

TEST(NavMeshSearch, AcrossOneSideGivesTheSnappedMidpointTaggedWithTheStartCell) {
    struct Row {
        const char* name;
        float farCornerZ;
        int startCell;
        vector3 start;
        int endCell;
        vector3 end;
        vector3 midpoint;
    };
    const Row rows[] = {
        {"A to B", 0, kCellA, {2, 2, 0}, kCellB, {8, 8, 0}, {5, 5, 0}},
        {"B to A", 0, kCellB, {8, 8, 0}, kCellA, {2, 2, 0}, {5, 5, 0}},
        {"sloped B to A", 5, kCellB, {8, 8, 3}, kCellA, {2, 2, 0}, {5, 5, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NavMeshCore mesh;
        testmesh::buildTwoCells(mesh, row.farCornerZ);
        NavCell* start = mesh.getCell(row.startCell);
        NavCell* end = mesh.getCell(row.endCell);
        NavPath path;
        ASSERT_TRUE(mesh.buildPath(path, start, row.start, end, row.end));
        expectSameWaypoints(waypointsOf(path), {{row.start, start}, {row.midpoint, start}});
        EXPECT_EQ(path.startPoint().position, row.start);
        EXPECT_EQ(path.endPoint().position, row.end);
        EXPECT_EQ(path.endPoint().cell, end);
        EXPECT_EQ(path.pathMesh(), &mesh);
    }
}

TEST(NavMeshSearch, StartCellEqualToEndCellHoldsOnlyTheStartWaypoint) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    NavCell* b = mesh.getCell(kCellB);
    NavPath path;
    ASSERT_TRUE(mesh.buildPath(path, b, vector3(6, 7, 0), b, vector3(9, 8, 0)));
    expectSameWaypoints(waypointsOf(path), {{vector3(6, 7, 0), b}});
}

TEST(NavMeshSearch, SeparateIslandsFailAndLeaveThePathAsItWas) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    mesh.addCell(vector3(20, 0, 0), vector3(20, 10, 0), vector3(30, 0, 0));
    mesh.linkCells();
    NavCell* a = mesh.getCell(kCellA);
    NavCell* b = mesh.getCell(kCellB);
    NavCell* island = mesh.getCell(2);
    NavPath path;
    ASSERT_TRUE(mesh.buildPath(path, a, vector3(2, 2, 0), b, vector3(8, 8, 0)));
    const std::vector<NavWaypoint> before = waypointsOf(path);

    EXPECT_FALSE(mesh.buildPath(path, a, vector3(1, 1, 0), island, vector3(21, 1, 0)));
    EXPECT_FALSE(mesh.buildPath(path, island, vector3(21, 1, 0), b, vector3(9, 9, 0)));
    expectSameWaypoints(waypointsOf(path), before);
    EXPECT_EQ(path.startPoint().position, vector3(2, 2, 0));
    EXPECT_EQ(path.endPoint().cell, b);
}

TEST(NavMeshSearch, CellAddedAfterLinkingCanBeJoinedOnlyToItself) {
    NavMeshCore mesh;
    testmesh::buildTwoCells(mesh);
    // Shares B's wall y = 10, but was not there when the cells were linked.
    mesh.addCell(vector3(0, 10, 0), vector3(5, 15, 0), vector3(10, 10, 0));
    NavCell* a = mesh.getCell(kCellA);
    NavCell* late = mesh.getCell(2);
    NavPath path;
    EXPECT_FALSE(mesh.buildPath(path, late, vector3(5, 12, 0), a, vector3(2, 2, 0)));
    EXPECT_FALSE(mesh.buildPath(path, a, vector3(2, 2, 0), late, vector3(5, 12, 0)));
    EXPECT_TRUE(mesh.buildPath(path, late, vector3(5, 12, 0), late, vector3(4, 11, 0)));
}

TEST(NavMeshSearch, SearchNumbersRiseAndEarlierSearchesLeaveNoTrace) {
    const int cols = 5, rows = 4;
    NavMeshCore mesh;
    // Gently rolling, so heights count in the heuristic too.
    testmesh::addGrid(mesh, cols, rows, 2.0f, 0.0f, 0.0f,
                      [](int i, int j) { return static_cast<float>((i * 3 + j * 5) % 4) * 0.5f; });
    mesh.linkCells();
    NavCell* from = mesh.getCell(testmesh::gridCellIndex(cols, 0, 0, false));
    NavCell* to = mesh.getCell(testmesh::gridCellIndex(cols, 4, 3, true));
    NavCell* middle = mesh.getCell(testmesh::gridCellIndex(cols, 2, 1, true));
    const vector3 fromPoint = mesh.snapPointToCell(from, vector3(0.5f, 0.7f, 0));
    const vector3 toPoint = mesh.snapPointToCell(to, vector3(9.5f, 7.2f, 0));
    const vector3 middlePoint = middle->centroid();
    EXPECT_EQ(mesh.searchCount(), 0);

    NavPath first;
    ASSERT_TRUE(mesh.buildPath(first, from, fromPoint, to, toPoint));
    EXPECT_EQ(mesh.searchCount(), 1);
    expectChainOfLinkedSides(mesh, first, from, to);

    NavPath other;
    ASSERT_TRUE(mesh.buildPath(other, to, toPoint, from, fromPoint));
    expectChainOfLinkedSides(mesh, other, to, from);
    ASSERT_TRUE(mesh.buildPath(other, middle, middlePoint, from, fromPoint));
    expectChainOfLinkedSides(mesh, other, middle, from);
    EXPECT_EQ(mesh.searchCount(), 3);

    NavPath again;
    ASSERT_TRUE(mesh.buildPath(again, from, fromPoint, to, toPoint));
    EXPECT_EQ(mesh.searchCount(), 4);
    expectSameWaypoints(waypointsOf(again), waypointsOf(first));
}

// ---------------------------------------------------------------------------------------------
// Searches that must end and leave things as they were

std::vector<NavHeapNode> heapNodes(const NavOpenHeap& heap) {
    std::vector<NavHeapNode> nodes;
    for (std::size_t k = 0; k < heap.size(); ++k) nodes.push_back(heap.node(k));
    return nodes;
}

TEST(NavMeshSearchCircling, StaleArrivalSideAtAnEdgeOfThreeCellsEndsTheWaypointWalk) {
    // Floor A (cell 0) and floor B (cell 1) share the diagonal; ramp R (cell 2) rises from the
    // same diagonal; D (cell 3) lies left of A's wall x = 0. Linking leaves B -> A but
    // A -> R. Searching from D back from B, A is reached from B, which is none of A's
    // neighbours, so A keeps its arrival side 0 from construction: toward D. The waypoint
    // walk then goes D -> A -> D -> ... and stops when it comes back to D.
    NavMeshCore mesh;
    testmesh::addSplitRectangle(mesh, 0, 0, 10, 10);
    mesh.addCell(vector3(10, 0, 0), vector3(0, 10, 0), vector3(12, 12, 4));
    mesh.addCell(vector3(0, 10, 0), vector3(0, 0, 0), vector3(-10, 5, 0));
    mesh.linkCells();
    NavCell* a = mesh.getCell(0);
    NavCell* b = mesh.getCell(1);
    NavCell* r = mesh.getCell(2);
    NavCell* d = mesh.getCell(3);
    ASSERT_EQ(b->link(0), a);
    ASSERT_EQ(a->link(1), r);
    ASSERT_EQ(a->link(0), d);
    ASSERT_EQ(d->link(0), a);

    NavPath path;
    const vector3 start(-3, 5, 0);
    EXPECT_TRUE(mesh.buildPath(path, d, start, b, vector3(8, 8, 0)));
    EXPECT_EQ(mesh.searchContext().node(*a).arrivalSide, 0);
    // The shared wall x = 0 has its midpoint (0, 5) on both cells' edges.
    expectSameWaypoints(waypointsOf(path), {{start, d}, {vector3(0, 5, 0), d},
                                            {vector3(0, 5, 0), a}});
}

TEST(NavMeshSearchCircling, MissingStartOrEndCellFailsBeforeTouchingAnything) {
    const int cols = 3, rows = 3;
    NavMeshCore mesh;
    testmesh::addGrid(mesh, cols, rows);
    mesh.linkCells();
    NavCell* from = mesh.getCell(0);
    NavCell* to = mesh.getCell(mesh.cellCount() - 1);
    NavPath path;
    ASSERT_TRUE(mesh.buildPath(path, from, vector3(0.2f, 0.3f, 0), to, vector3(2.8f, 2.7f, 0)));
    // The heap still holds the cells left open when the start cell was found.
    ASSERT_TRUE(mesh.heap().notEmpty());
    const std::vector<NavHeapNode> heapBefore = heapNodes(mesh.heap());
    const vector3 goalBefore = mesh.heap().goal();
    const std::vector<NavWaypoint> pathBefore = waypointsOf(path);

    struct Row {
        const char* name;
        NavCell* start;
        NavCell* end;
    };
    const Row rowsOfCells[] = {
        {"no start cell", nullptr, to},
        {"no end cell", from, nullptr},
        {"neither", nullptr, nullptr},
    };
    for (const Row& row : rowsOfCells) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(mesh.buildPath(path, row.start, vector3(1, 1, 0), row.end, vector3(2, 2, 0)));
        EXPECT_EQ(mesh.searchCount(), 1);
        EXPECT_EQ(mesh.heap().searchId(), 1);
        EXPECT_EQ(mesh.heap().goal(), goalBefore);
        const std::vector<NavHeapNode> heapAfter = heapNodes(mesh.heap());
        ASSERT_EQ(heapAfter.size(), heapBefore.size());
        for (std::size_t k = 0; k < heapBefore.size(); ++k) {
            EXPECT_EQ(heapAfter[k].cell, heapBefore[k].cell);
            EXPECT_EQ(heapAfter[k].totalCost, heapBefore[k].totalCost);
        }
        expectSameWaypoints(waypointsOf(path), pathBefore);
    }
}

// ---------------------------------------------------------------------------------------------
// Search contexts apart from the mesh's own

/// Start and end cells of seeded pairs on a grid with holes, as buildPath's callers locate them.
struct SearchPair {
    NavCell* startCell;
    vector3 start;
    NavCell* endCell;
    vector3 end;
};

std::vector<SearchPair> seededPairs(NavMeshCore& mesh, unsigned seed, int count, float extent) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coordinate(0.0f, extent);
    std::vector<SearchPair> pairs;
    while (static_cast<int>(pairs.size()) < count) {
        NavCell* a = nullptr;
        NavCell* b = nullptr;
        // One draw per statement: the order of a call's arguments is up to the compiler. y is
        // drawn before x, as g++ did, so the pairs checked stay the ones g++ always checked.
        const float py = coordinate(rng);
        const float px = coordinate(rng);
        const float qy = coordinate(rng);
        const float qx = coordinate(rng);
        const vector3 p = mesh.snapPointToMesh(a, vector3(px, py, 0));
        const vector3 q = mesh.snapPointToMesh(b, vector3(qx, qy, 0));
        if (a != nullptr && b != nullptr) pairs.push_back({a, p, b, q});
    }
    return pairs;
}

TEST(NavSearchContexts, GiveTheMeshsOwnAnswersAndLeaveItsCounterAlone) {
    const int cols = 12, rows = 9;
    NavMeshCore mesh;
    testmesh::addGrid(mesh, cols, rows, 1.0f, 0.0f, 0.0f,
                      [](int i, int j) { return static_cast<float>((i * 7 + j * 3) % 5) * 0.25f; });
    mesh.linkCells();
    const std::vector<SearchPair> pairs = seededPairs(mesh, 11, 60, 12.0f);
    NavSearchContext first, second;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const SearchPair& q = pairs[k];
        NavPath own, mine, theirs;
        const bool found = mesh.buildPath(own, q.startCell, q.start, q.endCell, q.end);
        const int countAfterOwn = mesh.searchCount();
        // Two contexts used in turns, so neither sees every search.
        NavSearchContext& context = k % 3 == 0 ? first : second;
        EXPECT_EQ(mesh.buildPath(context, mine, q.startCell, q.start, q.endCell, q.end), found);
        EXPECT_EQ(mesh.searchCount(), countAfterOwn);
        expectSameWaypoints(waypointsOf(mine), waypointsOf(own));
    }
    EXPECT_EQ(first.searchCount(), 20);
    EXPECT_EQ(second.searchCount(), 40);
}

TEST(NavSearchContexts, CounterWrapsAtTheLargestIntWithoutChangingAnAnswer) {
    const int cols = 8, rows = 8;
    NavMeshCore mesh;
    testmesh::addGrid(mesh, cols, rows);
    mesh.linkCells();
    const std::vector<SearchPair> pairs = seededPairs(mesh, 5, 12, 8.0f);
    NavSearchContext fresh, nearLimit;
    nearLimit.setSearchCount(INT_MAX - 5);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const SearchPair& q = pairs[k];
        NavPath expected, actual;
        ASSERT_TRUE(mesh.buildPath(fresh, expected, q.startCell, q.start, q.endCell, q.end));
        ASSERT_TRUE(mesh.buildPath(nearLimit, actual, q.startCell, q.start, q.endCell, q.end));
        expectSameWaypoints(waypointsOf(actual), waypointsOf(expected));
        // The fifth search is the last before the wrap; after it the numbers start again at 1,
        // with every mark of the searches before cleared.
        const int expectedCount = k <= 4 ? INT_MAX - 4 + static_cast<int>(k) : static_cast<int>(k) - 4;
        EXPECT_EQ(nearLimit.searchCount(), expectedCount);
    }
}

}  // namespace

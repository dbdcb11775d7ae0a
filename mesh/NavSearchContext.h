// NavSearchContext: the state of path searches on one mesh, kept apart from the cells: one
// search state per cell (by cell index), the open heap and the search counter. The mesh keeps one
// context for its own searches; a query object keeps one per thread it runs on, so searches of
// different contexts can read the same mesh at the same time.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavOpenHeap.h"
#include "mesh/NavSearchNode.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

class NavSearchContext {
public:
    /// No search yet (counter 0), an empty heap.
    NavSearchContext() : openHeap(states), counter(0) {}
    // The heap refers to the states of this very object.
    NavSearchContext(const NavSearchContext&) = delete;
    NavSearchContext& operator=(const NavSearchContext&) = delete;

    /// Makes room for the cells of a mesh of cellCount cells; cells new to the context start
    /// unreached, with arrival side 0.
    void prepare(std::uint32_t cellCount) {
        if (states.size() < cellCount) states.resize(cellCount);
    }
    /// Forgets every cell (the mesh was cleared); the counter keeps rising.
    void forgetCells() { states.clear(); }

    /// Starts a search toward goal: raises the counter and empties the heap. Before the counter
    /// would pass the largest int it goes back to 1 and every mark is cleared, so that a mark
    /// left by an old search can never equal the new number.
    int beginSearch(const vector3& goal) {
        if (counter == INT_MAX) {
            for (NavSearchNode& s : states) {
                s.searchId = 0;
                s.walkMark = 0;
            }
            counter = 0;
        }
        ++counter;
        openHeap.setup(counter, goal);
        return counter;
    }
    int searchCount() const { return counter; }
    /// Sets the counter, for tests of the wrap-around.
    void setSearchCount(int n) { counter = n; }

    NavOpenHeap& heap() { return openHeap; }
    const NavOpenHeap& heap() const { return openHeap; }
    NavSearchNode& node(const NavCell& cell) { return states[cell.index()]; }
    const NavSearchNode& node(const NavCell& cell) const { return states[cell.index()]; }

    /// Offers cell a route from parent (null for the search's root) with the given cost; true
    /// when the cell entered the heap or moved up in it.
    bool reachFrom(NavCell& cell, NavCell* parent, float cost);
    /// Closes the cell and offers each neighbour that neighbourOf(cell, side) gives (null: none)
    /// the cell's cost plus stepCost(cell, arrival side, exit side); false for an unreached cell.
    template <class Neighbours, class StepCost>
    bool expandCell(NavCell& cell, Neighbours neighbourOf, StepCost stepCost);
    /// expandCell over the cell's own links at the mesh's own step costs.
    bool expandCell(NavCell& cell) {
        return expandCell(cell, [](NavCell& c, int i) { return c.link(i); }, meshStepCost);
    }

    /// The step cost of the mesh's own search: looked up by the distance between the side
    /// numbers, not by the pair of sides, so arrival 0 and exit 1 cost wallDistances[1].
    static float meshStepCost(const NavCell& cell, int arrivalSide, int exitSide) {
        return cell.wallDistance(std::abs(exitSide - arrivalSide));
    }
    /// The distance between the midpoints of the two sides (0 for the same side).
    static float midpointStepCost(const NavCell& cell, int arrivalSide, int exitSide) {
        if (exitSide == arrivalSide) return 0.0f;
        // wallDistance(i) joins the midpoints of sides i and i + 1.
        return cell.wallDistance(exitSide == (arrivalSide + 1) % 3 ? arrivalSide : exitSide);
    }

private:
    std::vector<NavSearchNode> states;  // declared before the heap that refers to it
    NavOpenHeap openHeap;
    int counter;
};

inline bool NavSearchContext::reachFrom(NavCell& cell, NavCell* parent, float cost) {
    NavSearchNode& s = node(cell);
    if (s.searchId != openHeap.searchId()) {
        // First reach in this search: the number alone invalidates the state of older searches.
        s.searchId = openHeap.searchId();
        if (parent != nullptr) {
            s.open = true;
            s.heuristic = cell.heuristicTo(openHeap.goal());
            s.arrivalCost = cost;
            // A parent that is none of the cell's links (more than two cells on one edge) leaves
            // the arrival side an earlier search gave.
            const int side = cell.sideToward(parent);
            if (side >= 0) s.arrivalSide = static_cast<std::uint8_t>(side);
        } else {
            s.open = false;
            s.arrivalCost = 0.0f;
            s.heuristic = 0.0f;
            s.arrivalSide = 0;
        }
        openHeap.addCell(&cell);
        return true;
    }
    // An expanded cell, and the root, are never reopened.
    if (!s.open) return false;
    // Strictly lower totals only: an equal alternative keeps the route found first.
    const float offered = cost + s.heuristic;
    const float current = s.arrivalCost + s.heuristic;
    if (offered < current) {
        s.arrivalCost = cost;
        const int side = cell.sideToward(parent);
        if (side >= 0) s.arrivalSide = static_cast<std::uint8_t>(side);
        openHeap.adjustCell(&cell);
        return true;
    }
    return false;
}

template <class Neighbours, class StepCost>
bool NavSearchContext::expandCell(NavCell& cell, Neighbours neighbourOf, StepCost stepCost) {
    NavSearchNode& s = node(cell);
    if (s.searchId != openHeap.searchId()) return false;
    s.open = false;
    const float arrivalCost = s.arrivalCost;
    const int arrivalSide = s.arrivalSide;
    for (int i = 0; i < 3; ++i) {
        NavCell* next = neighbourOf(cell, i);
        if (next != nullptr) reachFrom(*next, &cell, arrivalCost + stepCost(cell, arrivalSide, i));
    }
    return true;
}

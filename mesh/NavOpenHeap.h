// NavOpenHeap: the open list of the path search, an array heap with the cheapest cell on top.
#pragma once

#include "math/vector3.h"

#include <cstddef>
#include <vector>

class NavCell;
struct NavSearchNode;

/// One open cell and the total cost it was keyed with when added or last adjusted.
struct NavHeapNode {
    NavCell* cell;
    float totalCost;
};

class NavOpenHeap {
public:
    /// Empty, search number 0, goal (0, 0, 0), keyed by the per-cell states in `searchNodes`
    /// (indexed by cell index; the owner keeps the vector alive and large enough).
    explicit NavOpenHeap(std::vector<NavSearchNode>& searchNodes)
        : states(&searchNodes), searchIdValue(0), goalPoint(0.0f, 0.0f, 0.0f) {}
    NavOpenHeap(const NavOpenHeap&) = delete;
    NavOpenHeap& operator=(const NavOpenHeap&) = delete;

    /// Starts a search: records its number and goal and empties the heap.
    void setup(int searchId, const vector3& goal);
    int searchId() const { return searchIdValue; }
    const vector3& goal() const { return goalPoint; }

    /// Inserts the cell keyed by its current total cost.
    void addCell(NavCell* cell);
    /// Re-keys the cell's node after its cost fell and lets it rise; nothing if it is absent.
    void adjustCell(NavCell* cell);
    bool notEmpty() const { return !nodes.empty(); }
    /// Copies out and removes the cheapest node; the heap must not be empty.
    void popTop(NavHeapNode& out);
    /// Position of the first node from the front holding the cell, or size() when absent.
    std::size_t findCell(const NavCell* cell) const;

    std::size_t size() const { return nodes.size(); }
    const NavHeapNode& node(std::size_t position) const { return nodes[position]; }

private:
    /// Raises the node at position past every strictly greater parent.
    void siftUp(std::size_t position, NavHeapNode node);
    void place(std::size_t position, const NavHeapNode& node);
    NavSearchNode& stateOf(const NavCell* cell) const;

    std::vector<NavHeapNode> nodes;
    std::vector<NavSearchNode>* states;
    int searchIdValue;
    vector3 goalPoint;
};

// The operations a search runs for every cell it reaches are defined here, so that the search
// steps get them inlined.
#include "mesh/NavCell.h"
#include "mesh/NavSearchNode.h"

inline NavSearchNode& NavOpenHeap::stateOf(const NavCell* cell) const { return (*states)[cell->index()]; }

inline void NavOpenHeap::place(std::size_t position, const NavHeapNode& node) {
    nodes[position] = node;
    stateOf(node.cell).heapPosition = static_cast<int>(position);
}

inline void NavOpenHeap::siftUp(std::size_t position, NavHeapNode node) {
    // Ties keep their places: a node passes its parent only when the parent costs strictly more.
    while (position > 0) {
        const std::size_t parent = (position - 1) / 2;
        if (!(nodes[parent].totalCost > node.totalCost)) break;
        place(position, nodes[parent]);
        position = parent;
    }
    place(position, node);
}

inline void NavOpenHeap::addCell(NavCell* cell) {
    const NavHeapNode node{cell, stateOf(cell).totalCost()};
    nodes.push_back(node);
    siftUp(nodes.size() - 1, node);
}

inline void NavOpenHeap::adjustCell(NavCell* cell) {
    // The cell's state remembers where its node is, which finds the same node as a scan from
    // the front would: a cell is in the heap at most once per search.
    const NavSearchNode& state = stateOf(cell);
    const int remembered = state.heapPosition;
    if (remembered < 0 || static_cast<std::size_t>(remembered) >= nodes.size() ||
        nodes[remembered].cell != cell) {
        return;
    }
    NavHeapNode node = nodes[remembered];
    node.totalCost = state.totalCost();
    siftUp(static_cast<std::size_t>(remembered), node);
}

inline void NavOpenHeap::popTop(NavHeapNode& out) {
    out = nodes.front();
    const std::size_t n = nodes.size();
    if (n >= 2) {
        const NavHeapNode last = nodes[n - 1];
        const std::size_t end = n - 1;  // positions 0 .. n-2 form the heap from here on
        std::size_t hole = 0;
        // The hole always sinks to the bottom, taking the cheaper child each time and the right
        // one on equal costs, before the set-aside last node is put in and sifted up.
        while (2 * hole + 2 < end) {
            std::size_t child = 2 * hole + 2;
            if (nodes[child - 1].totalCost < nodes[child].totalCost) --child;
            place(hole, nodes[child]);
            hole = child;
        }
        if (2 * hole + 1 == end - 1) {
            place(hole, nodes[2 * hole + 1]);
            hole = 2 * hole + 1;
        }
        siftUp(hole, last);
    }
    nodes.pop_back();
    stateOf(out.cell).heapPosition = -1;
}

// NavOpenHeap: the open list of the path search, an array heap with the cheapest cell on top.
#pragma once

#include "math/vector3.h"

#include <cstddef>
#include <vector>

class NavCell;

/// One open cell and the total cost it was keyed with when added or last adjusted.
struct NavHeapNode {
    NavCell* cell;
    float totalCost;
};

class NavOpenHeap {
public:
    /// Empty, search number 0, goal (0, 0, 0).
    NavOpenHeap() : searchIdValue(0), goalPoint(0.0f, 0.0f, 0.0f) {}

    /// Starts a search: records its number and goal and empties the heap.
    void setup(int searchId, const vector3& goal);
    int searchId() const { return searchIdValue; }
    const vector3& goal() const { return goalPoint; }

    /// Inserts the cell keyed by its current totalCost.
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

    std::vector<NavHeapNode> nodes;
    int searchIdValue;
    vector3 goalPoint;
};

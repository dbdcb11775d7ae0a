// The A* search over the cells, run in a caller's search context. The mesh's own searches
// follow every link; walks on the surface follow only the sides both cells link (a
// neighbour function chooses), through this one search loop.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavSearchContext.h"

#include <cstdint>

/// Searches backwards, from endCell toward startPoint, so that when startCell leaves the heap
/// every cell on the chain knows its side toward the end (its arrival side). True when startCell
/// was reached. cellCount is the mesh's cell count; neighbourOf(cell, side) gives the cell a
/// step across that side may reach, or null; stepCost(cell, arrival side, exit side) what the
/// step through the cell costs.
template <class Neighbours, class StepCost>
bool searchBackwards(NavSearchContext& context, std::uint32_t cellCount, NavCell* startCell,
                     const vector3& startPoint, NavCell* endCell, Neighbours neighbourOf,
                     StepCost stepCost) {
    context.prepare(cellCount);
    context.beginSearch(startPoint);
    context.reachFrom(*endCell, nullptr, 0.0f);
    NavOpenHeap& heap = context.heap();
    while (heap.notEmpty()) {
        NavHeapNode top;
        heap.popTop(top);
        if (top.cell == startCell) return true;
        context.expandCell(*top.cell, neighbourOf, stepCost);
    }
    return false;
}

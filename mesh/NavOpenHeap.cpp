// NavOpenHeap: the sift rules that fix the order in which equal-cost cells leave the heap.
#include "mesh/NavOpenHeap.h"

#include "mesh/NavCell.h"

void NavOpenHeap::setup(int searchId, const vector3& goal) {
    goalPoint = goal;
    searchIdValue = searchId;
    nodes.clear();
}

void NavOpenHeap::place(std::size_t position, const NavHeapNode& node) {
    nodes[position] = node;
    node.cell->heapPosition = static_cast<int>(position);
}

void NavOpenHeap::siftUp(std::size_t position, NavHeapNode node) {
    // Ties keep their places: a node passes its parent only when the parent costs strictly more.
    while (position > 0) {
        const std::size_t parent = (position - 1) / 2;
        if (!(nodes[parent].totalCost > node.totalCost)) break;
        place(position, nodes[parent]);
        position = parent;
    }
    place(position, node);
}

void NavOpenHeap::addCell(NavCell* cell) {
    const NavHeapNode node{cell, cell->totalCost()};
    nodes.push_back(node);
    siftUp(nodes.size() - 1, node);
}

void NavOpenHeap::adjustCell(NavCell* cell) {
    // The cell remembers where its node is, which finds the same node as a scan from the front
    // would: a cell is in the heap at most once per search.
    const int remembered = cell->heapPosition;
    if (remembered < 0 || static_cast<std::size_t>(remembered) >= nodes.size() ||
        nodes[remembered].cell != cell) {
        return;
    }
    NavHeapNode node = nodes[remembered];
    node.totalCost = cell->totalCost();
    siftUp(static_cast<std::size_t>(remembered), node);
}

void NavOpenHeap::popTop(NavHeapNode& out) {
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
    out.cell->heapPosition = -1;
}

std::size_t NavOpenHeap::findCell(const NavCell* cell) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].cell == cell) return i;
    }
    return nodes.size();
}

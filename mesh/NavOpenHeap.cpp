// NavOpenHeap: starting a search and the scan that finds a cell's node; the sift rules that fix
// the order in which equal-cost cells leave the heap are inline in the header.
#include "mesh/NavOpenHeap.h"

#include "mesh/NavCell.h"
#include "mesh/NavSearchNode.h"

void NavOpenHeap::setup(int searchId, const vector3& goal) {
    goalPoint = goal;
    searchIdValue = searchId;
    nodes.clear();
}

std::size_t NavOpenHeap::findCell(const NavCell* cell) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].cell == cell) return i;
    }
    return nodes.size();
}

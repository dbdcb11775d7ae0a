// NavMeshCore: the A* path search over the cells and the waypoints it writes.
#include "mesh/NavMeshCore.h"

#include "mesh/NavSearch.h"

bool NavMeshCore::buildPath(NavPath& path, NavCell* startCell, const vector3& startPoint,
                            NavCell* endCell, const vector3& endPoint) {
    return buildPath(ownSearch, path, startCell, startPoint, endCell, endPoint);
}

bool NavMeshCore::buildPath(NavSearchContext& context, NavPath& path, NavCell* startCell,
                            const vector3& startPoint, NavCell* endCell,
                            const vector3& endPoint) const {
    if (startCell == nullptr || endCell == nullptr) return false;
    const bool startFound = searchBackwards(context, cellCount(), startCell, startPoint, endCell,
                                            [](NavCell& c, int i) { return c.link(i); },
                                            NavSearchContext::meshStepCost);
    if (!startFound) return false;

    path.startPath(this, startPoint, startCell, endPoint, endCell);
    // Arrival sides can be stale where more than two cells share an edge, so the walk may
    // circle; it stops on the first cell it has already left, keeping what it wrote.
    const int search = context.searchCount();
    for (NavCell* cell = startCell; cell != nullptr && cell != endCell; ) {
        NavSearchNode& state = context.node(*cell);
        if (state.walkMark == search) break;
        state.walkMark = search;
        const int s = state.arrivalSide;
        const vector3 crossingPoint = snapPointToCell(cell, cell->wallMidpoint(s));
        path.addWaypoint(crossingPoint, cell);
        cell = cell->link(s);
    }
    return true;
}

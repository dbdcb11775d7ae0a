// NavMeshCore: the A* path search over the cells and the waypoints it writes.
#include "mesh/NavMeshCore.h"

bool NavMeshCore::buildPath(NavPath& path, NavCell* startCell, const vector3& startPoint,
                            NavCell* endCell, const vector3& endPoint) {
    if (startCell == nullptr || endCell == nullptr) return false;

    // The search runs backwards, from the end cell toward the start point, so that when the
    // start cell leaves the heap every cell on the chain already knows its side toward the end.
    ++searchCounter;
    openHeap.setup(searchCounter, startPoint);
    endCell->reachFrom(openHeap, nullptr, 0.0f);

    bool startFound = false;
    while (openHeap.notEmpty() && !startFound) {
        NavHeapNode top;
        openHeap.popTop(top);
        if (top.cell == startCell) {
            startFound = true;
        } else {
            top.cell->expandCell(openHeap);
        }
    }
    if (!startFound) return false;

    path.startPath(this, startPoint, startCell, endPoint, endCell);
    // Arrival sides can be stale where more than two cells share an edge, so the walk may
    // circle; it stops on the first cell it has already left, keeping what it wrote.
    for (NavCell* cell = startCell; cell != nullptr && cell != endCell; ) {
        if (cell->walkMark == searchCounter) break;
        cell->walkMark = searchCounter;
        const int s = cell->arrivalSide();
        const vector3 crossingPoint = snapPointToCell(cell, cell->wallMidpoint(s));
        path.addWaypoint(crossingPoint, cell);
        cell = cell->link(s);
    }
    return true;
}

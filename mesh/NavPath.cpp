// NavPath: waypoint bookkeeping and the line-of-sight look-ahead used for smoothing.
#include "mesh/NavPath.h"

#include "mesh/NavMeshCore.h"

void NavPath::startPath(const NavMeshCore* onMesh, const vector3& startPosition, NavCell* startCell,
                        const vector3& endPosition, NavCell* endCell) {
    waypointList.clear();
    mesh = onMesh;
    start = NavWaypoint(startPosition, startCell);
    end = NavWaypoint(endPosition, endCell);
    waypointList.push_back(start);
}

void NavPath::addWaypoint(const vector3& position, NavCell* cell) {
    waypointList.emplace_back(position, cell);
}

NavPath::WaypointIter NavPath::furthestVisibleWaypoint(WaypointIter from) {
    const WaypointIter listEnd = waypointList.end();
    if (from == listEnd) return listEnd;
    const NavWaypoint viewpoint = *from;
    WaypointIter candidate = from;
    ++candidate;
    if (candidate == listEnd) return listEnd;
    WaypointIter best = candidate;
    for (++candidate; candidate != listEnd; ++candidate) {
        // The look-ahead stops at the first waypoint out of sight, even if a later one is seen.
        if (!mesh->hasLineOfSight(viewpoint.cell, viewpoint.position, candidate->position)) {
            return best;
        }
        best = candidate;
    }
    return best;
}

// NavPath: the waypoints a mover passes, each with its cell, and the look-ahead over them.
#pragma once

#include "math/vector3.h"
#include "mesh/NavNodePool.h"

#include <list>

class NavCell;
class NavMeshCore;

/// A point on the path and the cell it belongs to.
struct NavWaypoint {
    vector3 position;
    NavCell* cell;

    NavWaypoint() = default;
    NavWaypoint(const vector3& p, NavCell* c) : position(p), cell(c) {}
};

class NavPath {
public:
    /// The list gives stable positions: an agent keeps one across time steps. Its nodes come
    /// from the path's own pool rather than one heap allocation each.
    using WaypointList = std::list<NavWaypoint, NavPoolAllocator<NavWaypoint>>;
    using WaypointIter = WaypointList::iterator;

    /// Empty, on no mesh.
    NavPath() : mesh(nullptr), waypointList(NavPoolAllocator<NavWaypoint>(&nodePool)) {}
    NavPath(const NavPath&) = delete;
    NavPath& operator=(const NavPath&) = delete;

    /// Forgets the old waypoints, records both ends and holds just the start waypoint.
    void startPath(const NavMeshCore* onMesh, const vector3& startPosition, NavCell* startCell,
                   const vector3& endPosition, NavCell* endCell);
    /// Appends a waypoint after the existing ones.
    void addWaypoint(const vector3& position, NavCell* cell);

    WaypointList& waypoints() { return waypointList; }
    const WaypointList& waypoints() const { return waypointList; }
    const NavWaypoint& startPoint() const { return start; }
    const NavWaypoint& endPoint() const { return end; }
    const NavMeshCore* pathMesh() const { return mesh; }

    /// The last of the unbroken run of waypoints after from that are in sight of from; the one
    /// right after from counts as seen without a test. End position when from is the last
    /// entry or the end itself.
    WaypointIter furthestVisibleWaypoint(WaypointIter from);

private:
    const NavMeshCore* mesh;
    NavWaypoint start;
    NavWaypoint end;
    NavNodePool nodePool;  // declared before the list, so it outlives the list's nodes
    WaypointList waypointList;
};

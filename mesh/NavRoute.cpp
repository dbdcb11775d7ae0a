// The smoothed route: the search's waypoints with both points put at the ends, walked with the
// look-ahead that keeps the furthest waypoint in sight.
#include "mesh/NavRoute.h"

void smoothedRoute(const NavMeshCore& mesh, NavSearchContext& context, NavPath& path,
                   const vector3& a, NavCell* startCell, const vector3& b, NavCell* endCell,
                   std::vector<vector3>& points) {
    // A failed search leaves the path as it was; the route then holds only the two points.
    if (!mesh.buildPath(context, path, startCell, a, endCell, b)) path.waypoints().clear();
    NavPath::WaypointList& waypoints = path.waypoints();
    waypoints.emplace_front(a, startCell);
    waypoints.emplace_back(b, endCell);
    points.clear();
    for (NavPath::WaypointIter w = waypoints.begin(); w != waypoints.end();
         w = path.furthestVisibleWaypoint(w)) {
        points.push_back(w->position);
    }
}

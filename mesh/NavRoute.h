// The smoothed route of NavMesh.getPath: the searched waypoints between the two points as given,
// thinned by the line-of-sight look-ahead. Shared by the mesh's own calls and by query objects,
// which run it in search contexts of their own.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavPath.h"
#include "mesh/NavSearchContext.h"

#include <vector>

/// Fills points with the route from a (in startCell) to b (in endCell): a first, b last, the
/// kept side midpoints between. A search that finds no chain gives exactly {a, b}. path is
/// working space (reused so that its waypoint nodes come from its own pool).
void smoothedRoute(const NavMeshCore& mesh, NavSearchContext& context, NavPath& path,
                   const vector3& a, NavCell* startCell, const vector3& b, NavCell* endCell,
                   std::vector<vector3>& points);

// NavFunnel: the taut string through a corridor of cells, found by pulling the string tight
// against the corners of the sides it crosses (the funnel method).
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "query/NavIslands.h"

#include <vector>

/// The shortest ground-plane path from start to end that stays inside the corridor: points gets
/// start, then the mesh vertices the string bends around (each the vertex's own coordinates),
/// then end. Consecutive corridor cells must be walkable neighbours (NavSurface); false and an
/// empty points for an empty corridor or one with a step that is not a walkable side. start and
/// end are taken as given: they should lie in the first and the last cell's columns.
bool pullString(const std::vector<const NavCell*>& corridor, const vector3& start,
                const vector3& end, std::vector<vector3>& points);

/// The same with a caller-owned portal buffer, so that repeated queries allocate nothing once
/// the buffers have grown. With `prepared`, a step is walkable when the prepared pieces of the
/// surface (filter included) have that side walkable, instead of testing it side by side.
bool pullString(const std::vector<const NavCell*>& corridor, const vector3& start,
                const vector3& end, std::vector<vector3>& points,
                std::vector<vector3>& portalBuffer, const NavIslands* prepared = nullptr);

/// The funnel itself over portals already laid out: portalBuffer holds (left, right) pairs as
/// seen walking forward, the first pair (start, start) and the last (end, end); the corridor they
/// bound must be a chain of convex pieces each holding the portals on its sides. points gets
/// start, the portal ends the string bends around, and end.
void pullThroughPortals(const std::vector<vector3>& portalBuffer, std::vector<vector3>& points);

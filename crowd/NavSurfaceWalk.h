// NavSurfaceWalk: how a crowd agent moves over the walkable surface: ground segments walked from
// cell to cell across walkable sides, stopped or slid at walls, and always ending inside a
// cell's column. Unlike the mesh's own motion walk nothing is ever drawn toward a cell's centre.
#pragma once

#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"

#include <cstddef>
#include <vector>

/// The end of a walk: the cell reached, the ground position in its column, the velocity left
/// once every slide has taken away the part that pointed into a wall, and whether a wall was met.
struct NavSurfaceMove {
    const NavCell* cell;
    vector2 position;
    vector2 velocity;
    bool blocked;
};

/// A side of a cell that no walk may cross, with the unit normal pointing out of the surface.
struct NavWall {
    vector2 pointA;
    vector2 pointB;
    vector2 outwardNormal;
};

/// Signed ground distance of p from side i of cell, positive on the cell's inner side; the same
/// value the cell's column test compares with zero.
float sideDistance(const NavCell& cell, int i, const vector2& p);

/// The cell's own column test, usable on a const cell.
bool isInColumn(const NavCell& cell, const vector2& p);

/// p when the cell's column holds it, else the nearest point of the triangle moved by the least
/// step toward the centroid that makes the column test hold.
vector2 keepInColumn(const NavCell& cell, const vector2& p);

/// Squared ground distance from p to the cell's triangle (zero inside its column).
float cellDistanceSquared(const NavCell& cell, const vector2& p);

/// Walks from `from` (held by the column of cell) along motion. A wall met ends the walk when
/// maxSlides is 0; otherwise the rest of the motion, and the velocity, keep only their part along
/// the wall, up to maxSlides times. The result always lies in its cell's column.
NavSurfaceMove walkOnSurface(const NavCell* cell, const vector2& from, const vector2& motion,
                             const vector2& velocity, int maxSlides);

/// True when the ground segment from `from` to `to` meets no wall, or meets one no further than
/// tolerance from `to` (a corner of a path lies on the wall it turns around). A segment longer
/// than a walk's step bound counts as seen when no wall comes within that bound.
bool canSeeOnSurface(const NavCell* cell, const vector2& from, const vector2& to, float tolerance);

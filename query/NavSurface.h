// NavSurface: what the walkable surface is, for every query that walks on it (string-pulled and
// shortest paths, islands, random points, crowds). The mesh's own search (NavMesh.getPath and the
// agents) follows any link; these queries follow only sides that two cells that can hold a point
// share both ways, so that floors stacked over each other never leak into one another through a
// one-way link.
#pragma once

#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"

/// Twice the signed ground-plane area of the cell in double precision; negative for a clockwise
/// cell (x right, y up), the winding whose column holds points.
inline double signedDoubleArea(const NavCell& cell) {
    const double ax = cell.vertex(0).x, ay = cell.vertex(0).y;
    const double bx = cell.vertex(1).x, by = cell.vertex(1).y;
    const double cx = cell.vertex(2).x, cy = cell.vertex(2).y;
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}

/// True for a clockwise cell of non-zero ground area: counter-clockwise and collinear cells hold
/// no point and are never entered by a walk on the surface.
inline bool canHoldPoints(const NavCell& cell) { return signedDoubleArea(cell) < 0.0; }

/// The neighbour across side i when that side is walkable: the link exists, the neighbour links
/// back to this cell across a side with the same two corners, and both cells can hold points.
/// Null otherwise.
inline const NavCell* walkableNeighbour(const NavCell& cell, int i) {
    const NavCell* next = cell.link(i);
    if (next == nullptr || next == &cell) return nullptr;
    if (!canHoldPoints(cell) || !canHoldPoints(*next)) return nullptr;
    const vector3& p = cell.vertex(i);
    const vector3& q = cell.vertex((i + 1) % 3);
    for (int j = 0; j < 3; ++j) {
        if (next->link(j) != &cell) continue;
        const vector3& r = next->vertex(j);
        const vector3& s = next->vertex((j + 1) % 3);
        if ((r == q && s == p) || (r == p && s == q)) return next;
    }
    return nullptr;
}

/// The point of the cell nearest p in the ground plane, at the height of the cell's plane: p's
/// own x and y when the cell's column holds p, else the nearest point of its boundary (worked
/// out in double precision; the earliest side wins a tie). Degenerate cells answer too.
inline vector3 nearestPointOfCell(const NavCell& cell, const vector3& p) {
    vector3 q = p;
    if (!const_cast<NavCell&>(cell).isPointInColumn(vector2(p.x, p.y))) {
        double bestDistance = -1.0, bestX = p.x, bestY = p.y;
        for (int i = 0; i < 3; ++i) {
            const double ax = cell.vertex(i).x, ay = cell.vertex(i).y;
            const double bx = cell.vertex((i + 1) % 3).x, by = cell.vertex((i + 1) % 3).y;
            const double dx = bx - ax, dy = by - ay;
            const double lengthSquared = dx * dx + dy * dy;
            double t = lengthSquared > 0.0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / lengthSquared : 0.0;
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
            const double x = t == 1.0 ? bx : ax + t * dx;
            const double y = t == 1.0 ? by : ay + t * dy;
            const double ex = x - p.x, ey = y - p.y;
            const double distance = ex * ex + ey * ey;
            if (bestDistance < 0.0 || distance < bestDistance) {
                bestDistance = distance;
                bestX = x;
                bestY = y;
            }
        }
        q.x = static_cast<float>(bestX);
        q.y = static_cast<float>(bestY);
    }
    cell.mapHeight(q);
    return q;
}

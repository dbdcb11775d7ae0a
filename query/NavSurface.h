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

/// The point of the cell's triangle nearest p in 3D, in double precision, and its squared
/// distance from p. The triangle is taken as the closed set its corners span.
inline void nearestPointOfTriangle(const NavCell& cell, const vector3& p, double out[3], double& distanceSquared) {
    const double a[3] = {cell.vertex(0).x, cell.vertex(0).y, cell.vertex(0).z};
    const double b[3] = {cell.vertex(1).x, cell.vertex(1).y, cell.vertex(1).z};
    const double c[3] = {cell.vertex(2).x, cell.vertex(2).y, cell.vertex(2).z};
    const double q[3] = {p.x, p.y, p.z};
    auto dot3 = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    double ab[3], ac[3], aq[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        aq[k] = q[k] - a[k];
    }
    // The foot of p in the triangle's plane, in the coordinates (s, t) of a + s ab + t ac; when it
    // lies inside, it is the answer, else the nearest point lies on one of the three sides.
    const double d00 = dot3(ab, ab), d01 = dot3(ab, ac), d11 = dot3(ac, ac);
    const double d20 = dot3(aq, ab), d21 = dot3(aq, ac);
    const double det = d00 * d11 - d01 * d01;
    bool inside = false;
    if (det > 0.0) {
        const double s = (d11 * d20 - d01 * d21) / det;
        const double t = (d00 * d21 - d01 * d20) / det;
        if (s >= 0.0 && t >= 0.0 && s + t <= 1.0) {
            for (int k = 0; k < 3; ++k) out[k] = a[k] + s * ab[k] + t * ac[k];
            inside = true;
        }
    }
    if (!inside) {
        const double* corners[3] = {a, b, c};
        double best = -1.0;
        for (int i = 0; i < 3; ++i) {
            const double* u = corners[i];
            const double* v = corners[(i + 1) % 3];
            double uv[3], uq[3];
            for (int k = 0; k < 3; ++k) {
                uv[k] = v[k] - u[k];
                uq[k] = q[k] - u[k];
            }
            const double length = dot3(uv, uv);
            double t = length > 0.0 ? dot3(uq, uv) / length : 0.0;
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
            double candidate[3];
            for (int k = 0; k < 3; ++k) candidate[k] = u[k] + t * uv[k];
            double e[3];
            for (int k = 0; k < 3; ++k) e[k] = candidate[k] - q[k];
            const double d = dot3(e, e);
            if (best < 0.0 || d < best) {
                best = d;
                for (int k = 0; k < 3; ++k) out[k] = candidate[k];
            }
        }
    }
    double e[3];
    for (int k = 0; k < 3; ++k) e[k] = out[k] - q[k];
    distanceSquared = dot3(e, e);
}

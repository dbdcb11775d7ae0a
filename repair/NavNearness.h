// NavNearness: how near two points, or a point and a segment, lie in 3D, in double precision.
// The mesh report and the triangle repair measure with these alone, and so do their plain
// all-pairs counterparts in the tests, so that both give the same answer bit for bit.
#pragma once

#include "math/vector3.h"

#include <cmath>

/// A point in double precision: a corner as the mesh stores it, widened without rounding.
struct NavPoint3d {
    double x, y, z;
};

inline NavPoint3d widened(const vector3& p) { return NavPoint3d{p.x, p.y, p.z}; }

inline bool operator==(const NavPoint3d& a, const NavPoint3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

/// The distance between a and b.
inline double distanceBetween(const NavPoint3d& a, const NavPoint3d& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/// The distance between a and b in the ground plane (x and y). Squares of differences of
/// 32-bit floats stay far inside double range, so no scaling is needed.
inline double groundDistanceBetween(const NavPoint3d& a, const NavPoint3d& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

/// The distance from v to the nearest point of the closed segment from p to q; a segment of
/// zero length measures to p.
inline double distanceToSegment(const NavPoint3d& v, const NavPoint3d& p, const NavPoint3d& q) {
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const double lengthSquared = dx * dx + dy * dy + dz * dz;
    double t = 0.0;
    if (lengthSquared > 0.0) {
        t = ((v.x - p.x) * dx + (v.y - p.y) * dy + (v.z - p.z) * dz) / lengthSquared;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    }
    const NavPoint3d nearest{p.x + t * dx, p.y + t * dy, p.z + t * dz};
    return distanceBetween(v, nearest);
}

/// Where along the segment from p to q the foot of v lies: 0 at p, 1 at q (not clamped).
inline double positionAlongSegment(const NavPoint3d& v, const NavPoint3d& p, const NavPoint3d& q) {
    const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const double lengthSquared = dx * dx + dy * dy + dz * dz;
    if (!(lengthSquared > 0.0)) return 0.0;
    return ((v.x - p.x) * dx + (v.y - p.y) * dy + (v.z - p.z) * dz) / lengthSquared;
}

/// Twice the signed ground-plane area of the triangle a, b, c: negative when its corners run
/// clockwise with x right and y up, the winding of a cell that holds points.
inline double signedGroundArea2(const NavPoint3d& a, const NavPoint3d& b, const NavPoint3d& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// The two per-cell steps of point location, shared by the full scan and the grid so that both
// compute every height difference and boundary distance with the very same float operations.
#pragma once

#include "math/line2.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"

#include <cmath>

/// Starting value of both best distances of point location: 3.4e38 as a float, deliberately
/// not the largest float, so a candidate at a larger finite distance never wins.
constexpr float kNoDistanceYet = 3.4e38f;

/// Height difference between p and the cell's plane below or above it (the column step).
inline float columnHeightDifference(const NavCell& cell, const vector3& p) {
    vector3 onPlane = p;
    cell.mapHeight(onPlane);
    return std::fabs(onPlane.z - p.z);
}

/// The boundary step: true when the segment from the cell's centroid toward p leaves the cell;
/// distance then receives the 3D distance from p to that exit point lifted onto the plane.
inline bool boundaryDistance(NavCell& cell, const vector2& ground, const vector3& p, float& distance) {
    const line2 fromCentre(vector2(cell.centroid().x, cell.centroid().y), ground);
    NavCell* next = nullptr;
    int side = 0;
    vector2 crossing;
    if (cell.classifyPathToCell(fromCentre, next, side, &crossing) != ExitsCell) return false;
    vector3 boundary(crossing.x, crossing.y, 0.0f);
    cell.mapHeight(boundary);
    distance = (boundary - p).length();
    return true;
}

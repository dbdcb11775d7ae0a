// NavOrcaSolver: the velocity an agent takes under optimal reciprocal collision avoidance: the
// allowed velocity closest to the preferred one inside the speed disc, or, when the half-planes
// leave nothing, the velocity that breaks the softest of them by the least.
#pragma once

#include "math/vector2.h"

#include <cstddef>
#include <vector>

/// A half-plane of allowed velocities: every v with cross(direction, v - point) >= 0, that is the
/// left of the line through point along direction (a unit vector).
struct NavOrcaLine {
    vector2 point;
    vector2 direction;
};

/// The z of the cross product a x b in the ground plane.
inline float cross2(const vector2& a, const vector2& b) {
    const float lhs = a.x * b.y;
    const float rhs = a.y * b.x;
    return lhs - rhs;
}

/// How far v lies outside the half-plane (negative inside, zero on its line).
inline float orcaViolation(const NavOrcaLine& line, const vector2& v) {
    return -cross2(line.direction, v - line.point);
}

/// The velocity inside the disc of radius maxSpeed and inside every line closest to target, or
/// (directionOnly, target a unit vector) the one furthest along target. Returns count when every
/// line holds; otherwise the index of the line that could not be met, result then holding the
/// optimum over the lines before it.
std::size_t solveVelocityProgram(const NavOrcaLine* lines, std::size_t count, float maxSpeed,
                                 const vector2& target, bool directionOnly, vector2& result);

/// Starting from the failed program's result at line failedLine, the velocity inside the disc and
/// the first hardCount lines (the walls) that minimises the largest violation of the remaining
/// lines. scratch is working space kept between calls.
void solveLeastViolation(const NavOrcaLine* lines, std::size_t count, std::size_t hardCount,
                         std::size_t failedLine, float maxSpeed, vector2& result,
                         std::vector<NavOrcaLine>& scratch);

/// The avoidance velocity: lines [0, hardCount) are walls that are never given up, the rest come
/// from other agents and are relaxed together when no velocity meets all of them.
vector2 solveOrcaVelocity(const NavOrcaLine* lines, std::size_t count, std::size_t hardCount,
                          float maxSpeed, const vector2& preferred,
                          std::vector<NavOrcaLine>& scratch);

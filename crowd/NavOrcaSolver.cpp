// NavOrcaSolver: the incremental linear program over the half-planes (each new line that the
// current optimum breaks moves the optimum onto that line), and the least-violation fallback
// that runs the same program on the bisectors between the lines.
#include "crowd/NavOrcaSolver.h"

#include <algorithm>
#include <cmath>

namespace {

/// Below this |cross| two unit directions count as parallel: their crossing would lie further out
/// than any speed an agent can have.
constexpr float kParallel = 1.0e-6f;

vector2 unit(const vector2& v) {
    vector2 u = v;
    u.normalize();
    return u;
}

/// Moves result to the best point of line lineNo that meets lines [0, lineNo) inside the disc;
/// false (result untouched) when that part of the line is empty.
bool solveOnLine(const NavOrcaLine* lines, std::size_t lineNo, float maxSpeed,
                 const vector2& target, bool directionOnly, vector2& result) {
    const NavOrcaLine& line = lines[lineNo];
    // Points point + t * direction inside the disc: t between the roots of |point + t d|^2 = R^2.
    const float along = dot(line.point, line.direction);
    const float discriminant = along * along + maxSpeed * maxSpeed - line.point.lengthSquared();
    if (!(discriminant >= 0.0f)) return false;
    const float root = std::sqrt(discriminant);
    float tLow = -along - root;
    float tHigh = -along + root;

    for (std::size_t j = 0; j < lineNo; ++j) {
        // Line j holds at t when a + b t >= 0.
        const float b = cross2(lines[j].direction, line.direction);
        const float a = cross2(lines[j].direction, line.point - lines[j].point);
        if (std::fabs(b) <= kParallel) {
            if (a < 0.0f) return false;
            continue;
        }
        const float t = -a / b;
        if (b > 0.0f) {
            tLow = std::max(tLow, t);
        } else {
            tHigh = std::min(tHigh, t);
        }
        if (tLow > tHigh) return false;
    }

    float t;
    if (directionOnly) {
        t = dot(target, line.direction) > 0.0f ? tHigh : tLow;
    } else {
        t = std::min(std::max(dot(line.direction, target - line.point), tLow), tHigh);
    }
    result = line.point + line.direction * t;
    return true;
}

}  // namespace

std::size_t solveVelocityProgram(const NavOrcaLine* lines, std::size_t count, float maxSpeed,
                                 const vector2& target, bool directionOnly, vector2& result) {
    if (directionOnly) {
        result = target * maxSpeed;
    } else if (target.lengthSquared() > maxSpeed * maxSpeed) {
        result = unit(target) * maxSpeed;
    } else {
        result = target;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (orcaViolation(lines[i], result) <= 0.0f) continue;
        const vector2 previous = result;
        if (!solveOnLine(lines, i, maxSpeed, target, directionOnly, result)) {
            result = previous;
            return i;
        }
    }
    return count;
}

void solveLeastViolation(const NavOrcaLine* lines, std::size_t count, std::size_t hardCount,
                         std::size_t failedLine, float maxSpeed, vector2& result,
                         std::vector<NavOrcaLine>& scratch) {
    // Lines before failedLine all hold, so the largest violation so far is zero at most.
    float worst = 0.0f;
    for (std::size_t i = failedLine; i < count; ++i) {
        if (!(orcaViolation(lines[i], result) > worst)) continue;
        const NavOrcaLine& current = lines[i];
        // Velocities where line j is broken no more than line i: cross(D, v) >= c with
        // D = d_j - d_i, the half-plane left of the bisector of the two lines. Its point is the
        // one nearest the origin, which stays accurate for lines that cross far away.
        scratch.assign(lines, lines + hardCount);
        for (std::size_t j = hardCount; j < i; ++j) {
            const NavOrcaLine& other = lines[j];
            if (std::fabs(cross2(current.direction, other.direction)) <= kParallel &&
                dot(current.direction, other.direction) > 0.0f) {
                // The same direction: their violations differ by a constant, which the worst
                // value carried so far already covers.
                continue;
            }
            const vector2 d = other.direction - current.direction;
            const float c = cross2(other.direction, other.point) - cross2(current.direction, current.point);
            const vector2 normal(-d.y, d.x);
            NavOrcaLine bisector;
            bisector.point = normal * (c / normal.lengthSquared());
            bisector.direction = unit(d);
            scratch.push_back(bisector);
        }
        const vector2 previous = result;
        const vector2 inward(-current.direction.y, current.direction.x);
        // The program on the bisectors is feasible in exact arithmetic; only rounding can make
        // it fail, and then the last answer is kept.
        if (solveVelocityProgram(scratch.data(), scratch.size(), maxSpeed, inward, true, result) <
            scratch.size()) {
            result = previous;
        }
        worst = orcaViolation(current, result);
    }
}

vector2 solveOrcaVelocity(const NavOrcaLine* lines, std::size_t count, std::size_t hardCount,
                          float maxSpeed, const vector2& preferred,
                          std::vector<NavOrcaLine>& scratch) {
    vector2 result;
    const std::size_t failed =
        solveVelocityProgram(lines, count, maxSpeed, preferred, false, result);
    if (failed < count) {
        // Walls that cannot all be met inside the disc are relaxed with the rest.
        solveLeastViolation(lines, count, failed < hardCount ? 0 : hardCount, failed, maxSpeed,
                            result, scratch);
    }
    return result;
}

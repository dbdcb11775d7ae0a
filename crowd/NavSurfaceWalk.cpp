// NavSurfaceWalk: the segment walk that finds the first side a motion leaves a cell through,
// crossing it when it is walkable and sliding along it when it is a wall.
#include "crowd/NavSurfaceWalk.h"

#include "crowd/NavOrcaLines.h"
#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Cells and walls a single walk may pass before it stops where it is; far more than any motion
/// of one update crosses, and a bound for a walk that circles around a shared corner.
constexpr int kMaxWalkSteps = 256;

/// Steps toward the centroid tried, in turn, on a point that rounding left just outside a cell.
constexpr float kInwardSteps[] = {1.0f / 1048576.0f, 1.0f / 65536.0f, 1.0f / 4096.0f,
                                  1.0f / 256.0f, 1.0f / 16.0f, 0.5f};

vector2 ground(const vector3& p) { return vector2(p.x, p.y); }

vector2 closestOnSide(const NavCell& cell, int i, const vector2& p) {
    const vector2 a = cell.side(i).pointA();
    const vector2 ab = cell.side(i).pointB() - a;
    const float lengthSquared = ab.lengthSquared();
    if (!(lengthSquared > 0.0f)) return a;
    const float t = std::min(std::max(dot(p - a, ab) / lengthSquared, 0.0f), 1.0f);
    return a + ab * t;
}

}  // namespace

float sideDistance(const NavCell& cell, int i, const vector2& p) {
    // The cell fills every side's normal when it is built, so normal() only reads here.
    line2& side = const_cast<line2&>(cell.side(i));
    return side.signedDistance(p);
}

bool isInColumn(const NavCell& cell, const vector2& p) {
    for (int i = 0; i < 3; ++i) {
        if (sideDistance(cell, i, p) < 0.0f) return false;
    }
    return true;
}

vector2 keepInColumn(const NavCell& cell, const vector2& p) {
    if (isInColumn(cell, p)) return p;
    vector2 nearest = closestOnSide(cell, 0, p);
    float best = (nearest - p).lengthSquared();
    for (int i = 1; i < 3; ++i) {
        const vector2 q = closestOnSide(cell, i, p);
        const float d = (q - p).lengthSquared();
        if (d < best) {
            best = d;
            nearest = q;
        }
    }
    if (isInColumn(cell, nearest)) return nearest;
    const vector2 centre = ground(cell.centroid());
    for (float step : kInwardSteps) {
        const vector2 q = nearest + (centre - nearest) * step;
        if (isInColumn(cell, q)) return q;
    }
    return centre;
}

float cellDistanceSquared(const NavCell& cell, const vector2& p) {
    if (isInColumn(cell, p)) return 0.0f;
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) best = std::min(best, (closestOnSide(cell, i, p) - p).lengthSquared());
    return best;
}

NavSurfaceMove walkOnSurface(const NavCell* cell, const vector2& from, const vector2& motion,
                             const vector2& velocity, int maxSlides) {
    NavSurfaceMove move{cell, from, velocity, false};
    vector2 remaining = motion;
    // The wall being slid along: the slid motion runs on its line, and rounding must not make it
    // count as leaving through that wall again.
    const NavCell* slideCell = nullptr;
    int slideSide = -1;
    int slides = 0;
    for (int step = 0; step < kMaxWalkSteps; ++step) {
        const vector2 target = move.position + remaining;
        int exitSide = -1;
        float exitT = 2.0f;
        for (int i = 0; i < 3; ++i) {
            if (move.cell == slideCell && i == slideSide) continue;
            const float endDistance = sideDistance(*move.cell, i, target);
            if (!(endDistance < 0.0f)) continue;
            // A start just outside by rounding counts as on the side: the motion leaves at once.
            const float startDistance = std::max(sideDistance(*move.cell, i, move.position), 0.0f);
            const float t = startDistance / (startDistance - endDistance);
            if (t < exitT) {
                exitT = t;
                exitSide = i;
            }
        }
        if (exitSide < 0) {
            move.position = target;
            break;
        }
        const vector2 exitPoint = move.position + remaining * exitT;
        const NavCell* next = walkableNeighbour(*move.cell, exitSide);
        if (next != nullptr) {
            move.cell = next;
            move.position = exitPoint;
            remaining = target - exitPoint;
            slideCell = nullptr;
            continue;
        }
        move.blocked = true;
        move.position = exitPoint;
        if (slides == maxSlides) break;
        ++slides;
        vector2 along;
        move.cell->side(exitSide).direction(along);
        remaining = along * dot(target - exitPoint, along);
        move.velocity = along * dot(move.velocity, along);
        slideCell = move.cell;
        slideSide = exitSide;
    }
    move.position = keepInColumn(*move.cell, move.position);
    return move;
}

bool canSeeOnSurface(const NavCell* cell, const vector2& from, const vector2& to, float tolerance) {
    const NavSurfaceMove move = walkOnSurface(cell, from, to - from, vector2(0.0f, 0.0f), 0);
    // A walk that ran out of steps met no wall: only a wall hides the point.
    return !move.blocked || (move.position - to).lengthSquared() <= tolerance * tolerance;
}

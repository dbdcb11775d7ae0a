// NavClearance: a spread over walkable sides for the walls, and the pushes out of them.
#include "crowd/NavClearance.h"

#include "crowd/NavOrcaLines.h"
#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>

namespace {

/// Cells one spread may enter: a target among tiny cells keeps clear of the nearest walls only.
constexpr std::size_t kMaxSpreadCells = 256;
/// Pushes tried: a corner of two walls takes a few, each settling both a little more.
constexpr int kMaxPushes = 24;
/// Each push goes this much past the wall's distance, so that rounding leaves the disc clear.
constexpr float kPushSlack = 1.0e-4f;

vector2 closestOnSegment(const vector2& p, const vector2& a, const vector2& b) {
    const vector2 ab = b - a;
    const float lengthSquared = ab.lengthSquared();
    if (!(lengthSquared > 0.0f)) return a;
    const float t = std::min(std::max(dot(p - a, ab) / lengthSquared, 0.0f), 1.0f);
    return a + ab * t;
}

/// A wall the point is behind belongs to ground the disc does not stand on.
bool isFacing(const NavWall& wall, const vector2& p) { return dot(p - wall.pointA, wall.outwardNormal) <= 0.0f; }

}  // namespace

void collectWallsNear(const NavCell* cell, const vector2& p, float range, std::vector<NavWall>& walls,
                      std::vector<const NavCell*>& seen) {
    seen.clear();
    if (cell == nullptr) return;
    const float rangeSquared = range * range;
    seen.push_back(cell);
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const NavCell& current = *seen[k];
        for (int i = 0; i < 3; ++i) {
            const vector2 a = current.side(i).pointA();
            const vector2 b = current.side(i).pointB();
            if (!(segmentDistanceSquared(p, a, b) < rangeSquared)) continue;
            const NavCell* next = walkableNeighbour(current, i);
            if (next == nullptr) {
                // A clockwise cell lies right of each side, so the left normal points out of it.
                vector2 out(a.y - b.y, b.x - a.x);
                out.normalize();
                walls.push_back(NavWall{a, b, out});
                continue;
            }
            if (seen.size() >= kMaxSpreadCells) continue;
            if (std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
            seen.push_back(next);
        }
    }
}

float wallOverlap(const std::vector<NavWall>& walls, const vector2& p, float radius) {
    float worst = -radius;
    for (const NavWall& wall : walls) {
        if (!isFacing(wall, p)) continue;
        const float distance = std::sqrt(segmentDistanceSquared(p, wall.pointA, wall.pointB));
        worst = std::max(worst, radius - distance);
    }
    return worst;
}

vector2 clearOfWalls(const std::vector<NavWall>& walls, const vector2& p, float radius) {
    vector2 q = p;
    vector2 best = p;
    float bestOverlap = wallOverlap(walls, p, radius);
    for (int push = 0; push < kMaxPushes && bestOverlap > 0.0f; ++push) {
        // The wall overlapped most, the first of equals in list order.
        const NavWall* worst = nullptr;
        float worstOverlap = 0.0f;
        for (const NavWall& wall : walls) {
            if (!isFacing(wall, q)) continue;
            const float overlap = radius - std::sqrt(segmentDistanceSquared(q, wall.pointA, wall.pointB));
            if (overlap > worstOverlap) {
                worstOverlap = overlap;
                worst = &wall;
            }
        }
        if (worst == nullptr) break;
        vector2 away = q - closestOnSegment(q, worst->pointA, worst->pointB);
        away.normalize();
        if (away.isZero()) away = -worst->outwardNormal;
        q = q + away * (worstOverlap + kPushSlack * std::max(radius, 1.0f));
        const float overlap = wallOverlap(walls, q, radius);
        if (overlap < bestOverlap) {
            bestOverlap = overlap;
            best = q;
        }
    }
    return best;
}

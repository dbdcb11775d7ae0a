// Erosion: the walkable surface shrunk by the agent's radius, from a distance field that carries
// the nearest edge of the surface from span to span.
#include "bake/NavWalkableSpans.h"

#include <cmath>
#include <limits>

namespace {

/// One side of one cell, in lattice units of the grid: from (x, y) one unit along x
/// (alongX) or along y.
struct EdgePiece {
    std::int32_t x;
    std::int32_t y;
    bool alongX;
};

/// Squared distance from the centre of cell (cx, cy) to the piece, in cells.
double squaredDistance(std::int32_t cx, std::int32_t cy, const EdgePiece& e) {
    const double px = cx + 0.5;
    const double py = cy + 0.5;
    double dx;
    double dy;
    if (e.alongX) {
        dy = py - e.y;
        dx = px < e.x ? e.x - px : (px > e.x + 1.0 ? px - (e.x + 1.0) : 0.0);
    } else {
        dx = px - e.x;
        dy = py < e.y ? e.y - py : (py > e.y + 1.0 ? py - (e.y + 1.0) : 0.0);
    }
    return dx * dx + dy * dy;
}

EdgePiece sideOf(const NavOpenSpan& s, int direction) {
    switch (direction) {
        case 0:
            return EdgePiece{s.x + 1, s.y, false};
        case 1:
            return EdgePiece{s.x, s.y + 1, true};
        case 2:
            return EdgePiece{s.x, s.y, false};
        default:
            return EdgePiece{s.x, s.y, true};
    }
}

}  // namespace

void NavWalkableSpans::erode(double radius) {
    if (!(radius > 0.0)) return;
    constexpr double kFar = std::numeric_limits<double>::infinity();
    const std::size_t n = spans.size();
    std::vector<EdgePiece> nearest(n, EdgePiece{0, 0, false});
    std::vector<double> distance(n, kFar);
    for (std::size_t i = 0; i < n; ++i) {
        for (int d = 0; d < 4; ++d) {
            if (spans[i].links[d] != -1) continue;
            const EdgePiece side = sideOf(spans[i], d);
            const double d2 = squaredDistance(spans[i].x, spans[i].y, side);
            if (d2 < distance[i]) {
                distance[i] = d2;
                nearest[i] = side;
            }
        }
    }

    // Offers span i the nearest edge of the span reached from it over the join in direction
    // first and then, when second is not -1, over the join in direction second.
    auto offer = [&](std::size_t i, int first, int second) {
        std::int32_t j = spans[i].links[first];
        if (j == -1) return;
        if (second != -1) {
            j = spans[j].links[second];
            if (j == -1) return;
        }
        if (distance[j] == kFar) return;
        const double d2 = squaredDistance(spans[i].x, spans[i].y, nearest[j]);
        if (d2 < distance[i]) {
            distance[i] = d2;
            nearest[i] = nearest[j];
        }
    };
    // Two sweeps each way carry every edge to the spans it is nearest to, round corners and
    // the ends of narrow passages included.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            offer(i, 2, -1);
            offer(i, 3, -1);
            offer(i, 2, 3);
            offer(i, 3, 2);
            offer(i, 3, 0);
            offer(i, 0, 3);
        }
        for (std::size_t k = n; k-- > 0;) {
            offer(k, 0, -1);
            offer(k, 1, -1);
            offer(k, 0, 1);
            offer(k, 1, 0);
            offer(k, 1, 2);
            offer(k, 2, 1);
        }
    }
    // A span exactly radius away keeps its place: the agent's edge then touches the wall.
    const double limit = radius * radius;
    std::vector<bool> tooClose(n);
    for (std::size_t i = 0; i < n; ++i) tooClose[i] = distance[i] < limit;
    for (std::size_t i = 0; i < n; ++i) {
        if (tooClose[i]) takeOut(i);
    }
}

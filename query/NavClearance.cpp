// NavClearance: the walls, the corners a disc bends round and the grid of walls, and the distance
// tests a disc's search asks of them.
#include "query/NavClearance.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
/// The most grid cells along one axis: beyond it a cell holds more walls, which costs time only.
constexpr std::int32_t kMaxGridCells = 4096;

double cross(const NavPoint2& a, const NavPoint2& b) { return a.x * b.y - a.y * b.x; }
double dot(const NavPoint2& a, const NavPoint2& b) { return a.x * b.x + a.y * b.y; }
NavPoint2 minus(const NavPoint2& a, const NavPoint2& b) { return NavPoint2{a.x - b.x, a.y - b.y}; }

/// Sign of the turn a -> b -> c: positive for a left turn.
double orient(const NavPoint2& a, const NavPoint2& b, const NavPoint2& c) { return cross(minus(b, a), minus(c, a)); }

double squaredSegmentDistance(const NavPoint2& p, const NavPoint2& q, const NavPoint2& a, const NavPoint2& b) {
    const double d1 = orient(a, b, p), d2 = orient(a, b, q), d3 = orient(p, q, a), d4 = orient(p, q, b);
    // Strictly crossing segments meet; every other case has its nearest pair at an end of one.
    if (((d1 < 0.0 && d2 > 0.0) || (d1 > 0.0 && d2 < 0.0)) && ((d3 < 0.0 && d4 > 0.0) || (d3 > 0.0 && d4 < 0.0))) {
        return 0.0;
    }
    return std::min(std::min(NavClearance::squaredDistanceToSegment(p, a, b), NavClearance::squaredDistanceToSegment(q, a, b)),
                    std::min(NavClearance::squaredDistanceToSegment(a, p, q), NavClearance::squaredDistanceToSegment(b, p, q)));
}

/// The counter-clockwise angle from direction `from` to direction `to`, in [0, 2 pi).
double ccwAngle(const NavPoint2& from, const NavPoint2& to) {
    double a = std::atan2(cross(from, to), dot(from, to));
    if (a < 0.0) a += 2.0 * kPi;
    return a;
}

/// Distance from p to the arc of radius r about c, from angle a0 counter-clockwise by sweep.
double distanceToArc(const NavPoint2& p, const NavPoint2& c, double r, double a0, double sweep) {
    const NavPoint2 v = minus(p, c);
    const double length = std::hypot(v.x, v.y);
    if (length > 0.0) {
        double a = std::atan2(v.y, v.x) - a0;
        a -= 2.0 * kPi * std::floor(a / (2.0 * kPi));
        if (a <= sweep) return std::fabs(length - r);
    }
    const NavPoint2 e0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    const NavPoint2 e1{c.x + r * std::cos(a0 + sweep), c.y + r * std::sin(a0 + sweep)};
    return std::min(std::hypot(p.x - e0.x, p.y - e0.y), std::hypot(p.x - e1.x, p.y - e1.y));
}

bool angleOnArc(double angle, double a0, double sweep) {
    double a = angle - a0;
    a -= 2.0 * kPi * std::floor(a / (2.0 * kPi));
    return a <= sweep;
}

/// Distance between the segment a-b and the arc of radius r about c (from a0 by sweep).
double arcSegmentDistance(const NavPoint2& a, const NavPoint2& b, const NavPoint2& c, double r, double a0,
                          double sweep) {
    const NavPoint2 ab = minus(b, a), ca = minus(a, c);
    const double lengthSquared = dot(ab, ab);
    if (lengthSquared > 0.0) {
        // Where the segment meets the whole circle: the roots of |a + t ab - c|^2 = r^2.
        const double half = dot(ca, ab);
        const double constant = dot(ca, ca) - r * r;
        const double discriminant = half * half - lengthSquared * constant;
        if (discriminant >= 0.0) {
            const double root = std::sqrt(discriminant);
            for (const double t : {(-half - root) / lengthSquared, (-half + root) / lengthSquared}) {
                if (t < 0.0 || t > 1.0) continue;
                const double x = a.x + t * ab.x - c.x, y = a.y + t * ab.y - c.y;
                if (angleOnArc(std::atan2(y, x), a0, sweep)) return 0.0;
            }
        }
    }
    double best = std::min(distanceToArc(a, c, r, a0, sweep), distanceToArc(b, c, r, a0, sweep));
    const NavPoint2 e0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    const NavPoint2 e1{c.x + r * std::cos(a0 + sweep), c.y + r * std::sin(a0 + sweep)};
    best = std::min(best, std::sqrt(NavClearance::squaredDistanceToSegment(e0, a, b)));
    best = std::min(best, std::sqrt(NavClearance::squaredDistanceToSegment(e1, a, b)));
    // Inside both: the pair joined by the perpendicular from the centre to the segment's line.
    if (lengthSquared > 0.0) {
        const double t = -dot(ca, ab) / lengthSquared;
        if (t > 0.0 && t < 1.0) {
            const double x = a.x + t * ab.x - c.x, y = a.y + t * ab.y - c.y;
            const double length = std::hypot(x, y);
            if (length > 0.0 && angleOnArc(std::atan2(y, x), a0, sweep)) best = std::min(best, std::fabs(length - r));
        }
    }
    return best;
}

}  // namespace

double NavClearance::squaredDistanceToSegment(const NavPoint2& p, const NavPoint2& a, const NavPoint2& b) {
    const NavPoint2 ab = minus(b, a), ap = minus(p, a);
    const double lengthSquared = dot(ab, ab);
    double t = lengthSquared > 0.0 ? dot(ap, ab) / lengthSquared : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double x = ap.x - t * ab.x, y = ap.y - t * ab.y;
    return x * x + y * y;
}

NavClearance::NavClearance(const NavMeshCore& mesh, const NavIslands& pieces) {
    const std::uint32_t n = mesh.cellCount();
    std::vector<std::int32_t> wallOf(static_cast<std::size_t>(n) * 3, -1);
    for (std::uint32_t c = 0; c < n; ++c) {
        const NavCell& cell = *mesh.getCell(c);
        if (!canHoldPoints(cell)) continue;
        for (int i = 0; i < 3; ++i) {
            if ((pieces.walkableSides(c) >> i) & 1u) continue;
            const vector3& a = cell.vertex(i);
            const vector3& b = cell.vertex((i + 1) % 3);
            Wall wall;
            wall.from = NavPoint2{a.x, a.y};
            wall.to = NavPoint2{b.x, b.y};
            const double dx = wall.to.x - wall.from.x, dy = wall.to.y - wall.from.y;
            const double length = std::hypot(dx, dy);
            wall.inward = length > 0.0 ? NavPoint2{dy / length, -dx / length} : NavPoint2{0.0, 0.0};
            wall.piece = pieces.islandOfCell(c);
            wallOf[static_cast<std::size_t>(c) * 3 + i] = static_cast<std::int32_t>(wallList.size());
            wallList.push_back(wall);
            scale = std::max(scale, std::max(std::max(std::fabs(wall.from.x), std::fabs(wall.from.y)),
                                             std::max(std::fabs(wall.to.x), std::fabs(wall.to.y))));
        }
    }

    // Each wall leaving a vertex pairs with the wall that arrives there at the other end of the
    // fan of cells round the vertex: walk the fan backwards (clockwise cells turn round the
    // vertex counter-clockwise) until a side is a wall.
    for (std::uint32_t c = 0; c < n; ++c) {
        for (int k = 0; k < 3; ++k) {
            const std::int32_t out = wallOf[static_cast<std::size_t>(c) * 3 + k];
            if (out < 0) continue;
            const NavCell* cell = mesh.getCell(c);
            const vector3 v = cell->vertex(k);
            int corner = k;
            std::int32_t in = -1;
            for (std::uint32_t step = 0; step <= n && in < 0; ++step) {
                const int side = (corner + 2) % 3;
                const std::int32_t wall = wallOf[static_cast<std::size_t>(cell->index()) * 3 + side];
                if (wall >= 0) {
                    in = wall;
                    break;
                }
                const NavCell* next = walkableNeighbour(*cell, side);
                if (next == nullptr) break;
                int j = 0;
                while (j < 3 && !(next->vertex(j) == v)) ++j;
                if (j == 3) break;
                cell = next;
                corner = j;
            }
            if (in < 0) continue;
            const Wall& a = wallList[in];
            const Wall& b = wallList[out];
            const NavPoint2 ein = minus(a.to, a.from), eout = minus(b.to, b.from);
            // The walkable side is on the right: a left turn puts the wall's corner into it.
            if (!(cross(ein, eout) > 0.0)) continue;
            Corner bend;
            bend.at = NavPoint2{v.x, v.y};
            bend.first = a.inward;
            bend.last = b.inward;
            bend.span = ccwAngle(a.inward, b.inward);
            bend.wallIn = in;
            bend.wallOut = out;
            bend.piece = b.piece;
            cornerList.push_back(bend);
        }
    }

    if (wallList.empty()) return;
    double lowX = wallList[0].from.x, lowY = wallList[0].from.y, highX = lowX, highY = lowY;
    for (const Wall& w : wallList) {
        for (const NavPoint2& p : {w.from, w.to}) {
            lowX = std::min(lowX, p.x);
            lowY = std::min(lowY, p.y);
            highX = std::max(highX, p.x);
            highY = std::max(highY, p.y);
        }
    }
    const double width = std::max(highX - lowX, 1e-9 * scale), height = std::max(highY - lowY, 1e-9 * scale);
    // About one wall per grid cell.
    cellSize = std::sqrt(width * height / static_cast<double>(wallList.size()));
    cellSize = std::max(cellSize, std::max(width, height) / kMaxGridCells);
    origin = NavPoint2{lowX, lowY};
    columns = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(width / cellSize)));
    rows = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(height / cellSize)));
    columns = std::min(columns, kMaxGridCells);
    rows = std::min(rows, kMaxGridCells);
    auto columnOf = [&](double x) {
        return std::clamp(static_cast<std::int32_t>(std::floor((x - origin.x) / cellSize)), 0, columns - 1);
    };
    auto rowOf = [&](double y) {
        return std::clamp(static_cast<std::int32_t>(std::floor((y - origin.y) / cellSize)), 0, rows - 1);
    };
    // Two passes, counting then filling, so that the grid is two flat arrays.
    cellStart.assign(static_cast<std::size_t>(columns) * rows + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::uint32_t> fill;
        if (pass == 1) {
            for (std::size_t i = 1; i < cellStart.size(); ++i) cellStart[i] += cellStart[i - 1];
            cellWalls.resize(cellStart.back());
            fill.assign(cellStart.begin(), cellStart.end() - 1);
        }
        for (std::size_t w = 0; w < wallList.size(); ++w) {
            const Wall& wall = wallList[w];
            const std::int32_t c0 = columnOf(std::min(wall.from.x, wall.to.x));
            const std::int32_t c1 = columnOf(std::max(wall.from.x, wall.to.x));
            const std::int32_t r0 = rowOf(std::min(wall.from.y, wall.to.y));
            const std::int32_t r1 = rowOf(std::max(wall.from.y, wall.to.y));
            for (std::int32_t row = r0; row <= r1; ++row) {
                for (std::int32_t column = c0; column <= c1; ++column) {
                    const std::size_t at = static_cast<std::size_t>(row) * columns + column;
                    if (pass == 0) {
                        ++cellStart[at + 1];
                    } else {
                        cellWalls[fill[at]++] = static_cast<std::int32_t>(w);
                    }
                }
            }
        }
    }
}

template <class Visit>
bool NavClearance::forWallsAlong(const NavPoint2& p, const NavPoint2& q, double reach, Visit visit) const {
    if (wallList.empty()) return true;
    const double low = std::min(p.y, q.y) - reach, high = std::max(p.y, q.y) + reach;
    std::int32_t r0 = static_cast<std::int32_t>(std::floor((low - origin.y) / cellSize));
    std::int32_t r1 = static_cast<std::int32_t>(std::floor((high - origin.y) / cellSize));
    if (r1 < 0 || r0 >= rows) return true;
    r0 = std::max(r0, 0);
    r1 = std::min(r1, rows - 1);
    const bool upward = q.y >= p.y;
    const bool rightward = q.x >= p.x;
    for (std::int32_t i = 0; i <= r1 - r0; ++i) {
        const std::int32_t row = upward ? r0 + i : r1 - i;
        // The part of the segment within reach of this row's band of y, widened by reach in x.
        const double bandLow = origin.y + row * cellSize - reach;
        const double bandHigh = origin.y + (row + 1) * cellSize + reach;
        double t0 = 0.0, t1 = 1.0;
        const double dy = q.y - p.y;
        if (dy != 0.0) {
            double ta = (bandLow - p.y) / dy, tb = (bandHigh - p.y) / dy;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) continue;
        } else if (p.y < bandLow || p.y > bandHigh) {
            continue;
        }
        const double xa = p.x + t0 * (q.x - p.x), xb = p.x + t1 * (q.x - p.x);
        std::int32_t c0 = static_cast<std::int32_t>(std::floor((std::min(xa, xb) - reach - origin.x) / cellSize));
        std::int32_t c1 = static_cast<std::int32_t>(std::floor((std::max(xa, xb) + reach - origin.x) / cellSize));
        if (c1 < 0 || c0 >= columns) continue;
        c0 = std::max(c0, 0);
        c1 = std::min(c1, columns - 1);
        for (std::int32_t j = 0; j <= c1 - c0; ++j) {
            const std::int32_t column = rightward ? c0 + j : c1 - j;
            const std::size_t at = static_cast<std::size_t>(row) * columns + column;
            for (std::uint32_t k = cellStart[at]; k < cellStart[at + 1]; ++k) {
                if (!visit(cellWalls[k])) return false;
            }
        }
    }
    return true;
}

bool NavClearance::segmentClear(const NavPoint2& p, const NavPoint2& q, double r, std::int32_t piece) const {
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    const double limitSquared = limit * limit;
    return forWallsAlong(p, q, r, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        return wall.piece != piece || squaredSegmentDistance(p, q, wall.from, wall.to) >= limitSquared;
    });
}

bool NavClearance::arcClear(std::int32_t c, double from, double sweep, double r, std::int32_t piece) const {
    const Corner& corner = cornerList[c];
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    return forWallsAlong(corner.at, corner.at, 2.0 * r, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        if (wall.piece != piece || w == corner.wallIn || w == corner.wallOut) return true;
        return arcSegmentDistance(wall.from, wall.to, corner.at, r, from, sweep) >= limit;
    });
}

void NavClearance::wallsNear(const NavPoint2& p, double reach, std::int32_t piece, std::vector<std::int32_t>& out) const {
    out.clear();
    const double reachSquared = reach * reach;
    forWallsAlong(p, p, reach, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        if (wall.piece == piece && squaredDistanceToSegment(p, wall.from, wall.to) <= reachSquared) out.push_back(w);
        return true;
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::size_t NavClearance::memoryBytes() const {
    return wallList.capacity() * sizeof(Wall) + cornerList.capacity() * sizeof(Corner) +
           cellStart.capacity() * sizeof(std::uint32_t) + cellWalls.capacity() * sizeof(std::int32_t);
}

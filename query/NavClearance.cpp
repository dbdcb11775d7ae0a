// NavClearance: the walls, the corners a disc bends round and the grid of walls, and the distance
// tests a disc's search asks of them.
#include "query/NavClearance.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
/// The most grid cells along one axis: beyond it a cell holds more walls, which costs time only.
constexpr std::int32_t kMaxGridCells = 4096;

double cross(const NavPoint2& a, const NavPoint2& b) { return a.x * b.y - a.y * b.x; }
double dot(const NavPoint2& a, const NavPoint2& b) { return a.x * b.x + a.y * b.y; }
NavPoint2 minus(const NavPoint2& a, const NavPoint2& b) { return NavPoint2{a.x - b.x, a.y - b.y}; }
/// |x| + |y|: at least the length, and cheaper; the sight walks' slack only needs a bound.
double taxicab(const NavPoint2& v) { return std::fabs(v.x) + std::fabs(v.y); }

/// Sign of the turn a -> b -> c: positive for a left turn.
double orient(const NavPoint2& a, const NavPoint2& b, const NavPoint2& c) { return cross(minus(b, a), minus(c, a)); }

/// True when the segments p-q and a-b cross strictly (each one's ends on opposite sides of the
/// other's line).
bool segmentsCross(const NavPoint2& p, const NavPoint2& q, const NavPoint2& a, const NavPoint2& b) {
    const double d1 = orient(a, b, p), d2 = orient(a, b, q), d3 = orient(p, q, a), d4 = orient(p, q, b);
    return ((d1 < 0.0 && d2 > 0.0) || (d1 > 0.0 && d2 < 0.0)) && ((d3 < 0.0 && d4 > 0.0) || (d3 > 0.0 && d4 < 0.0));
}

double squaredSegmentDistance(const NavPoint2& p, const NavPoint2& q, const NavPoint2& a, const NavPoint2& b) {
    // Strictly crossing segments meet; every other case has its nearest pair at an end of one.
    if (segmentsCross(p, q, a, b)) return 0.0;
    return std::min(std::min(NavClearance::squaredDistanceToSegment(p, a, b), NavClearance::squaredDistanceToSegment(q, a, b)),
                    std::min(NavClearance::squaredDistanceToSegment(a, p, q), NavClearance::squaredDistanceToSegment(b, p, q)));
}

/// The counter-clockwise angle from direction `from` to direction `to`, in [0, 2 pi).
double ccwAngle(const NavPoint2& from, const NavPoint2& to) {
    double a = std::atan2(cross(from, to), dot(from, to));
    if (a < 0.0) a += 2.0 * kPi;
    return a;
}

/// An arc of radius r about c, from angle a0 counter-clockwise by sweep, with its two ends.
struct Arc {
    NavPoint2 c;
    double r;
    double a0;
    double sweep;
    NavPoint2 e0;
    NavPoint2 e1;
};

bool angleOnArc(double angle, double a0, double sweep) {
    double a = angle - a0;
    a -= 2.0 * kPi * std::floor(a / (2.0 * kPi));
    return a <= sweep;
}

/// Distance from p to the arc.
double distanceToArc(const NavPoint2& p, const Arc& arc) {
    const NavPoint2 v = minus(p, arc.c);
    const double length = std::sqrt(dot(v, v));
    if (length > 0.0 && angleOnArc(std::atan2(v.y, v.x), arc.a0, arc.sweep)) return std::fabs(length - arc.r);
    const NavPoint2 d0 = minus(p, arc.e0), d1 = minus(p, arc.e1);
    return std::sqrt(std::min(dot(d0, d0), dot(d1, d1)));
}

/// Distance between the segment a-b and the arc.
double arcSegmentDistance(const NavPoint2& a, const NavPoint2& b, const Arc& arc) {
    const NavPoint2 ab = minus(b, a), ca = minus(a, arc.c);
    const double lengthSquared = dot(ab, ab);
    if (lengthSquared > 0.0) {
        // Where the segment meets the whole circle: the roots of |a + t ab - c|^2 = r^2.
        const double half = dot(ca, ab);
        const double constant = dot(ca, ca) - arc.r * arc.r;
        const double discriminant = half * half - lengthSquared * constant;
        if (discriminant >= 0.0) {
            const double root = std::sqrt(discriminant);
            for (const double t : {(-half - root) / lengthSquared, (-half + root) / lengthSquared}) {
                if (t < 0.0 || t > 1.0) continue;
                const double x = a.x + t * ab.x - arc.c.x, y = a.y + t * ab.y - arc.c.y;
                if (angleOnArc(std::atan2(y, x), arc.a0, arc.sweep)) return 0.0;
            }
        }
    }
    double best = std::min(distanceToArc(a, arc), distanceToArc(b, arc));
    best = std::min(best, std::sqrt(NavClearance::squaredDistanceToSegment(arc.e0, a, b)));
    best = std::min(best, std::sqrt(NavClearance::squaredDistanceToSegment(arc.e1, a, b)));
    // Inside both: the pair joined by the perpendicular from the centre to the segment's line.
    if (lengthSquared > 0.0) {
        const double t = -dot(ca, ab) / lengthSquared;
        if (t > 0.0 && t < 1.0) {
            const double x = a.x + t * ab.x - arc.c.x, y = a.y + t * ab.y - arc.c.y;
            const double length = std::sqrt(x * x + y * y);
            if (length > 0.0 && angleOnArc(std::atan2(y, x), arc.a0, arc.sweep)) {
                best = std::min(best, std::fabs(length - arc.r));
            }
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
        // Cells that hold no point, or that the filter leaves out, belong to no piece.
        if (!canHoldPoints(cell) || pieces.islandOfCell(c) == NavIslands::kNone) continue;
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

    // The box round each piece's walls.
    std::vector<double> low[2], high[2];
    for (const Wall& w : wallList) {
        if (w.piece < 0) continue;
        const std::size_t piece = static_cast<std::size_t>(w.piece);
        for (int k = 0; k < 2; ++k) {
            if (low[k].size() <= piece) {
                low[k].resize(piece + 1, std::numeric_limits<double>::infinity());
                high[k].resize(piece + 1, -std::numeric_limits<double>::infinity());
            }
            const double a = k == 0 ? w.from.x : w.from.y, b = k == 0 ? w.to.x : w.to.y;
            low[k][piece] = std::min(low[k][piece], std::min(a, b));
            high[k][piece] = std::max(high[k][piece], std::max(a, b));
        }
    }
    pieceRoom.assign(low[0].size(), std::numeric_limits<double>::infinity());
    for (std::size_t piece = 0; piece < pieceRoom.size(); ++piece) {
        if (low[0][piece] <= high[0][piece]) {
            pieceRoom[piece] = 0.5 * std::min(high[0][piece] - low[0][piece], high[1][piece] - low[1][piece]);
        }
    }

    std::vector<std::pair<std::int32_t, int>> fan;  // (cell, its corner at the vertex)
    std::vector<std::vector<std::pair<std::int32_t, int>>> fans;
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
            fan.clear();
            for (std::uint32_t step = 0; step <= n && in < 0; ++step) {
                fan.emplace_back(static_cast<std::int32_t>(cell->index()), corner);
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
            fans.push_back(fan);
        }
    }

    buildSight(mesh, pieces, fans);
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

void NavClearance::buildSight(const NavMeshCore& mesh, const NavIslands& pieces,
                              const std::vector<std::vector<std::pair<std::int32_t, int>>>& fans) {
    const std::uint32_t n = mesh.cellCount();
    // Corners standing at one point, grouped by the point's bits (-0 taken as +0).
    auto keyOf = [](float x, float y) {
        x += 0.0f;
        y += 0.0f;
        std::uint32_t bx = 0, by = 0;
        std::memcpy(&bx, &x, sizeof bx);
        std::memcpy(&by, &y, sizeof by);
        return (static_cast<std::uint64_t>(bx) << 32) | by;
    };
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> byPoint;
    for (std::size_t c = 0; c < cornerList.size(); ++c) {
        const NavCell& cell = *mesh.getCell(static_cast<std::uint32_t>(fans[c][0].first));
        const vector3& v = cell.vertex(fans[c][0].second);
        byPoint[keyOf(v.x, v.y)].push_back(static_cast<std::int32_t>(c));
    }
    std::unordered_map<std::uint64_t, std::int32_t> groupOf;
    // The ends of the walls, with the pieces whose walls end there (floors stacked over each other
    // share points but not walls).
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> wallEnds;
    for (const Wall& w : wallList) {
        for (const NavPoint2& p : {w.from, w.to}) {
            std::vector<std::int32_t>& at = wallEnds[keyOf(static_cast<float>(p.x), static_cast<float>(p.y))];
            if (std::find(at.begin(), at.end(), w.piece) == at.end()) at.push_back(w.piece);
        }
    }
    cornerGroupStart.assign(1, 0);
    sightCells.resize(n);
    for (std::uint32_t c = 0; c < n; ++c) {
        const NavCell& cell = *mesh.getCell(c);
        CellSight& sight = sightCells[c];
        sight.piece = pieces.islandOfCell(c);
        sight.wallVertices = 0;
        for (int i = 0; i < 3; ++i) {
            sight.corner[i] = NavPoint2{cell.vertex(i).x, cell.vertex(i).y};
            sight.next[i] = -1;
            sight.back[i] = 0;
            if ((pieces.walkableSides(c) >> i) & 1u) {
                const NavCell* next = cell.link(i);
                const int back = next->sideToward(&cell);
                // walkableNeighbour checked that a side of the neighbour with the same corners
                // links back; the first linking side is that one on every mesh linking makes.
                for (int j = 0; j < 3; ++j) {
                    if (next->link(j) != &cell) continue;
                    const vector3& a = next->vertex(j);
                    const vector3& b = next->vertex((j + 1) % 3);
                    if ((a == cell.vertex(i) && b == cell.vertex((i + 1) % 3)) ||
                        (b == cell.vertex(i) && a == cell.vertex((i + 1) % 3))) {
                        sight.back[i] = static_cast<std::int8_t>(j);
                        sight.next[i] = static_cast<std::int32_t>(next->index());
                        break;
                    }
                }
                if (sight.next[i] < 0 && back >= 0) {
                    sight.back[i] = static_cast<std::int8_t>(back);
                    sight.next[i] = static_cast<std::int32_t>(next->index());
                }
            }
            sight.cornersAt[i] = -1;
            const std::uint64_t key = keyOf(cell.vertex(i).x, cell.vertex(i).y);
            const auto ends = wallEnds.find(key);
            if (ends != wallEnds.end() &&
                std::find(ends->second.begin(), ends->second.end(), sight.piece) != ends->second.end()) {
                sight.wallVertices = static_cast<std::uint8_t>(sight.wallVertices | (1u << i));
            }
            const auto found = byPoint.find(key);
            if (found == byPoint.end()) continue;
            auto group = groupOf.find(key);
            if (group == groupOf.end()) {
                group = groupOf.emplace(key, static_cast<std::int32_t>(cornerGroupStart.size() - 1)).first;
                cornerGroups.insert(cornerGroups.end(), found->second.begin(), found->second.end());
                cornerGroupStart.push_back(static_cast<std::int32_t>(cornerGroups.size()));
            }
            sight.cornersAt[i] = group->second;
        }
    }

    // The cells of each corner's fan, from which its sight walk starts when it is first asked for.
    fanStart.assign(1, 0);
    for (const auto& fan : fans) {
        fanCells.insert(fanCells.end(), fan.begin(), fan.end());
        fanStart.push_back(static_cast<std::uint32_t>(fanCells.size()));
    }
    seenLists.reset(new SeenList[cornerList.size()]);
    sideRooms.reset(new std::atomic<float>[3 * static_cast<std::size_t>(n)]);
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(n); ++i) sideRooms[i].store(-1.0f, std::memory_order_relaxed);
}

const std::vector<std::int32_t>* NavClearance::seenFrom(std::int32_t c) const {
    SeenList& list = seenLists[c];
    // Each corner's walk runs once, on whichever thread asks first; it reads only data fixed at
    // construction, so its answer does not depend on which thread or query that is.
    std::call_once(list.once, [&] {
        std::vector<std::uint8_t> marked(cornerList.size(), 0);
        marked[c] = 1;
        auto sees = [&](std::int32_t corner) {
            if (marked[corner] != 0) return;
            marked[corner] = 1;
            list.corners.push_back(corner);
        };
        std::vector<SightWindow> windows;
        const NavPoint2 p = cornerList[c].at;
        for (std::uint32_t i = fanStart[c]; i < fanStart[c + 1]; ++i) {
            const std::int32_t cellIndex = fanCells[i].first;
            const CellSight& cell = sightCells[cellIndex];
            for (int k = 0; k < 3; ++k) seeVertex(cellIndex, k, p, cell.corner[k], cell.corner[k], sees);
            const int opposite = (fanCells[i].second + 1) % 3;
            if (cell.next[opposite] >= 0) {
                windows.push_back(
                    SightWindow{cellIndex, opposite, cell.corner[opposite], cell.corner[(opposite + 1) % 3]});
            }
        }
        if (!walkSight(p, windows, sees)) {
            list.corners.clear();
            list.corners.shrink_to_fit();
            list.all = true;
        }
    });
    return list.all ? nullptr : &list.corners;
}

template <class Sees>
void NavClearance::seeVertex(std::int32_t cell, int k, const NavPoint2& p, const NavPoint2& right,
                             const NavPoint2& left, Sees& sees) const {
    const std::int32_t group = sightCells[cell].cornersAt[k];
    if (group < 0) return;
    const NavPoint2& v = sightCells[cell].corner[k];
    if (!(v.x == right.x && v.y == right.y) || !(v.x == left.x && v.y == left.y)) {
        // Inside the wedge or on its rays, with room for rounding: seeing too much costs time,
        // seeing too little would lose paths.
        const NavPoint2 dr = minus(right, p), dl = minus(left, p), dv = minus(v, p);
        const double tolerance = 1e-9 * taxicab(dv) * (taxicab(dr) + taxicab(dl));
        if (cross(dr, dv) < -tolerance || cross(dv, dl) < -tolerance) return;
    }
    for (std::int32_t i = cornerGroupStart[group]; i < cornerGroupStart[group + 1]; ++i) sees(cornerGroups[i]);
}

template <class Sees>
bool NavClearance::walkSight(const NavPoint2& p, std::vector<SightWindow>& windows, Sees sees) const {
    // A sight walk on a surface that does not fold over itself never comes back to a cell along
    // one window's line, but a cell seen past many obstacles is entered by many windows; the
    // budget stops a walk on a surface that folds, and bounds the cost of a very open one (whose
    // corners are then all taken as seen).
    const std::size_t budget = 32 * sightCells.size() + 4096;
    std::size_t steps = 0;
    while (!windows.empty()) {
        if (++steps > budget) return false;
        SightWindow window = windows.back();
        windows.pop_back();
        const CellSight& from = sightCells[window.cell];
        const std::int32_t nextIndex = from.next[window.side];
        if (nextIndex < 0) continue;
        const CellSight& next = sightCells[nextIndex];
        const int j = from.back[window.side];
        NavPoint2 right = window.right, left = window.left;
        if (cross(minus(right, p), minus(left, p)) < 0.0) std::swap(right, left);
        // The window's own ends were seen (or not) from the cell before, through a wider wedge.
        seeVertex(nextIndex, (j + 2) % 3, p, right, left, sees);
        const NavPoint2 dr = minus(right, p), dl = minus(left, p);
        const double rightLength = std::sqrt(dot(dr, dr)), leftLength = std::sqrt(dot(dl, dl));
        const double rayLengths = rightLength + leftLength;
        // A window narrowed to a line of sight (through a vertex, kept only by the slack) goes no
        // further: it could circle that vertex's cells for ever, and the windows beside it see
        // along the same line, since every wedge holds its bounding rays.
        if (cross(dr, dl) <= 1e-8 * rightLength * leftLength) continue;
        // Squared distances from p to the cell's corners; the larger root of two is the root of
        // the larger (a rounded root never decreases), so one root per side serves.
        double reach[3];
        for (int k = 0; k < 3; ++k) {
            const NavPoint2 d = minus(next.corner[k], p);
            reach[k] = dot(d, d);
        }
        for (const int side : {(j + 1) % 3, (j + 2) % 3}) {
            if (next.next[side] < 0) continue;
            // The part of the side inside the wedge: both bounds are linear along the side.
            const NavPoint2 u = next.corner[side], v = next.corner[(side + 1) % 3];
            const NavPoint2 du = minus(u, p), dv = minus(v, p);
            const double tolerance = 1e-9 * rayLengths * std::sqrt(std::max(reach[side], reach[(side + 1) % 3]));
            double t0 = 0.0, t1 = 1.0;
            bool empty = false;
            for (int bound = 0; bound < 2 && !empty; ++bound) {
                const double fu = bound == 0 ? cross(dr, du) : cross(du, dl);
                const double fv = bound == 0 ? cross(dr, dv) : cross(dv, dl);
                // Keep t with fu + t (fv - fu) >= -tolerance.
                if (fu >= -tolerance && fv >= -tolerance) continue;
                if (fu < -tolerance && fv < -tolerance) {
                    empty = true;
                    continue;
                }
                const double t = (-tolerance - fu) / (fv - fu);
                if (fu < -tolerance) {
                    t0 = std::max(t0, t);
                } else {
                    t1 = std::min(t1, t);
                }
            }
            if (empty || t0 > t1) continue;
            const NavPoint2 a{u.x + t0 * (v.x - u.x), u.y + t0 * (v.y - u.y)};
            const NavPoint2 b{u.x + t1 * (v.x - u.x), u.y + t1 * (v.y - u.y)};
            windows.push_back(SightWindow{nextIndex, side, t0 == 0.0 ? u : a, t1 == 1.0 ? v : b});
        }
    }
    return true;
}

bool NavClearance::markSeen(const NavPoint2& p, std::int32_t cell, std::vector<std::uint32_t>& mark,
                            std::uint32_t stamp, std::vector<std::int32_t>& list,
                            std::vector<SightWindow>& windows) const {
    list.clear();
    if (cell < 0 || static_cast<std::size_t>(cell) >= sightCells.size()) return false;
    mark.resize(cornerList.size(), 0);
    const CellSight& start = sightCells[cell];
    // Strictly inside: on a side the wedges toward the cell's sides would be half-planes.
    for (int i = 0; i < 3; ++i) {
        const NavPoint2 a = start.corner[i], b = start.corner[(i + 1) % 3];
        const NavPoint2 ab = minus(b, a), ap = minus(p, a);
        if (!(cross(ab, ap) < -1e-9 * std::sqrt(dot(ab, ab)) * std::sqrt(dot(ap, ap)))) return false;
    }
    auto sees = [&](std::int32_t corner) {
        if (mark[corner] == stamp) return;
        mark[corner] = stamp;
        list.push_back(corner);
    };
    windows.clear();
    for (int k = 0; k < 3; ++k) {
        seeVertex(cell, k, p, start.corner[k], start.corner[k], sees);
        if (start.next[k] >= 0) windows.push_back(SightWindow{cell, k, start.corner[k], start.corner[(k + 1) % 3]});
    }
    return walkSight(p, windows, sees);
}

template <class Visit>
bool NavClearance::forWallsAlong(const NavPoint2& p, const NavPoint2& q, double reach, Visit visit) const {
    if (wallList.empty()) return true;
    const double low = std::min(p.y, q.y) - reach, high = std::max(p.y, q.y) + reach;
    // Grid positions in double, held within one cell of the grid before they become integers: a
    // huge reach or a point far out must not overflow the conversion. NaN is refused outright.
    if (!(low == low) || !(high == high)) return true;
    auto clampedCell = [](double at, std::int32_t count) {
        return static_cast<std::int32_t>(std::floor(std::clamp(at, -1.0, static_cast<double>(count))));
    };
    std::int32_t r0 = clampedCell((low - origin.y) / cellSize, rows);
    std::int32_t r1 = clampedCell((high - origin.y) / cellSize, rows);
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
        const double columnLow = (std::min(xa, xb) - reach - origin.x) / cellSize;
        const double columnHigh = (std::max(xa, xb) + reach - origin.x) / cellSize;
        if (!(columnLow == columnLow) || !(columnHigh == columnHigh)) continue;
        std::int32_t c0 = clampedCell(columnLow, columns);
        std::int32_t c1 = clampedCell(columnHigh, columns);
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
    // A wall whose box lies farther from the segment's box than the limit, by a margin far above
    // the rounding of the distances (some 1e-14 of the largest coordinate squared), is one the
    // full test passes: its four end-to-segment distances all come out above the limit. Only the
    // test for crossing segments is left to run on it, so that the answer is the full test's.
    const double lowX = std::min(p.x, q.x), highX = std::max(p.x, q.x);
    const double lowY = std::min(p.y, q.y), highY = std::max(p.y, q.y);
    const double magnitude = std::max(scale, std::max(std::max(std::fabs(p.x), std::fabs(q.x)),
                                                      std::max(std::fabs(p.y), std::fabs(q.y))));
    const double farSquared = limitSquared + 1e-12 * magnitude * magnitude;
    return forWallsAlong(p, q, r, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        if (wall.piece != piece) return true;
        const double gapX = std::max(std::max(std::min(wall.from.x, wall.to.x) - highX, lowX - std::max(wall.from.x, wall.to.x)), 0.0);
        const double gapY = std::max(std::max(std::min(wall.from.y, wall.to.y) - highY, lowY - std::max(wall.from.y, wall.to.y)), 0.0);
        if (gapX * gapX + gapY * gapY > farSquared) return !segmentsCross(p, q, wall.from, wall.to);
        return squaredSegmentDistance(p, q, wall.from, wall.to) >= limitSquared;
    });
}

bool NavClearance::arcClearPlain(std::int32_t c, double from, double sweep, double r, std::int32_t piece) const {
    const Corner& corner = cornerList[c];
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    const Arc arc{corner.at,
                  r,
                  from,
                  sweep,
                  NavPoint2{corner.at.x + r * std::cos(from), corner.at.y + r * std::sin(from)},
                  NavPoint2{corner.at.x + r * std::cos(from + sweep), corner.at.y + r * std::sin(from + sweep)}};
    for (std::size_t w = 0; w < wallList.size(); ++w) {
        const Wall& wall = wallList[w];
        if (wall.piece != piece || static_cast<std::int32_t>(w) == corner.wallIn ||
            static_cast<std::int32_t>(w) == corner.wallOut) {
            continue;
        }
        if (arcSegmentDistance(wall.from, wall.to, arc) < limit) return false;
    }
    return true;
}

bool NavClearance::segmentClearPlain(const NavPoint2& p, const NavPoint2& q, double r, std::int32_t piece) const {
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    const double limitSquared = limit * limit;
    for (const Wall& wall : wallList) {
        if (wall.piece == piece && squaredSegmentDistance(p, q, wall.from, wall.to) < limitSquared) return false;
    }
    return true;
}

bool NavClearance::arcClear(std::int32_t c, double from, double sweep, double r, std::int32_t piece) const {
    const Corner& corner = cornerList[c];
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    const Arc arc{corner.at,
                  r,
                  from,
                  sweep,
                  NavPoint2{corner.at.x + r * std::cos(from), corner.at.y + r * std::sin(from)},
                  NavPoint2{corner.at.x + r * std::cos(from + sweep), corner.at.y + r * std::sin(from + sweep)}};
    const double far = limit + farMargin(corner.at, r);
    return forWallsAlong(corner.at, corner.at, 2.0 * r, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        if (wall.piece != piece || w == corner.wallIn || w == corner.wallOut) return true;
        return wallBeyondCircle(wall, corner.at, r, far) || arcSegmentDistance(wall.from, wall.to, arc) >= limit;
    });
}

double NavClearance::farMargin(const NavPoint2& centre, double r) const {
    // Far above the rounding of arcSegmentDistance (some 1e-14 of the largest coordinate).
    return 1e-9 * std::max(scale, std::max(std::fabs(centre.x), std::fabs(centre.y)) + r);
}

bool NavClearance::wallBeyondCircle(const Wall& wall, const NavPoint2& centre, double r, double far) {
    // The arc lies in the box round its circle; a wall whose box is farther from that box than
    // `far` is farther than that from the arc, and arcSegmentDistance's rounding cannot bring it
    // under the limit: the full test would pass it.
    const double gapX = std::max(std::max(std::min(wall.from.x, wall.to.x) - (centre.x + r),
                                          (centre.x - r) - std::max(wall.from.x, wall.to.x)),
                                 0.0);
    const double gapY = std::max(std::max(std::min(wall.from.y, wall.to.y) - (centre.y + r),
                                          (centre.y - r) - std::max(wall.from.y, wall.to.y)),
                                 0.0);
    return gapX > far || gapY > far;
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

bool NavClearance::arcClearAbout(const NavPoint2& centre, double from, double sweep, double r,
                                 std::int32_t piece) const {
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    const Arc arc{centre,
                  r,
                  from,
                  sweep,
                  NavPoint2{centre.x + r * std::cos(from), centre.y + r * std::sin(from)},
                  NavPoint2{centre.x + r * std::cos(from + sweep), centre.y + r * std::sin(from + sweep)}};
    const double far = limit + farMargin(centre, r);
    return forWallsAlong(centre, centre, 2.0 * r, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        return wall.piece != piece || wallBeyondCircle(wall, centre, r, far) ||
               arcSegmentDistance(wall.from, wall.to, arc) >= limit;
    });
}

bool NavClearance::segmentHasRoom(const NavPoint2& a, const NavPoint2& b, double r, std::int32_t piece) const {
    const double limit = r - slack();
    if (limit <= 0.0) return true;
    // Each wall rules out the points of the segment nearer than the limit: the segment's part in
    // the wall's capsule, one interval of the parameter t (a capsule is convex), the hull of its
    // parts in the discs about the two ends and in the band along the wall.
    const NavPoint2 d = minus(b, a);
    const double dd = dot(d, d);
    std::vector<std::pair<double, double>> covered;
    forWallsAlong(a, b, r, [&](std::int32_t w) {
        const Wall& wall = wallList[w];
        if (wall.piece != piece) return true;
        double low = std::numeric_limits<double>::infinity(), high = -low;
        auto take = [&](double t0, double t1) {
            if (!(t0 < t1)) return;
            low = std::min(low, t0);
            high = std::max(high, t1);
        };
        for (const NavPoint2& c : {wall.from, wall.to}) {
            const NavPoint2 ac = minus(a, c);
            const double half = dot(d, ac), constant = dot(ac, ac) - limit * limit;
            if (dd == 0.0) {
                if (constant < 0.0) take(-1.0, 2.0);
                continue;
            }
            const double discriminant = half * half - dd * constant;
            if (discriminant <= 0.0) continue;
            const double root = std::sqrt(discriminant);
            take((-half - root) / dd, (-half + root) / dd);
        }
        const NavPoint2 e = minus(wall.to, wall.from);
        const double length = std::sqrt(dot(e, e));
        if (length > 0.0) {
            const NavPoint2 u{e.x / length, e.y / length}, normal{-u.y, u.x};
            const NavPoint2 au = minus(a, wall.from);
            double t0 = -std::numeric_limits<double>::infinity(), t1 = -t0;
            // along(t) in [0, length] and |across(t)| < limit, each linear in t.
            auto within = [&](double start, double rate, double lowBound, double highBound) {
                if (rate == 0.0) {
                    if (!(start > lowBound && start < highBound)) t1 = t0 - 1.0;
                    return;
                }
                double x = (lowBound - start) / rate, y = (highBound - start) / rate;
                if (x > y) std::swap(x, y);
                t0 = std::max(t0, x);
                t1 = std::min(t1, y);
            };
            within(dot(au, u), dot(d, u), 0.0, length);
            within(dot(au, normal), dot(d, normal), -limit, limit);
            take(t0, t1);
        }
        if (low < high && high > 0.0 && low < 1.0) covered.emplace_back(low, high);
        return true;
    });
    // A point of [0, 1] outside every open interval: 0, or where an interval ends. Every
    // interval taken so far ends at or before `free`, which none of them holds.
    std::sort(covered.begin(), covered.end());
    double free = 0.0;
    for (const auto& interval : covered) {
        if (interval.first >= free) return true;
        free = std::max(free, interval.second);
        if (free > 1.0) return false;
    }
    return true;
}

float NavClearance::sideRoomBound(std::int32_t cell, int side) const {
    const CellSight& sight = sightCells[cell];
    std::int32_t half = 3 * cell + side;
    if (sight.next[side] >= 0) half = std::min(half, 3 * sight.next[side] + sight.back[side]);
    std::atomic<float>& slot = sideRooms[static_cast<std::size_t>(half)];
    const float known = slot.load(std::memory_order_relaxed);
    if (known >= 0.0f) return known;
    // The room at evenly spaced points of the side, the walls gathered within `reach` of it:
    // a point's nearest wall is among them when it lies within reach. Reach grows until every
    // sample's does, or past the whole mesh (no wall near: no bound on the room).
    constexpr int kSamples = 9;
    const NavPoint2 a = sight.corner[side], b = sight.corner[(side + 1) % 3];
    const double length = std::sqrt(dot(minus(b, a), minus(b, a)));
    double best = std::numeric_limits<double>::infinity();
    for (double reach = std::max(length, 1e-3 * scale); reach <= 8.0 * scale; reach *= 4.0) {
        double nearest[kSamples];
        for (double& x : nearest) x = std::numeric_limits<double>::infinity();
        forWallsAlong(a, b, reach, [&](std::int32_t w) {
            const Wall& wall = wallList[w];
            if (wall.piece != sight.piece) return true;
            for (int k = 0; k < kSamples; ++k) {
                const double t = static_cast<double>(k) / (kSamples - 1);
                const NavPoint2 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                nearest[k] = std::min(nearest[k], squaredDistanceToSegment(p, wall.from, wall.to));
            }
            return true;
        });
        double room = 0.0;
        bool within = true;
        for (const double x : nearest) {
            const double distance = std::sqrt(x);
            within = within && distance <= reach;
            room = std::max(room, distance);
        }
        if (within) {
            best = room;
            break;
        }
    }
    // Rounded down to a float, so that the bound stays below the room.
    float bound = static_cast<float>(best);
    if (static_cast<double>(bound) > best) bound = std::nextafter(bound, 0.0f);
    slot.store(bound, std::memory_order_relaxed);
    return bound;
}

bool NavClearance::sideHasRoom(std::int32_t cell, int side, double r) const {
    const double low = sideRoomBound(cell, side);
    if (r <= low) return true;
    // The room along the side changes by at most the distance moved: between samples it exceeds
    // the best sample by at most half their spacing.
    const CellSight& sight = sightCells[cell];
    const NavPoint2 a = sight.corner[side], b = sight.corner[(side + 1) % 3];
    const double high = low + 0.5 * std::sqrt(dot(minus(b, a), minus(b, a))) / 8.0 + 4.0 * slack();
    if (r - slack() > high) return false;
    return segmentHasRoom(a, b, r, sight.piece);
}

std::size_t NavClearance::memoryBytes() const {
    return wallList.capacity() * sizeof(Wall) + cornerList.capacity() * sizeof(Corner) +
           cellStart.capacity() * sizeof(std::uint32_t) + cellWalls.capacity() * sizeof(std::int32_t) +
           sightCells.capacity() * sizeof(CellSight) +
           (cornerGroupStart.capacity() + cornerGroups.capacity()) * sizeof(std::int32_t) +
           fanStart.capacity() * sizeof(std::uint32_t) + fanCells.capacity() * sizeof(fanCells[0]) +
           cornerList.size() * sizeof(SeenList) + 3 * sightCells.size() * sizeof(std::atomic<float>);
}

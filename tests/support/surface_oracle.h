// A plain reference for paths on the walkable surface: whether a straight ground segment stays on
// the surface (a walk over the cells it passes, tolerant of touching corners and sides), and the
// shortest walkable length by Dijkstra over the visibility graph of the two ends and the surface's
// boundary corners. Slow on purpose: every answer is a direct check, shared with no searcher.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavSurface.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace oracle {

/// Ground length of a polyline in double.
inline double pathLength(const std::vector<vector3>& points) {
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        total += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x,
                            static_cast<double>(points[i].y) - points[i - 1].y);
    }
    return total;
}

class SurfaceOracle {
public:
    explicit SurfaceOracle(const NavMeshCore& mesh) : SurfaceOracle(mesh, {}) {}

    /// The surface made of the corridor's cells alone, with only the steps between consecutive
    /// cells walkable (all cells and walkable sides when the corridor is empty).
    SurfaceOracle(const NavMeshCore& mesh, const std::vector<const NavCell*>& corridor)
        : mesh_(mesh) {
        for (std::size_t i = 0; i + 1 < corridor.size(); ++i) {
            steps_.insert(Step(corridor[i], corridor[i + 1]));
            steps_.insert(Step(corridor[i + 1], corridor[i]));
        }
        if (corridor.size() == 1) steps_.insert(Step(corridor[0], corridor[0]));
        double extent = 1.0;
        for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
            index_[mesh.getCell(i)] = i;
            for (int k = 0; k < 3; ++k) {
                extent = std::fmax(extent, std::fabs(mesh.getCell(i)->vertex(k).x));
                extent = std::fmax(extent, std::fabs(mesh.getCell(i)->vertex(k).y));
            }
        }
        // A point placed on a side in floats is off its line by up to half a unit in the last
        // place of each coordinate, and the float walks of the library round their crossings to
        // the mesh's scale; a few of those are allowed.
        slack_ = 4.0 * 1.2e-7 * extent;
        buildCornerFans();
    }

    /// The cells among `from` that hold p; the segment p -> q walked from them over walkable
    /// sides; returns every cell holding q that the walk reaches (empty: the segment leaves the
    /// surface or never reaches q).
    std::vector<std::uint32_t> walk(const std::vector<std::uint32_t>& from, const vector3& p,
                                    const vector3& q) const {
        return walk(from, p, q, slack_, slack_);
    }

    /// The same walk, the segment passing at most `slackP` outside the cells it crosses at p,
    /// `slackQ` at q, and in between as much as the two give there in proportion.
    std::vector<std::uint32_t> walk(const std::vector<std::uint32_t>& from, const vector3& p,
                                    const vector3& q, double slackP, double slackQ) const {
        const double slack = std::fmax(slackP, slackQ);
        const double px = p.x, py = p.y, qx = q.x, qy = q.y;
        // Ranges of neighbouring cells overlap by about the slack; matching them needs as much
        // again along the segment.
        const double length = std::hypot(qx - px, qy - py);
        const double paramSlack = length > 0.0 ? 4.0 * slack / length : 1.0;
        std::vector<char> seen(mesh_.cellCount(), 0);
        // Cells with the part [enter, leave] of the segment that lies in them. A step to a
        // walkable neighbour needs the two parts to meet, which for cells on the two sides of one
        // side means the segment touches that side; the parts then cover the segment unbroken.
        struct Visit {
            std::uint32_t cell;
            double enter;
            double leave;
        };
        std::vector<Visit> queue;
        for (std::uint32_t c : from) {
            double t0, t1;
            if (seen[c] || !clip(c, px, py, qx, qy, slackP, slackQ, t0, t1) || t0 > paramSlack) continue;
            seen[c] = 1;
            queue.push_back(Visit{c, t0, t1});
        }
        std::vector<std::uint32_t> reached;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const Visit at = queue[head];
            if (at.leave >= 1.0 - paramSlack) reached.push_back(at.cell);
            const NavCell& cell = *mesh_.getCell(at.cell);
            for (int i = 0; i < 3; ++i) {
                const NavCell* next = neighbour(cell, i);
                if (next == nullptr) continue;
                const std::uint32_t n = index_.at(next);
                double t0, t1;
                if (seen[n] || !clip(n, px, py, qx, qy, slackP, slackQ, t0, t1)) continue;
                if (t0 > at.leave + paramSlack || t1 < at.enter - paramSlack) continue;
                seen[n] = 1;
                queue.push_back(Visit{n, t0, t1});
            }
        }
        return reached;
    }

    /// True when every segment of the polyline stays on the surface, from startCell to endCell.
    bool walkablePath(const NavCell* startCell, const std::vector<vector3>& points,
                      const NavCell* endCell) const {
        if (points.empty()) return false;
        std::vector<std::uint32_t> cells{index_.at(startCell)};
        for (std::size_t i = 1; i < points.size() && !cells.empty(); ++i) {
            cells = walk(cells, points[i - 1], points[i]);
        }
        if (points.size() == 1) cells = walk(cells, points[0], points[0]);
        for (std::uint32_t c : cells) {
            if (c == index_.at(endCell)) return true;
        }
        return false;
    }

    /// Length of the shortest walkable ground path, infinity when none exists. Its segments join
    /// the ends and exact corners, so only the rounding of the ends is allowed them, each at its
    /// own end: a few units in the last place of that end's coordinates, none at a corner but the
    /// rounding of a double. (The mesh-wide slack of walk() lets a segment near the origin of a
    /// mesh that also reaches 1e5 cross a gap of 0.001 between two cells, and so does one slack
    /// for the whole of a segment from a corner at 1e5; a path round by a corner then looks too
    /// long.)
    double shortestLength(const NavCell* startCell, const vector3& start, const NavCell* endCell,
                          const vector3& end) const {
        struct Stop {
            vector3 point;
            std::vector<std::uint32_t> cells;
        };
        std::vector<Stop> stops;
        stops.push_back(Stop{start, {index_.at(startCell)}});
        stops.push_back(Stop{end, {index_.at(endCell)}});
        for (const Fan& fan : fans_) stops.push_back(Stop{fan.point, fan.cells});
        const auto slackOf = [&](std::size_t i) {
            const vector3& p = stops[i].point;
            const double magnitude = std::fmax(1.0, std::fmax(std::fabs(p.x), std::fabs(p.y)));
            return (i < 2 ? 4.0 * 1.2e-7 : 16.0 * 2.3e-16) * magnitude;
        };

        const double inf = std::numeric_limits<double>::infinity();
        std::vector<double> dist(stops.size(), inf);
        std::vector<char> done(stops.size(), 0);
        dist[0] = 0.0;
        for (;;) {
            std::size_t u = stops.size();
            for (std::size_t i = 0; i < stops.size(); ++i) {
                if (!done[i] && dist[i] < inf && (u == stops.size() || dist[i] < dist[u])) u = i;
            }
            if (u == stops.size()) return inf;
            if (u == 1) return dist[1];
            done[u] = 1;
            for (std::size_t v = 0; v < stops.size(); ++v) {
                if (done[v]) continue;
                const double step =
                    std::hypot(static_cast<double>(stops[v].point.x) - stops[u].point.x,
                               static_cast<double>(stops[v].point.y) - stops[u].point.y);
                if (dist[u] + step >= dist[v]) continue;
                if (reachesAny(walk(stops[u].cells, stops[u].point, stops[v].point, slackOf(u), slackOf(v)),
                               stops[v].cells)) {
                    dist[v] = dist[u] + step;
                }
            }
        }
    }

    /// An off-mesh link seen as a one-way jump: from a point of cell `fromCell` to a point of cell
    /// `toCell`, as long as the ground distance between them.
    struct Jump {
        std::uint32_t fromCell;
        vector3 from;
        std::uint32_t toCell;
        vector3 to;
    };

    /// The shortest length over the surface and the jumps together: Dijkstra over the visibility
    /// graph of the ends, the corners and the jumps' ends, plus one edge per jump. Cells are
    /// numbered as in the mesh. Infinity when no route exists.
    double shortestLengthWithJumps(std::uint32_t startCell, const vector3& start, std::uint32_t endCell,
                                   const vector3& end, const std::vector<Jump>& jumps) const {
        struct Stop {
            vector3 point;
            std::vector<std::uint32_t> cells;
        };
        std::vector<Stop> stops;
        stops.push_back(Stop{start, {startCell}});
        stops.push_back(Stop{end, {endCell}});
        // Each jump's two ends, then the corners; jump j leaves stop 2 + 2j for stop 3 + 2j.
        for (const Jump& jump : jumps) {
            stops.push_back(Stop{jump.from, {jump.fromCell}});
            stops.push_back(Stop{jump.to, {jump.toCell}});
        }
        for (const Fan& fan : fans_) stops.push_back(Stop{fan.point, fan.cells});
        const auto ground = [](const vector3& a, const vector3& b) {
            return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
        };
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<double> dist(stops.size(), inf);
        std::vector<char> done(stops.size(), 0);
        dist[0] = 0.0;
        for (;;) {
            std::size_t u = stops.size();
            for (std::size_t i = 0; i < stops.size(); ++i) {
                if (!done[i] && dist[i] < inf && (u == stops.size() || dist[i] < dist[u])) u = i;
            }
            if (u == stops.size()) return inf;
            if (u == 1) return dist[1];
            done[u] = 1;
            if (u >= 2 && u < 2 + 2 * jumps.size() && (u - 2) % 2 == 0) {
                const std::size_t v = u + 1;
                const double step = ground(stops[u].point, stops[v].point);
                if (!done[v] && dist[u] + step < dist[v]) dist[v] = dist[u] + step;
            }
            for (std::size_t v = 0; v < stops.size(); ++v) {
                if (done[v]) continue;
                const double step = ground(stops[v].point, stops[u].point);
                if (dist[u] + step >= dist[v]) continue;
                if (reachesAny(walk(stops[u].cells, stops[u].point, stops[v].point), stops[v].cells)) {
                    dist[v] = dist[u] + step;
                }
            }
        }
    }

    /// Number of boundary corners (one per fan of cells round a vertex) in the graph.
    std::size_t cornerCount() const { return fans_.size(); }

private:
    /// The cells round one boundary vertex that a walk can pass between without leaving it.
    struct Fan {
        vector3 point;
        std::vector<std::uint32_t> cells;
    };

    using Step = std::pair<const NavCell*, const NavCell*>;

    /// The walkable neighbour across side i, within the corridor when there is one.
    const NavCell* neighbour(const NavCell& cell, int i) const {
        const NavCell* next = walkableNeighbour(cell, i);
        if (next == nullptr || steps_.empty()) return next;
        return steps_.count(Step(&cell, next)) != 0 ? next : nullptr;
    }

    /// Cells a walk may stand in: all that hold points, or those of the corridor.
    bool usable(const NavCell& cell) const {
        if (!canHoldPoints(cell)) return false;
        if (steps_.empty()) return true;
        for (int i = 0; i < 3; ++i) {
            if (neighbour(cell, i) != nullptr) return true;
        }
        return steps_.count(Step(&cell, &cell)) != 0;
    }

    static bool reachesAny(const std::vector<std::uint32_t>& reached,
                           const std::vector<std::uint32_t>& wanted) {
        for (std::uint32_t a : reached) {
            for (std::uint32_t b : wanted) {
                if (a == b) return true;
            }
        }
        return false;
    }

    /// The range [t0, t1] of p + t (q - p), t in [0, 1], within (1 - t) slackP + t slackQ of
    /// cell c; false if none.
    bool clip(std::uint32_t c, double px, double py, double qx, double qy, double slackP, double slackQ,
              double& t0, double& t1) const {
        const NavCell& cell = *mesh_.getCell(c);
        t0 = 0.0;
        t1 = 1.0;
        for (int i = 0; i < 3; ++i) {
            const double ax = cell.vertex(i).x, ay = cell.vertex(i).y;
            const double bx = cell.vertex((i + 1) % 3).x, by = cell.vertex((i + 1) % 3).y;
            const double len = std::hypot(bx - ax, by - ay);
            // Distance inside the side: positive on the cell's side (right of a -> b, clockwise).
            const double d0 = -((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len;
            const double d1 = -((bx - ax) * (qy - ay) - (by - ay) * (qx - ax)) / len;
            // d + slack, linear in t, must not be negative.
            const double e0 = d0 + slackP, e1 = d1 + slackQ;
            if (e0 == e1) {
                if (e0 < 0.0) return false;
                continue;
            }
            const double t = -e0 / (e1 - e0);
            if (e1 > e0) {
                if (t > t0) t0 = t;
            } else if (t < t1) {
                t1 = t;
            }
        }
        return t0 <= t1;
    }

    void buildCornerFans() {
        // Corners (cell, corner number) of walkable cells, joined when a walkable side beside
        // the vertex leads from one to the other.
        const std::size_t count = static_cast<std::size_t>(mesh_.cellCount()) * 3;
        std::vector<std::size_t> parent(count);
        std::iota(parent.begin(), parent.end(), 0);
        const auto root = [&](std::size_t a) {
            while (parent[a] != a) a = parent[a] = parent[parent[a]];
            return a;
        };
        std::vector<char> onBoundary(count, 0);
        for (std::uint32_t c = 0; c < mesh_.cellCount(); ++c) {
            const NavCell& cell = *mesh_.getCell(c);
            if (!usable(cell)) continue;
            for (int k = 0; k < 3; ++k) {
                for (int side : {k, (k + 2) % 3}) {
                    const NavCell* next = neighbour(cell, side);
                    if (next == nullptr) {
                        onBoundary[c * 3 + k] = 1;
                        continue;
                    }
                    for (int m = 0; m < 3; ++m) {
                        if (next->vertex(m) == cell.vertex(k)) {
                            parent[root(c * 3 + k)] = root(index_.at(next) * 3 + m);
                        }
                    }
                }
            }
        }
        std::unordered_map<std::size_t, std::size_t> fanOfRoot;
        std::vector<Fan> all;
        std::vector<char> fanOnBoundary;
        for (std::uint32_t c = 0; c < mesh_.cellCount(); ++c) {
            if (!usable(*mesh_.getCell(c))) continue;
            for (int k = 0; k < 3; ++k) {
                const std::size_t r = root(c * 3 + k);
                auto found = fanOfRoot.find(r);
                if (found == fanOfRoot.end()) {
                    found = fanOfRoot.emplace(r, all.size()).first;
                    all.push_back(Fan{mesh_.getCell(c)->vertex(k), {}});
                    fanOnBoundary.push_back(0);
                }
                all[found->second].cells.push_back(c);
                if (onBoundary[c * 3 + k]) fanOnBoundary[found->second] = 1;
            }
        }
        for (std::size_t f = 0; f < all.size(); ++f) {
            if (fanOnBoundary[f]) fans_.push_back(all[f]);
        }
    }

    const NavMeshCore& mesh_;
    double slack_;  // distance a walk may pass outside the cells it crosses
    std::unordered_map<const NavCell*, std::uint32_t> index_;
    std::vector<Fan> fans_;
    std::set<Step> steps_;  // allowed (from, to) steps; empty: all
};

}  // namespace oracle

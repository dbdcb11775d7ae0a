// A plain reference for findPath's corridor search: Dijkstra over an explicit graph with a node per
// walkable side between two cells a filter allows and one per end, and an edge for every crossing
// of a cell (side to side, start to side, side to end, start to end in one cell), costing the 3D
// distance times the cell's area cost. Slow on purpose; it shares nothing with the search.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "query/NavFilter.h"
#include "query/NavSurface.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace oracle {

inline double distance3(const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/// An off-mesh link as the reference sees it: a one-way edge between two points of two cells.
struct CorridorJump {
    const NavCell* fromCell;
    vector3 from;
    const NavCell* toCell;
    vector3 to;
    double cost;
};

/// The cheapest cost from start (in startCell) to end (in endCell); infinity when no route joins
/// them, NaN when two allowed cells share more than one walkable side (a graph this reference
/// does not model). Each jump adds a node at both of its ends, joined to the sides of its cell
/// (and to the ends in that cell) by crossings, and the one-way edge of its cost.
inline double cheapestCorridorCost(const NavMeshCore& mesh, const NavFilter& filter, const NavCell* startCell,
                                   const vector3& start, const NavCell* endCell, const vector3& end,
                                   const std::vector<CorridorJump>& jumps = {}) {
    const auto allowed = [&](const NavCell* c) {
        return filter.usable(mesh.cellTags().flags(c->index())) && canHoldPoints(*c);
    };
    std::map<std::pair<const NavCell*, const NavCell*>, int> sideNode;
    std::map<std::pair<const NavCell*, const NavCell*>, int> sidesSeen;
    std::vector<vector3> position{start, end};
    const auto nodeOf = [&](const NavCell* a, const NavCell* b, const vector3& mid) {
        const auto key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        const auto found = sideNode.find(key);
        if (found != sideNode.end()) return found->second;
        position.push_back(mid);
        return sideNode[key] = static_cast<int>(position.size()) - 1;
    };
    std::vector<std::vector<std::pair<int, double>>> edges(2);
    const auto join = [&](int u, int v, double cost) {
        edges.resize(position.size());
        edges[static_cast<std::size_t>(u)].emplace_back(v, cost);
        edges[static_cast<std::size_t>(v)].emplace_back(u, cost);
    };
    // Points in a cell that are not sides: the ends there and the jumps' ends there.
    struct Spot {
        const NavCell* cell;
        int node;
    };
    std::vector<Spot> spots{{startCell, 0}, {endCell, 1}};
    std::vector<std::pair<int, int>> jumpNodes;
    for (const CorridorJump& jump : jumps) {
        position.push_back(jump.from);
        spots.push_back({jump.fromCell, static_cast<int>(position.size()) - 1});
        position.push_back(jump.to);
        spots.push_back({jump.toCell, static_cast<int>(position.size()) - 1});
        jumpNodes.emplace_back(static_cast<int>(position.size()) - 2, static_cast<int>(position.size()) - 1);
    }
    std::vector<std::vector<std::pair<int, double>>> oneWay;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell* cell = mesh.getCell(c);
        if (!allowed(cell)) continue;
        const double cost = filter.areaCosts[mesh.cellTags().area(c)];
        std::vector<int> sides;
        for (int i = 0; i < 3; ++i) {
            const NavCell* next = walkableNeighbour(*cell, i);
            if (next == nullptr || !allowed(next)) continue;
            if (++sidesSeen[std::make_pair(cell, next)] > 1) return std::numeric_limits<double>::quiet_NaN();
            sides.push_back(nodeOf(cell, next, cell->wallMidpoint(i)));
        }
        edges.resize(position.size());
        for (std::size_t i = 0; i < sides.size(); ++i) {
            for (std::size_t j = i + 1; j < sides.size(); ++j) {
                join(sides[i], sides[j], distance3(position[sides[i]], position[sides[j]]) * cost);
            }
            if (cell == startCell) join(0, sides[i], distance3(start, position[sides[i]]) * cost);
            if (cell == endCell) join(sides[i], 1, distance3(position[sides[i]], end) * cost);
        }
        if (cell == startCell && cell == endCell) join(0, 1, distance3(start, end) * cost);
        // Every spot of this cell beyond the two ends, joined to its sides and the other spots.
        for (std::size_t i = 2; i < spots.size(); ++i) {
            if (spots[i].cell != cell) continue;
            edges.resize(position.size());
            const int p = spots[i].node;
            for (int side : sides) join(p, side, distance3(position[p], position[side]) * cost);
            for (std::size_t j = 0; j < spots.size(); ++j) {
                if (j == i || spots[j].cell != cell || (j >= 2 && j < i)) continue;
                join(p, spots[j].node, distance3(position[p], position[spots[j].node]) * cost);
            }
        }
    }
    edges.resize(position.size());
    for (std::size_t k = 0; k < jumps.size(); ++k) {
        edges[static_cast<std::size_t>(jumpNodes[k].first)].emplace_back(jumpNodes[k].second, jumps[k].cost);
    }
    std::vector<double> best(position.size(), std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    best[0] = 0.0;
    open.emplace(0.0, 0);
    while (!open.empty()) {
        const auto [g, u] = open.top();
        open.pop();
        if (g > best[static_cast<std::size_t>(u)]) continue;
        for (const auto& [v, cost] : edges[static_cast<std::size_t>(u)]) {
            if (g + cost < best[static_cast<std::size_t>(v)]) {
                best[static_cast<std::size_t>(v)] = g + cost;
                open.emplace(g + cost, v);
            }
        }
    }
    return best[1];
}

}  // namespace oracle

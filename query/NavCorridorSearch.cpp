// NavCorridorSearch: A* over sides. A side is one node whichever of its two cells it is reached
// from (the lower of its two half-side numbers names it); from a side the search may cross either
// of its cells, so a route can turn back the way it came only at a cost.
#include "query/NavCorridorSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double distance3(const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double distance2(const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

/// The open list's order: the smallest total first, the lower node number on ties, so that equal
/// routes are decided the same way on every run.
bool comesAfter(double fa, std::int32_t na, double fb, std::int32_t nb) {
    return fa > fb || (fa == fb && na > nb);
}

}  // namespace

void NavCorridorSearch::reach(std::int32_t node, std::int32_t from, std::int32_t cell, double g, double h) {
    NodeState& s = states[static_cast<std::size_t>(node)];
    if (s.stamp != stamp) {
        s = NodeState{std::numeric_limits<double>::infinity(), -1, -1, stamp, false};
    }
    // Strictly cheaper only: the route found first keeps an equal alternative out.
    if (s.closed || !(g < s.g)) return;
    s.g = g;
    s.parent = from;
    s.crossed = cell;
    open.push_back(OpenEntry{g + h, node});
    std::push_heap(open.begin(), open.end(), [](const OpenEntry& a, const OpenEntry& b) {
        return comesAfter(a.f, a.node, b.f, b.node);
    });
}

bool NavCorridorSearch::find(const NavMeshCore& mesh, const NavIslands& sides, const NavFilter& filter,
                             const NavCell* startCell, const vector3& start, const NavCell* endCell,
                             const vector3& end, std::vector<const NavCell*>& corridor) {
    corridor.clear();
    foundCost = 0.0;
    const std::uint32_t n = mesh.cellCount();
    const std::int32_t startNode = static_cast<std::int32_t>(3 * n);
    const std::int32_t endNode = startNode + 1;
    if (states.size() < 3 * static_cast<std::size_t>(n) + 2) {
        states.resize(3 * static_cast<std::size_t>(n) + 2, NodeState{0.0, -1, -1, 0, false});
    }
    if (++stamp == 0) {
        for (NodeState& s : states) s.stamp = 0;
        stamp = 1;
    }
    open.clear();

    const NavCellTags& tags = mesh.cellTags();
    const double least = filter.leastCost();
    const std::uint32_t endIndex = endCell->index();
    const auto canonical = [&sides](std::uint32_t cell, int side) {
        const std::int32_t half = static_cast<std::int32_t>(3 * cell) + side;
        return std::min(half, sides.twinSide(cell, side));
    };
    const auto heuristic = [&](const vector3& at) { return least * distance2(at, end); };
    // Offers every node one crossing of cell `index`, entered at `from` (a point of node
    // `fromNode`), leads to: its other walkable sides, and the end when it is the end's cell.
    const auto crossCell = [&](std::uint32_t index, int entrySide, const vector3& from, std::int32_t fromNode,
                               double g) {
        const NavCell& cell = *mesh.getCell(index);
        const double cost = filter.costOfCell(tags, index);
        for (int j = 0; j < 3; ++j) {
            if (j == entrySide || sides.twinSide(index, j) < 0) continue;
            const vector3 exit = cell.wallMidpoint(j);
            reach(canonical(index, j), fromNode, static_cast<std::int32_t>(index),
                  g + distance3(from, exit) * cost, heuristic(exit));
        }
        if (index == endIndex) {
            reach(endNode, fromNode, static_cast<std::int32_t>(index), g + distance3(from, end) * cost, 0.0);
        }
    };

    reach(startNode, -1, -1, 0.0, heuristic(start));
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), [](const OpenEntry& a, const OpenEntry& b) {
            return comesAfter(a.f, a.node, b.f, b.node);
        });
        const std::int32_t node = open.back().node;
        open.pop_back();
        NodeState& s = states[static_cast<std::size_t>(node)];
        if (s.closed) continue;
        s.closed = true;
        if (node == endNode) break;
        const double g = s.g;
        if (node == startNode) {
            crossCell(startCell->index(), -1, start, node, g);
            continue;
        }
        const std::uint32_t cell = static_cast<std::uint32_t>(node) / 3;
        const int side = node % 3;
        const std::int32_t twin = sides.twinSide(cell, side);
        const vector3 at = mesh.getCell(cell)->wallMidpoint(side);
        crossCell(cell, side, at, node, g);
        crossCell(static_cast<std::uint32_t>(twin) / 3, twin % 3, at, node, g);
    }
    const NodeState& last = states[static_cast<std::size_t>(endNode)];
    if (last.stamp != stamp || !last.closed) return false;

    foundCost = last.g;
    // The cells crossed, from the end back; a route that crosses one cell twice in a row (which
    // only a tie between equal costs can give) is one step through it.
    reversed.clear();
    for (std::int32_t node = endNode; node != startNode; node = states[static_cast<std::size_t>(node)].parent) {
        const NavCell* cell = mesh.getCell(static_cast<std::uint32_t>(states[static_cast<std::size_t>(node)].crossed));
        if (reversed.empty() || reversed.back() != cell) reversed.push_back(cell);
    }
    corridor.assign(reversed.rbegin(), reversed.rend());
    return true;
}

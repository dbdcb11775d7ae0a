// NavCorridorSearch: A* over sides. A side is one node whichever of its two cells it is reached
// from (the lower of its two half-side numbers names it); from a side the search may cross either
// of its cells, so a route can turn back the way it came only at a cost.
#include "query/NavCorridorSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double distance3(const vector3& a, const vector3& b) { return NavCellCrossings::crossingLength(a, b); }

double distance2(const vector3& a, const vector3& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

/// The open list's order: the smallest total first; on equal totals the node that has come
/// farther (larger cost so far, smaller heuristic), which keeps the search from widening over a
/// plateau of equal routes; then the lower node number, so that every run decides alike.
struct ComesAfter {
    template <class Entry>
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.f != b.f) return a.f > b.f;
        if (a.g != b.g) return a.g < b.g;
        return a.node > b.node;
    }
};

}  // namespace

inline NavCorridorSearch::NodeState& NavCorridorSearch::stateOf(std::int32_t node) {
    return states.reach(static_cast<std::uint32_t>(node), NodeState{std::numeric_limits<double>::infinity(), -1.0, -1, -1, false});
}

inline void NavCorridorSearch::offer(NodeState& s, std::int32_t node, std::int32_t from, std::int32_t cell, double g) {
    // Strictly cheaper only: the route found first keeps an equal alternative out.
    if (!(g < s.g)) return;
    s.g = g;
    s.parent = from;
    s.crossed = cell;
    open.push_back(OpenEntry{g + s.h, g, node});
    std::push_heap(open.begin(), open.end(), ComesAfter());
}

bool NavCorridorSearch::find(const NavMeshCore& mesh, const NavIslands& sides, const NavFilter& filter,
                             const NavCell* startCell, const vector3& start, const NavCell* endCell,
                             const vector3& end, std::vector<const NavCell*>& corridor,
                             const NavCellCrossings* crossings, const NavCrossingGate* gate) {
    corridor.clear();
    foundCost = 0.0;
    const std::uint32_t n = mesh.cellCount();
    const std::int32_t startNode = static_cast<std::int32_t>(3 * n);
    const std::int32_t endNode = startNode + 1;
    states.clear();
    open.clear();

    const NavCellTags& tags = mesh.cellTags();
    const double least = filter.leastCost();
    const std::uint32_t endIndex = endCell->index();
    const auto canonical = [&sides](std::uint32_t cell, int side) {
        const std::int32_t half = static_cast<std::int32_t>(3 * cell) + side;
        return std::min(half, sides.twinSide(cell, side));
    };
    // Offers every node one crossing of cell `index`, entered at `from` (a point of node
    // `fromNode`), leads to: its other walkable sides, and the end when it is the end's cell.
    const auto crossCell = [&](std::uint32_t index, int entrySide, const vector3& from, std::int32_t fromNode,
                               double g) {
        const NavCell& cell = *mesh.getCell(index);
        const double cost = filter.costOfCell(tags, index);
        for (int j = 0; j < 3; ++j) {
            if (j == entrySide || sides.twinSide(index, j) < 0) continue;
            const std::int32_t next = canonical(index, j);
            NodeState& s = stateOf(next);
            if (s.closed) continue;
            if (gate != nullptr && !gate->mayCross(gate->context, index, j)) continue;
            // A side's midpoint is the same from either of its cells (the two share its corners,
            // and a float sum does not depend on its order), so the table's length from the entry
            // side is the distance from `from`.
            const vector3 exit = crossings != nullptr ? crossings->midpoint(index, j) : cell.wallMidpoint(j);
            if (s.h < 0.0) s.h = least * distance2(exit, end);
            const double length = crossings != nullptr && entrySide >= 0 ? crossings->between(index, entrySide, j)
                                                                         : distance3(from, exit);
            offer(s, next, fromNode, static_cast<std::int32_t>(index), g + length * cost);
        }
        if (index == endIndex) {
            NodeState& s = stateOf(endNode);
            s.h = 0.0;
            offer(s, endNode, fromNode, static_cast<std::int32_t>(index), g + distance3(from, end) * cost);
        }
    };

    NodeState& first = stateOf(startNode);
    first.h = least * distance2(start, end);
    offer(first, startNode, -1, -1, 0.0);
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), ComesAfter());
        const std::int32_t node = open.back().node;
        open.pop_back();
        NodeState& s = *states.find(static_cast<std::uint32_t>(node));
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
        const vector3 at = crossings != nullptr ? crossings->midpoint(cell, side) : mesh.getCell(cell)->wallMidpoint(side);
        // Crossing again the cell the node was reached through never pays: the node before lies
        // on that cell too, and the straight crossing from it was offered already.
        const std::uint32_t arrival = static_cast<std::uint32_t>(s.crossed);
        if (arrival != cell) crossCell(cell, side, at, node, g);
        if (arrival != static_cast<std::uint32_t>(twin) / 3) crossCell(static_cast<std::uint32_t>(twin) / 3, twin % 3, at, node, g);
    }
    const NodeState* last = states.find(static_cast<std::uint32_t>(endNode));
    if (last == nullptr || !last->closed) return false;

    foundCost = last->g;
    // The cells crossed, from the end back; a route that crosses one cell twice in a row (which
    // only a tie between equal costs can give) is one step through it.
    reversed.clear();
    for (std::int32_t node = endNode; node != startNode; node = states.find(static_cast<std::uint32_t>(node))->parent) {
        const NavCell* cell = mesh.getCell(static_cast<std::uint32_t>(states.find(static_cast<std::uint32_t>(node))->crossed));
        if (reversed.empty() || reversed.back() != cell) reversed.push_back(cell);
    }
    corridor.assign(reversed.rbegin(), reversed.rend());
    return true;
}

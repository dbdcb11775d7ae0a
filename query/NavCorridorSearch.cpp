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
                             const NavCellCrossings* crossings, const NavCrossingGate* gate,
                             const NavSurfaceLinks* links, std::vector<NavCorridorJump>* jumps) {
    corridor.clear();
    if (jumps != nullptr) jumps->clear();
    foundCost = 0.0;
    if (links != nullptr && links->empty()) links = nullptr;
    const std::uint32_t n = mesh.cellCount();
    const std::int32_t startNode = static_cast<std::int32_t>(3 * n);
    const std::int32_t endNode = startNode + 1;
    // Link end e of link k is node firstLinkNode + 2k + e.
    const std::int32_t firstLinkNode = startNode + 2;
    states.clear();
    open.clear();

    const NavCellTags& tags = mesh.cellTags();
    const double least = links != nullptr ? links->heuristicFactor(filter) : filter.leastCost();
    if (links != nullptr) {
        linkCosts.resize(links->links().size());
        for (std::size_t k = 0; k < linkCosts.size(); ++k) linkCosts[k] = links->costOf(k, filter);
    }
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
        if (links == nullptr) return;
        // The link ends in this cell that a walk may enter their link at.
        const std::int32_t* last = nullptr;
        for (const std::int32_t* e = links->entriesInCell(index, last); e != last; ++e) {
            const std::int32_t next = firstLinkNode + *e;
            NodeState& s = stateOf(next);
            if (s.closed) continue;
            const vector3& at = links->links()[static_cast<std::size_t>(*e / 2)].point[*e % 2];
            if (s.h < 0.0) s.h = least * distance2(at, end);
            offer(s, next, fromNode, static_cast<std::int32_t>(index), g + distance3(from, at) * cost);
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
        if (node >= firstLinkNode) {
            const std::int32_t e = node - firstLinkNode;
            const NavSurfaceLinks::Link& link = links->links()[static_cast<std::size_t>(e / 2)];
            if (s.crossed == kJumped) {
                // Landed: the walk goes on from here as from a start.
                crossCell(link.cell[e % 2], -1, link.point[e % 2], node, g);
                continue;
            }
            // Walked here (only entries are offered by walking): take the link. Walking on from
            // here instead never pays, as for a side node: the node before lies on this cell too.
            const std::int32_t other = node + (e % 2 == 0 ? 1 : -1);
            NodeState& t = stateOf(other);
            if (t.closed) continue;
            const vector3& landing = link.point[1 - e % 2];
            if (t.h < 0.0) t.h = least * distance2(landing, end);
            offer(t, other, node, kJumped, g + linkCosts[static_cast<std::size_t>(e / 2)]);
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
    // only a tie between equal costs can give) is one step through it. Stretches on either side
    // of a link are kept apart, even when both lie in one cell.
    reversed.clear();
    std::size_t stretchStart = 0;
    for (std::int32_t node = endNode; node != startNode; node = states.find(static_cast<std::uint32_t>(node))->parent) {
        const NodeState& s = *states.find(static_cast<std::uint32_t>(node));
        if (s.crossed == kJumped) {
            const std::int32_t entry = s.parent - firstLinkNode;
            // Noted with the count of cells after the jump; turned into cells before it below.
            if (jumps != nullptr) {
                jumps->push_back(NavCorridorJump{reversed.size(), static_cast<std::uint32_t>(entry / 2), entry % 2});
            }
            stretchStart = reversed.size();
            continue;
        }
        const NavCell* cell = mesh.getCell(static_cast<std::uint32_t>(s.crossed));
        if (reversed.size() == stretchStart || reversed.back() != cell) reversed.push_back(cell);
    }
    corridor.assign(reversed.rbegin(), reversed.rend());
    if (jumps != nullptr) {
        std::reverse(jumps->begin(), jumps->end());
        for (NavCorridorJump& jump : *jumps) jump.cellsBefore = corridor.size() - jump.cellsBefore;
    }
    return true;
}

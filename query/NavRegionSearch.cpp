// NavRegionSearch: A* over portals. A portal is one node whichever of its two regions it is
// reached from; from a portal the search crosses the region on its far side only: crossing the
// region it came through again never pays, since the node before lies on that region too and
// the straight crossing from it was offered already.
#include "query/NavRegionSearch.h"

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

/// The open list's order, as the cell search has it: the smallest total first, then the node
/// that has come farther, then the lower node number.
struct ComesAfter {
    template <class Entry>
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.f != b.f) return a.f > b.f;
        if (a.g != b.g) return a.g < b.g;
        return a.node > b.node;
    }
};

/// The point of the portal (left, right) where a path from `from` to `end` crosses it, bending
/// there as little as it can: where the segment from -> end meets the portal when it does, else
/// the point that makes |from - x| + |x - end| least over the portal (the way to end mirrored in
/// the portal's line), kept between its ends. In the ground plane; the height follows the portal.
vector3 crossingPoint(const vector3& from, const vector3& end, const vector3& left, const vector3& right) {
    const double lx = left.x, ly = left.y;
    const double dx = static_cast<double>(right.x) - lx, dy = static_cast<double>(right.y) - ly;
    const double lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 0.0)) return left;
    const double ax = from.x - lx, ay = from.y - ly;
    double ex = end.x - lx, ey = end.y - ly;
    const double sideFrom = dx * ay - dy * ax, sideEnd = dx * ey - dy * ex;
    if ((sideFrom > 0.0 && sideEnd > 0.0) || (sideFrom < 0.0 && sideEnd < 0.0)) {
        // The end mirrored to the other side of the portal's line.
        const double k = 2.0 * sideEnd / lengthSquared;
        ex += k * dy;
        ey -= k * dx;
    }
    const double wx = ex - ax, wy = ey - ay;
    const double across = dx * wy - dy * wx;
    double t;
    if (across != 0.0) {
        t = (ax * wy - ay * wx) / across;
    } else {
        t = (ax * dx + ay * dy) / lengthSquared;
    }
    if (!(t > 0.0)) return left;
    if (!(t < 1.0)) return right;
    return vector3(static_cast<float>(lx + t * dx), static_cast<float>(ly + t * dy),
                   static_cast<float>(left.z + t * (static_cast<double>(right.z) - left.z)));
}

}  // namespace

inline void NavRegionSearch::offer(NodeState& s, std::int32_t node, std::int32_t from, std::int32_t region, double g,
                                   const vector3& at, double h) {
    // Strictly cheaper only: the route found first keeps an equal alternative out.
    if (!(g < s.g)) return;
    s.g = g;
    s.h = h;
    s.parent = from;
    s.crossed = region;
    s.at = at;
    open.push_back(OpenEntry{g + h, g, node});
    std::push_heap(open.begin(), open.end(), ComesAfter());
}

bool NavRegionSearch::find(const NavRegions& regions, const NavFilter& filter, std::int32_t startRegion,
                           const vector3& start, std::int32_t endRegion, const vector3& end,
                           std::vector<NavRegionStep>& steps, const NavSurfaceLinks* links,
                           std::vector<NavRegionJump>* jumps) {
    steps.clear();
    if (jumps != nullptr) jumps->clear();
    if (links != nullptr && links->empty()) links = nullptr;
    foundCost = 0.0;
    expansions = 0;
    const std::size_t portalCount = regions.portalSlots();
    const std::int32_t startNode = static_cast<std::int32_t>(portalCount);
    const std::int32_t endNode = startNode + 1;
    // Node numbers past the portals: the start, the end, then one per link end a jump arrives at
    // (2 + NavSurfaceLinks::endNumber of that end).
    states.clear();
    open.clear();
    const double least = links != nullptr ? links->heuristicFactor(filter) : filter.leastCost();
    entriesByRegion.clear();
    if (links != nullptr) {
        for (std::size_t k = 0; k < links->links().size(); ++k) {
            for (int e = 0; e < 2; ++e) {
                if (!links->entersAt(k, e)) continue;
                const std::int32_t r = regions.regionOfCell(links->links()[k].cell[e]);
                if (r != NavRegions::kNone) entriesByRegion.emplace_back(r, NavSurfaceLinks::endNumber(k, e));
            }
        }
        std::sort(entriesByRegion.begin(), entriesByRegion.end());
    }
    const auto arrivalNode = [endNode](std::int32_t exitEnd) { return endNode + 1 + exitEnd; };

    // Offers every node one crossing of region r, entered at `at` (a point of node fromNode, or
    // the start), leads to: its other portals toward allowed regions, and the end in its region.
    const auto crossRegion = [&](std::int32_t r, std::int32_t entry, const vector3& at, std::int32_t fromNode, double g) {
        const NavRegion& region = regions.region(r);
        const double cost = filter.areaCosts[region.area];
        for (std::uint32_t p : region.portals) {
            if (static_cast<std::int32_t>(p) == entry) continue;
            const NavRegionPortal& portal = regions.portal(p);
            const std::int32_t across = portal.from == r ? portal.to : portal.from;
            if (!filter.usable(regions.region(across).flags)) continue;
            NodeState& s = stateOf(static_cast<std::int32_t>(p));
            if (s.closed) continue;
            const vector3 x = crossingPoint(at, end, portal.left, portal.right);
            offer(s, static_cast<std::int32_t>(p), fromNode, r, g + distance3(at, x) * cost, x, least * distance2(x, end));
        }
        if (r == endRegion) {
            NodeState& s = stateOf(endNode);
            offer(s, endNode, fromNode, r, g + distance3(at, end) * cost, end, 0.0);
        }
        if (links == nullptr) return;
        auto held = std::lower_bound(entriesByRegion.begin(), entriesByRegion.end(), std::make_pair(r, std::int32_t{-1}));
        for (; held != entriesByRegion.end() && held->first == r; ++held) {
            const std::size_t k = static_cast<std::size_t>(held->second / 2);
            const int e = held->second % 2;
            const NavSurfaceLinks::Link& link = links->links()[k];
            const std::int32_t node = arrivalNode(NavSurfaceLinks::endNumber(k, 1 - e));
            NodeState& s = stateOf(node);
            if (s.closed) continue;
            const vector3& exit = link.point[1 - e];
            const double reach = g + distance3(at, link.point[e]) * cost + links->costOf(k, filter);
            // `crossed` holds the entry end for a jump's node (as -2 - end number).
            offer(s, node, fromNode, -2 - held->second, reach, exit, least * distance2(exit, end));
        }
    };

    NodeState& first = stateOf(startNode);
    offer(first, startNode, -1, -1, 0.0, start, least * distance2(start, end));
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), ComesAfter());
        const std::int32_t node = open.back().node;
        open.pop_back();
        NodeState& s = *states.find(static_cast<std::uint32_t>(node));
        if (s.closed) continue;
        s.closed = true;
        ++expansions;
        if (node == endNode) break;
        // (Copies: offering adds nodes, which may move the states.)
        const double g = s.g;
        if (node == startNode) {
            crossRegion(startRegion, -1, start, node, g);
            continue;
        }
        if (node > endNode) {
            // Out of a link: on across the region its far end lies in.
            const std::int32_t exitEnd = node - endNode - 1;
            const NavSurfaceLinks::Link& link = links->links()[static_cast<std::size_t>(exitEnd / 2)];
            const vector3 at = s.at;
            crossRegion(regions.regionOfCell(link.cell[exitEnd % 2]), -1, at, node, g);
            continue;
        }
        const NavRegionPortal& portal = regions.portal(static_cast<std::uint32_t>(node));
        const std::int32_t beyond = portal.from == s.crossed ? portal.to : portal.from;
        const vector3 at = s.at;
        crossRegion(beyond, node, at, node, g);
    }
    const NodeState* last = states.find(static_cast<std::uint32_t>(endNode));
    if (last == nullptr || !last->closed) return false;
    foundCost = last->g;
    for (std::int32_t node = last->parent; node != startNode; node = states.find(static_cast<std::uint32_t>(node))->parent) {
        const NodeState& s = *states.find(static_cast<std::uint32_t>(node));
        if (node > endNode) {
            // Noted with the count of steps after the jump; turned into steps before it below.
            const std::int32_t entryEnd = -2 - s.crossed;
            if (jumps != nullptr) {
                jumps->push_back(NavRegionJump{steps.size(), static_cast<std::uint32_t>(entryEnd / 2), entryEnd % 2});
            }
            continue;
        }
        steps.push_back(NavRegionStep{static_cast<std::uint32_t>(node), s.crossed});
    }
    std::reverse(steps.begin(), steps.end());
    if (jumps != nullptr) {
        std::reverse(jumps->begin(), jumps->end());
        for (NavRegionJump& jump : *jumps) jump.stepsBefore = steps.size() - jump.stepsBefore;
    }
    return true;
}

// NavRegionSearch: the corridor of regions (NavRegions) a string-pulled path runs through, found by
// A* over the portals and the two ends. A node stands at a point of its portal: where the straight
// way from the point the search came from toward the end crosses it, or, when that way misses the
// portal, the point of the portal that makes the bent way shortest. Crossing a region from one node
// to the next costs the 3D distance between their points times the cost of the region's area, so
// a node's cost is that of a walkable path through the corridor so far; the heuristic is the
// cheapest area's cost times the ground distance to the end. On wide regions, where a portal's
// middle says little about where a path crosses it, this weighs corridors far better than middles.
#pragma once

#include "math/vector3.h"
#include "query/NavFilter.h"
#include "query/NavRegions.h"
#include "query/NavStampedMap.h"
#include "query/NavSurfaceLinks.h"

#include <cstdint>
#include <vector>

/// One step of a corridor of regions: crossing out of region `from` through portal `portal`.
struct NavRegionStep {
    std::uint32_t portal;
    std::int32_t from;
};

/// A jump over an off-mesh link in a corridor of regions: taken after the first stepsBefore
/// steps, entering link `link` (its number in NavSurfaceLinks) at end `entry`.
struct NavRegionJump {
    std::size_t stepsBefore;
    std::uint32_t link;
    int entry;
};

class NavRegionSearch {
public:
    /// The cheapest corridor from start (in startRegion) to end (in endRegion) over the regions
    /// the filter allows: steps gets the portals crossed in walking order (none when both ends lie
    /// in one region). False and no steps when no route joins the regions.
    /// With `links` (some usable), a link joins the region holding its entry end's cell to the
    /// one holding its other end's: reaching the entry costs as reaching an end, taking it the
    /// link's cost (NavSurfaceLinks::costOf); jumps gets the links taken.
    bool find(const NavRegions& regions, const NavFilter& filter, std::int32_t startRegion, const vector3& start,
              std::int32_t endRegion, const vector3& end, std::vector<NavRegionStep>& steps,
              const NavSurfaceLinks* links = nullptr, std::vector<NavRegionJump>* jumps = nullptr);

    /// The cost of the last corridor found, as the search added it up (0 after a failure).
    double lastCost() const { return foundCost; }
    /// Nodes the last search took from its open list.
    std::size_t lastExpansions() const { return expansions; }

private:
    /// What the search knows of one node it has reached (kept only for those: a search costs
    /// memory and reset time in proportion to the nodes it reaches).
    struct NodeState {
        double g;
        double h;               // the heuristic from `at`
        std::int32_t parent;    // node before it, -1 for the start
        std::int32_t crossed;   // the region crossed to reach it
        vector3 at;             // the point of the node the route to it reaches
        bool closed;
    };
    struct OpenEntry {
        double f;
        double g;
        std::int32_t node;
    };

    NodeState& stateOf(std::int32_t node) {
        return states.reach(static_cast<std::uint32_t>(node), NodeState{kUnreached, 0.0, -1, -1, vector3(), false});
    }
    static constexpr double kUnreached = 1e308;
    void offer(NodeState& s, std::int32_t node, std::int32_t from, std::int32_t region, double g, const vector3& at,
               double h);

    NavStampedMap<NodeState> states;
    std::vector<OpenEntry> open;
    // The links' entry ends by the region that holds them (region, end number), sorted; made per
    // search that has links.
    std::vector<std::pair<std::int32_t, std::int32_t>> entriesByRegion;
    double foundCost = 0.0;
    std::size_t expansions = 0;
};

// NavSurfaceLinks: the off-mesh links as the walks on a prepared surface see them: where each end
// is placed (as closestPoint places a point, within the link's radius), which links a filter lets
// a walk take, which cells and pieces of the surface their ends lie in, and what taking one costs.
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavOffMeshLinks.h"
#include "query/NavFilter.h"
#include "query/NavIslands.h"

#include <cmath>
#include <cstdint>
#include <vector>

/// Places p as closestPoint places a point: on the cell point location gives, at that cell's
/// point nearest p in the ground plane; false (cell and placed untouched) when no cell can hold
/// p there or the placed point lies farther than radius (3D) from p.
bool placeLinkEnd(const NavMeshCore& mesh, const vector3& p, float radius, std::uint32_t& cell, vector3& placed);

/// Places both ends of every link again, as link() does after linking: an end that the new
/// placement would put farther than its radius keeps the place it had (its cell is still there,
/// unchanged, and the point still within the radius).
void placeOffMeshLinksAgain(NavMeshCore& mesh);

/// The 3D and the ground-plane distance between two points, in double precision.
double linkLength(const vector3& a, const vector3& b);
double linkGroundLength(const vector3& a, const vector3& b);

class NavSurfaceLinks {
public:
    /// One link a walk on the surface may take. End 0 is the link's start, end 1 its end; a walk
    /// enters at end 0 (and at end 1 too when the link goes both ways) and leaves at the other.
    struct Link {
        std::int32_t id;
        std::uint32_t cell[2];
        vector3 point[2];
        std::int32_t island[2];
        double length;  // 3D, between the placed ends
        double ground;  // in the ground plane, between the placed ends
        float ownCost;  // NaN: length times the area's cost
        std::uint8_t area;
        bool bidirectional;
    };
    /// An end of link k as one number: 2k for its start, 2k + 1 for its end.
    static std::int32_t endNumber(std::size_t k, int end) { return static_cast<std::int32_t>(2 * k) + end; }

    /// The links of mesh whose flags filter allows and whose two cells are usable (entries of
    /// usable non-zero) and on a piece of islands; the cells and pieces of their entries.
    void build(const NavMeshCore& mesh, const NavFilter& filter, const std::uint8_t* usable, const NavIslands& islands);

    bool empty() const { return usable.empty(); }
    const std::vector<Link>& links() const { return usable; }
    /// The ends a walk may enter a link at that lie in cell `cell`, as end numbers.
    const std::int32_t* entriesInCell(std::uint32_t cell, const std::int32_t*& last) const {
        last = cellEntries.data() + cellFirst[cell + 1];
        return cellEntries.data() + cellFirst[cell];
    }
    /// The same for the ends in piece `island` of the surface.
    const std::int32_t* entriesInIsland(std::int32_t island, const std::int32_t*& last) const {
        last = islandEntries.data() + islandFirst[static_cast<std::size_t>(island) + 1];
        return islandEntries.data() + islandFirst[static_cast<std::size_t>(island)];
    }
    /// Whether a walk may enter link k at end e.
    bool entersAt(std::size_t k, int e) const { return e == 0 || usable[k].bidirectional; }
    /// What taking link k costs under filter.
    double costOf(std::size_t k, const NavFilter& filter) const {
        const Link& link = usable[k];
        return std::isnan(link.ownCost) ? link.length * filter.areaCosts[link.area] : static_cast<double>(link.ownCost);
    }
    /// The factor of a search's heuristic (factor times the ground distance to the target) that
    /// keeps it admissible and consistent over these links too: the cheapest area's cost, or less
    /// where a link costs less per unit of ground it jumps.
    double heuristicFactor(const NavFilter& filter) const;

    /// The pieces a walk from piece `from` reaches over links (from itself first), in the order
    /// a breadth-first walk meets them. seen is the caller's scratch, one entry per piece.
    void reachableIslands(std::int32_t from, std::vector<std::int32_t>& reached, std::vector<std::uint32_t>& seen,
                          std::uint32_t& stamp) const;

private:
    std::vector<Link> usable;
    // Per cell (one more at the end), into cellEntries; empty when there are no links.
    std::vector<std::uint32_t> cellFirst;
    std::vector<std::int32_t> cellEntries;
    // The same per piece of the surface.
    std::vector<std::uint32_t> islandFirst;
    std::vector<std::int32_t> islandEntries;
};

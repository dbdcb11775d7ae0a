// NavRegions: the cells of a mesh merged into convex regions. A region is a set of cells that can
// hold points, joined across walkable sides (NavSurface.h), that lie in one plane and share one
// area id and one flags value, and whose union is a convex polygon in the ground plane. Searches
// that step from region to region instead of from cell to cell cross an open floor in one step.
//
// Regions are made by merging, in rounds, pairs of neighbouring regions whose union stays convex
// and planar, the pair with the longest shared boundary first; on a grid of squares that grows
// rectangles as large as the walls let them be. When areas or flags change, only the regions that
// hold a changed cell are taken apart and merged again, among themselves.
//
// Two regions meet at portals: a portal is a straight run of walkable sides between them (two
// convex pieces of one plane meet along one segment; pieces of different planes may meet along a
// bent chain, which is cut into straight runs).
#pragma once

#include "math/vector3.h"
#include "mesh/NavMeshCore.h"

#include <cstdint>
#include <vector>

/// A straight run of walkable sides between regions `from` and `to`, seen leaving `from`: `left`
/// and `right` are its ends as a walker crossing it sees them (mesh vertices), `middle` the point
/// halfway. leftCell and rightCell are cells of `from` that have those ends as corners;
/// leftCellTo and rightCellTo the same in `to`.
struct NavRegionPortal {
    std::int32_t from;
    std::int32_t to;
    vector3 left;
    vector3 right;
    vector3 middle;
    std::uint32_t leftCell;
    std::uint32_t rightCell;
    std::uint32_t leftCellTo;
    std::uint32_t rightCellTo;
};

/// One region: its tags, one of its cells and the portals it has (numbers into the portal table).
struct NavRegion {
    std::uint8_t area = 0;
    std::uint16_t flags = 0;
    bool alive = false;
    std::uint32_t cellCount = 0;
    std::uint32_t firstCell = 0;
    std::vector<std::uint32_t> portals;
};

class NavRegions {
public:
    static constexpr std::int32_t kNone = -1;

    /// Brings the regions up to date with mesh: all anew after a change of the cells or links (or
    /// when the mesh's record of tag changes no longer reaches back), else only the regions that
    /// hold a cell whose area or flags changed. Runs on one thread, with the mesh held still.
    void update(const NavMeshCore& mesh);
    /// All anew, whatever was there.
    void build(const NavMeshCore& mesh);

    /// The mesh and tags versions the regions were last brought up to date with.
    std::uint64_t meshVersion() const { return builtMeshVersion; }
    std::uint64_t tagsVersion() const { return builtTagsVersion; }

    /// The region of the cell at index, or kNone for a cell that holds no point.
    std::int32_t regionOfCell(std::uint32_t cell) const { return cellRegion[cell]; }
    /// Slots in the region table; some may be dead (taken apart and not reused yet).
    std::size_t regionSlots() const { return regionTable.size(); }
    std::size_t liveRegionCount() const { return liveRegions; }
    const NavRegion& region(std::int32_t r) const { return regionTable[static_cast<std::size_t>(r)]; }
    /// Slots in the portal table (a search's node numbers lie below this).
    std::size_t portalSlots() const { return portalTable.size(); }
    const NavRegionPortal& portal(std::uint32_t p) const { return portalTable[p]; }
    /// The cells of region r, in the order a walk over its sides meets them.
    void cellsOf(const NavMeshCore& mesh, std::int32_t r, std::vector<std::uint32_t>& cells) const;
    /// Heap bytes kept between updates.
    std::size_t memoryBytes() const;

private:
    /// Takes the listed regions apart: their portals leave the tables, their cells go to
    /// `cells` with no region.
    void dissolve(const NavMeshCore& mesh, const std::vector<std::int32_t>& regions, std::vector<std::uint32_t>& cells);
    /// Merges `cells` (none in a region, each able to hold points) into regions of their own and
    /// gives them portals to each other and to the regions around.
    void mergeCells(const NavMeshCore& mesh, const std::vector<std::uint32_t>& cells);
    std::int32_t newRegion();
    std::uint32_t newPortal();

    std::uint64_t builtMeshVersion = ~0ull;
    std::uint64_t builtTagsVersion = ~0ull;
    std::vector<std::int32_t> cellRegion;
    std::vector<NavRegion> regionTable;
    std::vector<std::int32_t> freeRegions;
    std::vector<NavRegionPortal> portalTable;
    std::vector<std::uint32_t> freePortals;
    std::size_t liveRegions = 0;
};

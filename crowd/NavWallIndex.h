// NavWallIndex: for every cell of a mesh, the walls that a point of its column can come within a
// given reach of, found once per mesh version by spreading over walkable sides, so that an agent's
// wall search each update is a scan of one short list instead of a walk over nearby cells.
#pragma once

#include "crowd/NavSurfaceWalk.h"
#include "math/vector2.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NavWorkerPool;

class NavWallIndex {
public:
    /// Lists, for each cell that can hold points, the walls of the cells reachable from it over
    /// walkable sides that come within reach of its triangle; cells that hold no points get an
    /// empty list. The mesh must not change while this runs; the cells are split over the pool.
    void build(const NavMeshCore& mesh, float reach, NavWorkerPool& pool);

    /// The reach the index was built for (0 before the first build).
    float reach() const { return builtReach; }
    /// Cells indexed; a cell index at or past it has no list.
    std::size_t cellCount() const { return wallStart.empty() ? 0 : wallStart.size() - 1; }

    /// The candidates of cell: every wall the walk-based search from a point of its column with a
    /// range up to reach() could find, and a few it could not (walls beyond a bend of the
    /// surface).
    const NavWall* begin(const NavCell& cell) const { return walls.data() + wallStart[cell.index()]; }
    const NavWall* end(const NavCell& cell) const { return walls.data() + wallStart[cell.index() + 1]; }

    /// True when the wall lies within range of p (closer than range) and p is not behind it:
    /// the walls an agent at p avoids.
    static bool faces(const NavWall& wall, const vector2& p, float range);

private:
    /// Spreads from cell over walkable sides within the cell's reach and appends (out non-null)
    /// or only counts its walls; stamp marks the cells seen by this spread.
    std::size_t collect(const NavCell& cell, float reach, std::vector<std::uint32_t>& stamp,
                        std::uint32_t mark, std::vector<const NavCell*>& queue, NavWall* out) const;

    float builtReach = 0.0f;
    std::vector<std::uint32_t> wallStart;  // cellCount + 1 offsets into walls
    std::vector<NavWall> walls;
    // Per worker, kept between builds: the cells seen (by stamp) and the spread's queue.
    std::vector<std::vector<std::uint32_t>> stamps;
    std::vector<std::vector<const NavCell*>> queues;
    std::vector<std::uint32_t> marks;
};

// NavHeightfield: the solid voxel spans of a level's triangles, column by column over a grid of
// square cells, each span remembering whether its top is walkable ground.
#pragma once

#include "bake/NavBakeSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Where a grid lies: cell (0, 0) has its low corner at world (originX + firstX * cellSize,
/// originY + firstY * cellSize); heights count voxels of cellHeight up from originZ. Tiles of
/// one bake share the origin and differ in firstX and firstY, so their lattices coincide.
struct NavBakeGrid {
    double originX;
    double originY;
    double originZ;
    double cellSize;
    double cellHeight;
    std::int64_t firstX;
    std::int64_t firstY;
    std::int32_t width;
    std::int32_t height;

    /// World x of lattice line i of this grid (i counted from firstX).
    double worldX(std::int64_t i) const { return originX + static_cast<double>(firstX + i) * cellSize; }
    double worldY(std::int64_t j) const { return originY + static_cast<double>(firstY + j) * cellSize; }
    std::size_t columnCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

/// The solid spans, [bottom, top) in voxels, of one column, kept as a list from low to high.
struct NavSolidSpan {
    std::int32_t bottom;
    std::int32_t top;
    /// 0 when the top is not walkable, else 1 + the area id of the ground there.
    std::uint16_t ground;
    /// Whether a face turned downwards reaches the top: the underside of something solid, so
    /// the space right above lies inside it.
    bool closed;
    /// Whether a face turned upwards reaches the bottom: the top of something solid seen from
    /// inside it.
    bool openBelow;
    /// The next span up in the column, -1 for the highest.
    std::int32_t next;
};

class NavHeightfield {
public:
    /// expectedSpans: room for that many spans is taken at once (the plan's bound for the
    /// tile), so the span list does not grow by doubling past what it needs.
    explicit NavHeightfield(const NavBakeGrid& grid, std::size_t expectedSpans = 0);

    /// Adds the voxels triangle (a, b, c) passes through. ground is what its top would be
    /// (0 for a face that is not walkable); where it merges with a span whose top lies within
    /// mergeVoxels of its own, the walkable one of the two wins. A triangle with area in the
    /// ground plane fills only the columns it covers with area, so a floor that ends on a cell
    /// line does not spill into the next column; an upright one fills every column it touches.
    /// facing is -1 for a face turned down (its solid lies above it), 1 for one turned up, 0
    /// for an upright one.
    void rasteriseTriangle(const double* a, const double* b, const double* c, std::uint16_t ground,
                           int facing, std::int32_t mergeVoxels);

    /// Fills the space between two spans when the lower one's top is the underside of a solid
    /// and the upper one's bottom is that solid's top seen from inside: the inside of a closed
    /// box or of a thick floor slab is solid, not room to walk in. A room has a floor facing up
    /// under it and a ceiling facing down over it, and stays open.
    void fillClosedSpaces();

    /// Makes walkable the top of a span that stands at most climb voxels above the walkable top
    /// of the span under it (a kerb, a low step's riser), as a foot would step onto it.
    void walkOntoLowObstacles(std::int32_t climb);

    const NavBakeGrid& grid() const { return area; }
    /// The lowest span of column (x, y), -1 when the column is empty.
    std::int32_t firstSpan(std::int32_t x, std::int32_t y) const {
        return heads[static_cast<std::size_t>(y) * area.width + x];
    }
    const NavSolidSpan& span(std::int32_t index) const { return spans[index]; }
    std::size_t spanCount() const { return spans.size() - freeCount; }
    /// The most spans the list has held at once.
    std::size_t mostSpans() const { return spans.size(); }
    /// Bytes held by the span lists.
    std::size_t bytes() const;

private:
    void freeSpan(std::int32_t index) {
        spans[index].next = freeHead;
        freeHead = index;
        ++freeCount;
    }
    void addSpan(std::size_t column, std::int32_t bottom, std::int32_t top, std::uint16_t ground, bool closed,
                 bool openBelow, std::int32_t mergeVoxels);

    NavBakeGrid area;
    std::vector<std::int32_t> heads;
    std::vector<NavSolidSpan> spans;
    /// Spans absorbed by others, chained through their next fields, last freed first.
    std::int32_t freeHead = -1;
    std::size_t freeCount = 0;
};

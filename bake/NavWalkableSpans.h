// NavWalkableSpans: the open spaces over walkable span tops where the agent fits upright, each
// joined to the spaces of the four neighbouring columns it can step to.
#pragma once

#include "bake/NavBakeSettings.h"
#include "bake/NavBakeVolume.h"
#include "bake/NavHeightfield.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Offsets of the four neighbour directions, in their numbering: +x, +y, -x, -y.
constexpr std::int32_t kStepX[4] = {1, 0, -1, 0};
constexpr std::int32_t kStepY[4] = {0, 1, 0, -1};
constexpr int opposite(int direction) {
    return (direction + 2) & 3;
}

/// The free space over one walkable span top.
struct NavOpenSpan {
    std::int32_t x;
    std::int32_t y;
    /// Voxel of the walkable top (the floor) and of the first solid voxel above it.
    std::int32_t floor;
    std::int32_t ceiling;
    /// 1 + the area id of the ground.
    std::uint16_t ground;
    /// Whether the span is still part of the walkable surface (erosion takes spans out).
    bool kept;
    /// The open span of the neighbouring column in each direction that this one is joined to,
    /// -1 for none. Always mutual: a joined b across d means b joined a across opposite(d).
    std::int32_t links[4];
};

class NavWalkableSpans {
public:
    /// Every walkable top of the heightfield with at least agent.height free voxels over it,
    /// joined to a neighbour when their floors differ by at most agent.climb voxels and the
    /// space the two share is at least agent.height high. Where several spans of a column
    /// would do, the lowest is joined.
    NavWalkableSpans(const NavHeightfield& heightfield, const NavVoxelAgent& agent);

    /// Takes out every span at a ledge: one with a neighbouring column where the agent, standing
    /// upright, would drop more than agent.climb voxels (or off the end of the level). The
    /// erosion then measures from the cell before the drop, so the surface keeps one cell more
    /// than the radius from it and nobody's heel hangs over the edge.
    void takeOutLedges(const NavHeightfield& heightfield, const NavVoxelAgent& agent);
    /// Gives every span whose column centre lies in a volume's polygon and whose floor lies
    /// within its heights that volume's area, later volumes over earlier ones.
    void markVolumes(const std::vector<NavBakeVolume>& volumes);
    /// Takes out every span whose centre lies closer than radius (in cells, in the ground
    /// plane) to an edge of the surface: a side of a cell that is joined to nothing (a wall, a
    /// drop or climb of more than the agent's climb, a ceiling too low, the end of the level).
    void erode(double radius);

    const NavBakeGrid& grid() const { return area; }
    std::size_t size() const { return spans.size(); }
    const NavOpenSpan& operator[](std::size_t i) const { return spans[i]; }
    /// The spans of column (x, y) are [columnStart(x, y), columnStart(x, y) + columnSize(x, y)).
    std::int32_t columnBegin(std::int32_t x, std::int32_t y) const {
        return columns[static_cast<std::size_t>(y) * area.width + x];
    }
    std::int32_t columnEnd(std::int32_t x, std::int32_t y) const {
        return columns[static_cast<std::size_t>(y) * area.width + x + 1];
    }
    std::size_t bytes() const;

private:
    /// Takes span i out of the surface and cuts its joins.
    void takeOut(std::size_t i);

    NavBakeGrid area;
    std::vector<std::int32_t> columns;
    std::vector<NavOpenSpan> spans;
};

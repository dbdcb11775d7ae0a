// NavIslands: the pieces of the walkable surface. Two cells are in one piece when a walk on the
// surface (across sides both cells link, NavSurface.h) leads from one to the other. Pieces are
// numbered in the order of their first cell; cells that hold no point belong to none.
#pragma once

#include "mesh/NavMeshCore.h"

#include <cstdint>
#include <vector>

class NavIslands {
public:
    /// Numbers the pieces of mesh as it is now.
    explicit NavIslands(const NavMeshCore& mesh);

    static constexpr std::int32_t kNone = -1;

    std::int32_t islandCount() const { return static_cast<std::int32_t>(firstCell.size()); }
    /// The piece of the cell at index, or kNone for a cell that holds no point.
    std::int32_t islandOfCell(std::uint32_t index) const { return islandOf[index]; }
    /// Bit i set when side i of the cell is walkable (walkableNeighbour gives a cell).
    std::uint8_t walkableSides(std::uint32_t index) const { return sideMask[index]; }
    /// The cells of piece i in ascending index.
    const std::uint32_t* cellsBegin(std::int32_t island) const { return members.data() + memberStart[island]; }
    const std::uint32_t* cellsEnd(std::int32_t island) const { return members.data() + memberStart[island + 1]; }

private:
    std::vector<std::int32_t> islandOf;
    std::vector<std::uint8_t> sideMask;
    std::vector<std::uint32_t> firstCell;    // per piece
    std::vector<std::uint32_t> memberStart;  // per piece, into members; one more at the end
    std::vector<std::uint32_t> members;
};

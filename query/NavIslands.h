// NavIslands: the pieces of the walkable surface. Two cells are in one piece when a walk on the
// surface (across sides both cells link, NavSurface.h) leads from one to the other, over cells a
// filter allows. Pieces are numbered in the order of their first cell; cells that hold no point,
// and cells the filter does not allow, belong to none.
#pragma once

#include "mesh/NavBigArray.h"
#include "mesh/NavMeshCore.h"
#include "query/NavWorkerPool.h"

#include <cstdint>
#include <vector>

class NavIslands {
public:
    /// Numbers the pieces of mesh as it is now, over every cell.
    explicit NavIslands(const NavMeshCore& mesh) : NavIslands(mesh, nullptr) {}
    /// The same over the cells whose entry in usable (one per cell) is non-zero; null: all. With
    /// a pool, the walkable sides are found on its workers (the same numbering).
    NavIslands(const NavMeshCore& mesh, const std::uint8_t* usable, NavWorkerPool* pool = nullptr);

    static constexpr std::int32_t kNone = -1;

    std::int32_t islandCount() const { return static_cast<std::int32_t>(firstCell.size()); }
    /// The piece of the cell at index, or kNone for a cell that holds no point.
    std::int32_t islandOfCell(std::uint32_t index) const { return islandOf[index]; }
    /// Bit i set when side i of the cell is walkable (walkableNeighbour gives a cell).
    std::uint8_t walkableSides(std::uint32_t index) const { return sideMask[index]; }
    /// Every cell's walkableSides, by cell index.
    const std::uint8_t* sideMasks() const { return sideMask.data(); }
    /// The side of the neighbour across walkable side i of cell index, as 3 x its cell index +
    /// its side number; -1 for a side that is not walkable.
    std::int32_t twinSide(std::uint32_t index, int i) const { return twin[3 * static_cast<std::size_t>(index) + i]; }
    /// The cells of piece i in ascending index.
    const std::uint32_t* cellsBegin(std::int32_t island) const { return members.data() + memberStart[island]; }
    const std::uint32_t* cellsEnd(std::int32_t island) const { return members.data() + memberStart[island + 1]; }
    /// Heap bytes of the numbering.
    std::size_t memoryBytes() const {
        return islandOf.bytes() + sideMask.bytes() + twin.bytes() + firstCell.capacity() * 4 +
               memberStart.capacity() * 4 + members.capacity() * 4;
    }

private:
    NavBigArray<std::int32_t> islandOf;
    NavBigArray<std::uint8_t> sideMask;
    NavBigArray<std::int32_t> twin;  // three per cell
    std::vector<std::uint32_t> firstCell;    // per piece
    std::vector<std::uint32_t> memberStart;  // per piece, into members; one more at the end
    std::vector<std::uint32_t> members;
};

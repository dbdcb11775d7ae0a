// NavIslands: the classes of cells that walkable sides join, numbered by their lowest cells.
#include "query/NavIslands.h"

#include "query/NavJoinedSets.h"
#include "query/NavSurface.h"

#include <algorithm>

NavIslands::NavIslands(const NavMeshCore& mesh, const std::uint8_t* usable, NavWorkerPool* pool) {
    const std::uint32_t n = mesh.cellCount();
    islandOf.allocate(n);
    sideMask.allocate(n);
    twin.allocate(3 * static_cast<std::size_t>(n));
    const auto allowed = [usable](std::uint32_t c) { return usable == nullptr || usable[c] != 0; };
    // Walkable sides join both ways (walkableNeighbour answers alike from either cell), so the
    // pieces are the classes of cells they join, each named by its lowest cell.
    NavJoinedSets pieces(n, pool);
    // Marks the cells that belong to a piece before they are numbered.
    constexpr std::int32_t kInSomePiece = 0;
    navForEachRange(pool, n, [&](std::size_t begin, std::size_t end) {
        for (std::uint32_t c = static_cast<std::uint32_t>(begin); c < end; ++c) {
            const NavCell& cell = *mesh.getCell(c);
            sideMask[c] = 0;
            for (int side = 0; side < 3; ++side) twin[3 * static_cast<std::size_t>(c) + side] = -1;
            islandOf[c] = allowed(c) && canHoldPoints(cell) ? kInSomePiece : kNone;
            if (!allowed(c)) continue;
            for (int side = 0; side < 3; ++side) {
                const NavCell* next = walkableNeighbour(cell, side);
                if (next == nullptr || !allowed(next->index())) continue;
                sideMask[c] |= static_cast<std::uint8_t>(1u << side);
                pieces.join(c, next->index());
                // walkableNeighbour found next linking back across the same two corners; the first
                // such side of next is the one every walk enters by.
                const vector3& p = cell.vertex(side);
                const vector3& q = cell.vertex((side + 1) % 3);
                for (int j = 0; j < 3; ++j) {
                    const vector3& r = next->vertex(j);
                    const vector3& s = next->vertex((j + 1) % 3);
                    if (next->link(j) == &cell && ((r == q && s == p) || (r == p && s == q))) {
                        twin[3 * static_cast<std::size_t>(c) + side] = static_cast<std::int32_t>(3 * next->index() + j);
                        break;
                    }
                }
            }
        }
    });
    // Pieces are numbered in the order of their lowest cells (the order a flood from each cell
    // not yet numbered, in index order, would number them); then every other cell takes the
    // number of its piece's lowest cell.
    for (std::uint32_t c = 0; c < n; ++c) {
        if (islandOf[c] == kNone || pieces.find(c) != c) continue;
        islandOf[c] = static_cast<std::int32_t>(firstCell.size());
        firstCell.push_back(c);
    }
    navForEachRange(pool, n, [&](std::size_t begin, std::size_t end) {
        for (std::uint32_t c = static_cast<std::uint32_t>(begin); c < end; ++c) {
            if (islandOf[c] == kNone) continue;
            const std::uint32_t lowest = pieces.find(c);
            if (lowest != c) islandOf[c] = islandOf[lowest];
        }
    });
    // Members by piece, each piece's cells in ascending index: a counting sort.
    memberStart.assign(firstCell.size() + 1, 0);
    for (std::uint32_t c = 0; c < n; ++c) {
        if (islandOf[c] != kNone) ++memberStart[static_cast<std::size_t>(islandOf[c]) + 1];
    }
    for (std::size_t i = 0; i < firstCell.size(); ++i) memberStart[i + 1] += memberStart[i];
    members.resize(memberStart.back());
    std::vector<std::uint32_t> fill(memberStart.begin(), memberStart.end() - 1);
    for (std::uint32_t c = 0; c < n; ++c) {
        if (islandOf[c] != kNone) members[fill[static_cast<std::size_t>(islandOf[c])]++] = c;
    }
}

// NavIslands: a flood over walkable sides from each cell not yet numbered, in index order.
#include "query/NavIslands.h"

#include "query/NavSurface.h"

#include <algorithm>

NavIslands::NavIslands(const NavMeshCore& mesh) {
    const std::uint32_t n = mesh.cellCount();
    islandOf.assign(n, kNone);
    sideMask.assign(n, 0);
    for (std::uint32_t c = 0; c < n; ++c) {
        const NavCell& cell = *mesh.getCell(c);
        for (int side = 0; side < 3; ++side) {
            if (walkableNeighbour(cell, side) != nullptr) sideMask[c] |= static_cast<std::uint8_t>(1u << side);
        }
    }
    std::vector<std::uint32_t> stack;
    for (std::uint32_t first = 0; first < n; ++first) {
        if (islandOf[first] != kNone || !canHoldPoints(*mesh.getCell(first))) continue;
        const std::int32_t island = static_cast<std::int32_t>(firstCell.size());
        firstCell.push_back(first);
        islandOf[first] = island;
        stack.assign(1, first);
        while (!stack.empty()) {
            const NavCell& cell = *mesh.getCell(stack.back());
            stack.pop_back();
            for (int side = 0; side < 3; ++side) {
                if ((sideMask[cell.index()] & (1u << side)) == 0) continue;
                const NavCell* next = cell.link(side);
                if (islandOf[next->index()] == kNone) {
                    islandOf[next->index()] = island;
                    stack.push_back(next->index());
                }
            }
        }
    }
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

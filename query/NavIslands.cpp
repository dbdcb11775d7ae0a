// NavIslands: a flood over walkable sides from each cell not yet numbered, in index order.
#include "query/NavIslands.h"

#include "query/NavSurface.h"

#include <algorithm>

NavIslands::NavIslands(const NavMeshCore& mesh, const std::uint8_t* usable) {
    const std::uint32_t n = mesh.cellCount();
    islandOf.assign(n, kNone);
    sideMask.assign(n, 0);
    twin.assign(3 * static_cast<std::size_t>(n), -1);
    const auto allowed = [usable](std::uint32_t c) { return usable == nullptr || usable[c] != 0; };
    for (std::uint32_t c = 0; c < n; ++c) {
        const NavCell& cell = *mesh.getCell(c);
        if (!allowed(c)) continue;
        for (int side = 0; side < 3; ++side) {
            const NavCell* next = walkableNeighbour(cell, side);
            if (next == nullptr || !allowed(next->index())) continue;
            sideMask[c] |= static_cast<std::uint8_t>(1u << side);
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
    std::vector<std::uint32_t> stack;
    for (std::uint32_t first = 0; first < n; ++first) {
        if (islandOf[first] != kNone || !allowed(first) || !canHoldPoints(*mesh.getCell(first))) continue;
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

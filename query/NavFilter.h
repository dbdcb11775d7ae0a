// NavFilter: which cells a query may use and what crossing each area costs. A cell is usable when
// its flags share a bit with include and none with exclude; crossing a cell of area k costs
// areaCosts[k] per unit of length. The default filter uses every cell with a flag set, at cost 1.
#pragma once

#include "mesh/NavCellTags.h"
#include "mesh/NavMeshCore.h"

#include <cstdint>
#include <vector>

struct NavFilter {
    /// One cost per area id.
    static constexpr int kAreaCount = 256;

    float areaCosts[kAreaCount];
    std::uint16_t include = 0xFFFF;
    std::uint16_t exclude = 0;

    /// Every cost 1, every flag included, none excluded.
    NavFilter() {
        for (float& cost : areaCosts) cost = 1.0f;
    }

    bool usable(std::uint16_t flags) const { return (flags & include) != 0 && (flags & exclude) == 0; }
    /// True when every area costs exactly 1: the search then weighs length alone.
    bool hasUnitCosts() const {
        for (float cost : areaCosts) {
            if (cost != 1.0f) return false;
        }
        return true;
    }
    /// The cheapest area's cost: the factor of the search's heuristic (costs are at least 1).
    float leastCost() const {
        float least = areaCosts[0];
        for (float cost : areaCosts) least = cost < least ? cost : least;
        return least;
    }
    /// What crossing a unit of length of cell `index` costs.
    float costOfCell(const NavCellTags& tags, std::uint32_t index) const {
        return areaCosts[tags.area(index)];
    }
};

/// One byte per cell of mesh: 1 where the filter allows the cell, else 0.
inline void usableCells(const NavMeshCore& mesh, const NavFilter& filter, std::vector<std::uint8_t>& usable) {
    const NavCellTags& tags = mesh.cellTags();
    usable.resize(mesh.cellCount());
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) usable[c] = filter.usable(tags.flags(c)) ? 1 : 0;
}

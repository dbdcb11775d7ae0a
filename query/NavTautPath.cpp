// NavTautPath: each corner of the pulled string is matched to a corridor cell that has it, so
// that the sight tests between corners can start from a cell that holds them.
#include "query/NavTautPath.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cstddef>

namespace {

const std::uint8_t* sidesOf(const NavIslands* prepared) { return prepared != nullptr ? prepared->sideMasks() : nullptr; }

/// True when walkable sides join the cells round v all the way round, starting from a cell that
/// has v as a corner: v is no corner of any wall.
bool isInnerVertex(const NavCell& from, const vector3& v, const NavIslands* prepared) {
    const NavCell* previous = nullptr;
    const NavCell* cell = &from;
    // A fan has far fewer cells than this; the bound only ends a walk round a corrupt fan.
    for (int steps = 0; steps < 64; ++steps) {
        int k = 0;
        while (k < 3 && !(cell->vertex(k) == v)) ++k;
        if (k == 3) return false;
        const int side = previous != nullptr && cell->link(k) == previous ? (k + 2) % 3 : k;
        const NavCell* next = prepared == nullptr ? walkableNeighbour(*cell, side)
                              : ((prepared->walkableSides(cell->index()) >> side) & 1u) != 0 ? cell->link(side)
                                                                                          : nullptr;
        if (next == nullptr) return false;
        if (next == &from) return true;
        previous = cell;
        cell = next;
    }
    return false;
}

}  // namespace

void tautenBySight(std::vector<vector3>& points, const std::vector<const NavCell*>& corridor,
                   const NavCell& startCell, const NavCell& endCell, const NavCellFilter& mayEnter,
                   const NavIslands* prepared) {
    if (points.size() <= 2) return;
    const std::size_t last = points.size() - 1;
    if (seesAcrossSurface(startCell, points[0], endCell, points[last], mayEnter, sidesOf(prepared))) {
        points[1] = points[last];
        points.resize(2);
        return;
    }
    // The corners come in the order of the corridor's sides, so one forward scan finds a cell
    // for each; a corner no cell has (none should be) is kept and ends the cutting before it.
    // Paths seldom have many corners: their cells are kept on the stack up to a few dozen.
    constexpr std::size_t kInlineCorners = 32;
    const NavCell* inlineCells[kInlineCorners];
    std::vector<const NavCell*> spilled;
    const NavCell** cells = inlineCells;
    if (points.size() > kInlineCorners) {
        spilled.resize(points.size());
        cells = spilled.data();
    }
    std::fill(cells, cells + points.size(), nullptr);
    cells[0] = &startCell;
    cells[last] = &endCell;
    std::size_t scan = 0;
    for (std::size_t i = 1; i < last; ++i) {
        for (std::size_t from = scan; from < corridor.size() && cells[i] == nullptr; ++from) {
            for (int k = 0; k < 3; ++k) {
                if (corridor[from]->vertex(k) == points[i]) {
                    cells[i] = corridor[from];
                    scan = from;
                    break;
                }
            }
        }
    }
    tautenCorners(points, cells, mayEnter, prepared);
}

void tautenCorners(std::vector<vector3>& points, const NavCell* const* cells, const NavCellFilter& mayEnter,
                   const NavIslands* prepared) {
    if (points.size() <= 2) return;
    const std::size_t last = points.size() - 1;
    std::size_t kept = 0;  // points[0 .. kept] are the path so far; points[kept] its last point
    const NavCell* keptCell = cells[0];
    for (std::size_t i = 1; i < last; ++i) {
        const NavCell* nextCell = cells[i + 1];
        // A bend at a corner of a wall wraps the wall; only a bend at an inner vertex, where the
        // corridor's own edges bent the string, can be cut.
        const bool cut = keptCell != nullptr && nextCell != nullptr && cells[i] != nullptr &&
                         isInnerVertex(*cells[i], points[i], prepared) &&
                         seesAcrossSurface(*keptCell, points[kept], *nextCell, points[i + 1], mayEnter, sidesOf(prepared));
        if (cut) continue;
        points[++kept] = points[i];
        keptCell = cells[i];
    }
    points[++kept] = points[last];
    points.resize(kept + 1);
}

// The straightforward linking pass and point location, kept as the oracle that the mesh's
// hashed linking and grid location are held against: every ordered pair of cells for linking,
// every cell in list order for point location.
#pragma once

#include "math/line2.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace oracle {

/// The cells of a mesh in list order.
inline std::vector<NavCell*> cellsOf(const NavMeshCore& mesh) {
    std::vector<NavCell*> cells;
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) cells.push_back(mesh.getCell(i));
    return cells;
}

/// For every cell A in order and every other cell B in order: A's first free side that B
/// accepts is linked, at most one side per pair.
inline void referenceLinkCells(const NavMeshCore& mesh) {
    const std::vector<NavCell*> cells = cellsOf(mesh);
    for (NavCell* a : cells) {
        for (NavCell* b : cells) {
            if (a == b) continue;
            if (a->link(0) == nullptr && b->requestLink(a->vertex(0), a->vertex(1), a)) {
                a->setLink(0, b);
            } else if (a->link(1) == nullptr && b->requestLink(a->vertex(1), a->vertex(2), a)) {
                a->setLink(1, b);
            } else if (a->link(2) == nullptr && b->requestLink(a->vertex(2), a->vertex(0), a)) {
                a->setLink(2, b);
            }
        }
    }
}

/// The first column holding p unless a later one has a strictly smaller height difference;
/// while no column has held p, the cell whose exit point toward p (lifted onto its plane) is
/// strictly nearest in 3D. Null when no cell gives either.
inline NavCell* referenceFindClosestCell(const std::vector<NavCell*>& cells, const vector3& p) {
    NavCell* best = nullptr;
    bool columnFound = false;
    float bestHeightDifference = 3.4e38f;
    float bestBoundaryDistance = 3.4e38f;
    const vector2 ground(p.x, p.y);
    for (NavCell* cell : cells) {
        if (cell->isPointInColumn(ground)) {
            vector3 onPlane = p;
            cell->mapHeight(onPlane);
            const float h = std::fabs(onPlane.z - p.z);
            if (!columnFound) {
                best = cell;
                bestHeightDifference = h;
                columnFound = true;
            } else if (h < bestHeightDifference) {
                best = cell;
                bestHeightDifference = h;
            }
        }
        if (!columnFound) {
            const line2 fromCentre(vector2(cell->centroid().x, cell->centroid().y), ground);
            NavCell* next = nullptr;
            int side = 0;
            vector2 crossing;
            if (cell->classifyPathToCell(fromCentre, next, side, &crossing) == ExitsCell) {
                vector3 boundary(crossing.x, crossing.y, 0.0f);
                cell->mapHeight(boundary);
                const float d = (boundary - p).length();
                if (d < bestBoundaryDistance) {
                    bestBoundaryDistance = d;
                    best = cell;
                }
            }
        }
    }
    return best;
}

}  // namespace oracle

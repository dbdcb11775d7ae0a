// The straightforward forms of linking and point location, for the fuzz target to hold the
// mesh's own (indexed) forms against: every ordered pair of cells for linking, every cell in
// list order for point location. Both forms must give the very same links and cells.
#pragma once

#include "math/line2.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"

#include <cmath>
#include <vector>

namespace reference {

/// Starting value of both best distances: 3.4e38 as a float, so that a candidate at a larger
/// finite distance (or an infinite one) never wins.
constexpr float kNoDistanceYet = 3.4e38f;

/// Every ordered pair (A, B), A's free sides tried in side order, at most one per pair.
inline void linkCells(const std::vector<NavCell*>& cells) {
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

/// The first column holding p, unless a later one has a strictly nearer plane; while no column
/// has held p, the cell whose exit point toward p is strictly nearest. Null when neither.
inline NavCell* closestCell(const std::vector<NavCell*>& cells, const vector3& p) {
    NavCell* best = nullptr;
    bool columnFound = false;
    float bestHeight = kNoDistanceYet;
    float bestDistance = kNoDistanceYet;
    const vector2 ground(p.x, p.y);
    for (NavCell* cell : cells) {
        if (cell->isPointInColumn(ground)) {
            vector3 onPlane = p;
            cell->mapHeight(onPlane);
            const float h = std::fabs(onPlane.z - p.z);
            if (!columnFound || h < bestHeight) {
                best = cell;
                bestHeight = h;
                columnFound = true;
            }
        }
        if (columnFound) continue;
        const line2 fromCentre(vector2(cell->centroid().x, cell->centroid().y), ground);
        NavCell* next = nullptr;
        int side = 0;
        vector2 crossing;
        if (cell->classifyPathToCell(fromCentre, next, side, &crossing) != ExitsCell) continue;
        vector3 boundary(crossing.x, crossing.y, 0.0f);
        cell->mapHeight(boundary);
        const float d = (boundary - p).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = cell;
        }
    }
    return best;
}

}  // namespace reference

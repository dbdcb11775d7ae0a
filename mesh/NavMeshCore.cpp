// NavMeshCore: the cell container, the linking pass and point location.
#include "mesh/NavMeshCore.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

/// Starting value of both best distances of point location: 3.4e38 as a float, deliberately
/// not the largest float, so a candidate at a larger finite distance never wins.
constexpr float kNoDistanceYet = 3.4e38f;

}  // namespace

void NavMeshCore::addCell(const vector3& a, const vector3& b, const vector3& c) {
    // Room for the pointer first, so a failed allocation leaves the list unchanged.
    cells.reserve(cells.size() + 1);
    std::unique_ptr<NavCell> cell(new NavCell());
    cell->initialize(a, b, c);
    cells.push_back(cell.release());
}

NavCell* NavMeshCore::getCell(std::uint32_t index) const {
    if (index >= cells.size()) throw std::out_of_range("invalid vector<T> subscript");
    return cells[index];
}

void NavMeshCore::clear() {
    for (NavCell* cell : cells) delete cell;
    cells.clear();
}

void NavMeshCore::linkCells() {
    const std::size_t n = cells.size();
    for (std::size_t a = 0; a < n; ++a) {
        NavCell* cellA = cells[a];
        for (std::size_t b = 0; b < n; ++b) {
            if (b == a) continue;
            NavCell* cellB = cells[b];
            // At most one side of A links per pair, tried in side order; a linked side of A
            // is never tried again, so a second pass only joins edges that are still free.
            if (cellA->link(0) == nullptr &&
                cellB->requestLink(cellA->vertex(0), cellA->vertex(1), cellA)) {
                cellA->setLink(0, cellB);
            } else if (cellA->link(1) == nullptr &&
                       cellB->requestLink(cellA->vertex(1), cellA->vertex(2), cellA)) {
                cellA->setLink(1, cellB);
            } else if (cellA->link(2) == nullptr &&
                       cellB->requestLink(cellA->vertex(2), cellA->vertex(0), cellA)) {
                cellA->setLink(2, cellB);
            }
        }
    }
}

NavCell* NavMeshCore::findClosestCell(const vector3& p) const {
    NavCell* best = nullptr;
    bool columnFound = false;
    float bestHeightDifference = kNoDistanceYet;
    float bestBoundaryDistance = kNoDistanceYet;
    const vector2 ground(p.x, p.y);
    for (NavCell* cell : cells) {
        if (cell->isPointInColumn(ground)) {
            vector3 onPlane = p;
            cell->mapHeight(onPlane);
            const float h = std::fabs(onPlane.z - p.z);
            // The first column that holds p wins over every boundary candidate before it;
            // later columns need a strictly smaller height difference.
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

vector3 NavMeshCore::snapPointToCell(NavCell* cell, const vector3& p) const {
    vector3 q = p;
    if (!cell->isPointInColumn(q)) cell->forcePointIntoCell(q);
    cell->mapHeight(q);
    return q;
}

vector3 NavMeshCore::snapPointToMesh(NavCell*& cell, const vector3& p) const {
    cell = findClosestCell(p);
    if (cell == nullptr) return p;
    return snapPointToCell(cell, p);
}

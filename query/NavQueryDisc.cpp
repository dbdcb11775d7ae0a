// NavQuery: the walks of a disc, placed and searched with NavClearance and NavDiscSearch.
#include "query/NavQuery.h"

#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>

void NavQuery::prepareClearance() {
    if (wallClearance == nullptr) wallClearance = &surface->clearance();
}

NavPathStatus NavQuery::discPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                 const NavDisc& disc, std::vector<vector3>& points) {
    if (disc.radius == 0.0) return shortestPath(w, filter, a, b, points);
    SurfaceEnds ends;
    NavPathStatus status = placeEnds(a, b, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    const std::int32_t piece = surface->islands().islandOfCell(ends.startCell->index());
    const double r = disc.radius;
    const double chordError = std::min(std::isnan(disc.chordError) ? r / 1000.0 : disc.chordError, r / 100.0);
    // The cell under a point: the one point location gives at the height reached so far.
    float height = ends.start.z;
    auto cellUnder = [&](double x, double y) -> NavCell* {
        return navMesh->findClosestCell(vector3(static_cast<float>(x), static_cast<float>(y), height));
    };
    auto onPiece = [&](const NavPoint2& p) {
        NavCell* cell = cellUnder(p.x, p.y);
        return cell != nullptr && canHoldPoints(*cell) && surface->islands().islandOfCell(cell->index()) == piece &&
               cell->isPointInColumn(vector2(static_cast<float>(p.x), static_cast<float>(p.y)));
    };
    Worker& worker = *workerStates[w];
    // An end moves to room no farther than the query's maxSnap lets a point move onto the mesh.
    const double snap = std::min(disc.maxSnap, static_cast<double>(snapLimit));
    NavPoint2 start, goal;
    if (!worker.disc.nearestRoom(*wallClearance, NavPoint2{ends.start.x, ends.start.y}, r, snap, piece, onPiece,
                                 start) ||
        !worker.disc.nearestRoom(*wallClearance, NavPoint2{ends.target.x, ends.target.y}, r, snap, piece, onPiece,
                                 goal)) {
        return NavPathStatus::Unplaceable;
    }
    auto cellIndex = [&](const NavPoint2& p) {
        const NavCell* cell = cellUnder(p.x, p.y);
        return cell != nullptr ? static_cast<std::int32_t>(cell->index()) : -1;
    };
    if (!worker.disc.findShortest(*wallClearance, piece, start, cellIndex(start), goal, r, chordError,
                                  worker.discPoints)) {
        status = NavPathStatus::Partial;
    }
    points.clear();
    // Heights: the points of a path come in order, most of them over the cell of the one before,
    // whose plane then gives the height; the others are located afresh.
    NavCell* lastCell = nullptr;
    for (const NavPoint2& p : worker.discPoints) {
        vector3 q(static_cast<float>(p.x), static_cast<float>(p.y), height);
        if (lastCell == nullptr || !lastCell->isPointInColumn(vector2(q.x, q.y))) lastCell = cellUnder(p.x, p.y);
        if (lastCell != nullptr) lastCell->mapHeight(q);
        height = q.z;
        points.push_back(q);
    }
    return status;
}

bool NavQuery::discSight(const vector3& a, const vector3& b, double radius, bool& seen) const {
    const NavLocation from = placePoint(a);
    if (from.cell == nullptr) return false;
    const std::int32_t piece = surface->islands().islandOfCell(from.cell->index());
    const NavLocation to = placePoint(b);
    // The segment keeps the radius from every wall of the piece, so it cannot leave the piece's
    // region; the far end must still lie on the piece and not on another floor.
    seen = to.cell != nullptr && surface->islands().islandOfCell(to.cell->index()) == piece &&
           wallClearance->segmentClear(NavPoint2{from.point.x, from.point.y}, NavPoint2{to.point.x, to.point.y},
                                       radius, piece);
    return true;
}

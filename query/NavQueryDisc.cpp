// NavQuery: the walks of a disc, placed and searched with NavClearance and NavDiscSearch.
#include "query/NavQuery.h"

#include "query/NavDiscFunnel.h"
#include "query/NavSurface.h"

#include <algorithm>
#include <cmath>

void NavQuery::prepareClearance() {
    if (wallClearance != nullptr) return;
    wallClearance = &surface->clearance();
    // The tangents the workers' searches keep belong to the walls they were worked out for.
    for (auto& worker : workerStates) worker->disc.forgetTangents();
}

NavPathStatus NavQuery::placeDisc(unsigned w, const vector3& a, const vector3& b, const NavDisc& disc,
                                  DiscEnds& ends) {
    SurfaceEnds placed;
    const NavPathStatus status = placeEnds(a, b, placed);
    if (status == NavPathStatus::Unplaceable) return status;
    ends.piece = surface->islands().islandOfCell(placed.startCell->index());
    const double r = disc.radius;
    ends.height = placed.start.z;
    const std::int32_t piece = ends.piece;
    auto onPiece = [&](const NavPoint2& p) {
        NavCell* cell = discCellUnder(p, ends.height);
        return cell != nullptr && canHoldPoints(*cell) && surface->islands().islandOfCell(cell->index()) == piece &&
               cell->isPointInColumn(vector2(static_cast<float>(p.x), static_cast<float>(p.y)));
    };
    Worker& worker = *workerStates[w];
    // An end moves to room no farther than the query's maxSnap lets a point move onto the mesh.
    const double snap = std::min(disc.maxSnap, static_cast<double>(snapLimit));
    if (!worker.disc.nearestRoom(*wallClearance, NavPoint2{placed.start.x, placed.start.y}, r, snap, piece, onPiece,
                                 ends.start) ||
        !worker.disc.nearestRoom(*wallClearance, NavPoint2{placed.target.x, placed.target.y}, r, snap, piece, onPiece,
                                 ends.goal)) {
        return NavPathStatus::Unplaceable;
    }
    // An end that stays where it was placed keeps its cell (the filter may have chosen it).
    ends.startCell = ends.start.x == placed.start.x && ends.start.y == placed.start.y
                         ? placed.startCell
                         : discCellUnder(ends.start, ends.height);
    ends.goalCell = ends.goal.x == placed.target.x && ends.goal.y == placed.target.y
                        ? placed.targetCell
                        : discCellUnder(ends.goal, ends.height);
    return status;
}

NavCell* NavQuery::discCellUnder(const NavPoint2& p, float height) const {
    return navMesh->findClosestCell(vector3(static_cast<float>(p.x), static_cast<float>(p.y), height));
}

std::int32_t NavQuery::discSightCell(const DiscEnds& ends) const {
    // The cell point location gives at the start, which the sight walk from it starts in.
    const NavCell* cell = discCellUnder(ends.start, ends.height);
    return cell != nullptr ? static_cast<std::int32_t>(cell->index()) : -1;
}

void NavQuery::liftDiscPoints(const std::vector<NavPoint2>& from, float height, std::vector<vector3>& points,
                              bool throughNeighbours) const {
    points.clear();
    // Heights: the points of a path come in order, most of them over the cell of the one before,
    // whose plane then gives the height; the others are located afresh.
    NavCell* lastCell = nullptr;
    for (const NavPoint2& p : from) {
        vector3 q(static_cast<float>(p.x), static_cast<float>(p.y), height);
        const vector2 ground(q.x, q.y);
        if (lastCell != nullptr && !lastCell->isPointInColumn(ground) && throughNeighbours) {
            // A path over the surface steps from a cell to one across a walkable side.
            NavCell* next = nullptr;
            const std::uint8_t sides = surface->islands().walkableSides(lastCell->index());
            for (int i = 0; i < 3 && next == nullptr; ++i) {
                if (((sides >> i) & 1u) != 0 && lastCell->link(i)->isPointInColumn(ground)) next = lastCell->link(i);
            }
            if (next != nullptr) lastCell = next;
        }
        if (lastCell == nullptr || !lastCell->isPointInColumn(ground)) lastCell = discCellUnder(p, height);
        if (lastCell != nullptr) lastCell->mapHeight(q);
        height = q.z;
        points.push_back(q);
    }
}

namespace {

double chordErrorOf(const NavDisc& disc) {
    const double r = disc.radius;
    return std::min(std::isnan(disc.chordError) ? r / 1000.0 : disc.chordError, r / 100.0);
}

}  // namespace

NavPathStatus NavQuery::discPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                 const NavDisc& disc, std::vector<vector3>& points) {
    if (disc.radius == 0.0) return shortestPath(w, filter, a, b, points);
    DiscEnds ends;
    NavPathStatus status = placeDisc(w, a, b, disc, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    Worker& worker = *workerStates[w];
    if (!worker.disc.findShortest(*wallClearance, ends.piece, ends.start, discSightCell(ends), ends.goal, disc.radius,
                                  chordErrorOf(disc), worker.discPoints)) {
        status = NavPathStatus::Partial;
    }
    liftDiscPoints(worker.discPoints, ends.height, points);
    return status;
}

namespace {

/// The corridor search's gate for a disc: a side with room for it.
struct DiscGate {
    const NavClearance* clearance;
    double radius;
    static bool mayCross(const void* context, std::uint32_t cell, int side) {
        const DiscGate& gate = *static_cast<const DiscGate*>(context);
        return gate.clearance->sideHasRoom(static_cast<std::int32_t>(cell), side, gate.radius);
    }
};

}  // namespace

NavPathStatus NavQuery::discFindPath(unsigned w, const NavFilter& filter, const vector3& a, const vector3& b,
                                     const NavDisc& disc, std::vector<vector3>& points) {
    if (disc.radius == 0.0) return findPath(w, filter, a, b, points);
    DiscEnds ends;
    NavPathStatus status = placeDisc(w, a, b, disc, ends);
    if (status == NavPathStatus::Unplaceable) return status;
    Worker& worker = *workerStates[w];
    const double r = disc.radius;
    const double chordError = chordErrorOf(disc);
    worker.discFellBack = false;
    if (wallClearance->segmentClear(ends.start, ends.goal, r, ends.piece)) {
        worker.discPoints.assign({ends.start, ends.goal});
        liftDiscPoints(worker.discPoints, ends.height, points);
        return status;
    }
    // The corridor crosses only sides with room for the disc; its string is pulled round the
    // circles about the wall ends on its sides and tested against every wall near it.
    bool pulled = false;
    if (ends.startCell != nullptr && ends.goalCell != nullptr) {
        const DiscGate gate{wallClearance, r};
        const NavCrossingGate crossing{&DiscGate::mayCross, &gate};
        const vector3 start(static_cast<float>(ends.start.x), static_cast<float>(ends.start.y), ends.height);
        const vector3 goal(static_cast<float>(ends.goal.x), static_cast<float>(ends.goal.y), ends.height);
        if (worker.corridorSearch.find(*navMesh, surface->islands(), filter, ends.startCell, start, ends.goalCell, goal,
                                       worker.corridor, &surface->meshData().crossings(nullptr), &crossing)) {
            worker.discPortals.clear();
            bool walkable = true;
            for (std::size_t k = 0; k + 1 < worker.corridor.size() && walkable; ++k) {
                const NavCell& cell = *worker.corridor[k];
                int side = -1;
                for (int i = 0; i < 3 && side < 0; ++i) {
                    if (cell.link(i) == worker.corridor[k + 1] &&
                        ((surface->islands().walkableSides(cell.index()) >> i) & 1u) != 0) {
                        side = i;
                    }
                }
                if (side < 0) {
                    walkable = false;
                    break;
                }
                // Leaving a clockwise cell through side i has corner i on the left.
                const std::int32_t index = static_cast<std::int32_t>(cell.index());
                const int next = (side + 1) % 3;
                worker.discPortals.push_back(
                    NavDiscPortal{NavPoint2{cell.vertex(side).x, cell.vertex(side).y},
                                  NavPoint2{cell.vertex(next).x, cell.vertex(next).y},
                                  wallClearance->wallAtVertex(index, side) ? r : 0.0,
                                  wallClearance->wallAtVertex(index, next) ? r : 0.0});
            }
            pulled = walkable &&
                     pullDiscString(worker.discPortals, ends.start, ends.goal, wallClearance->slack(),
                                    worker.discBends) &&
                     roundBends(*wallClearance, ends.piece, worker.discBends, r, chordError, worker.discPoints);
        }
    }
    if (pulled) {
        liftDiscPoints(worker.discPoints, ends.height, points, true);
        return status;
    }
    // No corridor of sides with room, or its string meets a wall: the disc's exact search
    // answers (its path lifted as discPath lifts it), which also says whether the goal can be
    // reached at all.
    worker.discFellBack = true;
    if (!worker.disc.findShortest(*wallClearance, ends.piece, ends.start, discSightCell(ends), ends.goal, r, chordError,
                                  worker.discPoints)) {
        status = NavPathStatus::Partial;
    }
    liftDiscPoints(worker.discPoints, ends.height, points);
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

// NavMeshCore: following a ground segment from cell to cell, for sight tests and for motion
// that slides along walls.
#include "mesh/NavMeshCore.h"

namespace {

/// Share of the slide along a wall that each contact keeps.
constexpr float kSlideKeep = 0.9f;

/// Where a motion walk stands after one classification.
struct WalkState {
    const NavCell* cell;
    vector2 standing;
    vector2 target;

    bool operator==(const WalkState& other) const {
        return cell == other.cell && standing == other.standing && target == other.target;
    }
};

}  // namespace

bool NavMeshCore::hasLineOfSight(NavCell* startCell, const vector3& startPoint,
                                 const vector3& endPoint) const {
    const line2 walk(vector2(startPoint.x, startPoint.y), vector2(endPoint.x, endPoint.y));
    NavCell* current = startCell;
    const NavCell* cameFrom = nullptr;
    std::uint32_t steps = 0;
    for (;;) {
        NavCell* next = nullptr;
        int side = 0;
        const CellPathResult r = current->classifyPathToCell(walk, next, side);
        if (r != ExitsCell) return r == EndsInCell;
        if (next == nullptr) return false;
        // Every cell classifies the same whole segment, so a walk that turns back into the cell
        // it came from (a corner shared by both, rounding at the shared side) would bounce for
        // ever; nor can a walk that sees anything cross more cells than the mesh has.
        if (next == cameFrom) return false;
        if (++steps > cellCount()) return false;
        cameFrom = current;
        current = next;
    }
}

void NavMeshCore::resolveMotion(const vector3& startPoint, NavCell* startCell, vector3& endPoint,
                                NavCell*& endCell) const {
    line2 walk(vector2(startPoint.x, startPoint.y), vector2(endPoint.x, endPoint.y));
    NavCell* current = startCell;
    CellPathResult result = NoRelationship;

    // Rounding can leave a target a hair across a linked side, so the walk hops between two
    // cells, or a wall push lost to rounding repeats a contact unchanged. A state equal to one
    // of the last two means the walk is circling; it then stops where it stands.
    const std::uint64_t classificationLimit = 4ull * cellCount() + 64ull;
    std::uint64_t classifications = 0;
    WalkState previous{};
    WalkState beforePrevious{};
    int statesKept = 0;
    bool stopWhereStanding = false;

    while (result != EndsInCell) {
        if (!(walk.pointA() != walk.pointB())) break;

        NavCell* next = nullptr;
        int side = 0;
        vector2 crossing;
        result = current->classifyPathToCell(walk, next, side, &crossing);
        ++classifications;

        if (result == ExitsCell && next != nullptr) {
            walk.setPointA(crossing);
            current = next;
        } else if (result == ExitsCell) {
            walk.setPointA(crossing);
            current->slidePathAlongSide(side, walk);
            vector2 slide = walk.pointB() - walk.pointA();
            slide *= kSlideKeep;
            walk.setPointB(walk.pointA() + slide);
        } else if (result == NoRelationship) {
            vector2 standing = walk.pointA();
            current->forcePointIntoCell(standing);
            walk.setPointA(standing);
        } else {
            break;  // EndsInCell: the target itself is the result
        }

        const WalkState state{current, walk.pointA(), walk.pointB()};
        if ((statesKept >= 1 && state == previous) || (statesKept >= 2 && state == beforePrevious) ||
            classifications >= classificationLimit) {
            stopWhereStanding = true;
            break;
        }
        beforePrevious = previous;
        previous = state;
        if (statesKept < 2) ++statesKept;
    }

    endCell = current;
    const vector2& reached = stopWhereStanding ? walk.pointA() : walk.pointB();
    endPoint.x = reached.x;
    endPoint.y = reached.y;
    current->mapHeight(endPoint);
}

// Levels, planners and checks shared by the crowd tests: rooms built from unit squares (every
// square split like testmesh::addSplitRectangle, so shared corners are bit-identical and link),
// an L corridor, two rooms joined by one door, and the invariants every update must keep.
#pragma once

#include "crowd/NavCrowdCore.h"
#include "crowd/NavSurfaceWalk.h"
#include "math/vector2.h"
#include "mesh/NavMeshCore.h"
#include "query/NavQuery.h"
#include "query/NavSurface.h"
#include "tests/support/test_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace crowdscene {

/// Appends the unit squares (i, j) for which keep(i, j) holds, i < cols and j < rows, at height z.
inline void addSquares(NavMeshCore& mesh, int cols, int rows, float z,
                       const std::function<bool(int, int)>& keep) {
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            if (!keep(i, j)) continue;
            const float x0 = static_cast<float>(i), y0 = static_cast<float>(j);
            mesh.addCell(vector3(x0, y0, z), vector3(x0, y0 + 1, z), vector3(x0 + 1, y0, z));
            mesh.addCell(vector3(x0 + 1, y0, z), vector3(x0, y0 + 1, z), vector3(x0 + 1, y0 + 1, z));
        }
    }
}

/// An open room [0, w] x [0, h] at height z.
inline void addRoom(NavMeshCore& mesh, int w, int h, float z = 0.0f) {
    addSquares(mesh, w, h, z, [](int, int) { return true; });
}

/// The L corridor, 2 wide: along the bottom from x = 0 to 10, then up the right side to y = 10.
/// The path between the arms turns around the inner corner (8, 2).
///
///   y=10        +--+
///               |  |
///               |  |
///   y=2  +------+  |   inner corner (8, 2)
///        |         |
///   y=0  +---------+
///       x=0   x=8  x=10
inline void addLCorridor(NavMeshCore& mesh) {
    addSquares(mesh, 10, 10, 0.0f, [](int i, int j) { return j < 2 || i >= 8; });
}
constexpr float kLInnerX = 8.0f;
constexpr float kLInnerY = 2.0f;

/// Two rooms 20 x 10, the lower one [0, 20] x [0, 10], the upper one [0, 20] x [11, 21], joined
/// by a door 2 wide, [9, 11] x [10, 11].
inline void addTwoRoomsWithDoor(NavMeshCore& mesh) {
    addSquares(mesh, 20, 21, 0.0f, [](int i, int j) { return j != 10 || i == 9 || i == 10; });
}

/// The straight line: right in any convex room.
inline NavCrowdCore::Planner straightPlanner() {
    return [](unsigned, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
        corners = {from, to};
        return true;
    };
}

/// The taut path of the L corridor: around the inner corner when the segment would cut it.
inline NavCrowdCore::Planner lCorridorPlanner() {
    return [](unsigned, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
        const bool fromBottom = from.y < kLInnerY && from.x < kLInnerX;
        const bool toBottom = to.y < kLInnerY && to.x < kLInnerX;
        const bool fromSide = from.x >= kLInnerX && from.y > kLInnerY;
        const bool toSide = to.x >= kLInnerX && to.y > kLInnerY;
        corners = {from};
        if ((fromBottom && toSide) || (fromSide && toBottom)) {
            corners.push_back(vector3(kLInnerX, kLInnerY, 0.0f));
        }
        corners.push_back(to);
        return true;
    };
}

/// Through the door's middle for points in different rooms.
inline NavCrowdCore::Planner doorPlanner() {
    return [](unsigned, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
        corners = {from};
        const bool fromLower = from.y <= 10.0f, toLower = to.y <= 10.0f;
        if (fromLower != toLower) {
            corners.push_back(vector3(10.0f, fromLower ? 10.0f : 11.0f, 0.0f));
            corners.push_back(vector3(10.0f, fromLower ? 11.0f : 10.0f, 0.0f));
        }
        corners.push_back(to);
        return true;
    };
}

/// Routes from a NavQuery's corridor of cells (cellCorridorPath) on the worker the crowd names, as
/// the Python module wires them; the query must have been prepared for the pool's workers.
inline NavCrowdCore::Planner queryPlanner(NavQuery& query) {
    return [&query](unsigned worker, const vector3& from, const vector3& to, std::vector<vector3>& corners) {
        corners.clear();
        return query.cellCorridorPath(worker, from, to, corners) == NavPathStatus::Complete;
    };
}

/// Adds the convex polygon (ground points at height z) fanned from its first point, each
/// triangle turned clockwise.
inline void addFan(NavMeshCore& mesh, const std::vector<vector2>& polygon, float z = 0.0f) {
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        const vector2 a = polygon[0], b = polygon[k], c = polygon[k + 1];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area > 0.0f) {
            mesh.addCell(vector3(a.x, a.y, z), vector3(c.x, c.y, z), vector3(b.x, b.y, z));
        } else {
            mesh.addCell(vector3(a.x, a.y, z), vector3(b.x, b.y, z), vector3(c.x, c.y, z));
        }
    }
}

/// Every agent's state is one of the given ones.
inline bool allIn(const NavCrowdCore& crowd, std::initializer_list<NavCrowdState> wanted) {
    for (NavCrowdState state : crowd.agentStates()) {
        if (std::find(wanted.begin(), wanted.end(), state) == wanted.end()) return false;
    }
    return true;
}

/// Ground distance from p to the segment from a to b, in double: the tests' own measure.
inline double distanceToSegment(const vector2& p, const vector2& a, const vector2& b) {
    const double abx = b.x - a.x, aby = b.y - a.y;
    double t = ((p.x - a.x) * abx + (p.y - a.y) * aby) / (abx * abx + aby * aby);
    t = std::min(std::max(t, 0.0), 1.0);
    return std::hypot(a.x + t * abx - p.x, a.y + t * aby - p.y);
}

/// Every side of the mesh that a walk on the surface may not cross.
inline std::vector<NavWall> wallsOf(const NavMeshCore& mesh) {
    std::vector<NavWall> walls;
    for (std::uint32_t c = 0; c < mesh.cellCount(); ++c) {
        const NavCell& cell = *mesh.getCell(c);
        if (!canHoldPoints(cell)) continue;
        for (int i = 0; i < 3; ++i) {
            if (walkableNeighbour(cell, i) != nullptr) continue;
            const vector2 a = cell.side(i).pointA(), b = cell.side(i).pointB();
            // A clockwise cell lies right of each side, so the left normal points out of it.
            vector2 out(a.y - b.y, b.x - a.x);
            out.normalize();
            walls.push_back(NavWall{a, b, out});
        }
    }
    return walls;
}

/// The state every update must leave: finite positions, each held by the column of the cell the
/// crowd keeps for it, at that cell's height.
inline void expectOnSurface(const NavCrowdCore& crowd) {
    for (std::uint32_t id : crowd.ids()) {
        const vector3 p = crowd.position(id);
        const vector3 v = crowd.velocity(id);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << id;
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << id;
        NavCell* cell = const_cast<NavCell*>(crowd.cell(id));
        ASSERT_NE(cell, nullptr) << id;
        ASSERT_TRUE(canHoldPoints(*cell)) << id;
        ASSERT_TRUE(cell->isPointInColumn(p)) << id;
        ASSERT_EQ(p.z, cell->cellPlane().heightAt(p.x, p.y)) << id;
    }
}

/// The deepest overlap, as a fraction of the two radii, among agents on one floor.
inline float worstOverlap(const NavCrowdCore& crowd, float floorSeparation) {
    float worst = 0.0f;
    const std::vector<vector3>& p = crowd.positions();
    const std::vector<std::uint32_t>& ids = crowd.ids();
    for (std::size_t a = 0; a < p.size(); ++a) {
        for (std::size_t b = a + 1; b < p.size(); ++b) {
            if (std::fabs(p[a].z - p[b].z) > floorSeparation) continue;
            const float reach = crowd.radius(ids[a]) + crowd.radius(ids[b]);
            const float gap = std::hypot(p[a].x - p[b].x, p[a].y - p[b].y);
            worst = std::max(worst, (reach - gap) / reach);
        }
    }
    return worst;
}

}  // namespace crowdscene

// Small meshes and checks shared by the funnel and shortest-path tests.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"
#include "tests/support/test_meshes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace queryfixture {

/// Three unit squares of an L, the upper-right square of the 2 x 2 block missing:
///
///   2 +---+
///     |4 5|
///   1 +---+---+      cells 0, 1: square (0,0); 2, 3: square (1,0); 4, 5: square (0,1)
///     |0 1|2 3|      (each split along its falling diagonal, lower-left cell first)
///   0 +---+---+
///     0   1   2
inline void buildLShape(NavMeshCore& mesh) {
    testmesh::addSplitRectangle(mesh, 0.0f, 0.0f, 1.0f, 1.0f);
    testmesh::addSplitRectangle(mesh, 1.0f, 0.0f, 2.0f, 1.0f);
    testmesh::addSplitRectangle(mesh, 0.0f, 1.0f, 1.0f, 2.0f);
    mesh.linkCells();
}

/// A 3 x 3 grid of unit squares (testmesh::addGrid, cells 0..17) and, as cell 18, a raised third
/// cell on the diagonal of square (1,0), folded over that square's upper cell:
///
///   1 +----+----+ (2,1,3)   cell 18 = (2,0,0), (1,1,0), (2,1,3): the linker joins it to the
///     |    |\ 18|           square's lower cell both ways, so it is entered across the diagonal
///     |    |  \ |           only; its sides (1,1) -> (2,1,3) and (2,1,3) -> (2,0) are walls
///   0 +----+----+
///     0    1    2
inline void buildFoldedCell(NavMeshCore& mesh) {
    testmesh::addGrid(mesh, 3, 3);
    mesh.addCell(vector3(2.0f, 0.0f, 0.0f), vector3(1.0f, 1.0f, 0.0f), vector3(2.0f, 1.0f, 3.0f));
    mesh.linkCells();
}

/// True when p is one of the mesh's cell corners, bit for bit.
inline bool isMeshVertex(const NavMeshCore& mesh, const vector3& p) {
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const vector3& v = mesh.getCell(i)->vertex(k);
            if (v.x == p.x && v.y == p.y && v.z == p.z && std::signbit(v.x) == std::signbit(p.x) &&
                std::signbit(v.y) == std::signbit(p.y) && std::signbit(v.z) == std::signbit(p.z)) {
                return true;
            }
        }
    }
    return false;
}

/// True when every point between the first and the last is a mesh vertex.
inline bool innerPointsAreVertices(const NavMeshCore& mesh, const std::vector<vector3>& points) {
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        if (!isMeshVertex(mesh, points[i])) return false;
    }
    return true;
}

}  // namespace queryfixture

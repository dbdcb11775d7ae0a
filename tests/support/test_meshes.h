// Named test meshes shared by the mesh and agent tests and the benchmarks: the two-cell square,
// split rectangles of any size and place, whole-number grids and stacked floors.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"

#include <cstdint>
#include <initializer_list>

namespace testmesh {

/// True when a, b, c run clockwise with x right and y up: the winding that gives a cell an
/// interior (all three sides have it on their positive side).
inline bool isClockwise(const vector3& a, const vector3& b, const vector3& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0.0f;
}

/// Index of cell in mesh, or -1 when cell is null or not one of its cells; reads better in
/// assertion messages than a pointer.
inline int cellIndex(const NavMeshCore& mesh, const NavCell* cell) {
    for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
        if (mesh.getCell(i) == cell) return static_cast<int>(i);
    }
    return -1;
}

/// Appends the rectangle [x0, x1] x [y0, y1] split along its falling diagonal into two clockwise
/// cells, lower-left first:
///
///   (x0,y1) +--------+ (x1,y1)        lower-left  cell: (x0,y0), (x0,y1), (x1,y0)
///           |\   B   |                upper-right cell: (x1,y0), (x0,y1), (x1,y1)
///           |  \     |
///           | A  \   |                the diagonal is side 1 of A and side 0 of B;
///           |      \ |                A's sides 0 (x = x0) and 2 (y = y0) and B's sides
///   (x0,y0) +--------+ (x1,y0)        1 (y = y1) and 2 (x = x1) are the outer edges
///
/// All corners are at height z except B's corner (x1, y1), which is at farCornerZ.
inline void addSplitRectangle(NavMeshCore& mesh, float x0, float y0, float x1, float y1,
                              float z = 0.0f, float farCornerZ = 0.0f) {
    mesh.addCell(vector3(x0, y0, z), vector3(x0, y1, z), vector3(x1, y0, z));
    mesh.addCell(vector3(x1, y0, z), vector3(x0, y1, z), vector3(x1, y1, farCornerZ));
}

/// Cell indices of the two-cell square.
constexpr int kCellA = 0;
constexpr int kCellB = 1;

/// The two-cell square, linked: A = (0,0,0), (0,10,0), (10,0,0) and B = (10,0,0), (0,10,0),
/// (10,10,farCornerZ), sharing A's side 1 = B's side 0 from (0,10) to (10,0). With
/// farCornerZ = 5 cell B slopes up toward (10,10).
inline void buildTwoCells(NavMeshCore& mesh, float farCornerZ = 0.0f) {
    addSplitRectangle(mesh, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, farCornerZ);
    mesh.linkCells();
}

/// Height of a grid corner: flat by default.
struct FlatHeight {
    float operator()(int, int) const { return 0.0f; }
};

/// Index of the cell of a grid built by addGrid: square (i, j) counted row by row from the
/// lower left, upper = false for its lower-left triangle and true for its upper-right one.
inline int gridCellIndex(int cols, int i, int j, bool upper) {
    return 2 * (j * cols + i) + (upper ? 1 : 0);
}

/// Appends a cols x rows grid of unit squares (scaled by size) with its lower-left corner at
/// (x0, y0), each square split like addSplitRectangle. Corner (i, j) lies at
/// (x0 + i*size, y0 + j*size, height(i, j)). With whole-number x0, y0 and size every side
/// midpoint lies exactly on its side line. Does not link.
template <class Height = FlatHeight>
void addGrid(NavMeshCore& mesh, int cols, int rows, float size = 1.0f, float x0 = 0.0f,
             float y0 = 0.0f, Height height = Height()) {
    auto corner = [&](int i, int j) {
        return vector3(x0 + static_cast<float>(i) * size, y0 + static_cast<float>(j) * size,
                       height(i, j));
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            mesh.addCell(corner(i, j), corner(i, j + 1), corner(i + 1, j));
            mesh.addCell(corner(i + 1, j), corner(i, j + 1), corner(i + 1, j + 1));
        }
    }
}

/// Appends one level copy of cell A's triangle (0,0), (0,10), (10,0) per height, in the order
/// given: floors stacked above one another with identical columns.
inline void addStackedFloors(NavMeshCore& mesh, std::initializer_list<float> heights) {
    for (float z : heights) {
        mesh.addCell(vector3(0.0f, 0.0f, z), vector3(0.0f, 10.0f, z), vector3(10.0f, 0.0f, z));
    }
}

}  // namespace testmesh

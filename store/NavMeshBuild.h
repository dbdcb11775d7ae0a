// NavMeshBuild: adding many cells at once from a vertex array and a triangle index array.
#pragma once

#include "math/vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NavMeshCore;
class NavWorkerPool;

/// The corners of the cells the triangles give, three per cell in order, as the Python addCell
/// would add them one at a time: each corner narrowed to float, triangles with two equal corners
/// left out. vertices holds vertexCount rows of (x, y, z), triangles triangleCount rows of three
/// vertex indices, both row after row without gaps. An index outside [0, vertexCount) throws
/// std::out_of_range ("triangle 12 refers to vertex 900 of 512"), a non-finite corner
/// std::invalid_argument ("cell corners must be finite"), a cell that NavCell::isMeasurable
/// rejects std::invalid_argument ("cell is too large to measure"); the first faulty triangle is
/// reported. Instantiated for float and double coordinates and 32- and 64-bit indices of
/// either sign. With a pool the triangles are checked on its workers; the answer is the same.
template <typename Coordinate, typename Index>
std::vector<vector3> checkedCellCorners(const Coordinate* vertices, std::size_t vertexCount,
                                        const Index* triangles, std::size_t triangleCount,
                                        NavWorkerPool* pool = nullptr);

/// Appends one cell per three corners (as checkedCellCorners gives them), their data derived
/// on the pool's workers when there is one; the cell count after.
std::uint32_t addCheckedCells(NavMeshCore& mesh, const std::vector<vector3>& corners,
                              NavWorkerPool* pool = nullptr);

/// Both steps at once: every triangle is checked before the mesh changes, so a refused batch
/// leaves it as it was. Returns the cell count afterwards.
template <typename Coordinate, typename Index>
std::uint32_t addCells(NavMeshCore& mesh, const Coordinate* vertices, std::size_t vertexCount,
                       const Index* triangles, std::size_t triangleCount, NavWorkerPool* pool = nullptr) {
    return addCheckedCells(mesh, checkedCellCorners(vertices, vertexCount, triangles, triangleCount, pool), pool);
}

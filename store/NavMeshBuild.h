// NavMeshBuild: adding many cells at once from a vertex array and a triangle index array.
#pragma once

#include <cstddef>
#include <cstdint>

class NavMeshCore;

/// Appends one cell per triangle, in order, as the Python addCell would add each: corners
/// narrowed to float, triangles with two equal corners skipped. vertices holds vertexCount rows
/// of (x, y, z), triangles holds triangleCount rows of three vertex indices, both row after
/// row without gaps. Every triangle is checked before the mesh changes: an index outside
/// [0, vertexCount) throws std::out_of_range ("triangle 12 refers to vertex 900 of 512"), a
/// non-finite corner std::invalid_argument ("cell corners must be finite"), a cell that
/// NavCell::isMeasurable rejects std::invalid_argument ("cell is too large to measure"); the
/// first faulty triangle is reported. Returns the cell count afterwards.
/// Instantiated for float and double coordinates and 32- and 64-bit indices of either sign.
template <typename Coordinate, typename Index>
std::uint32_t addCells(NavMeshCore& mesh, const Coordinate* vertices, std::size_t vertexCount,
                       const Index* triangles, std::size_t triangleCount);

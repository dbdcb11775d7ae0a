// NavTriangleRepair: triangle soups from other tools made fit for addCells and link: turned
// clockwise, their nearly shared corners made one, their sides split at corners that lie on
// them, so that neighbours share sides corner for corner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// The repaired triangles. Every output vertex is one of the input rows, so no coordinate is
/// invented: vertexRows names the row, triangles holds three output vertex indices per
/// triangle, source the input triangle each output triangle came from (ascending).
struct NavRepairedTriangles {
    std::vector<std::int64_t> vertexRows;
    std::vector<std::int64_t> triangles;
    std::vector<std::int64_t> source;
};

/// Repairs triangleCount triangles (three rows of indices into vertexCount rows of x, y, z).
/// Corners are measured as addCells will store them, narrowed to 32-bit floats.
///
/// With weld > 0, corners of the triangles within weld of each other (in 3D, and chains of
/// such) become one vertex: the one with the smallest (x, y, z), so the result does not depend
/// on the order of the rows; the output keeps one row per group in the order of each group's
/// first row (rows no triangle uses stay as they are). Then every side with another triangle's
/// corner within weld of it is split there, the pieces fanned from the opposite corner. With
/// weld == 0 vertices and sides stay as they are.
///
/// Triangles left without area (two corners the same vertex or the same point, or three on
/// one line) are dropped. With orient, every triangle of non-zero ground area runs clockwise
/// seen from above (x right, y up; corners 1 and 2 swapped where needed).
///
/// Throws std::invalid_argument ("cell corners must be finite") when a triangle refers to a
/// non-finite row, then std::out_of_range ("triangle 12 refers to vertex 900 of 512") for the
/// first index outside [0, vertexCount). weld must be finite and not negative (asserted).
NavRepairedTriangles repairTriangles(const double* vertices, std::size_t vertexCount,
                                     const std::int64_t* triangles, std::size_t triangleCount,
                                     bool orient, double weld);
/// The same for unsigned 64-bit indices, which may exceed the signed range (and then name no
/// vertex: std::out_of_range gives the index as it is).
NavRepairedTriangles repairTriangles(const double* vertices, std::size_t vertexCount,
                                     const std::uint64_t* triangles, std::size_t triangleCount,
                                     bool orient, double weld);

// Turning the kept walkable spans into triangles: one vertex per corner of the surface, heights
// from the source faces, and the cells merged into rectangles that stay within the height error.
#pragma once

#include "bake/NavBakeSettings.h"
#include "bake/NavSurfaceSampler.h"
#include "bake/NavWalkableSpans.h"

#include <cstdint>
#include <vector>

/// A baked surface: corners and clockwise triangles, each triangle with its area.
struct NavBakedSurface {
    /// x, y, z per corner, as the cells' 32-bit corners.
    std::vector<float> vertices;
    /// Three corner numbers per triangle, clockwise with x right and y up.
    std::vector<std::uint32_t> triangles;
    /// Per triangle: 1 + the area id of the spans under it.
    std::vector<std::uint16_t> grounds;
    /// Per vertex, where it lies on the lattice (global cell lines), so tiles can meet on it;
    /// -1, -1 for the centre of a rectangle, which no other tile ever shares.
    std::vector<std::int64_t> latticeX;
    std::vector<std::int64_t> latticeY;
    /// The most the triangulation's own arrays held at once, this surface's included.
    double workingBytes = 0.0;
};

/// Triangles for the kept spans of cells [keepX0, keepX1) x [keepY0, keepY1) of the grid (the
/// rest is border that only informs the erosion). Every lattice point on the edge of that box
/// becomes a corner, so two neighbouring boxes meet corner for corner. Corner heights are the
/// source's highest walkable face near the voxel tops around the corner; a rectangle grows only
/// while every corner and cell centre in it lies within half the height error of the plane of
/// its first cell.
NavBakedSurface triangulateSpans(const NavWalkableSpans& spans, const NavSurfaceSampler& sampler,
                                 const NavBakeSettings& settings, std::int32_t keepX0, std::int32_t keepY0,
                                 std::int32_t keepX1, std::int32_t keepY1);

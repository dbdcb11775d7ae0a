// NavSurfaceSampler: heights of the walkable source faces at points of the ground plane, so
// that baked corners lie on the level's own surface rather than on voxel tops.
#pragma once

#include "bake/NavHeightfield.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NavSurfaceSampler {
public:
    /// Indexes the walkable faces (the triangles numbered in faces) over grid in square buckets
    /// of cells. vertices holds x, y, z per vertex, triangles three indices per face.
    NavSurfaceSampler(const NavBakeGrid& grid, const double* vertices, const std::uint32_t* triangles,
                      const std::vector<std::uint32_t>& faces);

    /// The highest height in [low, high] that a walkable face has at world (x, y), which lies
    /// in lattice bucket of cell (cellX, cellY) of the grid; fallback when no face there has one.
    double heightAt(double x, double y, std::int32_t cellX, std::int32_t cellY, double low, double high,
                    double fallback) const;
    std::size_t bytes() const;

private:
    const double* vertices;
    const std::uint32_t* triangles;
    std::int32_t bucketsX;
    std::int32_t bucketsY;
    std::vector<std::uint32_t> bucketStart;
    std::vector<std::uint32_t> bucketFaces;
};

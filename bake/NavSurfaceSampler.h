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
    /// The walkable face heightAt would take its height from, -1 for none.
    std::int32_t faceAt(double x, double y, std::int32_t cellX, std::int32_t cellY, double low,
                        double high) const;
    /// The slopes dz/dx and dz/dy of face number t (one heightAt or faceAt gave).
    void slopesOf(std::int32_t t, double& slopeX, double& slopeY) const;
    std::size_t bytes() const;

private:
    /// The face that heightAt takes (the highest in [low, high] at x, y), its height in best;
    /// -1 and best untouched for none.
    std::int32_t bestFace(double x, double y, std::int32_t cellX, std::int32_t cellY, double low, double high,
                          double& best) const;

    const double* vertices;
    const std::uint32_t* triangles;
    std::int32_t bucketsX;
    std::int32_t bucketsY;
    std::vector<std::uint32_t> bucketStart;
    std::vector<std::uint32_t> bucketFaces;
};

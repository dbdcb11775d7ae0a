// NavSpanBounds: how many solid and walkable spans each tile of a bake can hold at most, counted
// from the triangles before anything is rasterised, so the memory plan follows the level's real
// surface instead of the worst case of every triangle.
#pragma once

#include "bake/NavHeightfield.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Per tile: upper bounds of the spans the heightfield list holds at once and of the walkable
/// tops, and the places of walkable faces in the surface sampler's buckets.
struct NavTileSpanBounds {
    double solid = 0.0;
    double walkable = 0.0;
    double bucketEntries = 0.0;
};

/// The tiles of a bake: tileCells cells a side with a border of border cells round each,
/// tilesX by tilesY of them over grid (whose firstX and firstY are 0).
struct NavTileLayout {
    NavBakeGrid grid;
    std::int32_t tileCells;
    std::int32_t border;
    std::int64_t tilesX;
    std::int64_t tilesY;
};

/// The bounds of every tile (tilesX * tilesY, row by row). triangles are three vertex
/// numbers each; walkable says per triangle whether its face walks.
///
/// A span of a column is made of the pieces of triangles that touch it; a triangle's piece
/// joins the span of a lower-numbered triangle wherever their shared edge runs well inside the
/// column (the pieces both hold that stretch of edge, so their heights meet), and the
/// triangles are rasterised in their order. So the spans of a column are at most the pieces
/// there that no lower-numbered neighbour takes in: counting those over-counts only where a
/// column holds separate pieces of one surface, and never under-counts. A neighbour counts as
/// taking a piece in only where its own piece there cannot be too small for the rasteriser to
/// keep: an upright face, or one whose corners' angles all keep a sine of at least a hundredth.
std::vector<NavTileSpanBounds> tileSpanBounds(const NavTileLayout& layout, const double* vertices,
                                              const std::uint32_t* triangles, std::size_t triangleCount,
                                              const std::vector<std::uint8_t>& walkable);

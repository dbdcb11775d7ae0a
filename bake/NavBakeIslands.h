// The pieces of a baked surface, and the filter that drops the ones too small to keep.
#pragma once

#include "bake/NavBakePolygons.h"

#include <cstdint>
#include <vector>

/// For each triangle, the smallest triangle number of its piece (triangles joined over shared
/// edges, the way linking joins cells): the plain pass over every edge at once.
std::vector<std::uint32_t> piecesByEdges(const NavBakedSurface& surface);

/// Drops every piece (pieceOf[t] names triangle t's piece, a number below the triangle count)
/// whose area in the ground plane is below leastArea, then the corners no triangle uses,
/// keeping the order of the rest. islands receives each kept triangle's piece, numbered in the
/// order of its first triangle; returns the number of pieces kept.
std::int32_t keepPieces(NavBakedSurface& surface, const std::vector<std::uint32_t>& pieceOf, double leastArea,
                        std::vector<std::int32_t>& islands);

/// Both at once.
inline std::int32_t keepLargeIslands(NavBakedSurface& surface, double leastArea,
                                     std::vector<std::int32_t>& islands) {
    return keepPieces(surface, piecesByEdges(surface), leastArea, islands);
}

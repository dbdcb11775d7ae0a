// Planar regions of the walkable spans and the polygons they make: the spans grouped into pieces
// that keep to one plane within the height error, each piece's outline traced over the shared
// corners, its straight runs closed up, and the outline cut into triangles.
#pragma once

#include "bake/NavBakePolygons.h"
#include "bake/NavWalkableSpans.h"

#include <array>
#include <cstdint>
#include <vector>

/// The spans in each of the four places round a corner (the cell whose corner k it is holds
/// place k), -1 where none does.
using NavCornerHolders = std::array<std::int32_t, 4>;

/// The kept spans of the box [x0, x1) x [y0, y1), grouped: each span's region, -1 outside the
/// box. A region is grown from its lowest-numbered span over joins to spans of the same ground
/// whose four corner heights and centre height lie within tolerance of one plane: the plane of
/// the source face under the first span's centre (centreSlopes, per cell, NaN where there is
/// none), or else the plane through its corners (0, 0), (1, 0) and (0, 1). When that holds too
/// few cells (kSmallRegion, for now every region), the region is instead a rectangle grown from the first
/// span along +x, then row by row, while its corners and centres keep within tolerance of the
/// plane through its own corners (low left, low right, high left). A region holds at most one span per column, every two of its
/// spans side by side are joined and share their corners, and it stays in one piece with no
/// hole and no two cells meeting at a point only, so its outline is one simple loop.
std::vector<std::int32_t> planarRegions(const NavWalkableSpans& spans, const std::vector<std::int32_t>& cornerOf,
                                        const std::vector<double>& cornerZ, const std::vector<double>& centreZ,
                                        const std::vector<std::array<double, 2>>& centreSlopes, double tolerance, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                        std::int32_t y1);

/// Triangles for the regions, added to out (its corners carry their lattice points). Each
/// region's outline keeps the corners where it turns, where three or more owners (regions or
/// the outside) meet, and on the box's edge; the straight runs between lose their other
/// corners, on both sides alike, so neighbouring regions still share every corner of their
/// common sides. The outline is cut into triangles by clipping ears. A region whose outline
/// cannot be cut so keeps its cells, two triangles each, and every corner of its outline.
/// out.workingBytes receives the most this held at once, out's arrays included.
void polygonsOfRegions(const NavWalkableSpans& spans, const std::vector<std::int32_t>& regionOf,
                       const std::vector<std::int32_t>& cornerOf, const std::vector<std::int32_t>& cornerX,
                       const std::vector<std::int32_t>& cornerY, const std::vector<double>& cornerZ,
                       const std::vector<NavCornerHolders>& cornerHolders, std::int32_t x0, std::int32_t y0,
                       std::int32_t x1, std::int32_t y1, NavBakedSurface& out);

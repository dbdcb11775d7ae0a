// The pieces of a baked surface, and the filter that drops the ones too small to keep.
#pragma once

#include "bake/NavBakePolygons.h"

#include <cstdint>
#include <vector>

/// Drops every piece of surface (triangles joined over shared edges) whose area in the ground
/// plane is below leastArea, then the corners no triangle uses, keeping the order of the rest.
/// islands receives each kept triangle's piece, numbered in the order of its first triangle;
/// returns the number of pieces kept.
std::int32_t keepLargeIslands(NavBakedSurface& surface, double leastArea, std::vector<std::int32_t>& islands);

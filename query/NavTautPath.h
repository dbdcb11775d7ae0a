// NavTautPath: a string-pulled path made taut by sight. Pulling a string through a corridor of
// cells bends it at the corridor's own edges even where the open surface beside the corridor
// would let it run straight; cutting every corner that sight lets the path cut removes those
// bends, whatever the triangulation.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "query/NavIslands.h"
#include "query/NavSegmentWalk.h"

#include <vector>

/// Drops the corners of `points` (start, the corners the string bends around, end) that the path
/// may cut: the whole path becomes one segment when the end is in sight of the start, and
/// otherwise each corner goes whose neighbours (the last corner kept and the next point) see
/// each other. Sight is seesAcrossSurface's, entering only cells the filter admits, so the path
/// stays walkable and within those cells. The corners must be vertices of corridor cells, met in
/// corridor order; startCell holds the start and endCell the end. Leaves paths of two points or
/// fewer, and corners that no corridor cell has, as they are.
/// `prepared`, when given, stands for the walkable sides as in seesAcrossSurface.
void tautenBySight(std::vector<vector3>& points, const std::vector<const NavCell*>& corridor,
                   const NavCell& startCell, const NavCell& endCell,
                   const NavCellFilter& mayEnter = NavCellFilter(), const NavIslands* prepared = nullptr);

/// The cutting alone, for a caller that knows a cell for each point: cells[i] has points[i] as a
/// corner (cells[0] holds the start, the last entry the end), or is null for a corner to keep.
/// The whole-path sight test is not made here.
void tautenCorners(std::vector<vector3>& points, const NavCell* const* cells,
                   const NavCellFilter& mayEnter = NavCellFilter(), const NavIslands* prepared = nullptr);

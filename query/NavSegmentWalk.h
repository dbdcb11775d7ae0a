// NavSegmentWalk: a straight ground segment followed over the walkable surface (NavSurface.h),
// for sight tests and for motion that slides along walls. A point on a side or a corner belongs
// to every cell that shares it, so a segment may run along a side, touch a wall or pass exactly
// through a vertex into any cell round it; nothing is ever drawn toward a cell's centre.
#pragma once

#include "math/vector3.h"
#include "mesh/NavCell.h"
#include <cstdint>
#include <functional>

/// Which cells a walk may enter besides needing a walkable side to get there; an empty filter
/// admits every cell.
using NavCellFilter = std::function<bool(const NavCell&)>;

/// True when the ground segment from `start` to `end` lies on the surface: walked from
/// startCell (which should hold start) across walkable sides that the filter admits, it reaches
/// endCell or a cell joined to it round `end` without leaving the surface. Symmetric on a planar
/// piece. Points a few float units in the last place off a side still count as on it (a point
/// placed on a side is off its line by rounding). False when either cell holds no point or the
/// filter refuses one of them.
/// With `walkableSides` (per cell index, bit i set when side i may be crossed), the walkable
/// sides are read there instead of being worked out side by side: a table made for this mesh as
/// it is, with walkableNeighbour's test (NavWalkableSides) or narrowed by a filter as well (the
/// pieces of a surface a query prepared, NavIslands::sideMasks).
bool seesAcrossSurface(const NavCell& startCell, const vector3& start, const NavCell& endCell,
                       const vector3& end, const NavCellFilter& mayEnter = NavCellFilter(),
                       const std::uint8_t* walkableSides = nullptr);

/// Where a walk stops and the cell it stops in.
struct NavWalkEnd {
    const NavCell* cell;
    vector3 point;
};

/// Walks from `start` (held by startCell) toward `target` in the ground plane. At a wall the rest
/// of the motion keeps only its part along the wall and the walk goes on along it, up to
/// maxSlides times; the walk then stops where it meets the wall. The point returned lies on the
/// closed cell it names (within rounding), at the height of that cell's plane: `target` itself
/// when nothing is in the way. A start cell that holds no point answers the start, on its plane.
/// Sides are moved out by a slack in proportion to the start and its cell's corners.
/// With `mayEnter` or `walkableSides`, a side toward a cell the filter refuses (or that the table
/// does not mark) is a wall like any other: the walk slides along it.
NavWalkEnd slideAcrossSurface(const NavCell& startCell, const vector3& start, const vector3& target,
                              int maxSlides, const NavCellFilter& mayEnter = NavCellFilter(),
                              const std::uint8_t* walkableSides = nullptr);

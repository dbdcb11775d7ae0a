// NavClearance: the walls around a point of the surface, and the nearest point to it where a disc
// of a given radius keeps clear of all of them: where an agent's target is put so that the agent
// can stand on it.
#pragma once

#include "crowd/NavSurfaceWalk.h"
#include "math/vector2.h"
#include "mesh/NavCell.h"

#include <vector>

/// Appends to walls every wall side of the cells reachable from cell over walkable sides that
/// comes within range of p (at most a few hundred cells are entered). seen is working space.
void collectWallsNear(const NavCell* cell, const vector2& p, float range, std::vector<NavWall>& walls,
                      std::vector<const NavCell*>& seen);

/// How far the disc of radius at p reaches into the walls it faces: the largest of radius minus
/// the distance to a wall, over the walls p is not behind; zero or less when it fits.
float wallOverlap(const std::vector<NavWall>& walls, const vector2& p, float radius);

/// The point near p where the disc fits, found by pushing it straight out of the wall it overlaps
/// most, again and again; where no point fits (a passage narrower than the disc) the point of
/// least overlap met on the way. p itself when it fits.
vector2 clearOfWalls(const std::vector<NavWall>& walls, const vector2& p, float radius);

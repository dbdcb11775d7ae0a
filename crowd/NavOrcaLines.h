// NavOrcaLines: the half-planes of velocities that keep an agent clear of another agent (each of
// the two taking half of the avoidance) and of a wall, over their time horizons.
#pragma once

#include "crowd/NavOrcaSolver.h"
#include "math/vector2.h"

/// The half-plane for an agent at the origin with velocity ownVelocity against another agent at
/// relativePosition (other minus own) with relativeVelocity (own minus other); the two bodies
/// touch at combinedRadius. Bodies that already overlap are pushed apart within dt. apartDirection
/// is the way this agent leaves when the two centres coincide (opposite for the other agent).
/// share is the part of the avoidance this agent takes on (the other takes the rest): one half
/// between equals.
NavOrcaLine agentAvoidanceLine(const vector2& relativePosition, const vector2& relativeVelocity,
                               const vector2& ownVelocity, float combinedRadius, float timeHorizon,
                               float dt, const vector2& apartDirection, float share = 0.5f);

/// The half-plane for an agent of the given radius at position against the wall from wallA to
/// wallB: no velocity in it reaches the wall within timeHorizon, and an agent already closer than
/// its radius is led out. outwardNormal (a unit vector away from the walkable side) is the
/// direction used when position lies on the wall.
NavOrcaLine wallAvoidanceLine(const vector2& position, float radius, const vector2& wallA,
                              const vector2& wallB, const vector2& outwardNormal,
                              float timeHorizon);

/// Squared distance from p to the segment from a to b (to a for a zero-length segment).
float segmentDistanceSquared(const vector2& p, const vector2& a, const vector2& b);

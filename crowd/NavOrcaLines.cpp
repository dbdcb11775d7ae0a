// NavOrcaLines: each half-plane is bounded by the tangent to the truncated velocity obstacle at
// the point nearest the current relative velocity (agents) or nearest the zero velocity (walls).
#include "crowd/NavOrcaLines.h"

#include <algorithm>
#include <cmath>

namespace {

/// The point of the segment from a to b nearest p.
vector2 closestOnSegment(const vector2& p, const vector2& a, const vector2& b) {
    const vector2 ab = b - a;
    const float lengthSquared = ab.lengthSquared();
    if (!(lengthSquared > 0.0f)) return a;
    const float t = std::min(std::max(dot(p - a, ab) / lengthSquared, 0.0f), 1.0f);
    return a + ab * t;
}

/// The line through velocity + push * share across push's direction, allowed on push's side: the
/// agent's share of the change that leaves the velocity obstacle.
NavOrcaLine shareOfPush(const vector2& ownVelocity, const vector2& pushDirection, float pushLength,
                        float share) {
    NavOrcaLine line;
    line.direction = vector2(pushDirection.y, -pushDirection.x);
    line.point = ownVelocity + pushDirection * (share * pushLength);
    return line;
}

}  // namespace

NavOrcaLine agentAvoidanceLine(const vector2& relativePosition, const vector2& relativeVelocity,
                               const vector2& ownVelocity, float combinedRadius, float timeHorizon,
                               float dt, const vector2& apartDirection, float share) {
    const float distanceSquared = relativePosition.lengthSquared();
    const float radiusSquared = combinedRadius * combinedRadius;
    // Where the push goes when the relative velocity sits exactly on the centre of the circle it
    // is pushed off: straight away from the other agent, or the given way when centres coincide.
    // Needed only then, so it is worked out only then.
    const auto away = [&relativePosition, &apartDirection] {
        vector2 direction = -relativePosition;
        direction.normalize();
        return direction.isZero() ? apartDirection : direction;
    };

    if (distanceSquared > radiusSquared) {
        // w runs from the centre of the cut-off circle (the other body as seen after
        // timeHorizon) to the relative velocity.
        const vector2 w = relativeVelocity - relativePosition / timeHorizon;
        const float wLengthSquared = w.lengthSquared();
        const float wAlong = dot(w, relativePosition);
        if (wAlong < 0.0f && wAlong * wAlong > radiusSquared * wLengthSquared) {
            // Nearest boundary point lies on the cut-off circle.
            const float wLength = std::sqrt(wLengthSquared);
            vector2 unitW = w;
            unitW.normalize();
            if (unitW.isZero()) unitW = away();
            return shareOfPush(ownVelocity, unitW, combinedRadius / timeHorizon - wLength, share);
        }
        // Nearest boundary point lies on one of the cone's legs: the left one when w turns left
        // of the other's position. An exact tie takes the right leg, the same for both agents.
        const float leg = std::sqrt(distanceSquared - radiusSquared);
        const vector2& p = relativePosition;
        NavOrcaLine line;
        if (cross2(p, w) > 0.0f) {
            line.direction = vector2(p.x * leg - p.y * combinedRadius,
                                     p.x * combinedRadius + p.y * leg) /
                             distanceSquared;
        } else {
            line.direction = -vector2(p.x * leg + p.y * combinedRadius,
                                      -p.x * combinedRadius + p.y * leg) /
                             distanceSquared;
        }
        const vector2 onLeg = line.direction * dot(relativeVelocity, line.direction);
        line.point = ownVelocity + (onLeg - relativeVelocity) * share;
        return line;
    }

    // Already overlapping: leave the other body's disc within one step.
    const vector2 w = relativeVelocity - relativePosition / dt;
    const float wLength = w.length();
    vector2 unitW = w;
    unitW.normalize();
    if (unitW.isZero()) unitW = away();
    return shareOfPush(ownVelocity, unitW, combinedRadius / dt - wLength, share);
}

NavOrcaLine wallAvoidanceLine(const vector2& position, float radius, const vector2& wallA,
                              const vector2& wallB, const vector2& outwardNormal,
                              float timeHorizon) {
    const vector2 toWall = closestOnSegment(position, wallA, wallB) - position;
    const float distance = toWall.length();
    vector2 normal = outwardNormal;
    if (distance > 0.0f) normal = toWall / distance;
    // Allowed: dot(v, normal) <= (distance - radius) / timeHorizon, the half-plane that touches
    // the wall's velocity obstacle where it comes nearest to standing still. Negative when the
    // body already overlaps the wall, so the agent is led out over the same horizon.
    const float bound = (distance - radius) / timeHorizon;
    NavOrcaLine line;
    line.point = normal * bound;
    line.direction = vector2(-normal.y, normal.x);
    return line;
}

float segmentDistanceSquared(const vector2& p, const vector2& a, const vector2& b) {
    return (closestOnSegment(p, a, b) - p).lengthSquared();
}

// NavDiscFunnel: the string pulled through a corridor of cells for a disc. The funnel method runs
// as for a point, with each portal end that a wall ends at taken as a circle of the disc's radius
// (the string bends round it on the circle, not at the vertex) and the directions from the apex
// taken along the tangents to those circles. The rounded path is then tested against every wall
// near it: the corridor's own sides are not the only walls a disc can touch.
#pragma once

#include "query/NavClearance.h"

#include <cstdint>
#include <vector>

/// A point the string bends round: a circle of `radius` about `centre` (0: the point itself),
/// passed with the centre on the left of the way (side +1, the way turning counter-clockwise
/// round it) or on the right (side -1). The ends of the string have radius 0 and side 0.
struct NavDiscBend {
    NavPoint2 centre;
    double radius;
    std::int8_t side;
};

/// A side the corridor crosses, its ends as seen walking forward, each with its circle's radius.
struct NavDiscPortal {
    NavPoint2 left;
    NavPoint2 right;
    double leftRadius;
    double rightRadius;
};

/// The taut string from start to goal through the portals, in order: bends gets the start, the
/// portal ends it bends round and the goal. `slack` is how far two circles may overlap and still
/// count as touching. False when the string would have to pass between two circles that overlap
/// (the disc cannot pass there).
bool pullDiscString(const std::vector<NavDiscPortal>& portals, const NavPoint2& start, const NavPoint2& goal,
                    double slack, std::vector<NavDiscBend>& bends);

/// The path of a disc of radius r round the bends: the tangent segments between consecutive
/// bends and, on each circle, the arc between them, as points spaced so that no chord comes more
/// than chordError inside its arc. First every bend of radius 0 between two others goes (from
/// bends too) whose neighbours' tangent and arcs have room. False when a tangent does not exist,
/// an arc turns more than half a turn, or a segment or an arc comes nearer than r - slack to a
/// wall of `piece`.
bool roundBends(const NavClearance& clearance, std::int32_t piece, std::vector<NavDiscBend>& bends, double r,
                double chordError, std::vector<NavPoint2>& points);

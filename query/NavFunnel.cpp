// NavFunnel: string pulling over the sides a corridor crosses, in double precision.
#include "query/NavFunnel.h"

#include "query/NavSurface.h"

#include <cmath>
#include <limits>

namespace {

/// Twice the signed area of (a, b, c) in the ground plane, in double: positive when c lies left
/// of the direction a -> b. Float inputs widen exactly, so equal inputs always give equal signs.
double turn(const vector3& a, const vector3& b, const vector3& c) {
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    const double acx = static_cast<double>(c.x) - a.x, acy = static_cast<double>(c.y) - a.y;
    return abx * acy - aby * acx;
}

/// True when c lies strictly right of the ray a -> b. A point on the ray's line behind a counts:
/// a start placed on the first portal opens a half-plane funnel whose two edges are that line.
bool strictlyRightOf(const vector3& a, const vector3& b, const vector3& c) {
    const double t = turn(a, b, c);
    if (t != 0.0) return t < 0.0;
    const double dot = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.x) - a.x) +
                       (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.y) - a.y);
    return dot < 0.0;
}

/// The mirror of strictlyRightOf.
bool strictlyLeftOf(const vector3& a, const vector3& b, const vector3& c) {
    const double t = turn(a, b, c);
    if (t != 0.0) return t > 0.0;
    const double dot = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.x) - a.x) +
                       (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.y) - a.y);
    return dot < 0.0;
}

/// How far from a portal's line, in units in the last place of the largest coordinate, a start
/// still counts as on it: a float point placed on a side is off its line by up to half a unit in
/// each coordinate.
constexpr double kOnPortalUlps = 4.0;

/// True when p lies on the portal (left, right) up to rounding: near its line, between its ends.
bool onPortal(const vector3& p, const vector3& left, const vector3& right) {
    const double sx = static_cast<double>(left.x) - right.x,
                 sy = static_cast<double>(left.y) - right.y;
    const double px = static_cast<double>(p.x) - right.x, py = static_cast<double>(p.y) - right.y;
    const double magnitude =
        std::fmax(std::fmax(std::fabs(p.x), std::fabs(p.y)),
                  std::fmax(std::fmax(std::fabs(left.x), std::fabs(left.y)),
                            std::fmax(std::fabs(right.x), std::fabs(right.y))));
    const double slack = kOnPortalUlps * std::numeric_limits<float>::epsilon() * magnitude;
    if (std::fabs(sx * py - sy * px) > slack * std::sqrt(sx * sx + sy * sy)) return false;
    const double along = sx * px + sy * py;
    return along >= 0.0 && along <= sx * sx + sy * sy;
}

bool sameGround(const vector3& a, const vector3& b) { return a.x == b.x && a.y == b.y; }

/// The side of `from` that leads to `to` on the walkable surface (as `prepared` has it, when
/// given), or -1.
int sideTowards(const NavCell& from, const NavCell* to, const NavIslands* prepared) {
    // The link alone rules most sides out; the walkability test runs only on the one it names.
    for (int i = 0; i < 3; ++i) {
        if (from.link(i) != to) continue;
        const bool walkable = prepared != nullptr ? ((prepared->walkableSides(from.index()) >> i) & 1u) != 0
                                                  : walkableNeighbour(from, i) == to;
        if (walkable) return i;
    }
    return -1;
}

void appendCorner(std::vector<vector3>& points, const vector3& corner) {
    // A corner on the point before it (a start placed on a vertex) adds no length and no turn.
    if (!sameGround(points.back(), corner)) points.push_back(corner);
}

}  // namespace

bool pullString(const std::vector<const NavCell*>& corridor, const vector3& start,
                const vector3& end, std::vector<vector3>& points) {
    std::vector<vector3> portals;
    return pullString(corridor, start, end, points, portals);
}

bool pullString(const std::vector<const NavCell*>& corridor, const vector3& start,
                const vector3& end, std::vector<vector3>& points,
                std::vector<vector3>& portalBuffer, const NavIslands* prepared) {
    points.clear();
    portalBuffer.clear();
    if (corridor.empty()) return false;
    for (const NavCell* cell : corridor) {
        if (cell == nullptr) return false;
    }

    // Portals as (left, right) pairs seen walking forward. The cells are clockwise, so leaving a
    // cell through side i has corner i on the left and corner i + 1 on the right.
    portalBuffer.push_back(start);
    portalBuffer.push_back(start);
    for (std::size_t k = 0; k + 1 < corridor.size(); ++k) {
        const int side = sideTowards(*corridor[k], corridor[k + 1], prepared);
        if (side < 0) return false;
        portalBuffer.push_back(corridor[k]->vertex(side));
        portalBuffer.push_back(corridor[k]->vertex((side + 1) % 3));
    }
    portalBuffer.push_back(end);
    portalBuffer.push_back(end);
    pullThroughPortals(portalBuffer, points);
    return true;
}

void pullThroughPortals(const std::vector<vector3>& portalBuffer, std::vector<vector3>& points) {
    points.clear();
    const vector3 start = portalBuffer.front();
    const vector3 end = portalBuffer.back();
    points.push_back(start);
    const std::size_t portalCount = portalBuffer.size() / 2;
    vector3 apex = start, left = start, right = start;
    std::size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    for (std::size_t i = 1; i < portalCount; ++i) {
        const vector3& nextLeft = portalBuffer[2 * i];
        const vector3& nextRight = portalBuffer[2 * i + 1];
        // A start on a portal (up to the rounding of a float point placed there) is already
        // through it: it would open a funnel of half a turn or, by rounding, more, where the turn
        // tests say nothing.
        if (apexIndex == 0 && i + 1 < portalCount && onPortal(apex, nextLeft, nextRight)) {
            continue;
        }

        // The right edge moves in when the new right corner is not right of it. A new right edge
        // on the left edge's line counts as crossing it: the string then runs through the left
        // corner, which gives the same length and one fixed answer for collinear portals.
        if (turn(apex, right, nextRight) >= 0.0) {
            if (sameGround(apex, right) || strictlyRightOf(apex, left, nextRight)) {
                right = nextRight;
                rightIndex = i;
            } else {
                appendCorner(points, left);
                apex = left;
                apexIndex = leftIndex;
                right = left = apex;
                rightIndex = leftIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
        if (turn(apex, left, nextLeft) <= 0.0) {
            if (sameGround(apex, left) || strictlyLeftOf(apex, right, nextLeft)) {
                left = nextLeft;
                leftIndex = i;
            } else {
                appendCorner(points, right);
                apex = right;
                apexIndex = rightIndex;
                right = left = apex;
                rightIndex = leftIndex = apexIndex;
                i = apexIndex;
                continue;
            }
        }
    }
    if (points.size() > 1 && sameGround(points.back(), end)) points.pop_back();
    points.push_back(end);
}

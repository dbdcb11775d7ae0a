// NavDiscFunnel: the funnel over circles, and the tangents and arcs of the path round them.
#include "query/NavDiscFunnel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
/// Arcs are measured between contact points of rounded tangents: an arc this far the wrong way
/// round is an arc of no length.
constexpr double kAngleSlack = 1e-9;

double cross(const NavPoint2& a, const NavPoint2& b) { return a.x * b.y - a.y * b.x; }
double dot(const NavPoint2& a, const NavPoint2& b) { return a.x * b.x + a.y * b.y; }
NavPoint2 minus(const NavPoint2& a, const NavPoint2& b) { return NavPoint2{a.x - b.x, a.y - b.y}; }
bool sameCentre(const NavDiscBend& a, const NavDiscBend& b) { return a.centre.x == b.centre.x && a.centre.y == b.centre.y; }

/// The tangent leaving bend a for bend b, each passed on its side: its unit direction and its
/// contact points. False when the circles overlap (by more than slack) so that there is none,
/// or the centres coincide.
bool tangent(const NavDiscBend& a, const NavDiscBend& b, double slack, NavPoint2& direction, NavPoint2& from,
             NavPoint2& to) {
    const NavPoint2 ab = minus(b.centre, a.centre);
    const double span = std::sqrt(dot(ab, ab));
    if (!(span > 0.0)) return false;
    const double ka = a.side * a.radius, kb = b.side * b.radius;
    const double k = kb - ka;
    double sine = k / span;
    if (std::fabs(k) > span) {
        if (std::fabs(k) - span > slack) return false;
        sine = sine > 0.0 ? 1.0 : -1.0;
    }
    const double cosine = std::sqrt(std::max(0.0, 1.0 - sine * sine));
    const NavPoint2 u{ab.x / span, ab.y / span};
    const NavPoint2 nu{-u.y, u.x};
    direction = NavPoint2{cosine * u.x - sine * nu.x, cosine * u.y - sine * nu.y};
    // The centre of a bend passed on the left lies left of the way, one radius off the contact.
    const NavPoint2 normal{-direction.y, direction.x};
    from = NavPoint2{a.centre.x - ka * normal.x, a.centre.y - ka * normal.y};
    to = NavPoint2{b.centre.x - kb * normal.x, b.centre.y - kb * normal.y};
    return true;
}

/// True when p lies on the portal's segment up to the rounding of a float point placed there.
bool onPortal(const NavPoint2& p, const NavDiscPortal& portal) {
    const NavPoint2 s = minus(portal.left, portal.right), q = minus(p, portal.right);
    const double magnitude = std::max(std::max(std::fabs(p.x), std::fabs(p.y)),
                                      std::max(std::max(std::fabs(portal.left.x), std::fabs(portal.left.y)),
                                               std::max(std::fabs(portal.right.x), std::fabs(portal.right.y))));
    const double slack = 4.0 * std::numeric_limits<float>::epsilon() * magnitude;
    if (std::fabs(cross(s, q)) > slack * std::sqrt(dot(s, s))) return false;
    const double along = dot(s, q);
    return along >= 0.0 && along <= dot(s, s);
}

}  // namespace

bool pullDiscString(const std::vector<NavDiscPortal>& portals, const NavPoint2& start, const NavPoint2& goal,
                    double slack, std::vector<NavDiscBend>& bends) {
    bends.clear();
    const NavDiscBend startBend{start, 0.0, 0};
    bends.push_back(startBend);
    // Portal 0 is the start and the last the goal, each a point at both ends.
    const std::size_t count = portals.size() + 2;
    auto leftOf = [&](std::size_t i) {
        if (i == 0) return startBend;
        if (i + 1 == count) return NavDiscBend{goal, 0.0, 0};
        const NavDiscPortal& p = portals[i - 1];
        return NavDiscBend{p.left, p.leftRadius, 1};
    };
    auto rightOf = [&](std::size_t i) {
        if (i == 0) return startBend;
        if (i + 1 == count) return NavDiscBend{goal, 0.0, 0};
        const NavDiscPortal& p = portals[i - 1];
        return NavDiscBend{p.right, p.rightRadius, -1};
    };
    NavDiscBend apex = startBend, left = startBend, right = startBend;
    std::size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
    bool failed = false;
    // The direction from the apex along its tangent toward b.
    auto towards = [&](const NavDiscBend& b) {
        NavPoint2 direction{0.0, 0.0}, from, to;
        if (!tangent(apex, b, slack, direction, from, to)) failed = true;
        return direction;
    };
    // A direction worked out on first need and kept while neither the apex nor its bend moves.
    struct Way {
        NavPoint2 direction{0.0, 0.0};
        bool known = false;
    };
    Way leftWay, rightWay;
    auto wayOf = [&](Way& way, const NavDiscBend& b) {
        if (!way.known) {
            way.direction = towards(b);
            way.known = true;
        }
        return way.direction;
    };
    // The turn from the way to edge to the way to next: > 0 counter-clockwise. An edge or a bend
    // at the apex itself gives no turn.
    auto turn = [&](Way& edgeWay, const NavDiscBend& edge, Way& nextWay, const NavDiscBend& next) {
        if (sameCentre(apex, edge) || sameCentre(apex, next)) return 0.0;
        return cross(wayOf(edgeWay, edge), wayOf(nextWay, next));
    };
    // next strictly on `rightward`'s side of the way to edge (a way straight back counts).
    auto strictly = [&](Way& edgeWay, const NavDiscBend& edge, Way& nextWay, const NavDiscBend& next,
                        bool rightward) {
        if (sameCentre(apex, edge) || sameCentre(apex, next)) return false;
        const NavPoint2 e = wayOf(edgeWay, edge), n = wayOf(nextWay, next);
        const double t = cross(e, n);
        if (t != 0.0) return rightward ? t < 0.0 : t > 0.0;
        return dot(e, n) < 0.0;
    };
    auto moveApex = [&](const NavDiscBend& to, std::size_t index) {
        if (!sameCentre(bends.back(), to)) bends.push_back(to);
        apex = left = right = to;
        apexIndex = leftIndex = rightIndex = index;
        leftWay.known = rightWay.known = false;
    };
    for (std::size_t i = 1; i < count; ++i) {
        if (failed) return false;
        const NavDiscBend nextLeft = leftOf(i), nextRight = rightOf(i);
        // A start on the first portals is already through them.
        if (apexIndex == 0 && i + 1 < count && onPortal(start, portals[i - 1])) continue;
        Way nextRightWay, nextLeftWay;
        if (turn(rightWay, right, nextRightWay, nextRight) >= 0.0) {
            if (sameCentre(apex, right) || strictly(leftWay, left, nextRightWay, nextRight, true)) {
                right = nextRight;
                rightIndex = i;
                rightWay = nextRightWay;
            } else {
                moveApex(left, leftIndex);
                i = apexIndex;
                continue;
            }
        }
        if (turn(leftWay, left, nextLeftWay, nextLeft) <= 0.0) {
            if (sameCentre(apex, left) || strictly(rightWay, right, nextLeftWay, nextLeft, false)) {
                left = nextLeft;
                leftIndex = i;
                leftWay = nextLeftWay;
            } else {
                moveApex(right, rightIndex);
                i = apexIndex;
                continue;
            }
        }
    }
    if (failed) return false;
    if (bends.size() > 1 && bends.back().centre.x == goal.x && bends.back().centre.y == goal.y) bends.pop_back();
    bends.push_back(NavDiscBend{goal, 0.0, 0});
    return true;
}

namespace {

/// The arc on bend's circle from `arrived` to `leave`, the bend's way round: its start angle
/// and sweep. False when it would turn more than half a turn (a way that wraps round a wall's
/// end so far runs into the wall); an arc a rounding's width the wrong way is one of no length.
bool arcOf(const NavDiscBend& bend, const NavPoint2& arrived, const NavPoint2& leave, double& low, double& sweep) {
    const double in = std::atan2(arrived.y - bend.centre.y, arrived.x - bend.centre.x);
    const double out = std::atan2(leave.y - bend.centre.y, leave.x - bend.centre.x);
    sweep = bend.side > 0 ? out - in : in - out;
    if (sweep < 0.0) sweep += 2.0 * kPi;
    if (sweep > 2.0 * kPi - kAngleSlack) sweep = 0.0;
    low = bend.side > 0 ? in : out;
    return sweep <= kPi;
}

/// A tangent segment between two bends.
struct Leg {
    NavPoint2 leave;
    NavPoint2 at;
};

}  // namespace

bool roundBends(const NavClearance& clearance, std::int32_t piece, std::vector<NavDiscBend>& bends, double r,
                double chordError, std::vector<NavPoint2>& points) {
    points.clear();
    if (bends.empty()) return false;
    const double slack = clearance.slack();
    std::vector<Leg> legs(bends.size() - 1);
    NavPoint2 direction;
    for (std::size_t j = 0; j + 1 < bends.size(); ++j) {
        if (!tangent(bends[j], bends[j + 1], slack, direction, legs[j].leave, legs[j].at)) return false;
    }
    // The arc at bend j between the legs on either side of it has room (a point has no arc).
    auto arcClear = [&](std::size_t j, const NavPoint2& arrived, const NavPoint2& leave) {
        if (bends[j].radius == 0.0) return true;
        double low = 0.0, sweep = 0.0;
        if (!arcOf(bends[j], arrived, leave, low, sweep)) return false;
        return sweep == 0.0 || clearance.arcClearAbout(bends[j].centre, low, sweep, r, piece);
    };
    // A bend at a vertex no wall ends at is where the corridor turned, not the walls: it goes
    // when the way from the bend before it to the one after has room, as the point's path cuts
    // such corners by sight.
    for (std::size_t i = 1; i + 1 < bends.size();) {
        Leg cut;
        if (bends[i].radius == 0.0 && tangent(bends[i - 1], bends[i + 1], slack, direction, cut.leave, cut.at) &&
            clearance.segmentClear(cut.leave, cut.at, r, piece) &&
            arcClear(i - 1, i >= 2 ? legs[i - 2].at : bends[0].centre, cut.leave) &&
            arcClear(i + 1, cut.at, i + 1 < legs.size() ? legs[i + 1].leave : cut.at)) {
            bends.erase(bends.begin() + static_cast<std::ptrdiff_t>(i));
            legs[i - 1] = cut;
            legs.erase(legs.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    // The largest angle between arc points whose chord stays within chordError of the arc.
    const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - chordError / r));
    points.push_back(bends[0].centre);
    for (std::size_t j = 0; j < legs.size(); ++j) {
        const NavDiscBend& bend = bends[j];
        if (j > 0 && bend.radius > 0.0) {
            // The arc from where the way arrived on the circle to where it leaves, its way round.
            double low = 0.0, sweep = 0.0;
            if (!arcOf(bend, legs[j - 1].at, legs[j].leave, low, sweep)) return false;
            if (sweep > 0.0) {
                if (!clearance.arcClearAbout(bend.centre, low, sweep, r, piece)) return false;
                const int pieces = step > 0.0 ? static_cast<int>(std::ceil(sweep / step)) : 1;
                for (int k = 1; k < pieces; ++k) {
                    const int along = bend.side > 0 ? k : pieces - k;
                    const double angle = low + sweep * along / pieces;
                    points.push_back(NavPoint2{bend.centre.x + r * std::cos(angle), bend.centre.y + r * std::sin(angle)});
                }
                points.push_back(legs[j].leave);
            }
        }
        if (!clearance.segmentClear(legs[j].leave, legs[j].at, r, piece)) return false;
        points.push_back(legs[j].at);
    }
    return true;
}

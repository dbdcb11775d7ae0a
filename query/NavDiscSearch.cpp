// NavDiscSearch: placing a disc's ends where it has room, and A* over the tangents between the
// circles about the wall corners.
#include "query/NavDiscSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
/// Angles of contact points are worked out from rounded tangents: a contact this far outside a
/// corner's arc still counts as on it.
constexpr double kAngleSlack = 1e-9;

double cross(const NavPoint2& a, const NavPoint2& b) { return a.x * b.y - a.y * b.x; }
double dot(const NavPoint2& a, const NavPoint2& b) { return a.x * b.x + a.y * b.y; }
NavPoint2 minus(const NavPoint2& a, const NavPoint2& b) { return NavPoint2{a.x - b.x, a.y - b.y}; }
double distance(const NavPoint2& a, const NavPoint2& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

/// The tangent from the circle of radius sa * r about a to the one of radius sb * r about b
/// (a side of 0 is the point itself): a side of +1 puts the centre on the left of the way. False
/// when the circles overlap so that no such tangent exists; else the unit direction, the length
/// and the two contact points.
bool tangent(const NavPoint2& a, int sa, const NavPoint2& b, int sb, double r, double slack, NavPoint2& direction,
             double& length, NavPoint2& from, NavPoint2& to) {
    const NavPoint2 ab = minus(b, a);
    const double span = std::sqrt(dot(ab, ab));
    if (!(span > 0.0)) return false;
    const double k = (sb - sa) * r;
    double sine = k / span;
    if (std::fabs(k) > span) {
        if (std::fabs(k) - span > slack) return false;
        sine = sine > 0.0 ? 1.0 : -1.0;
    }
    const double cosine = std::sqrt(std::max(0.0, 1.0 - sine * sine));
    const NavPoint2 u{ab.x / span, ab.y / span};
    const NavPoint2 nu{-u.y, u.x};
    direction = NavPoint2{cosine * u.x - sine * nu.x, cosine * u.y - sine * nu.y};
    const NavPoint2 normal{-direction.y, direction.x};
    length = span * cosine;
    from = NavPoint2{a.x - sa * r * normal.x, a.y - sa * r * normal.y};
    to = NavPoint2{b.x - sb * r * normal.x, b.y - sb * r * normal.y};
    return true;
}

/// The meeting points of two curves, each an offset segment (from a to b) or a circle (centre
/// a, radius r, b unused), appended to out.
void meet(bool circle1, const NavPoint2& a1, const NavPoint2& b1, bool circle2, const NavPoint2& a2,
          const NavPoint2& b2, double r, std::vector<NavPoint2>& out) {
    if (!circle1 && !circle2) {
        const NavPoint2 d1 = minus(b1, a1), d2 = minus(b2, a2);
        const double denominator = cross(d1, d2);
        if (denominator == 0.0) return;
        const NavPoint2 w = minus(a2, a1);
        const double t = cross(w, d2) / denominator, u = cross(w, d1) / denominator;
        if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) return;
        out.push_back(NavPoint2{a1.x + t * d1.x, a1.y + t * d1.y});
        return;
    }
    if (circle1 && circle2) {
        const NavPoint2 d = minus(a2, a1);
        const double span = std::hypot(d.x, d.y);
        if (!(span > 0.0) || span > 2.0 * r) return;
        const double half = span / 2.0, h = std::sqrt(std::max(0.0, r * r - half * half));
        const NavPoint2 mid{a1.x + d.x / 2.0, a1.y + d.y / 2.0};
        out.push_back(NavPoint2{mid.x - h * d.y / span, mid.y + h * d.x / span});
        out.push_back(NavPoint2{mid.x + h * d.y / span, mid.y - h * d.x / span});
        return;
    }
    const NavPoint2& a = circle1 ? a2 : a1;
    const NavPoint2& b = circle1 ? b2 : b1;
    const NavPoint2& c = circle1 ? a1 : a2;
    const NavPoint2 ab = minus(b, a), ca = minus(a, c);
    const double lengthSquared = dot(ab, ab);
    if (!(lengthSquared > 0.0)) return;
    const double half = dot(ca, ab), constant = dot(ca, ca) - r * r;
    const double discriminant = half * half - lengthSquared * constant;
    if (discriminant < 0.0) return;
    const double root = std::sqrt(discriminant);
    for (const double t : {(-half - root) / lengthSquared, (-half + root) / lengthSquared}) {
        if (t >= 0.0 && t <= 1.0) out.push_back(NavPoint2{a.x + t * ab.x, a.y + t * ab.y});
    }
}

}  // namespace

bool NavDiscSearch::nearestRoom(const NavClearance& clearance, const NavPoint2& q, double r, double maxSnap,
                                std::int32_t piece, const std::function<bool(const NavPoint2&)>& onPiece,
                                NavPoint2& placed) {
    if (clearance.segmentClear(q, q, r, piece)) {
        placed = q;
        return true;
    }
    // A disc wider than the piece's box of walls has room nowhere on it.
    if (r > clearance.widestRoom(piece) + clearance.slack()) return false;
    // The nearest point with room lies on the edge of the free space, which is made of the walls'
    // sides moved in by r and of circles of radius r about their ends; the nearest point of it is
    // the foot of q on one of them or a point where two meet. Only walls within r of that point
    // shape it, so walls within r + d of q give every candidate within d; d doubles until a
    // candidate within d has room, maxSnap is reached or d spans the whole mesh.
    std::vector<NavPoint2> candidates;
    for (double d = r;; d *= 2.0) {
        const double reach = std::min(d, maxSnap);
        clearance.wallsNear(q, r + reach, piece, nearby);
        candidates.clear();
        struct Curve {
            bool circle;
            NavPoint2 a;
            NavPoint2 b;
        };
        std::vector<Curve> curves;
        for (const std::int32_t w : nearby) {
            const NavClearance::Wall& wall = clearance.walls()[w];
            const NavPoint2 a{wall.from.x + r * wall.inward.x, wall.from.y + r * wall.inward.y};
            const NavPoint2 b{wall.to.x + r * wall.inward.x, wall.to.y + r * wall.inward.y};
            curves.push_back(Curve{false, a, b});
            const NavPoint2 ab = minus(b, a);
            const double lengthSquared = dot(ab, ab);
            if (lengthSquared > 0.0) {
                const double t = dot(minus(q, a), ab) / lengthSquared;
                if (t >= 0.0 && t <= 1.0) candidates.push_back(NavPoint2{a.x + t * ab.x, a.y + t * ab.y});
            }
            for (const NavPoint2& v : {wall.from, wall.to}) {
                curves.push_back(Curve{true, v, v});
                const double length = distance(q, v);
                if (length > 0.0) {
                    candidates.push_back(NavPoint2{v.x + r * (q.x - v.x) / length, v.y + r * (q.y - v.y) / length});
                }
            }
        }
        for (std::size_t i = 0; i < curves.size(); ++i) {
            for (std::size_t j = i + 1; j < curves.size(); ++j) {
                meet(curves[i].circle, curves[i].a, curves[i].b, curves[j].circle, curves[j].a, curves[j].b, r,
                     candidates);
            }
        }
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const double length = distance(q, candidates[i]);
            // A radius near the float range makes the curves' meeting points overflow.
            if (std::isfinite(candidates[i].x) && std::isfinite(candidates[i].y) && length <= reach) {
                order.emplace_back(length, i);
            }
        }
        std::sort(order.begin(), order.end());
        for (const auto& entry : order) {
            const NavPoint2& p = candidates[entry.second];
            if (clearance.segmentClear(p, p, r, piece) && onPiece(p)) {
                placed = p;
                return true;
            }
        }
        if (reach >= maxSnap || d > 4.0 * clearance.extent()) return false;
    }
}

std::int32_t NavDiscSearch::nodeOf(const State& s) const {
    const std::int32_t corners = static_cast<std::int32_t>(clear->corners().size());
    if (s.corner >= 0) return s.corner * 2 + (s.side > 0 ? 1 : 0);
    return s.corner == -1 ? 2 * corners : 2 * corners + 1;
}

double NavDiscSearch::angleOnCorner(std::int32_t c, const NavPoint2& p) const {
    const NavClearance::Corner& corner = clear->corners()[c];
    const NavPoint2 m = minus(p, corner.at);
    double a = std::atan2(cross(corner.first, m), dot(corner.first, m));
    // Just clockwise of the first normal is the arc's start, not nearly a whole turn on.
    if (a < -kAngleSlack) a += 2.0 * kPi;
    return a;
}

bool NavDiscSearch::arcTo(const State& s, const NavPoint2& leave, double& sweep, double& lowAngle) const {
    return arcBetween(s, angleOnCorner(s.corner, s.at), angleOnCorner(s.corner, leave), sweep, lowAngle);
}

bool NavDiscSearch::arcBetween(const State& s, double in, double out, double& sweep, double& lowAngle) const {
    const double span = clear->corners()[s.corner].span;
    if (out > span + kAngleSlack) return false;
    sweep = s.side > 0 ? out - in : in - out;
    if (sweep < -kAngleSlack) return false;
    sweep = std::max(sweep, 0.0);
    lowAngle = s.side > 0 ? in : out;
    return true;
}

double NavDiscSearch::arrivalAngle(std::int32_t index) {
    State& s = states[index];
    if (plain) return angleOnCorner(s.corner, s.at);
    if (std::isnan(s.arrival)) s.arrival = angleOnCorner(s.corner, s.at);
    return s.arrival;
}

bool NavDiscSearch::arcAtParent(std::int32_t index, double& sweep, double& lowAngle) {
    const std::int32_t parent = states[index].parent;
    if (plain) return arcTo(states[parent], states[index].leave, sweep, lowAngle);
    if (std::isnan(states[index].arcSweep)) {
        // arcTo's outputs as its callers see them, left at 0 where it stops early.
        double keptSweep = 0.0, keptLow = 0.0;
        const double in = arrivalAngle(parent);
        const bool valid = arcBetween(states[parent], in, angleOnCorner(states[parent].corner, states[index].leave),
                                      keptSweep, keptLow);
        State& s = states[index];
        s.arcSweep = keptSweep;
        s.arcLow = keptLow;
        s.arcValid = valid;
    }
    sweep = states[index].arcSweep;
    lowAngle = states[index].arcLow;
    return states[index].arcValid;
}

const NavDiscSearch::CandidateRange& NavDiscSearch::candidatesOf(std::int32_t corner, int side,
                                                                 const std::vector<std::int32_t>& seen) {
    CandidateRange& range = candidateRanges[static_cast<std::size_t>(corner) * 2 + (side > 0 ? 1 : 0)];
    if (range.first >= 0) return range;
    const std::vector<NavClearance::Corner>& corners = clear->corners();
    const NavClearance::Corner& here = corners[corner];
    const NavPoint2 bound = side > 0 ? here.last : here.first;
    const double slack = clear->slack();
    range.first = static_cast<std::int32_t>(candidates.size());
    // expand's tests in its order, but for the one that depends on where a state arrived.
    for (const std::int32_t c : seen) {
        if (c == corner || corners[c].piece != here.piece) continue;
        for (const int toSide : {1, -1}) {
            NavPoint2 direction, leave, at;
            double length = 0.0;
            if (!tangent(here.at, side, corners[c].at, toSide, radius, slack, direction, length, leave, at)) continue;
            const NavPoint2 normal{-direction.y, direction.x};
            const NavClearance::Corner& to = corners[c];
            const NavPoint2 arriving{-toSide * normal.x, -toSide * normal.y};
            if (cross(to.first, arriving) < -kAngleSlack || cross(arriving, to.last) < -kAngleSlack) continue;
            const NavPoint2 contact{-side * normal.x, -side * normal.y};
            if (side * cross(contact, bound) < -kAngleSlack) continue;
            candidates.push_back(Candidate{leave, at, contact, length, c, static_cast<std::int8_t>(toSide), -1});
        }
    }
    range.count = static_cast<std::int32_t>(candidates.size()) - range.first;
    return range;
}

double NavDiscSearch::firstAngle(std::int32_t c) {
    const NavClearance::Corner& corner = clear->corners()[c];
    if (plain) return std::atan2(corner.first.y, corner.first.x);
    double& kept = firstAngles[static_cast<std::size_t>(c)];
    if (std::isnan(kept)) kept = std::atan2(corner.first.y, corner.first.x);
    return kept;
}

bool NavDiscSearch::arcHasRoom(std::int32_t c, double from, double sweep) const {
    return plain ? clear->arcClearPlain(c, from, sweep, radius, pieceNumber)
                 : clear->arcClear(c, from, sweep, radius, pieceNumber);
}

bool NavDiscSearch::segmentHasRoom(const State& s) {
    if (plain) return clear->segmentClearPlain(s.leave, s.at, radius, pieceNumber);
    if (s.via < 0) return clear->segmentClear(s.leave, s.at, radius, pieceNumber);
    // The segment of a kept tangent is the same for every search at this radius.
    std::int8_t& room = candidates[static_cast<std::size_t>(s.via)].room;
    if (room < 0) room = clear->segmentClear(s.leave, s.at, radius, pieceNumber) ? 1 : 0;
    return room == 1;
}

void NavDiscSearch::push(const State& s) {
    states.push_back(s);
    const double f = s.g + distance(s.at, goalPoint);
    open.push_back(OpenEntry{f, static_cast<std::int32_t>(states.size() - 1)});
    std::push_heap(open.begin(), open.end(), [](const OpenEntry& a, const OpenEntry& b) {
        return a.f > b.f || (a.f == b.f && a.state > b.state);
    });
}

void NavDiscSearch::expand(std::int32_t index) {
    const State here = states[index];
    const std::int32_t from = nodeOf(here);
    const bool onCircle = here.corner >= 0;
    const std::vector<NavClearance::Corner>& corners = clear->corners();
    const NavPoint2 centre = onCircle ? corners[here.corner].at : here.at;
    const int side = onCircle ? here.side : 0;
    const double slack = clear->slack();
    // Where the state arrived on its circle, as a unit vector from the corner, and how far round
    // the corner's arc the way may still go: up to `last` counter-clockwise, `first` clockwise.
    NavPoint2 arrived{0.0, 0.0}, bound{0.0, 0.0};
    if (onCircle) {
        arrived = NavPoint2{(here.at.x - centre.x) / radius, (here.at.y - centre.y) / radius};
        bound = side > 0 ? corners[here.corner].last : corners[here.corner].first;
    }
    auto consider = [&](std::int32_t corner, int toSide, const NavPoint2& target) {
        NavPoint2 direction, leave, at;
        double length = 0.0;
        if (!tangent(centre, side, target, toSide, radius, slack, direction, length, leave, at)) return;
        const NavPoint2 normal{-direction.y, direction.x};
        // Contact points on the arcs, by signs of cross products: every arc spans less than half
        // a turn, so a direction lies on it when it is neither before its start nor past its end.
        if (corner >= 0) {
            const NavClearance::Corner& to = corners[corner];
            const NavPoint2 contact{-toSide * normal.x, -toSide * normal.y};
            if (cross(to.first, contact) < -kAngleSlack || cross(contact, to.last) < -kAngleSlack) return;
        }
        if (onCircle) {
            const NavPoint2 contact{-side * normal.x, -side * normal.y};
            if (side * cross(arrived, contact) < -kAngleSlack || side * cross(contact, bound) < -kAngleSlack) return;
        }
        // The arc's length waits until the state is taken: most states never are.
        State next{at, leave, here.g + length, index, corner, static_cast<std::int8_t>(toSide), !onCircle};
        const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) | static_cast<std::uint32_t>(nodeOf(next));
        if (closed.count(key) != 0 || blockedSegments.count(key) != 0) return;
        push(next);
    };
    // Only corners in sight of this one (or of the start) can end a tangent with room, and the
    // goal only when it sees this corner.
    // The goal as seen from anywhere: a state that reaches it has h = 0 and is taken only when no
    // shorter way is left, so its segment is seldom tested.
    consider(-1, 0, goalPoint);
    const std::vector<std::int32_t>* seen = onCircle ? clear->seenFrom(here.corner) : &startSeen;
    const bool everyCorner = onCircle ? seen == nullptr : startSeesAll;
    if (!plain && onCircle && !everyCorner) {
        // The tangents toward the corners in sight were worked out for this radius before (or
        // are now): only the test against where this state arrived is left, as in consider.
        const CandidateRange range = candidatesOf(here.corner, side, *seen);
        for (std::int32_t k = range.first; k < range.first + range.count; ++k) {
            const Candidate& c = candidates[static_cast<std::size_t>(k)];
            if (side * cross(arrived, c.contact) < -kAngleSlack) continue;
            State next{c.at, c.leave, here.g + c.length, index, c.corner, c.side, false};
            next.via = k;
            const std::uint64_t key =
                (static_cast<std::uint64_t>(from) << 32) | static_cast<std::uint32_t>(nodeOf(next));
            if (closed.count(key) != 0 || blockedSegments.count(key) != 0) continue;
            push(next);
        }
        return;
    }
    if (everyCorner) {
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(corners.size()); ++c) {
            if (c == here.corner || corners[c].piece != pieceNumber) continue;
            consider(c, 1, corners[c].at);
            consider(c, -1, corners[c].at);
        }
        return;
    }
    for (const std::int32_t c : *seen) {
        if (c == here.corner || corners[c].piece != pieceNumber) continue;
        consider(c, 1, corners[c].at);
        consider(c, -1, corners[c].at);
    }
}

bool NavDiscSearch::findShortest(const NavClearance& clearance, std::int32_t piece, const NavPoint2& start,
                                 std::int32_t startCell, const NavPoint2& goal, double r, double chordError,
                                 std::vector<NavPoint2>& points) {
    clear = &clearance;
    pieceNumber = piece;
    radius = r;
    goalPoint = goal;
    states.clear();
    open.clear();
    closed.clear();
    blockedSegments.clear();
    settled.clear();
    expansions = 0;
    points.clear();
    // Tangents are kept for one walls' data and one radius, up to a bound on their memory,
    // checked between searches (the states of a search refer to them).
    constexpr std::size_t kMaxCandidates = std::size_t(1) << 17;
    if (cachedClearance != &clearance || cachedRadius != r || candidates.size() > kMaxCandidates) {
        candidates.clear();
        candidateRanges.assign(2 * clearance.corners().size(), CandidateRange{});
        firstAngles.assign(clearance.corners().size(), std::numeric_limits<double>::quiet_NaN());
        cachedClearance = &clearance;
        cachedRadius = r;
    }

    // In sight with room (the same point included): the segment is the path.
    if (plain ? clearance.segmentClearPlain(start, goal, r, piece) : clearance.segmentClear(start, goal, r, piece)) {
        points.assign({start, goal});
        return true;
    }
    ++stamp;
    startSeesAll = !clearance.markSeen(start, startCell, startMark, stamp, startSeen, windows);
    const std::int32_t startNode = 2 * static_cast<std::int32_t>(clearance.corners().size()) + 1;
    states.push_back(State{start, start, 0.0, -1, -2, 0, true});
    std::int32_t reached = -1;
    expand(0);
    auto later = [](const OpenEntry& a, const OpenEntry& b) { return a.f > b.f || (a.f == b.f && a.state > b.state); };
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const std::int32_t index = open.back().state;
        open.pop_back();
        State s = states[index];
        const State& parent = states[s.parent];
        const std::int32_t before = parent.corner == -2 ? startNode : nodeOf(parent);
        const std::int32_t node = nodeOf(s);
        const std::uint64_t key = (static_cast<std::uint64_t>(before) << 32) | static_cast<std::uint32_t>(node);
        if (closed.count(key) != 0 || blockedSegments.count(key) != 0) continue;
        // Its length was a lower bound without the arc at the parent's corner: with the arc it
        // goes back into the open list, in its place.
        if (!s.exact) {
            double sweep = 0.0, low = 0.0;
            arcAtParent(index, sweep, low);
            states[index].g += r * sweep;
            states[index].exact = true;
            if (sweep > 0.0) {
                open.push_back(OpenEntry{states[index].g + distance(s.at, goal), index});
                std::push_heap(open.begin(), open.end(), later);
                continue;
            }
        }
        // The arc at the parent's corner depends on where the parent arrived, so it is this
        // state's alone; the segment is the same for every state of the key.
        if (parent.corner >= 0) {
            double sweep = 0.0, low = 0.0;
            arcAtParent(index, sweep, low);
            if (sweep > 0.0 && !arcHasRoom(parent.corner, firstAngle(parent.corner) + low, sweep)) {
                continue;
            }
        }
        if (!segmentHasRoom(s)) {
            blockedSegments.insert(key);
            continue;
        }
        // A state is no better than one taken earlier on the same circle that can roll round to
        // it with room for no more length: whatever leaves this one leaves that one as well.
        if (s.corner >= 0) {
            bool dominated = false;
            for (const std::int32_t t : settled[node]) {
                double sweep = 0.0, low = 0.0;
                if (!arcBetween(states[t], arrivalAngle(t), arrivalAngle(index), sweep, low)) continue;
                if (states[t].g + r * sweep > s.g) continue;
                if (sweep == 0.0 || arcHasRoom(s.corner, firstAngle(s.corner) + low, sweep)) {
                    dominated = true;
                    break;
                }
            }
            if (dominated) continue;
        }
        closed.insert(key);
        settled[node].push_back(index);
        ++expansions;
        if (s.corner == -1) {
            reached = index;
            break;
        }
        expand(index);
    }

    const bool found = reached >= 0;
    if (!found) {
        // Unreachable: end at the taken tangent point nearest the goal (the start when none is).
        reached = 0;
        double best = distance(start, goal);
        for (const auto& entry : settled) {
            for (const std::int32_t t : entry.second) {
                const double d = distance(states[t].at, goal);
                if (d < best || (d == best && t < reached)) {
                    best = d;
                    reached = t;
                }
            }
        }
    }
    std::vector<std::int32_t> chain;
    for (std::int32_t i = reached; i >= 0; i = states[i].parent) chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    points.push_back(start);
    // The largest angle between arc points whose chord stays within chordError of the arc.
    const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - chordError / r));
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const State& s = states[chain[i]];
        const State& parent = states[s.parent];
        if (parent.corner >= 0) {
            double sweep = 0.0, low = 0.0;
            arcAtParent(chain[i], sweep, low);
            const NavClearance::Corner& corner = clearance.corners()[parent.corner];
            const double first = firstAngle(parent.corner);
            const int pieces = step > 0.0 ? static_cast<int>(std::ceil(sweep / step)) : 1;
            for (int k = 1; k < pieces; ++k) {
                const int along = parent.side > 0 ? k : pieces - k;
                const double angle = first + low + sweep * along / pieces;
                points.push_back(NavPoint2{corner.at.x + r * std::cos(angle), corner.at.y + r * std::sin(angle)});
            }
            if (sweep > 0.0) points.push_back(s.leave);
        }
        points.push_back(s.at);
    }
    return found;
}

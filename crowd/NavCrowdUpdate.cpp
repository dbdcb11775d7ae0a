// NavCrowdUpdate: one step of the crowd. Replans are decided from the state before the step and
// run in id order; the avoidance pass reads only that state and writes each agent's own new
// velocity; the motion pass then moves each agent on its own. No pass depends on how the slots
// are split between workers, so every worker count gives the same bits.
#include "crowd/NavCrowdCore.h"

#include "crowd/NavOrcaLines.h"
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Slides along walls one motion may make before it stops: enough to follow a wall over several
/// cells and to settle into a corner.
constexpr int kMaxSlides = 8;
/// How near, in radii, an agent must come to the end of a partial route to stop there: a little
/// more than the radius the walls keep it from the edge it ends on.
constexpr float kPartialReach = 1.1f;
/// The shortest step overlapping agents are pushed apart over: a tiny dt must not turn into a
/// huge push.
constexpr float kShortestPushStep = 1.0e-3f;
/// The turn to the right given to the preferred velocity of an agent with neighbours (0.1 rad,
/// about 5.7 degrees, for agents up to about an eighth of the neighbour range wide): agents
/// walking at each other all keep to their right and pass, and a ring of agents pressing on one
/// point turns into a roundabout instead of a standstill.
constexpr float kStandoffCos = 0.9950042f;
constexpr float kStandoffSin = 0.09983342f;
/// A wider agent turns by the angle whose sine is this many of its radii over the neighbour range,
/// up to about 0.5 rad (on the peers' circle of 250 agents of radius 1.5 it keeps them apart and
/// gets them through the middle sooner).
constexpr float kStandoffAside = 0.75f;
constexpr float kStandoffMostSin = 0.48f;
/// An agent that waits steps aside for a walker that comes within this many times their summed
/// radii and has it ahead, at this part of its speed: avoidance alone would let a crowd that
/// has arrived stand as a wall between a walker and its target.
constexpr float kMakeWayReach = 1.25f;
constexpr float kMakeWaySpeed = 0.5f;
constexpr float kMakeWayRetreat = 0.5f;
/// The part of a pinch's width an agent keeps from each of its sides: a little under half, so
/// that the middle is free of both.
constexpr float kPinchShare = 0.49f;
/// The part of the squared clearance a shortcut may lose to rounding.
constexpr float kBodyPassSlack = 0.98f;
/// Below this |cross| of their normals two walls that meet run on in one straight line.
constexpr float kStraightWall = 1.0e-3f;
/// Within this many radii of its goal an agent steps straight for it, without the turn.
constexpr float kStandoffFreeRadii = 2.0f;
/// Within this many radii of a corner an agent that sees the corner after it skips to that one.
constexpr float kShortcutRadii = 3.0f;
/// The stretch toward the next corner a moved agent checks for walls.
constexpr float kSightRange = 8.0f;
/// How far a motion that would overflow is taken instead: past every level's size.
constexpr float kLongestMotion = 1.0e30f;
/// The share of avoiding each other that the one who gives way takes on (hasWayOver); the other
/// takes the rest.
constexpr float kGiveWayShare = 0.65f;
/// An agent looks for a free spot next to the agents covering its target once it is within this
/// part of the neighbour range of the target: they are then among its neighbours.
constexpr float kSpotSearchRange = 0.5f;
/// The gap, in radii of the agent, left between it and the agents next to its spot: avoidance
/// keeps bodies a hair apart, and a spot right at contact would never be reached.
constexpr float kSpotGap = 0.05f;
/// Within this many radii of its goal an agent stalled against an arrived one counts as arrived.
constexpr float kCrowdedGoalRadii = 3.0f;
/// How near, in radii, an agent must come to a spot next to others to stop there; the spot moves
/// as the others are pushed, so it is met only approximately.
constexpr float kSpotReach = 0.5f;
/// The blocked rule's replans per update: at least this many, and one per this many agents.
constexpr std::size_t kLeastBlockedReplans = 16;
constexpr std::size_t kAgentsPerBlockedReplan = 1000;
/// The least shrinking, in radii, of the route left that counts as coming closer.
constexpr float kProgressRadii = 0.1f;
/// The parts of a wayKey: the driven flag, and the rank with the priority below it.
constexpr unsigned kDrivenKey = 1u << 10;
constexpr unsigned kRankAndPriority = kDrivenKey - 1u;
/// The wall index is rebuilt smaller once the reach needed falls below this part of its own:
/// removing a fast or wide agent frees its walls without a rebuild for every small change.
constexpr float kShrinkWallReach = 0.5f;

vector2 ground(const vector3& p) { return vector2(p.x, p.y); }

/// Which point of the wall is nearest p: 1 its first end, 2 its second, 0 one between them.
std::uint8_t nearestEnd(const vector2& p, const NavWall& wall) {
    const vector2 ab = wall.pointB - wall.pointA;
    const float along = dot(p - wall.pointA, ab);
    if (!(along > 0.0f)) return 1;
    if (!(along < ab.lengthSquared())) return 2;
    return 0;
}

bool isFinite(const vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

/// Where a look from p toward a corner ends: the corner, or the end of the first kSightRange of
/// the way to a farther one. A wall beyond is met, and the route mended, when the agent comes
/// nearer; a look over the whole way would walk the surface up to the far end of a level.
vector2 sightEnd(const vector2& p, const vector2& corner) {
    const vector2 toCorner = corner - p;
    const float distance = toCorner.length();
    if (distance > kSightRange) return p + toCorner * (kSightRange / distance);
    return corner;
}

}  // namespace

float NavCrowdCore::neededWallReach() const {
    float reach = 0.0f;
    for (std::size_t slot = 0; slot < ids_.size(); ++slot) {
        float speed = speeds[slot];
        // A driven agent walks at its own velocity, whatever its speed.
        if (driven[slot] != 0) speed = std::max(speed, driveVelocities[slot].length());
        reach = std::max(reach, settings_.wallTimeHorizon * speed + radii[slot]);
    }
    return reach;
}

bool NavCrowdCore::isWalking(std::size_t slot) const {
    return states[slot] == NavCrowdState::Moving || states[slot] == NavCrowdState::Blocked;
}

int NavCrowdCore::wayRank(std::size_t slot) const {
    // One walking back to the spot it was pushed off still waits, as far as others go.
    if (returning[slot] != 0) return 0;
    if (states[slot] == NavCrowdState::Moving) return 2;
    if (states[slot] == NavCrowdState::Blocked) return 1;
    return 0;
}

std::uint16_t NavCrowdCore::wayKey(std::size_t slot) const {
    return static_cast<std::uint16_t>((driven[slot] != 0 ? kDrivenKey : 0u) |
                                      static_cast<unsigned>(wayRank(slot)) << 8 | priorities[slot]);
}

bool NavCrowdCore::hasWayOver(std::uint16_t ownKey, std::uint16_t otherKey, bool lowerSlot) {
    // Rank above priority in the key, so one comparison orders both.
    const unsigned key = ownKey & kRankAndPriority, other = otherKey & kRankAndPriority;
    if (key != other) return key > other;
    // Two that are stuck on each other: the lower id (the lower slot) goes first, so that one of
    // them does.
    return key >> 8 == 1 && lowerSlot;
}

bool NavCrowdCore::hasWayOver(std::size_t slot, std::size_t other) const {
    return hasWayOver(wayKeys[slot], wayKeys[other], slot < other);
}

float NavCrowdCore::avoidanceShare(std::uint16_t ownKey, std::uint16_t otherKey, bool lowerSlot) {
    // A driven agent keeps its velocity; the others take all of the avoidance.
    if ((otherKey & kDrivenKey) != 0) return 1.0f;
    if (hasWayOver(ownKey, otherKey, lowerSlot)) return 1.0f - kGiveWayShare;
    if (hasWayOver(otherKey, ownKey, !lowerSlot)) return kGiveWayShare;
    return 0.5f;
}

void NavCrowdCore::update(float dt, NavWorkerPool& pool) {
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    {
        // A caller's stop check may end the update only while routes are planned (below): each
        // route is whole, and those not yet planned are planned by the next update. What comes
        // before and after (the wall index, the step) must finish once begun.
        NavWorkerPool::NoStop whole;
        if (relocationPending || mesh.version() != seenMeshVersion) {
            adoptMeshChange(pool);
        } else {
            const float needed = neededWallReach();
            // The first update, an agent that reaches further than the index, or one fewer that
            // reached far (the index shrinks with it).
            if (wallIndex.cellCount() != mesh.cellCount() || wallIndex.reach() < needed ||
                needed < kShrinkWallReach * wallIndex.reach()) {
                wallIndex.build(mesh, needed, pool);
            }
        }
    }
    const std::size_t count = ids_.size();

    // Replans, decided before anything moves: a route planned on an older mesh, a walker that
    // lost sight of its next corner in the last step, or one the blocked rule sends round.
    replanSlots.clear();
    for (std::size_t slot = 0; slot < count; ++slot) {
        const NavRouteStatus status = routeStatuses[slot];
        if (status != NavRouteStatus::Complete && status != NavRouteStatus::Partial) continue;
        if (routeVersions[slot] != meshVersion || (isWalking(slot) && sightLost[slot] != 0)) {
            replanSlots.push_back(static_cast<std::uint32_t>(slot));
        }
    }
    // The blocked rule's replans share a budget: in a jam of thousands each would replan every
    // blockedAfter seconds, most to the route it has. They are taken in turn from where the
    // last update stopped, so that every blocked agent gets its replan within a few updates.
    const std::size_t budget = std::max(kLeastBlockedReplans, count / kAgentsPerBlockedReplan);
    std::size_t granted = 0;
    for (std::size_t k = 0; k < count && granted < budget; ++k) {
        const std::size_t slot = (blockedCursor + k) % count;
        const NavRouteStatus status = routeStatuses[slot];
        if (status != NavRouteStatus::Complete && status != NavRouteStatus::Partial) continue;
        if (routeVersions[slot] != meshVersion || !isWalking(slot) || sightLost[slot] != 0 ||
            blockedReplan[slot] == 0) {
            continue;
        }
        replanSlots.push_back(static_cast<std::uint32_t>(slot));
        ++granted;
        if (granted == budget) blockedCursor = (slot + 1) % count;
    }
    std::sort(replanSlots.begin(), replanSlots.end());
    if (!replanSlots.empty()) {
        pool.run(replanSlots.size(), [this](std::size_t begin, std::size_t end, unsigned worker) {
            for (std::size_t k = begin; k < end; ++k) {
                planRoute(replanSlots[k], worker);
                startRoute(replanSlots[k]);
            }
        });
        plannerCallCount += replanSlots.size();
    }
    NavWorkerPool::NoStop whole;

    if (scratches.size() < pool.workerCount()) scratches.resize(pool.workerCount());
    newVelocities.resize(count);
    wayKeys.resize(count);
    for (std::size_t slot = 0; slot < count; ++slot) wayKeys[slot] = wayKey(slot);
    // Buckets half the range wide: the buckets read then cover little more than the range's disc.
    grid.build(positions_, 0.5f * settings_.neighbourRange);
    views.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t slot = grid.slotInOrder(k);
        views[k] = NeighbourView{ground(positions_[slot]), ground(velocities_[slot]), radii[slot], wayKeys[slot]};
    }
    // Both passes visit the agents in the grid's order, neighbours after each other, so that they
    // read the same cells and walls while those are still cached; each slot's result is its own,
    // so the order changes no bits.
    pool.run(count, [this, dt](std::size_t begin, std::size_t end, unsigned worker) {
        for (std::size_t k = begin; k < end; ++k) avoid(grid.slotInOrder(k), dt, scratches[worker]);
    });
    pool.run(count, [this, dt](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t k = begin; k < end; ++k) move(grid.slotInOrder(k), dt);
    });
}

vector2 NavCrowdCore::preferredVelocity(std::size_t slot, float dt) {
    if (driven[slot] != 0) return driveVelocities[slot];
    const NavCrowdState state = states[slot];
    // Every state but Idle has a route with at least one steering point.
    if (state == NavCrowdState::Idle) return vector2(0.0f, 0.0f);
    const vector2 p = ground(positions_[slot]);
    const float speed = speeds[slot];
    Heading& heading = headings[slot];
    const std::vector<vector2>& points = steering[slot];
    if (!isWalking(slot)) {
        if (heading.next != heading.last) headFor(slot, heading.last);
    } else {
        // A corner counts as passed once it lies within this step's reach; the reach is capped
        // at the radius so that a long step does not cut a corner it should walk around.
        const float reach = std::max(std::min(speed * dt, radii[slot]), settings_.arrivalDistance);
        // Near a corner, one that others crowd need not be touched: once the corner after it is
        // in sight the agent heads there.
        const float shortcut = reach + kShortcutRadii * radii[slot];
        while (heading.next < heading.last) {
            const float d = (heading.point - p).lengthSquared();
            if (d <= reach * reach) {
                headFor(slot, heading.next + 1);
            } else if (d <= shortcut * shortcut && cells[slot] != nullptr &&
                       canSeeOnSurface(cells[slot], p, sightEnd(p, points[heading.next + 1]),
                                       settings_.arrivalDistance) &&
                       bodyPasses(slot, p, sightEnd(p, points[heading.next + 1]))) {
                headFor(slot, heading.next + 1);
            } else {
                break;
            }
        }
    }
    // On the last stretch the agent heads for its goal: the route's end, or the spot it holds
    // or takes next to the agents covering its target.
    const vector2 aim = heading.next == heading.last ? goals[slot] : heading.point;
    const vector2 toGoal = aim - p;
    const float distance = toGoal.length();
    if (!(distance > 0.0f)) return vector2(0.0f, 0.0f);
    // Never further than the corner in one step: the agent lands on it rather than past it.
    const float wanted = std::min(speed, distance / dt);
    return toGoal * (wanted / distance);
}

void NavCrowdCore::chooseGoal(std::size_t slot, WorkerScratch& scratch) {
    const vector2 target = ground(targets[slot]);
    const vector2 p = ground(positions_[slot]);
    const float radius = radii[slot];
    const float gap = kSpotGap * radius;
    const float toTarget = (target - p).length();
    // The discs a spot must keep out of: agents that stand (arrived or stopped short), and
    // walkers bound for about the same point that are nearer to it (ties by id), who take it.
    std::vector<vector2>& centres = scratch.spots;
    std::vector<float>& reaches = scratch.reaches;
    centres.clear();
    reaches.clear();
    bool covered = false;
    for (const NavNeighbour& neighbour : scratch.neighbours) {
        const std::size_t other = neighbour.slot;
        vector2 q = ground(positions_[other]);
        const float reach = radius + radii[other] + gap;
        bool blocks = states[other] == NavCrowdState::Arrived || states[other] == NavCrowdState::Partial;
        if (!blocks && isWalking(other) && driven[other] == 0 &&
            routeStatuses[other] == NavRouteStatus::Complete) {
            // It will stand on its own target, so that is the disc kept clear for it. (Whether
            // it has a spot of its own instead is this update's choice, not read here: the
            // choices of one pass must not depend on each other.)
            const vector2 theirTarget = ground(targets[other]);
            const float shared = (theirTarget - target).length();
            const float theirs = (target - q).length();
            blocks = shared < radius + radii[other] &&
                     (theirs < toTarget || (theirs == toTarget && ids_[other] < ids_[slot]));
            q = theirTarget;
        }
        if (!blocks) continue;
        centres.push_back(q);
        reaches.push_back(reach);
        if ((q - target).lengthSquared() < reach * reach) covered = true;
    }
    if (!covered) {
        goals[slot] = steering[slot].back();
        goalIsTarget[slot] = 1;
        return;
    }
    // The nearest point outside a union of discs is the target itself, the point of one circle
    // nearest it, or where two circles cross: every candidate, nearest first.
    std::vector<vector2>& candidates = scratch.candidates;
    candidates.clear();
    const std::size_t n = centres.size();
    for (std::size_t a = 0; a < n; ++a) {
        vector2 out = target - centres[a];
        // A disc centred on the target (one kept for the agent that takes it) is left on the
        // side this agent comes from: every point of its circle is equally near the target.
        if (out.isZero()) out = p - target;
        out.normalize();
        if (out.isZero()) out = vector2(ids_[slot] % 2 == 0 ? 1.0f : -1.0f, 0.0f);
        candidates.push_back(centres[a] + out * reaches[a]);
        for (std::size_t b = a + 1; b < n; ++b) {
            const vector2 ab = centres[b] - centres[a];
            const float d = ab.length();
            if (!(d > 0.0f) || d >= reaches[a] + reaches[b] || d <= std::fabs(reaches[a] - reaches[b])) continue;
            const float along = (d * d + reaches[a] * reaches[a] - reaches[b] * reaches[b]) / (2.0f * d);
            const float across = std::sqrt(std::max(reaches[a] * reaches[a] - along * along, 0.0f));
            const vector2 u = ab / d;
            const vector2 mid = centres[a] + u * along;
            const vector2 side(-u.y, u.x);
            candidates.push_back(mid + side * across);
            candidates.push_back(mid - side * across);
        }
    }
    // Nearest the target first, of equally near ones the one nearest the agent.
    std::stable_sort(candidates.begin(), candidates.end(), [&target, &p](const vector2& l, const vector2& r) {
        const float dl = (l - target).lengthSquared(), dr = (r - target).lengthSquared();
        if (dl != dr) return dl < dr;
        return (l - p).lengthSquared() < (r - p).lengthSquared();
    });
    const NavCell* endCell = endCells[slot];
    for (const vector2& c : candidates) {
        bool free = true;
        for (std::size_t a = 0; a < n && free; ++a) {
            // A hair inside a circle still counts as on it: the candidates lie on circles.
            const float limit = reaches[a] * (1.0f - 1.0e-4f);
            free = (c - centres[a]).lengthSquared() >= limit * limit;
        }
        if (!free || endCell == nullptr) continue;
        bool clear = true;
        const NavWall* const wallsEnd = wallIndex.end(*endCell);
        for (const NavWall* wall = wallIndex.begin(*endCell); wall != wallsEnd && clear; ++wall) {
            clear = !NavWallIndex::faces(*wall, c, radius);
        }
        if (!clear) continue;
        if (!canSeeOnSurface(endCell, target, c, settings_.arrivalDistance)) continue;
        goals[slot] = c;
        goalIsTarget[slot] = 0;
        return;
    }
    // No free spot in reach: the agent keeps to its target, and the blocked rule takes over.
    goals[slot] = steering[slot].back();
    goalIsTarget[slot] = 1;
}

bool NavCrowdCore::bodyPasses(std::size_t slot, const vector2& from, const vector2& to) const {
    const float radius = radii[slot];
    const NavWall* const wallsEnd = wallIndex.end(*cells[slot]);
    for (const NavWall* wall = wallIndex.begin(*cells[slot]); wall != wallsEnd; ++wall) {
        if (dot(from - wall->pointA, wall->outwardNormal) > 0.0f) continue;
        // Never nearer a wall than the radius, or than the agent already stands from it. The
        // centre line crosses no wall (the sight test said so), so the ends give the distance.
        const float own = segmentDistanceSquared(from, wall->pointA, wall->pointB);
        const float keep = std::min(radius * radius, own) * kBodyPassSlack;
        if (segmentDistanceSquared(to, wall->pointA, wall->pointB) < keep ||
            segmentDistanceSquared(wall->pointA, from, to) < keep ||
            segmentDistanceSquared(wall->pointB, from, to) < keep) {
            return false;
        }
    }
    return true;
}

vector2 NavCrowdCore::makeWay(std::size_t slot, const vector2& preferred, float speed,
                              const WorkerScratch& scratch) const {
    const vector2 p = ground(positions_[slot]);
    vector2 aside(0.0f, 0.0f);
    for (const NavNeighbour& neighbour : scratch.neighbours) {
        const std::size_t other = neighbour.slot;
        if (!isWalking(other) || !hasWayOver(other, slot)) continue;
        const float contact = kMakeWayReach * (radii[slot] + radii[other]);
        if (!(neighbour.distanceSquared < contact * contact)) continue;
        // The way the walker goes: to its target (its heading is this update's to change). One
        // whose target lies beyond this agent passes; one bound for about this spot stops next
        // to it, and is not made way for.
        const vector2 q = ground(positions_[other]);
        vector2 way = driven[other] != 0 ? driveVelocities[other] : ground(targets[other]) - q;
        const vector2 offset = p - q;
        if (driven[other] == 0) {
            const float beyond = dot(ground(targets[other]) - p, way);
            const float stopsBy = radii[slot] + radii[other];
            if (!(beyond > 0.0f) || (ground(targets[other]) - p).lengthSquared() < stopsBy * stopsBy) continue;
        }
        way.normalize();
        const float ahead = dot(offset, way);
        if (!(ahead > 0.0f)) continue;
        // Off its line, to the side this agent already stands on (a fixed one when right on it),
        // and a little ahead of it: where a passage has no room at the side, backing away.
        vector2 side = offset - way * ahead;
        side.normalize();
        if (side.isZero()) side = ids_[slot] > ids_[other] ? vector2(-way.y, way.x) : vector2(way.y, -way.x);
        aside += side + way * kMakeWayRetreat;
    }
    if (aside.isZero()) return preferred;
    aside.normalize();
    return aside * (kMakeWaySpeed * speed);
}

void NavCrowdCore::avoid(std::size_t slot, float dt, WorkerScratch& scratch) {
    if (cells[slot] == nullptr) {
        preferredVelocity(slot, dt);
        newVelocities[slot] = vector2(0.0f, 0.0f);
        return;
    }
    const vector2 p = ground(positions_[slot]);
    const vector2 ownVelocity = ground(velocities_[slot]);
    const float radius = radii[slot];
    float speed = speeds[slot];
    if (driven[slot] != 0) speed = std::max(speed, driveVelocities[slot].length());

    grid.findNeighbours(static_cast<std::uint32_t>(slot), positions_, settings_.neighbourRange,
                        settings_.floorSeparation, settings_.maxNeighbours, scratch.neighbours);
    vector2 preferred = preferredVelocity(slot, dt);
    crowdedGoal[slot] = 0;
    if (isWalking(slot) && driven[slot] == 0 && routeStatuses[slot] == NavRouteStatus::Complete) {
        // Near the goal with an arrived agent touching it on the goal's side: the way in may be
        // shut by those already there, which the blocked rule then takes as arrival.
        const vector2 toGoal = goals[slot] - p;
        const float near = kCrowdedGoalRadii * radius;
        if (toGoal.lengthSquared() <= near * near) {
            for (const NavNeighbour& neighbour : scratch.neighbours) {
                const std::size_t other = neighbour.slot;
                if (states[other] != NavCrowdState::Arrived) continue;
                const float touch = (radius + radii[other]) * (1.0f + kSpotGap);
                const vector2 offset = ground(positions_[other]) - p;
                if (neighbour.distanceSquared <= touch * touch && dot(offset, toGoal) > 0.0f) {
                    crowdedGoal[slot] = 1;
                    break;
                }
            }
        }
    }
    if (isWalking(slot) && driven[slot] == 0 && routeStatuses[slot] == NavRouteStatus::Complete) {
        const float near = kSpotSearchRange * settings_.neighbourRange;
        if ((ground(targets[slot]) - p).lengthSquared() <= near * near) {
            chooseGoal(slot, scratch);
            // A spot in sight is walked to straight: the corners before it may lie under the
            // very agents that cover the target.
            Heading& heading = headings[slot];
            if (goalIsTarget[slot] == 0 && heading.next < heading.last &&
                canSeeOnSurface(cells[slot], p, goals[slot], settings_.arrivalDistance)) {
                headFor(slot, heading.last);
            }
            preferred = preferredVelocity(slot, dt);
        }
    }

    if (wayRank(slot) < 2 && driven[slot] == 0) preferred = makeWay(slot, preferred, speed, scratch);

    std::vector<NavOrcaLine>& lines = scratch.lines;
    lines.clear();
    const float wallRange = settings_.wallTimeHorizon * speed + radius;
    std::vector<FacedWall>& faced = scratch.walls;
    std::vector<const NavWall*>& kept = scratch.keptWalls;
    faced.clear();
    kept.clear();
    const NavWall* const wallsEnd = wallIndex.end(*cells[slot]);
    for (const NavWall* wall = wallIndex.begin(*cells[slot]); wall != wallsEnd; ++wall) {
        if (!NavWallIndex::faces(*wall, p, wallRange)) continue;
        faced.push_back(FacedWall{wall, nearestEnd(p, *wall)});
    }
    for (const FacedWall& candidate : faced) {
        // The end of one side of a wall that goes on past it: the side it goes on along is
        // nearer and bounds the velocity already; the end's own line, slanted across the way
        // along the wall, would only slow an agent that walks along a wall made of many sides.
        if (candidate.end != 0) {
            const vector2& end = candidate.end == 1 ? candidate.wall->pointA : candidate.wall->pointB;
            bool continued = false;
            for (const FacedWall& other : faced) {
                if (other.end != 0) continue;
                const NavWall& w = *other.wall;
                const bool shares = (w.pointA.x == end.x && w.pointA.y == end.y) ||
                                    (w.pointB.x == end.x && w.pointB.y == end.y);
                // Only a straight continuation: at a bend the end is a corner to keep clear of.
                if (shares && std::fabs(cross2(w.outwardNormal, candidate.wall->outwardNormal)) < kStraightWall &&
                    dot(w.outwardNormal, candidate.wall->outwardNormal) > 0.0f) {
                    continued = true;
                    break;
                }
            }
            if (continued) continue;
        }
        kept.push_back(candidate.wall);
    }
    // A passage narrower than the body (the surface's own pinch, which a route of corners does
    // not know of): the agent keeps only half its width from each side, so that it can pass
    // through the middle instead of being held by walls it cannot all clear. The width is that
    // of the narrowest pair of walls that face each other within the agent's wall range, so that
    // the agent is let in before it stands in the pinch.
    float wallRadius = radius;
    for (std::size_t a = 0; a < kept.size(); ++a) {
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            const NavWall& wa = *kept[a];
            const NavWall& wb = *kept[b];
            // Facing each other: their outward normals more than 120 degrees apart.
            if (!(dot(wa.outwardNormal, wb.outwardNormal) < -0.5f)) continue;
            const float width = std::sqrt(std::min({segmentDistanceSquared(wa.pointA, wb.pointA, wb.pointB),
                                                    segmentDistanceSquared(wa.pointB, wb.pointA, wb.pointB),
                                                    segmentDistanceSquared(wb.pointA, wa.pointA, wa.pointB),
                                                    segmentDistanceSquared(wb.pointB, wa.pointA, wa.pointB)}));
            wallRadius = std::min(wallRadius, kPinchShare * width);
        }
    }
    for (const NavWall* wall : kept) {
        lines.push_back(wallAvoidanceLine(p, wallRadius, wall->pointA, wall->pointB, wall->outwardNormal,
                                          settings_.wallTimeHorizon));
    }
    const std::size_t wallCount = lines.size();

    const float pushStep = std::max(dt, kShortestPushStep);
    // An agent that stops at its goal within the time horizon need only avoid what it would meet
    // before then: the full horizon would count the agents beyond its goal as in its way.
    float horizon = settings_.timeHorizon;
    if (isWalking(slot) && driven[slot] == 0 && headings[slot].next == headings[slot].last && speed > 0.0f) {
        const float stopsIn = (goals[slot] - p).length() / speed;
        horizon = std::max(std::min(horizon, stopsIn), pushStep);
    }
    // A driven agent goes where it is driven, along the walls; the others keep clear of it.
    if (driven[slot] != 0) scratch.neighbours.clear();
    const std::uint16_t ownKey = wayKeys[slot];
    for (const NavNeighbour& neighbour : scratch.neighbours) {
        const std::size_t other = neighbour.slot;
        const NeighbourView& view = views[neighbour.entry];
        // Agents on the same spot part along x, the higher id (the higher slot) toward +x.
        const vector2 apart(slot > other ? 1.0f : -1.0f, 0.0f);
        lines.push_back(agentAvoidanceLine(view.position - p, ownVelocity - view.velocity, ownVelocity,
                                           radius + view.radius, horizon, pushStep, apart,
                                           avoidanceShare(ownKey, view.wayKey, slot < other)));
    }
    // Not on the last few radii to the goal, though: there the turn would make the agent circle
    // its target instead of stepping onto it.
    const Heading& heading = headings[slot];
    const vector2 aim = heading.next == heading.last ? goals[slot] : heading.point;
    const float settling = kStandoffFreeRadii * radius;
    const bool settlingDown = isWalking(slot) && driven[slot] == 0 && heading.next == heading.last &&
                              (aim - p).lengthSquared() <= settling * settling;
    if (!scratch.neighbours.empty() && !settlingDown) {
        // A wide agent turns further: it must step aside by most of its radius within the range
        // it sees the others in to pass one that comes at it.
        float turnSin = kStandoffSin, turnCos = kStandoffCos;
        const float wide = kStandoffAside * radius / settings_.neighbourRange;
        if (wide > kStandoffSin) {
            turnSin = std::min(wide, kStandoffMostSin);
            turnCos = std::sqrt(1.0f - turnSin * turnSin);
        }
        preferred = vector2(preferred.x * turnCos + preferred.y * turnSin,
                            preferred.y * turnCos - preferred.x * turnSin);
    }
    vector2 chosen =
        solveOrcaVelocity(lines.data(), lines.size(), wallCount, speed, preferred, scratch.solver);
    if (!isFinite(chosen)) chosen = vector2(0.0f, 0.0f);
    const float acceleration = maxAccelerations[slot];
    if (acceleration < std::numeric_limits<float>::infinity()) {
        // The change of velocity capped, in its own direction, at what the agent can do in dt.
        const vector2 change = chosen - ownVelocity;
        const float limit = acceleration * dt;
        const float length = change.length();
        if (length > limit) chosen = ownVelocity + change * (limit / length);
        if (!isFinite(chosen)) chosen = ownVelocity;
    }
    newVelocities[slot] = chosen;
}

void NavCrowdCore::move(std::size_t slot, float dt) {
    const NavCell* startCell = cells[slot];
    if (startCell == nullptr) {
        velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    const vector2 velocity = newVelocities[slot];
    vector2 motion = velocity * dt;
    if (!isFinite(motion)) {
        motion = velocity;
        motion.normalize();
        motion *= kLongestMotion;
    }
    const NavSurfaceMove moved =
        walkOnSurface(startCell, ground(positions_[slot]), motion, velocity, kMaxSlides);
    if (!isFinite(moved.position) || !isFinite(moved.velocity)) {
        // A cell whose sides are too short to have normals (under about 1e-19) holds the whole
        // plane in its column, so a walk in it can run past the float range: the agent stays.
        velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    vector3 placed(moved.position.x, moved.position.y, 0.0f);
    moved.cell->mapHeight(placed);
    positions_[slot] = placed;
    cells[slot] = moved.cell;
    velocities_[slot] = vector3(moved.velocity.x, moved.velocity.y, 0.0f);

    if (driven[slot] != 0) return;
    if (states[slot] == NavCrowdState::Arrived) {
        // Pushed off its spot by more than its arrival radius, it walks back, on a route from
        // where it now stands.
        const float hold = arrivalRadii[slot] < 0.0f ? radii[slot] : arrivalRadii[slot];
        if ((goals[slot] - moved.position).lengthSquared() > hold * hold) {
            returning[slot] = 1;
            const vector3 end = routes[slot].back();
            if (routeStatuses[slot] == NavRouteStatus::Complete &&
                canSeeOnSurface(moved.cell, moved.position, ground(end), settings_.arrivalDistance)) {
                // The target in sight: the straight way back is the route a planner would give,
                // without asking it (in a crowd that jostles those who have arrived, that would
                // be a search per push).
                routes[slot].assign({placed, end});
                plannedComplete[slot] = 1;
                startRoute(slot);
            } else {
                states[slot] = NavCrowdState::Moving;
                sightLost[slot] = 1;
            }
        }
        return;
    }
    if (!isWalking(slot)) return;
    const Heading& heading = headings[slot];
    const float arrival = settings_.arrivalDistance;
    const vector2 goal = heading.next == heading.last ? goals[slot] : heading.point;
    const float distanceSquared = (goal - moved.position).lengthSquared();
    if (heading.next == heading.last) {
        if (goalIsTarget[slot] == 0) {
            // A spot next to the agents covering the target: it stops where it stands, and
            // holds that.
            const float reach = std::max(kSpotReach * radii[slot], arrival);
            if (distanceSquared <= reach * reach) {
                velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
                goals[slot] = moved.position;
                states[slot] = NavCrowdState::Arrived;
                returning[slot] = 0;
                return;
            }
        } else if (distanceSquared <= arrival * arrival) {
            // Put exactly on the route's end, the target itself for a complete route.
            positions_[slot] = routes[slot].back();
            cells[slot] = endCells[slot];
            velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
            states[slot] = routeStatuses[slot] == NavRouteStatus::Complete ? NavCrowdState::Arrived
                                                                            : NavCrowdState::Partial;
            returning[slot] = 0;
            return;
        }
        // A partial route ends at the point of the agent's piece nearest its target, which is
        // nearly always on the piece's edge: the walls keep the agent its radius away from it.
        // Once it is about that close and can hardly move on, it stops where it stands, and
        // that spot becomes the end it keeps to.
        const float reach = kPartialReach * radii[slot] + arrival;
        const bool stalled = (velocity * dt).lengthSquared() <= arrival * arrival;
        if (routeStatuses[slot] == NavRouteStatus::Partial && distanceSquared <= reach * reach && stalled) {
            velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
            steering[slot][heading.last] = moved.position;
            headings[slot].point = moved.position;
            goals[slot] = moved.position;
            states[slot] = NavCrowdState::Partial;
            return;
        }
    }
    // Coming closer: the route left shrinks by a tenth of a radius at least within blockedAfter
    // seconds, else the agent reports Blocked and is sent round by a replan.
    const float left = std::sqrt(distanceSquared) + heading.remaining;
    const float progress = std::max(kProgressRadii * radii[slot], arrival);
    if (left < bestRemaining[slot] - progress) {
        bestRemaining[slot] = left;
        stalledFor[slot] = 0.0f;
        states[slot] = NavCrowdState::Moving;
    } else {
        stalledFor[slot] += dt;
        if (stalledFor[slot] >= settings_.blockedAfter && crowdedGoal[slot] != 0 &&
            states[slot] == NavCrowdState::Blocked) {
            // Held off its goal by agents that have arrived there, a replan ago and still: it
            // has come as near as the crowd lets it, and stops where it stands.
            velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
            goals[slot] = moved.position;
            goalIsTarget[slot] = 0;
            states[slot] = NavCrowdState::Arrived;
            returning[slot] = 0;
            return;
        }
        if (stalledFor[slot] >= settings_.blockedAfter) {
            stalledFor[slot] = 0.0f;
            states[slot] = NavCrowdState::Blocked;
            blockedReplan[slot] = 1;
            // Progress counts from here, as from the start of the new route; a replan that has
            // to wait for its turn must not leave the agent measured against a spot it was
            // pushed back from.
            bestRemaining[slot] = left;
        }
    }
    // Only a step that changed cell or met a wall can have lost sight of the corner.
    if (moved.cell != startCell || moved.blocked) {
        const vector2 look = sightEnd(moved.position, heading.point);
        if (!canSeeOnSurface(moved.cell, moved.position, look, arrival)) sightLost[slot] = 1;
    }
}

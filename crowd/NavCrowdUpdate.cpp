// NavCrowdUpdate: one step of the crowd. Replans are decided from the state before the step and
// run in id order; the avoidance pass reads only that state and writes each agent's own new
// velocity; the motion pass then moves each agent on its own. No pass depends on how the slots
// are split between workers, so every worker count gives the same bits.
#include "crowd/NavCrowdCore.h"

#include "crowd/NavOrcaLines.h"
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <cmath>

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
/// about 5.7 degrees): agents walking at each other all keep to their right and pass, and a ring
/// of agents pressing on one point turns into a roundabout instead of a standstill.
constexpr float kStandoffCos = 0.9950042f;
constexpr float kStandoffSin = 0.09983342f;
/// Within this many radii of a corner an agent that sees the corner after it skips to that one.
constexpr float kShortcutRadii = 3.0f;
/// The stretch toward the next corner a moved agent checks for walls.
constexpr float kSightRange = 8.0f;
/// How far a motion that would overflow is taken instead: past every level's size.
constexpr float kLongestMotion = 1.0e30f;

vector2 ground(const vector3& p) { return vector2(p.x, p.y); }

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

void NavCrowdCore::update(float dt, NavWorkerPool& pool) {
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    {
        // A caller's stop check may end the update only while routes are planned (below): each
        // route is whole, and those not yet planned are planned by the next update. What comes
        // before and after (the wall index, the step) must finish once begun.
        NavWorkerPool::NoStop whole;
        if (relocationPending || mesh.version() != seenMeshVersion) {
            adoptMeshChange(pool);
        } else if (wallIndex.cellCount() != mesh.cellCount() || wallIndex.reach() < largestWallRange) {
            // The first update, or an agent that reaches further than every earlier one.
            wallIndex.build(mesh, largestWallRange, pool);
        }
    }
    const std::size_t count = ids_.size();

    // Replans, decided before anything moves: a route planned on an older mesh, or a walker
    // that lost sight of its next corner in the last step.
    replanSlots.clear();
    for (std::size_t slot = 0; slot < count; ++slot) {
        const NavRouteStatus status = routeStatuses[slot];
        if (status != NavRouteStatus::Complete && status != NavRouteStatus::Partial) continue;
        if (routeVersions[slot] != meshVersion ||
            (states[slot] == NavCrowdState::Moving && sightLost[slot] != 0)) {
            replanSlots.push_back(static_cast<std::uint32_t>(slot));
        }
    }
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
    // Buckets half the range wide: the buckets read then cover little more than the range's disc.
    grid.build(positions_, 0.5f * settings_.neighbourRange);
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
    const NavCrowdState state = states[slot];
    // Every state but Idle has a route with at least one steering point.
    if (state == NavCrowdState::Idle) return vector2(0.0f, 0.0f);
    const vector2 p = ground(positions_[slot]);
    const float speed = speeds[slot];
    Heading& heading = headings[slot];
    const std::vector<vector2>& points = steering[slot];
    if (state != NavCrowdState::Moving) {
        if (heading.next != heading.last) {
            heading.next = heading.last;
            heading.point = points[heading.last];
        }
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
                heading.point = points[++heading.next];
            } else if (d <= shortcut * shortcut && cells[slot] != nullptr &&
                       canSeeOnSurface(cells[slot], p, sightEnd(p, points[heading.next + 1]),
                                       settings_.arrivalDistance)) {
                heading.point = points[++heading.next];
            } else {
                break;
            }
        }
    }
    const vector2 toGoal = heading.point - p;
    const float distance = toGoal.length();
    if (!(distance > 0.0f)) return vector2(0.0f, 0.0f);
    // Never further than the corner in one step: the agent lands on it rather than past it.
    const float wanted = std::min(speed, distance / dt);
    return toGoal * (wanted / distance);
}

void NavCrowdCore::avoid(std::size_t slot, float dt, WorkerScratch& scratch) {
    vector2 preferred = preferredVelocity(slot, dt);
    if (cells[slot] == nullptr) {
        newVelocities[slot] = vector2(0.0f, 0.0f);
        return;
    }
    const vector2 p = ground(positions_[slot]);
    const vector2 ownVelocity = ground(velocities_[slot]);
    const float radius = radii[slot];
    const float speed = speeds[slot];

    std::vector<NavOrcaLine>& lines = scratch.lines;
    lines.clear();
    const float wallRange = settings_.wallTimeHorizon * speed + radius;
    const NavWall* const wallsEnd = wallIndex.end(*cells[slot]);
    for (const NavWall* wall = wallIndex.begin(*cells[slot]); wall != wallsEnd; ++wall) {
        if (!NavWallIndex::faces(*wall, p, wallRange)) continue;
        lines.push_back(wallAvoidanceLine(p, radius, wall->pointA, wall->pointB, wall->outwardNormal,
                                          settings_.wallTimeHorizon));
    }
    const std::size_t wallCount = lines.size();

    grid.findNeighbours(static_cast<std::uint32_t>(slot), positions_, settings_.neighbourRange,
                        settings_.floorSeparation, settings_.maxNeighbours, scratch.neighbours);
    const float pushStep = std::max(dt, kShortestPushStep);
    for (const NavNeighbour& neighbour : scratch.neighbours) {
        const std::size_t other = neighbour.slot;
        // Agents on the same spot part along x, the higher id toward +x.
        const vector2 apart(ids_[slot] > ids_[other] ? 1.0f : -1.0f, 0.0f);
        lines.push_back(agentAvoidanceLine(ground(positions_[other]) - p,
                                           ownVelocity - ground(velocities_[other]), ownVelocity,
                                           radius + radii[other], settings_.timeHorizon, pushStep,
                                           apart));
    }
    if (!scratch.neighbours.empty()) {
        preferred = vector2(preferred.x * kStandoffCos + preferred.y * kStandoffSin,
                            preferred.y * kStandoffCos - preferred.x * kStandoffSin);
    }
    vector2 chosen =
        solveOrcaVelocity(lines.data(), lines.size(), wallCount, speed, preferred, scratch.solver);
    if (!isFinite(chosen)) chosen = vector2(0.0f, 0.0f);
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

    if (states[slot] != NavCrowdState::Moving) return;
    const Heading& heading = headings[slot];
    const float arrival = settings_.arrivalDistance;
    if (heading.next == heading.last) {
        const float distanceSquared = (heading.point - moved.position).lengthSquared();
        if (distanceSquared <= arrival * arrival) {
            // Put exactly on the route's end, the target itself for a complete route.
            positions_[slot] = routes[slot].back();
            cells[slot] = endCells[slot];
            velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
            states[slot] = routeStatuses[slot] == NavRouteStatus::Complete ? NavCrowdState::Arrived
                                                                            : NavCrowdState::Partial;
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
            states[slot] = NavCrowdState::Partial;
            return;
        }
    }
    // Only a step that changed cell or met a wall can have lost sight of the corner.
    if (moved.cell != startCell || moved.blocked) {
        const vector2 look = sightEnd(moved.position, heading.point);
        if (!canSeeOnSurface(moved.cell, moved.position, look, arrival)) sightLost[slot] = 1;
    }
}

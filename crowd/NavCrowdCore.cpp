// NavCrowdCore: the agents' records, placing agents and targets on the surface, and turning the
// planner's corners into the points an agent steers for.
#include "crowd/NavCrowdCore.h"

#include "query/NavSurface.h"
#include "query/NavWorkerPool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

/// Below this |cross| of its two unit directions a corner is taken as straight: there is no
/// wall corner to keep the radius from.
constexpr float kStraightCorner = 1.0e-3f;

// Infinity is refused as well as NaN; startRoute also passes this to std::all_of to vet each
// corner the planner gave.
bool isFinite(const vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

vector2 ground(const vector3& p) { return vector2(p.x, p.y); }

// Normalizes a copy, because normalize works in place. offsetCorners tests the result with isZero
// to leave out corners that have no direction.
vector2 unit(const vector2& v) {
    vector2 u = v;
    u.normalize();
    return u;
}

}  // namespace

// Wraps the planner in one that drops the rules number and delegates to the other constructor, so
// the rest of the class knows a single planner type. With such a planner setRules still asks for a
// replan, but the planner never learns which rules were set.
NavCrowdCore::NavCrowdCore(const NavMeshCore& navMesh, Planner routePlanner,
                           const NavCrowdSettings& crowdSettings)
    : NavCrowdCore(navMesh,
                   [routePlanner = std::move(routePlanner)](unsigned worker, std::uint32_t, const vector3& from,
                                                            const vector3& to, std::vector<vector3>& corners) {
                       return routePlanner(worker, from, to, corners);
                   },
                   crowdSettings) {}

// The mesh is held by reference and its present version taken as already seen, so a new crowd does
// not start with a mesh change to adopt.
NavCrowdCore::NavCrowdCore(const NavMeshCore& navMesh, RulesPlanner routePlanner,
                           const NavCrowdSettings& crowdSettings)
    : mesh(navMesh),
      planner(std::move(routePlanner)),
      settings_(crowdSettings),
      seenMeshVersion(navMesh.version()) {}

std::size_t NavCrowdCore::slotOf(std::uint32_t id) const {
    // Ids are handed out rising and slots never reorder, so the id list stays sorted.
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    // lower_bound gives the first id not less than the one sought, so the match has to be checked:
    // with ids 0, 2, 5 a search for 3 lands on 5.
    if (at == ids_.end() || *at != id) return kNoSlot;
    return static_cast<std::size_t>(at - ids_.begin());
}

// The slot returned is good only until the next removeAgent, which moves later agents down; hold
// on to ids, not slots.
std::size_t NavCrowdCore::checkedSlot(std::uint32_t id) const {
    const std::size_t slot = slotOf(id);
    if (slot == kNoSlot) throw std::out_of_range("unknown agent id");
    return slot;
}

// Point location is tried first; only when its answer is unusable does a scan over all cells of
// the mesh follow, which costs time in proportion to their number. The z of p matters on entry: it
// tells floors above one another apart.
const NavCell* NavCrowdCore::locate(vector3& p) const {
    const NavCell* cell = mesh.findClosestCell(p);
    if (cell == nullptr || !canHoldPoints(*cell)) {
        // Point location may settle on a cell that holds no points (counter-clockwise or flat);
        // the nearest cell that does is looked for instead, in ground distance and then height.
        cell = nullptr;
        float bestDistance = std::numeric_limits<float>::infinity();
        float bestHeight = std::numeric_limits<float>::infinity();
        for (std::uint32_t i = 0; i < mesh.cellCount(); ++i) {
            const NavCell* candidate = mesh.getCell(i);
            if (!canHoldPoints(*candidate)) continue;
            const vector2 g = keepInColumn(*candidate, ground(p));
            const float distance = (g - ground(p)).lengthSquared();
            const float height = std::fabs(candidate->cellPlane().heightAt(g.x, g.y) - p.z);
            // Exact equality is meant for stacked cells that both leave the point where it is, at
            // distance 0. For p.z = 3 over floors at heights 0 and 4 the height differences are 3
            // and 1, so the upper floor wins.
            if (distance < bestDistance || (distance == bestDistance && height < bestHeight)) {
                cell = candidate;
                bestDistance = distance;
                bestHeight = height;
            }
        }
        if (cell == nullptr) return nullptr;
    }
    // p is changed only from here on, after the last null return, which is what lets callers keep
    // their point on failure.
    const vector2 g = keepInColumn(*cell, ground(p));
    p = vector3(g.x, g.y, 0.0f);
    cell->mapHeight(p);
    return cell;
}

// -1 stands for the agent's radius as its arrival radius, infinity for no acceleration cap, and 0
// is the lowest priority there is.
std::uint32_t NavCrowdCore::addAgent(const vector3& position, float radius, float speed) {
    return addAgent(position, radius, speed, -1.0f, std::numeric_limits<float>::infinity(), 0);
}

std::uint32_t NavCrowdCore::addAgent(const vector3& position, float radius, float speed,
                                     float arrivalRadius, float maxAcceleration,
                                     std::uint8_t priority) {
    // The negated comparison refuses a NaN maxAcceleration yet lets infinity through, since that
    // means no cap. A negative arrivalRadius is also let through, as it selects the radius.
    if (!isFinite(position) || !std::isfinite(radius) || !std::isfinite(speed) || radius < 0.0f ||
        speed < 0.0f || !std::isfinite(arrivalRadius) || !(maxAcceleration >= 0.0f)) {
        return kNoAgent;
    }
    vector3 placed = position;
    const NavCell* cell = locate(placed);
    if (cell == nullptr) return kNoAgent;
    // The id is taken only once the agent has a cell, so a refused agent uses up no number. From
    // here each per-agent list gets exactly one entry; a new list needs its push here and its drop
    // in removeAgent, or its slots no longer line up with the others.
    const std::uint32_t id = nextId++;
    ids_.push_back(id);
    positions_.push_back(placed);
    velocities_.push_back(vector3(0.0f, 0.0f, 0.0f));
    radii.push_back(radius);
    speeds.push_back(speed);
    cells.push_back(cell);
    states.push_back(NavCrowdState::Idle);
    routeStatuses.push_back(NavRouteStatus::None);
    targets.push_back(placed);
    routes.emplace_back();
    steering.emplace_back();
    headings.push_back(Heading{vector2(0.0f, 0.0f), 0, 0, 0.0f});
    endCells.push_back(nullptr);
    routeVersions.push_back(meshVersion);
    sightLost.push_back(0);
    plannedComplete.push_back(0);
    requestedTargets.push_back(placed);
    arrivalRadii.push_back(arrivalRadius < 0.0f ? -1.0f : arrivalRadius);
    maxAccelerations.push_back(maxAcceleration);
    priorities.push_back(priority);
    ruleSets.push_back(0);
    driven.push_back(0);
    driveVelocities.push_back(vector2(0.0f, 0.0f));
    remainingFrom.emplace_back();
    bestRemaining.push_back(0.0f);
    stalledFor.push_back(0.0f);
    blockedReplan.push_back(0);
    returning.push_back(0);
    crowdedGoal.push_back(0);
    // Until a route starts, the agent's goal and target are the spot where it was placed.
    goals.push_back(ground(placed));
    goalIsTarget.push_back(1);
    return id;
}

// Erasing keeps the remaining agents in id order, which slotOf's binary search relies on. Removing
// 7 from ids 4, 7, 9 moves agent 9 from slot 2 to slot 1 in each list.
bool NavCrowdCore::removeAgent(std::uint32_t id) {
    const std::size_t slot = slotOf(id);
    if (slot == kNoSlot) return false;
    const auto drop = [slot](auto& list) { list.erase(list.begin() + slot); };
    drop(ids_);
    drop(positions_);
    drop(velocities_);
    drop(radii);
    drop(speeds);
    drop(cells);
    drop(states);
    drop(routeStatuses);
    drop(targets);
    drop(routes);
    drop(steering);
    drop(headings);
    drop(endCells);
    drop(routeVersions);
    drop(sightLost);
    drop(plannedComplete);
    drop(requestedTargets);
    drop(arrivalRadii);
    drop(maxAccelerations);
    drop(priorities);
    drop(ruleSets);
    drop(driven);
    drop(driveVelocities);
    drop(remainingFrom);
    drop(bestRemaining);
    drop(stalledFor);
    drop(blockedReplan);
    drop(returning);
    drop(crowdedGoal);
    drop(goals);
    drop(goalIsTarget);
    return true;
}

// Plans at once on the calling thread as worker 0, so it must not overlap another planner call
// made under that number. The point is stored as given, because placeTarget reads it from there.
NavRouteStatus NavCrowdCore::setTarget(std::uint32_t id, const vector3& target) {
    const std::size_t slot = checkedSlot(id);
    driven[slot] = 0;
    returning[slot] = 0;
    requestedTargets[slot] = target;
    if (!isFinite(target) || !placeTarget(slot)) {
        // clearTarget sets the status to None, so Failed has to be written after it.
        clearTarget(id);
        routeStatuses[slot] = NavRouteStatus::Failed;
        return NavRouteStatus::Failed;
    }
    planRoute(slot, 0);
    startRoute(slot);
    // Counts calls, not successes: a planner that found nothing is counted, a target that could
    // not be placed is not, as the planner was never asked.
    ++plannerCallCount;
    return routeStatuses[slot];
}

// Starts from the requested point, not from the last placed one, so that placing again after a
// change of radius or mesh does not add one push to another. targets is written only on success.
bool NavCrowdCore::placeTarget(std::size_t slot) {
    vector3 placed = requestedTargets[slot];
    const NavCell* cell = locate(placed);
    if (cell == nullptr) return false;
    const float radius = radii[slot];
    if (radius > 0.0f) {
        // Walls up to three radii away: a push out of one wall may bring the disc nearer another.
        std::vector<NavWall> walls;
        std::vector<const NavCell*> seen;
        const vector2 g = ground(placed);
        collectWallsNear(cell, g, 3.0f * radius, walls, seen);
        const vector2 clear = clearOfWalls(walls, g, radius);
        // An exact comparison: a point that clearOfWalls left alone keeps the position and height
        // locate gave it and needs no walk.
        if (clear.x != g.x || clear.y != g.y) {
            // Walked there over the surface, so that the point stays on the target's own ground.
            const NavSurfaceMove moved = walkOnSurface(cell, g, clear - g, vector2(0.0f, 0.0f), 0);
            placed = vector3(moved.position.x, moved.position.y, 0.0f);
            moved.cell->mapHeight(placed);
            cell = moved.cell;
        }
    }
    targets[slot] = placed;
    return true;
}

// The common reset behind setTarget's failure, setVelocity, startRoute and adoptMeshChange;
// callers that want another state or status must write it afterwards. It drops pending replan
// requests but leaves the velocity, the target point and the goal as they were. It writes only
// this agent's slot, so a worker may call it.
void NavCrowdCore::clearTarget(std::uint32_t id) {
    const std::size_t slot = checkedSlot(id);
    states[slot] = NavCrowdState::Idle;
    routeStatuses[slot] = NavRouteStatus::None;
    routes[slot].clear();
    steering[slot].clear();
    remainingFrom[slot].clear();
    headings[slot] = Heading{vector2(0.0f, 0.0f), 0, 0, 0.0f};
    endCells[slot] = nullptr;
    sightLost[slot] = 0;
    blockedReplan[slot] = 0;
    returning[slot] = 0;
    driven[slot] = 0;
    driveVelocities[slot] = vector2(0.0f, 0.0f);
}

// The planner is not told the speed, so the route stays as it is.
bool NavCrowdCore::setSpeed(std::uint32_t id, float speed) {
    const std::size_t slot = checkedSlot(id);
    if (!std::isfinite(speed) || speed < 0.0f) return false;
    speeds[slot] = speed;
    return true;
}

// Returns true once the radius is stored, whatever the new plan yields; routeStatus tells that. An
// agent that had already arrived has a route too and is set walking again.
bool NavCrowdCore::setRadius(std::uint32_t id, float radius) {
    const std::size_t slot = checkedSlot(id);
    if (!std::isfinite(radius) || radius < 0.0f) return false;
    radii[slot] = radius;
    if (routeStatuses[slot] == NavRouteStatus::Complete || routeStatuses[slot] == NavRouteStatus::Partial) {
        // The target is placed for the new disc and the route planned for it: another corner
        // offset and maybe another end.
        setTarget(id, requestedTargets[slot]);
    }
    return true;
}

// Negative values are kept as -1 and resolved only when arrivalRadius reads them, so the default
// follows later changes of the radius.
bool NavCrowdCore::setArrivalRadius(std::uint32_t id, float arrivalRadius) {
    const std::size_t slot = checkedSlot(id);
    if (!std::isfinite(arrivalRadius)) return false;
    arrivalRadii[slot] = arrivalRadius < 0.0f ? -1.0f : arrivalRadius;
    return true;
}

bool NavCrowdCore::setMaxAcceleration(std::uint32_t id, float maxAcceleration) {
    const std::size_t slot = checkedSlot(id);
    if (!(maxAcceleration >= 0.0f)) return false;
    maxAccelerations[slot] = maxAcceleration;
    return true;
}

void NavCrowdCore::setPriority(std::uint32_t id, std::uint8_t priority) {
    priorities[checkedSlot(id)] = priority;
}

void NavCrowdCore::setRules(std::uint32_t id, std::uint32_t rules) {
    const std::size_t slot = checkedSlot(id);
    // Setting the same rules again must not cost a replan.
    if (ruleSets[slot] == rules) return;
    ruleSets[slot] = rules;
    // Agents without a route need no mark: their next plan reads ruleSets anyway. At meshVersion 0
    // the subtraction below wraps to the largest 64-bit value, which still differs from
    // meshVersion.
    if (routeStatuses[slot] == NavRouteStatus::Complete || routeStatuses[slot] == NavRouteStatus::Partial) {
        // Planned again at the next update, walking or not (a route of other rules may cross
        // cells these leave out).
        routeVersions[slot] = meshVersion - 1;
    }
}

bool NavCrowdCore::teleport(std::uint32_t id, const vector3& position) {
    const std::size_t slot = checkedSlot(id);
    if (!isFinite(position)) return false;
    vector3 placed = position;
    const NavCell* cell = locate(placed);
    if (cell == nullptr) return false;
    // Nothing is written before locate has succeeded, so a refused teleport leaves the agent as it
    // was.
    positions_[slot] = placed;
    cells[slot] = cell;
    velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
    // A driven agent has route status None, so it skips this and keeps its state and drive
    // velocity at the new place.
    if (routeStatuses[slot] == NavRouteStatus::Complete || routeStatuses[slot] == NavRouteStatus::Partial) {
        // The old route starts elsewhere: the next update plans one from here.
        sightLost[slot] = 1;
        if (states[slot] != NavCrowdState::Blocked) states[slot] = NavCrowdState::Moving;
    }
    return true;
}

bool NavCrowdCore::setVelocity(std::uint32_t id, const vector3& v) {
    const std::size_t slot = checkedSlot(id);
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    // Must come before the writes below, since clearTarget resets driven, driveVelocities and the
    // state.
    clearTarget(id);
    driven[slot] = 1;
    driveVelocities[slot] = vector2(v.x, v.y);
    states[slot] = driveVelocities[slot].isZero() ? NavCrowdState::Idle : NavCrowdState::Moving;
    return true;
}

float NavCrowdCore::arrivalRadius(std::uint32_t id) const {
    const std::size_t slot = checkedSlot(id);
    return arrivalRadii[slot] < 0.0f ? radii[slot] : arrivalRadii[slot];
}

std::vector<vector3> NavCrowdCore::remainingCorners(std::uint32_t id) const {
    const std::size_t slot = checkedSlot(id);
    std::vector<vector3> corners;
    // Without steering points the heading's indices refer to nothing, so the loop must not run.
    if (steering[slot].empty()) return corners;
    const Heading& heading = headings[slot];
    // Both ends are included. For the next corner the heading's own point is used, as that is what
    // the agent steers for now.
    for (std::uint32_t k = heading.next; k <= heading.last; ++k) {
        vector3 p = routes[slot][k];
        const vector2 point = k == heading.next ? heading.point : steering[slot][k];
        // A corner that was not moved keeps the planner's height. A moved one is located again,
        // with the corner's old height as the hint for the right floor.
        if (point.x != p.x || point.y != p.y) {
            p = vector3(point.x, point.y, p.z);
            locate(p);
        }
        corners.push_back(p);
    }
    if (goalIsTarget[slot] == 0 && !corners.empty()) {
        // The spot next to the agents that cover the target, where this agent stops instead.
        vector3 spot(goals[slot].x, goals[slot].y, corners.back().z);
        // The spot has only ground coordinates, so the height of the route's end picks the floor.
        locate(spot);
        corners.back() = spot;
    }
    return corners;
}

void NavCrowdCore::meshChanged() { relocationPending = true; }

void NavCrowdCore::adoptMeshChange(NavWorkerPool& pool) {
    relocationPending = false;
    seenMeshVersion = mesh.version();
    // Every route now carries an older version, so the update plans each one anew.
    ++meshVersion;
    // Slots are independent here: locate reads the mesh, while placeTarget and clearTarget write
    // only their own slot. The flag lists hold bytes, not vector<bool> bits, so neighbouring slots
    // can be written by different workers.
    pool.run(ids_.size(), [this](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t slot = begin; slot < end; ++slot) {
            vector3 p = positions_[slot];
            cells[slot] = locate(p);
            // When no cell is left to hold the agent it keeps its old position and its cell
            // becomes null.
            if (cells[slot] != nullptr) positions_[slot] = p;
            // Idle and driven agents only need their own cell; they have no target to place again.
            if (routeStatuses[slot] == NavRouteStatus::None) continue;
            if (cells[slot] == nullptr || !placeTarget(slot)) {
                clearTarget(ids_[slot]);
                routeStatuses[slot] = NavRouteStatus::Failed;
                continue;
            }
        }
    });
    wallIndex.build(mesh, neededWallReach(), pool);
}

// Clearing first means that a planner which adds nothing leaves an empty list, which startRoute
// treats as failure. The planner's answer is stored, not returned, so that startRoute can pick it
// up in a separate step.
void NavCrowdCore::planRoute(std::size_t slot, unsigned worker) {
    std::vector<vector3>& corners = routes[slot];
    corners.clear();
    plannedComplete[slot] = planner(worker, ruleSets[slot], positions_[slot], targets[slot], corners) ? 1 : 0;
}

// Needs planRoute to have filled routes and plannedComplete for this slot. Its steps build on each
// other: steering points, then lengths along them, then the heading, then the progress measure.
void NavCrowdCore::startRoute(std::size_t slot) {
    std::vector<vector3>& corners = routes[slot];
    const bool usable = !corners.empty() && std::all_of(corners.begin(), corners.end(), isFinite);
    const bool complete = plannedComplete[slot] != 0;
    // The route ends exactly on the target when it is complete, and on the surface either way.
    if (usable && complete) corners.back() = targets[slot];
    // locate also moves the last corner onto the surface in place. The usable test keeps back()
    // from being called on an empty list.
    const NavCell* endCell = usable ? locate(corners.back()) : nullptr;
    if (endCell == nullptr) {
        clearTarget(ids_[slot]);
        routeStatuses[slot] = NavRouteStatus::Failed;
        // clearTarget leaves the velocity, so it is zeroed here to keep a failed agent from
        // carrying its old motion.
        velocities_[slot] = vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    endCells[slot] = endCell;
    // Comes before the lengths below, which are measured along the offset points and not the
    // planner's corners.
    offsetCorners(slot);
    routeStatuses[slot] = complete ? NavRouteStatus::Complete : NavRouteStatus::Partial;
    routeVersions[slot] = meshVersion;
    sightLost[slot] = 0;
    std::vector<float>& left = remainingFrom[slot];
    const std::vector<vector2>& points = steering[slot];
    left.assign(points.size(), 0.0f);
    // Summed from the end backwards: for points (0,0), (3,0), (3,4) the lengths left are 7, 4 and
    // 0. A usable route has at least one point, so size() - 1 cannot wrap.
    for (std::size_t k = points.size() - 1; k > 0; --k) left[k - 1] = left[k] + (points[k] - points[k - 1]).length();
    headings[slot].last = static_cast<std::uint32_t>(corners.size() - 1);
    // Corner 0 is where the agent stands, so it heads for corner 1; a route of a single corner has
    // only that one to head for.
    headFor(slot, corners.size() > 1 ? 1 : 0);
    goals[slot] = points.back();
    goalIsTarget[slot] = 1;
    // Reads the heading, so it must follow headFor. Each new route starts its progress measure
    // afresh, as lengths along two different routes cannot be compared.
    bestRemaining[slot] = remainingLength(slot, ground(positions_[slot]));
    stalledFor[slot] = 0.0f;
    // A replan the blocked rule asked for keeps the state until the agent comes closer.
    if (blockedReplan[slot] != 0) {
        blockedReplan[slot] = 0;
        states[slot] = NavCrowdState::Blocked;
    } else {
        states[slot] = NavCrowdState::Moving;
    }
}

// With the points (0,0), (3,0), (3,4) and an agent at (1,0) heading for the second, this is 2 + 4
// = 6.
float NavCrowdCore::remainingLength(std::size_t slot, const vector2& p) const {
    const Heading& heading = headings[slot];
    return (heading.point - p).length() + heading.remaining;
}

// Keeps the index and the two values copied from the lists in step; setting next alone would leave
// a stale point and length. next must be a valid index into steering.
void NavCrowdCore::headFor(std::size_t slot, std::uint32_t next) {
    Heading& heading = headings[slot];
    heading.next = next;
    heading.point = steering[slot][next];
    heading.remaining = remainingFrom[slot][next];
}

// Starts from the bare ground corners and moves only those it can, so each skipped corner still
// has a valid steering point. Reads the planner's corners throughout, so one moved corner does not
// affect the directions at the next.
void NavCrowdCore::offsetCorners(std::size_t slot) {
    const std::vector<vector3>& corners = routes[slot];
    std::vector<vector2>& points = steering[slot];
    points.resize(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) points[k] = ground(corners[k]);
    const float radius = radii[slot];
    if (!(radius > 0.0f)) return;
    // The first step off the corner, small enough to stay clear of the wall's far side, large
    // enough to leave the corner's point behind in float.
    const float probeStep = std::min(1.0e-3f, 0.01f * radius);
    // The first and last corners are never moved: one is the agent's start, the other the route's
    // end. Going along (1,0) and then (0,1), a left turn, incoming - outgoing is (1,-1), to the
    // right and so outside the turn.
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        const vector2 corner = ground(corners[k]);
        const vector2 incoming = unit(corner - ground(corners[k - 1]));
        const vector2 outgoing = unit(ground(corners[k + 1]) - corner);
        if (incoming.isZero() || outgoing.isZero()) continue;
        // The cross product is also near zero where the path doubles back; the dot product keeps
        // such a corner from passing as straight.
        if (std::fabs(cross2(incoming, outgoing)) < kStraightCorner &&
            dot(incoming, outgoing) > 0.0f) {
            continue;
        }
        // Away from the inside of the turn, where the wall corner the path bends around lies.
        const vector2 away = unit(incoming - outgoing);
        if (away.isZero()) continue;
        const vector2 probe = corner + away * probeStep;
        const NavCell* cell = mesh.findClosestCell(vector3(probe.x, probe.y, corners[k].z));
        // The closest cell need not contain the probe. If it does not, there is no surface on the
        // outer side and the corner stays where it is.
        if (cell == nullptr || !canHoldPoints(*cell) || !isInColumn(*cell, probe)) continue;
        // The room across the corner, looked for up to twice the radius: a corridor narrower
        // than the body puts the turn in its middle.
        const NavSurfaceMove reach = walkOnSurface(cell, probe, away * (2.0f * radius - probeStep),
                                                   vector2(0.0f, 0.0f), 0);
        // With radius 0.5 and open ground the walk ends 1.0 from the corner, so half the room
        // allows the full 0.5. If it ends after 0.6, the point moves only 0.3.
        const float room = (reach.position - corner).length();
        points[k] = corner + away * std::min(radius, 0.5f * room);
    }
}

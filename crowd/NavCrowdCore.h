// NavCrowdCore: many agents walking over the walkable surface of a mesh at their own speeds,
// each following the corners of its route and avoiding the others and the walls with optimal
// reciprocal collision avoidance. Agents live in id order; every update reads the state before
// it, so the result is the same for any number of workers.
#pragma once

#include "crowd/NavClearance.h"
#include "crowd/NavNeighbourGrid.h"
#include "crowd/NavOrcaSolver.h"
#include "crowd/NavSurfaceWalk.h"
#include "crowd/NavWallIndex.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "mesh/NavCell.h"
#include "mesh/NavMeshCore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class NavWorkerPool;

/// What an agent is doing.
enum class NavCrowdState : std::uint8_t {
    Idle = 0,     ///< no target: stands, but still steps aside for others
    Moving = 1,   ///< walking its route
    Arrived = 2,  ///< stopped on its target (or next to the agents covering it); holds that spot
    Partial = 3,  ///< stopped at the end of a route that could not reach the target
    Blocked = 4,  ///< came no closer to its target for blockedAfter seconds; replans, walks on
    /// Reserved for crossing an off-mesh link; no route has links yet, so no agent reports it.
    Link = 5,
};

/// What the planner made of a target.
enum class NavRouteStatus : std::uint8_t {
    None = 0,      ///< no target set
    Complete = 1,  ///< the route ends on the target
    Partial = 2,   ///< the route ends at the reachable point nearest the target
    Failed = 3,    ///< no route at all (no surface under the target, or the planner gave nothing)
};

/// The tuning of a crowd; the defaults suit people of about 0.3 to 0.5 radius walking 1 to 2 per
/// second.
struct NavCrowdSettings {
    float timeHorizon = 1.5f;        ///< how far ahead, in seconds, agents avoid each other
    float wallTimeHorizon = 0.5f;    ///< how far ahead, in seconds, agents avoid walls
    float neighbourRange = 4.0f;     ///< ground distance within which other agents are avoided
    std::size_t maxNeighbours = 10;  ///< the nearest this many are avoided, the rest ignored
    /// Agents whose heights differ by more than this walk on different floors and ignore each
    /// other; 2 is below a storey and above any step or ramp between two neighbours.
    float floorSeparation = 2.0f;
    /// Seconds without coming closer to its target after which a walking agent replans and
    /// reports Blocked.
    float blockedAfter = 2.0f;
    /// Within this ground distance the agent is put on its target; small, since that last jump
    /// is not avoidance and must not push into a neighbour.
    float arrivalDistance = 0.01f;
};

class NavCrowdCore {
public:
    /// Fills corners with the string-pulled path from `from` to the reachable point nearest
    /// `to`, both ends included, and returns true when that point is `to` itself. worker is the
    /// pool's number of the calling worker (0 on the caller's thread, as in setTarget): calls
    /// with different numbers may run at once, never two with the same number, so a planner may
    /// keep one search state per worker.
    using Planner = std::function<bool(unsigned worker, const vector3& from, const vector3& to,
                                       std::vector<vector3>& corners)>;
    /// The same for agents that plan with one of several sets of rules (which cells they may use,
    /// what areas cost): `rules` is the agent's (setRules), 0 unless set.
    using RulesPlanner = std::function<bool(unsigned worker, std::uint32_t rules, const vector3& from,
                                            const vector3& to, std::vector<vector3>& corners)>;
    /// The id addAgent returns when the agent cannot be placed.
    static constexpr std::uint32_t kNoAgent = 0xffffffffu;

    /// A crowd with no agents on mesh (which must outlive it), routes from planner.
    NavCrowdCore(const NavMeshCore& mesh, Planner planner,
                 const NavCrowdSettings& settings = NavCrowdSettings());
    /// A crowd whose routes come from a planner told each agent's rules.
    NavCrowdCore(const NavMeshCore& mesh, RulesPlanner planner, const NavCrowdSettings& settings);

    // --- agents
    /// Places an agent on the surface point nearest position (the nearest point, in x and y, of
    /// the cell point location gives, at that cell's height) and returns its id, never reused.
    /// kNoAgent when no cell can hold it or radius or speed is negative or not finite.
    std::uint32_t addAgent(const vector3& position, float radius, float speed);
    /// The same with the per-agent settings: arrivalRadius (how far the agent may be pushed off
    /// the spot it arrived on before it walks back; negative for its radius), maxAcceleration
    /// (the largest change of velocity per second, infinity for none) and priority (the lower of
    /// two gives way). kNoAgent also for a NaN or negative maxAcceleration or arrivalRadius
    /// that is not finite.
    std::uint32_t addAgent(const vector3& position, float radius, float speed, float arrivalRadius,
                           float maxAcceleration, std::uint8_t priority);
    /// False when no agent has this id.
    bool removeAgent(std::uint32_t id);
    /// Plans a route from the agent's position to the surface point nearest target and starts it
    /// walking (Moving); Failed leaves it Idle. Throws std::out_of_range for an unknown id.
    NavRouteStatus setTarget(std::uint32_t id, const vector3& target);
    /// Drops the target and the route, or the velocity setVelocity gave; the agent stands
    /// (Idle). Throws std::out_of_range for an unknown id.
    void clearTarget(std::uint32_t id);

    // --- changing one agent (each throws std::out_of_range for an unknown id and returns false,
    // changing nothing, for a value addAgent would refuse)
    /// A new speed, from the next update on.
    bool setSpeed(std::uint32_t id, float speed);
    /// A new radius; the target is placed again for it and the route planned anew.
    bool setRadius(std::uint32_t id, float radius);
    /// A new arrival radius (negative: the agent's radius, whatever it becomes).
    bool setArrivalRadius(std::uint32_t id, float arrivalRadius);
    /// A new acceleration cap (infinity for none); false for NaN or a negative value.
    bool setMaxAcceleration(std::uint32_t id, float maxAcceleration);
    /// A new priority: of two agents the lower gives way.
    void setPriority(std::uint32_t id, std::uint8_t priority);
    /// The rules the agent's routes are planned by from now on (the route is planned anew at the
    /// next update when it has one).
    void setRules(std::uint32_t id, std::uint32_t rules);
    /// Puts the agent on the surface point nearest position, at rest; a target it had is kept
    /// and the route to it planned anew at the next update. False (nothing changed) when no cell
    /// can hold the point.
    bool teleport(std::uint32_t id, const vector3& position);
    /// Drives the agent at the ground velocity v (z ignored): it walks so, sliding along walls and
    /// avoided by the others, until setTarget or clearTarget; Moving while v is not zero, Idle
    /// otherwise. Its speed does not cap v. False for a velocity that is not finite.
    bool setVelocity(std::uint32_t id, const vector3& v);
    /// Needed only after cells were changed by hand, past the mesh's own mutators (which raise
    /// its version, and an update notices that by itself): the next update locates every agent
    /// and target again, lists the walls again and plans every route anew.
    void meshChanged();

    /// Advances every agent by dt seconds: replans, preferred velocities, avoidance, motion on
    /// the surface and arrival. A mesh version other than the one the last update saw counts as
    /// meshChanged(). The mesh must not change while this runs (hold its access lock shared).
    /// A dt that is not a positive finite number changes nothing.
    void update(float dt, NavWorkerPool& pool);

    // --- one agent (each throws std::out_of_range for an unknown id)
    bool hasAgent(std::uint32_t id) const { return slotOf(id) != kNoSlot; }
    vector3 position(std::uint32_t id) const { return positions_[checkedSlot(id)]; }
    /// Ground velocity of the last update (z is 0).
    vector3 velocity(std::uint32_t id) const { return velocities_[checkedSlot(id)]; }
    float radius(std::uint32_t id) const { return radii[checkedSlot(id)]; }
    float speed(std::uint32_t id) const { return speeds[checkedSlot(id)]; }
    NavCrowdState state(std::uint32_t id) const { return states[checkedSlot(id)]; }
    NavRouteStatus routeStatus(std::uint32_t id) const { return routeStatuses[checkedSlot(id)]; }
    /// The surface point the agent is walking to, at least its radius from every wall side where
    /// there is room; meaningful unless the route status is None.
    vector3 target(std::uint32_t id) const { return targets[checkedSlot(id)]; }
    /// The corners still ahead of the agent, as it steers for them (pushed off wall corners by its
    /// radius), each at the surface's height; the last is where it will stop. Empty without a
    /// route.
    std::vector<vector3> remainingCorners(std::uint32_t id) const;
    /// The arrival radius in effect (the radius when none was given).
    float arrivalRadius(std::uint32_t id) const;
    /// The largest change of velocity per second (infinity for none).
    float maxAcceleration(std::uint32_t id) const { return maxAccelerations[checkedSlot(id)]; }
    /// The agent's priority; the lower gives way.
    std::uint8_t priority(std::uint32_t id) const { return priorities[checkedSlot(id)]; }
    /// The rules the agent's routes are planned by.
    std::uint32_t rules(std::uint32_t id) const { return ruleSets[checkedSlot(id)]; }
    /// The planner's corners of the current route; empty without one.
    const std::vector<vector3>& route(std::uint32_t id) const { return routes[checkedSlot(id)]; }
    /// The cell whose column holds the agent.
    const NavCell* cell(std::uint32_t id) const { return cells[checkedSlot(id)]; }

    // --- every agent, in id order
    std::size_t agentCount() const { return ids_.size(); }
    const std::vector<std::uint32_t>& ids() const { return ids_; }
    const std::vector<vector3>& positions() const { return positions_; }
    const std::vector<vector3>& velocities() const { return velocities_; }
    const std::vector<NavCrowdState>& agentStates() const { return states; }
    /// The reach the walls of the last update were listed for: the largest over the agents of
    /// that update, never over agents already removed.
    float wallReach() const { return wallIndex.reach(); }
    /// Planner calls made so far (by setTarget and by updates).
    std::uint64_t plannerCalls() const { return plannerCallCount; }

    const NavCrowdSettings& settings() const { return settings_; }

private:
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

    /// A wall an agent avoids, with which of its points is nearest the agent (0 one between the
    /// ends, 1 the first end, 2 the second).
    struct FacedWall {
        const NavWall* wall;
        std::uint8_t end;
    };
    /// Working space of one worker, kept between updates so that updates do not allocate.
    struct WorkerScratch {
        std::vector<FacedWall> walls;
        std::vector<const NavWall*> keptWalls;
        std::vector<NavNeighbour> neighbours;
        std::vector<vector2> spots;       // centres of the discs a spot keeps out of
        std::vector<float> reaches;       // and their radii, the agent's own added
        std::vector<vector2> candidates;
        std::vector<NavOrcaLine> lines;
        std::vector<NavOrcaLine> solver;
    };

    std::size_t slotOf(std::uint32_t id) const;
    std::size_t checkedSlot(std::uint32_t id) const;
    /// A cell that can hold points for p and p put into its column at its height; null (p
    /// untouched) when the mesh has none.
    const NavCell* locate(vector3& p) const;
    /// Asks the planner for the agent's route (safe on a worker: touches only this slot).
    void planRoute(std::size_t slot, unsigned worker);
    /// Turns the planner's answer into steering points and a state (safe on a worker: it writes
    /// only this slot, and point location mutates nothing).
    void startRoute(std::size_t slot);
    /// What an update does first when the mesh changed: agents and targets located again, the
    /// walls listed again, every route marked for a replan.
    void adoptMeshChange(NavWorkerPool& pool);
    /// Each corner the route turns around moved away from the turn by up to the radius.
    void offsetCorners(std::size_t slot);
    /// The requested target of the slot placed on the surface clear of walls by its radius;
    /// false when no cell can hold it.
    bool placeTarget(std::size_t slot);
    /// The route still to walk from p: to the heading point, then along the remaining corners.
    float remainingLength(std::size_t slot, const vector2& p) const;
    /// Heads the agent for steering point next of its route.
    void headFor(std::size_t slot, std::uint32_t next);
    /// Where the agent ends its walk: its target, or when agents that have arrived (or are
    /// nearer and bound for the same spot) cover it, the nearest point next to them where its
    /// disc fits.
    void chooseGoal(std::size_t slot, WorkerScratch& scratch);
    /// Whether the body of the agent (slot's cell holding from) keeps clear of the walls near it
    /// along the segment: no nearer any than the radius, or than it already is.
    bool bodyPasses(std::size_t slot, const vector2& from, const vector2& to) const;
    /// 2 for an agent on its way, 1 for one that is blocked, 0 for one that waits.
    int wayRank(std::size_t slot) const;
    /// Whether other gives way to slot: the higher rank goes first, then the higher priority,
    /// then, between two blocked agents, the lower id. Reads this update's wayKeys.
    bool hasWayOver(std::size_t slot, std::size_t other) const;
    /// wayRank and priority of the slot in one number, the driven flag above them, so that the
    /// avoidance of a neighbour reads one small list instead of five.
    std::uint16_t wayKey(std::size_t slot) const;
    /// The same for two way keys, lowerSlot telling whether the first agent's slot is the lower.
    static bool hasWayOver(std::uint16_t ownKey, std::uint16_t otherKey, bool lowerSlot);
    /// The share of avoiding each other that an agent takes against another, from their way keys:
    /// the larger part for the one that gives way, half between equals.
    static float avoidanceShare(std::uint16_t ownKey, std::uint16_t otherKey, bool lowerSlot);
    /// The preferred velocity of an agent that waits, turned aside for the walkers about to run
    /// into it.
    vector2 makeWay(std::size_t slot, const vector2& preferred, float speed, const WorkerScratch& scratch) const;
    /// Whether the agent walks (on a route or driven): the waiting ones give way to it.
    bool isWalking(std::size_t slot) const;
    /// The reach walls are listed for: the largest wall range over the agents there are now.
    float neededWallReach() const;

    // The update's passes over one slot each; none reads another slot's writes of the same pass.
    vector2 preferredVelocity(std::size_t slot, float dt);
    void avoid(std::size_t slot, float dt, WorkerScratch& scratch);
    void move(std::size_t slot, float dt);

    const NavMeshCore& mesh;
    RulesPlanner planner;
    NavCrowdSettings settings_;
    std::uint32_t nextId = 0;
    std::uint64_t meshVersion = 0;      // changes adopted so far; routes carry the one planned on
    std::uint64_t seenMeshVersion = 0;  // mesh.version() when the last change was adopted
    std::uint64_t plannerCallCount = 0;
    bool relocationPending = false;

    // The agents, one slot each, in id order.
    std::vector<std::uint32_t> ids_;
    std::vector<vector3> positions_;
    std::vector<vector3> velocities_;
    std::vector<float> radii;
    std::vector<float> speeds;
    std::vector<const NavCell*> cells;
    std::vector<NavCrowdState> states;
    std::vector<NavRouteStatus> routeStatuses;
    std::vector<vector3> targets;
    std::vector<std::vector<vector3>> routes;
    std::vector<std::vector<vector2>> steering;  // the corners the agent heads for, offset
    /// The steering point an agent heads for, kept beside its index so that an update reads the
    /// agent's corner list only when the agent comes near that point.
    struct Heading {
        vector2 point;       // steering[slot][next]
        std::uint32_t next;  // index into steering
        std::uint32_t last;  // steering[slot].size() - 1
        float remaining;     // remainingFrom[slot][next]: the progress measure reads no other list
    };
    std::vector<Heading> headings;
    std::vector<const NavCell*> endCells;        // cell of the route's last corner
    std::vector<std::uint64_t> routeVersions;    // meshVersion the route was planned on
    std::vector<std::uint8_t> sightLost;         // set by a move that lost the next corner
    std::vector<std::uint8_t> plannedComplete;   // planner answers of the replans in flight
    std::vector<vector3> requestedTargets;       // the point setTarget was given
    std::vector<float> arrivalRadii;             // negative: the radius
    std::vector<float> maxAccelerations;
    std::vector<std::uint8_t> priorities;
    std::vector<std::uint32_t> ruleSets;
    std::vector<std::uint8_t> driven;            // setVelocity's velocity replaces the route
    std::vector<vector2> driveVelocities;
    /// Route length from each steering point to the route's end, for the progress measure.
    std::vector<std::vector<float>> remainingFrom;
    std::vector<float> bestRemaining;            // the least route left so far
    std::vector<float> stalledFor;               // seconds since the route left last shrank
    std::vector<std::uint8_t> blockedReplan;     // a replan asked for by the blocked rule
    std::vector<std::uint8_t> returning;         // walking back to the spot it was pushed off
    std::vector<std::uint8_t> crowdedGoal;       // near its goal against an arrived agent
    /// Where the agent stops: its target, or a free spot next to the agents covering it
    /// (goalIsTarget 0); an arrived agent holds it.
    std::vector<vector2> goals;
    std::vector<std::uint8_t> goalIsTarget;

    // Per update, reused.
    std::vector<vector2> newVelocities;
    std::vector<std::uint16_t> wayKeys;  // wayKey of each slot, taken before the avoidance pass
    /// What the avoidance reads of a neighbour, in the neighbour grid's order: the neighbours of
    /// an agent lie near each other there, and in one list instead of four.
    struct NeighbourView {
        vector2 position;
        vector2 velocity;
        float radius;
        std::uint16_t wayKey;
    };
    std::vector<NeighbourView> views;
    std::vector<std::uint32_t> replanSlots;
    std::size_t blockedCursor = 0;  // the slot the next update's blocked replans start from
    std::vector<WorkerScratch> scratches;

    NavNeighbourGrid grid;
    NavWallIndex wallIndex;
};

// NavCrowdCore: many agents walking over the walkable surface of a mesh at their own speeds,
// each following the corners of its route and avoiding the others and the walls with optimal
// reciprocal collision avoidance. Agents live in id order; every update reads the state before
// it, so the result is the same for any number of workers.
#pragma once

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
    Arrived = 2,  ///< stopped on its target, and walks back to it when pushed off
    Partial = 3,  ///< stopped at the end of a route that could not reach the target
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
    /// The id addAgent returns when the agent cannot be placed.
    static constexpr std::uint32_t kNoAgent = 0xffffffffu;

    /// A crowd with no agents on mesh (which must outlive it), routes from planner.
    NavCrowdCore(const NavMeshCore& mesh, Planner planner,
                 const NavCrowdSettings& settings = NavCrowdSettings());

    // --- agents
    /// Places an agent on the surface point nearest position (the nearest point, in x and y, of
    /// the cell point location gives, at that cell's height) and returns its id, never reused.
    /// kNoAgent when no cell can hold it or radius or speed is negative or not finite.
    std::uint32_t addAgent(const vector3& position, float radius, float speed);
    /// False when no agent has this id.
    bool removeAgent(std::uint32_t id);
    /// Plans a route from the agent's position to the surface point nearest target and starts it
    /// walking (Moving); Failed leaves it Idle. Throws std::out_of_range for an unknown id.
    NavRouteStatus setTarget(std::uint32_t id, const vector3& target);
    /// Drops the target and the route; the agent stands (Idle). Throws std::out_of_range for an
    /// unknown id.
    void clearTarget(std::uint32_t id);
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
    /// The surface point the agent is walking to; meaningful unless the route status is None.
    vector3 target(std::uint32_t id) const { return targets[checkedSlot(id)]; }
    /// The planner's corners of the current route; empty without one.
    const std::vector<vector3>& route(std::uint32_t id) const { return routes[checkedSlot(id)]; }
    /// The cell whose column holds the agent.
    const NavCell* cell(std::uint32_t id) const { return cells[checkedSlot(id)]; }

    // --- every agent, in id order
    std::size_t agentCount() const { return ids_.size(); }
    const std::vector<std::uint32_t>& ids() const { return ids_; }
    const std::vector<vector3>& positions() const { return positions_; }
    const std::vector<vector3>& velocities() const { return velocities_; }
    /// Planner calls made so far (by setTarget and by updates).
    std::uint64_t plannerCalls() const { return plannerCallCount; }

    const NavCrowdSettings& settings() const { return settings_; }

private:
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

    /// Working space of one worker, kept between updates so that updates do not allocate.
    struct WorkerScratch {
        std::vector<NavNeighbour> neighbours;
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

    // The update's passes over one slot each; none reads another slot's writes of the same pass.
    vector2 preferredVelocity(std::size_t slot, float dt);
    void avoid(std::size_t slot, float dt, WorkerScratch& scratch);
    void move(std::size_t slot, float dt);

    const NavMeshCore& mesh;
    Planner planner;
    NavCrowdSettings settings_;
    std::uint32_t nextId = 0;
    std::uint64_t meshVersion = 0;      // changes adopted so far; routes carry the one planned on
    std::uint64_t seenMeshVersion = 0;  // mesh.version() when the last change was adopted
    std::uint64_t plannerCallCount = 0;
    bool relocationPending = false;
    float largestWallRange = 0.0f;      // over every agent added: the reach walls are listed for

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
    };
    std::vector<Heading> headings;
    std::vector<const NavCell*> endCells;        // cell of the route's last corner
    std::vector<std::uint64_t> routeVersions;    // meshVersion the route was planned on
    std::vector<std::uint8_t> sightLost;         // set by a move that lost the next corner
    std::vector<std::uint8_t> plannedComplete;   // planner answers of the replans in flight

    // Per update, reused.
    std::vector<vector2> newVelocities;
    std::vector<std::uint32_t> replanSlots;
    std::vector<WorkerScratch> scratches;
    NavNeighbourGrid grid;
    NavWallIndex wallIndex;
};

// NavAgent: a mover that plans a path over a navigation mesh, follows it per time step and
// slides along walls.
#pragma once

#include "math/vector3.h"
#include "mesh/NavPath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NavCell;
class NavMeshCore;

/// Three points and three 32-bit values; kept by the agent, read by nothing in the system.
struct NavTriangleRecord {
    vector3 points[3];
    std::uint32_t values[3];
};

/// Everything an agent holds besides its path, for putting a saved agent back as it was.
struct NavAgentState {
    NavMeshCore* mesh = nullptr;
    NavCell* cell = nullptr;
    vector3 position{0.0f, 0.0f, 0.0f};
    vector3 velocity{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    std::vector<NavTriangleRecord> triangleRecords;
    bool active = false;
    /// Position of the waypoint headed for in the path's list; the list's size for its end.
    std::size_t nextWaypoint = 0;
};

// final: there is no mover class derived from this one, and none may be, because the
// operations below are its whole table of virtual operations (no virtual destructor among them).
class NavAgent final {
public:
    /// On no mesh, at (0, 0, 0), at rest, speed 5, not following a path.
    NavAgent();
    NavAgent(const NavAgent&) = delete;
    NavAgent& operator=(const NavAgent&) = delete;

    // --- the table of virtual operations, in this order
    /// Puts the agent on mesh at p, in cell (located when null) and snapped onto it; the
    /// velocity becomes zero and a followed path is kept. When no cell can hold p the agent
    /// is left on no mesh, standing at p.
    virtual void placeOnMesh(NavMeshCore* onMesh, const vector3& p, NavCell* onCell);
    virtual void addTriangleRecord(const NavTriangleRecord& record);
    /// One time step of dt (steering or damping, the speed limit, the motion or the landing).
    virtual void update(float dt);
    virtual void emptyHook();
    virtual void goToRandomCell();
    /// Plans from the agent's cell and position to p in goalCell; follows the path on success.
    virtual void goTo(const vector3& p, NavCell* goalCell);
    virtual void addVelocity(const vector3& v);
    virtual void applyVelocity(const vector3& v);
    virtual void addVelocityX(float f);
    virtual void addVelocityY(float f);
    virtual void addVelocityZ(float f);
    virtual void setSpeed(float f);

    // --- state
    /// Writable: the Python layer moves the agent through it without changing its cell.
    vector3& position() { return position_; }
    const vector3& position() const { return position_; }
    bool isActive() const { return active; }
    NavPath& path() { return path_; }
    const NavPath& path() const { return path_; }
    NavMeshCore* agentMesh() const { return mesh; }
    NavCell* agentCell() const { return cell; }
    const vector3& agentVelocity() const { return velocity; }
    float agentSpeed() const { return speed; }
    const std::vector<NavTriangleRecord>& records() const { return triangleRecords; }
    /// The waypoint being headed for; meaningful only while active.
    NavPath::WaypointIter nextWaypointPosition() const { return nextWaypoint; }
    /// Position of nextWaypointPosition() in the path's list (the list's size for its end).
    std::size_t nextWaypointIndex() const;
    /// Takes over every field of state; the path must already hold the waypoints that
    /// state.nextWaypoint counts in (an index past the end is taken as the end).
    void restoreState(NavAgentState state);

private:
    NavMeshCore* mesh;
    NavCell* cell;
    vector3 position_;
    vector3 velocity;
    float speed;
    std::vector<NavTriangleRecord> triangleRecords;
    bool active;
    NavPath path_;
    NavPath::WaypointIter nextWaypoint;
};

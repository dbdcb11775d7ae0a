// NavAgent: planning, path following and motion over the mesh.
#include "agent/NavAgent.h"

#include "mesh/NavMeshCore.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

/// Speed of a new agent, in mesh units per unit of time.
constexpr float kInitialSpeed = 5.0f;
/// Share of an idle agent's velocity kept from one update to the next.
constexpr float kIdleDamping = 0.75f;
/// Velocity components smaller than this are cut to zero; with both ground components cut a
/// following agent lands exactly on its waypoint.
constexpr float kSmallComponent = 0.005f;

}  // namespace

NavAgent::NavAgent()
    : mesh(nullptr),
      cell(nullptr),
      position_(0.0f, 0.0f, 0.0f),
      velocity(0.0f, 0.0f, 0.0f),
      speed(kInitialSpeed),
      active(false),
      // Always a position in the path's list, so that it can be told as an index.
      nextWaypoint(path_.waypoints().end()) {}

void NavAgent::placeOnMesh(NavMeshCore* onMesh, const vector3& p, NavCell* onCell) {
    mesh = onMesh;
    position_ = p;
    cell = onCell;
    velocity = vector3(0.0f, 0.0f, 0.0f);
    std::vector<NavTriangleRecord>().swap(triangleRecords);
    if (mesh == nullptr) return;
    if (cell == nullptr) cell = mesh->findClosestCell(position_);
    if (cell == nullptr) {
        // Nothing can hold the point (no cells, or none wound clockwise): stay off any mesh
        // rather than stand in no cell.
        mesh = nullptr;
        return;
    }
    position_ = mesh->snapPointToCell(cell, position_);
}

void NavAgent::addTriangleRecord(const NavTriangleRecord& record) {
    triangleRecords.push_back(record);
}

void NavAgent::update(float dt) {
    const float step = dt * speed;
    if (mesh == nullptr) return;

    if (active) {
        if (nextWaypoint == path_.waypoints().end()) {
            active = false;
            velocity = vector3(0.0f, 0.0f, 0.0f);
        } else {
            velocity = nextWaypoint->position - position_;
        }
    } else {
        velocity *= kIdleDamping;
    }

    // The limit applies to the three-dimensional velocity, so a climb shortens the ground step.
    // A negative step turns the velocity around, to length |step|.
    if (velocity.length() > step) {
        velocity.normalize();
        velocity *= step;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(velocity[i]) < kSmallComponent) velocity[i] = 0.0f;
    }

    if (velocity.x != 0.0f || velocity.y != 0.0f) {
        vector3 target = position_ + velocity;
        NavCell* newCell = nullptr;
        mesh->resolveMotion(position_, cell, target, newCell);
        position_ = target;
        cell = newCell;
        return;
    }
    if (!active) return;

    // Close enough on the ground: stand exactly on the waypoint, height included, and look ahead.
    position_ = nextWaypoint->position;
    velocity = vector3(0.0f, 0.0f, 0.0f);
    nextWaypoint = path_.furthestVisibleWaypoint(nextWaypoint);
    if (nextWaypoint == path_.waypoints().end()) {
        active = false;
        velocity = vector3(0.0f, 0.0f, 0.0f);
    }
}

void NavAgent::emptyHook() {}

void NavAgent::goToRandomCell() {
    if (mesh == nullptr || mesh->cellCount() == 0) return;
    const std::uint32_t index = static_cast<std::uint32_t>(std::rand()) % mesh->cellCount();
    NavCell* goal = mesh->getCell(index);
    goTo(goal->centroid(), goal);
}

void NavAgent::goTo(const vector3& p, NavCell* goalCell) {
    if (mesh == nullptr) return;
    velocity = vector3(0.0f, 0.0f, 0.0f);
    active = mesh->buildPath(path_, cell, position_, goalCell, p);
    if (active) nextWaypoint = path_.waypoints().begin();
}

void NavAgent::addVelocity(const vector3& v) { velocity += v; }
void NavAgent::applyVelocity(const vector3& v) { velocity += v; }
void NavAgent::addVelocityX(float f) { velocity.x += f; }
void NavAgent::addVelocityY(float f) { velocity.y += f; }
void NavAgent::addVelocityZ(float f) { velocity.z += f; }
void NavAgent::setSpeed(float f) { speed = f; }

std::size_t NavAgent::nextWaypointIndex() const {
    std::size_t index = 0;
    for (NavPath::WaypointList::const_iterator w = path_.waypoints().begin();
         w != path_.waypoints().end() && w != NavPath::WaypointList::const_iterator(nextWaypoint);
         ++w) {
        ++index;
    }
    return index;
}

void NavAgent::restoreState(NavAgentState state) {
    mesh = state.mesh;
    cell = state.cell;
    position_ = state.position;
    velocity = state.velocity;
    speed = state.speed;
    triangleRecords = std::move(state.triangleRecords);
    active = state.active;
    nextWaypoint = path_.waypoints().begin();
    for (std::size_t i = 0; i < state.nextWaypoint && nextWaypoint != path_.waypoints().end(); ++i) {
        ++nextWaypoint;
    }
}

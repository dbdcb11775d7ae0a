// pathloom_ext.NavCrowd: agents that walk the string-pulled paths of a query object on a NavMesh,
// at their own speeds, avoiding each other and the walls.
#include "python/ext/ext_crowd.h"

#include "mesh/NavForkGuard.h"

#include "crowd/NavCrowdCore.h"
#include "python/NavLocateError.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"
#include "python/ext/ext_query_object.h"
#include "python/ext/ext_threads.h"
#include "query/NavQuery.h"
#include "query/NavSurface.h"

#include <boost/python.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

namespace bp = boost::python;

namespace {

NavMeshProxy* crowdMeshOf(const bp::object& mesh) {
    bp::extract<NavMeshProxy&> proxy(mesh);
    if (!proxy.check()) throwTypeError("mesh must be a pathloom.NavMesh");
    return &proxy();
}

/// The agent id an Integer argument names; kNoAgent for a number that cannot be an agent's id
/// (the IndexError comes with the other checks, after the ValueErrors).
std::uint32_t agentId(long long value) {
    if (value < 0 || value >= static_cast<long long>(NavCrowdCore::kNoAgent)) return NavCrowdCore::kNoAgent;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

/// The object behind NavCrowd: the mesh it keeps alive, the query its routes come from and the
/// crowd itself. One call at a time; updates release the interpreter lock.
class NavCrowdObject {
public:
    explicit NavCrowdObject(const bp::object& mesh)
        : meshObject(mesh),
          proxy(crowdMeshOf(mesh)),
          query(proxy->mesh()),
          crowd(proxy->mesh(), [this](unsigned worker, const vector3& from, const vector3& to,
                                      std::vector<vector3>& corners) {
              corners.clear();
              return query.findPath(worker, from, to, corners) == NavPathStatus::Complete;
          }) {}

    NavMeshCore& mesh() const { return proxy->mesh(); }

    /// Runs work with the crowd's lock and the mesh's shared lock, the interpreter lock released.
    template <class Work>
    void run(Work work) {
        NavInterruptibleCall interruptible;
        NavWithoutInterpreterLock released;
        // In a fork's child the lock may still be held by a thread of the parent, whose update
        // may have moved some agents and not others: such a crowd is refused, not waited for.
        forkGuard.check([this] {
            if (calls.try_lock()) {
                calls.unlock();
                return;
            }
            forkedMidCall = true;
            new (&calls) std::mutex();
        });
        if (forkedMidCall) {
            throw std::runtime_error("another thread was inside a call on this crowd when the process forked; "
                                     "the copy in the child may be half updated and cannot be used");
        }
        std::lock_guard<std::mutex> call(calls);
        std::shared_lock<std::shared_mutex> shared(mesh().accessLock());
        query.prepareSurface();
        work();
    }

    std::uint32_t requireAgent(std::uint32_t agent) const {
        if (agent == NavCrowdCore::kNoAgent || !crowd.hasAgent(agent)) throw std::out_of_range("no agent with this id");
        return agent;
    }

    bp::object meshObject;
    NavMeshProxy* proxy;
    NavQuery query;
    NavCrowdCore crowd;
    std::mutex calls;
    NavForkGuard forkGuard;
    bool forkedMidCall = false;
};

namespace {

/// The cell a crowd would stand p on, or the designed error why there is none.
void requirePlaceable(const NavMeshCore& mesh, const vector3& p) {
    if (mesh.cellCount() == 0) throw std::out_of_range("the mesh has no cells");
    const NavCell* cell = mesh.findClosestCell(p);
    if (cell == nullptr || !canHoldPoints(*cell)) throwUnlocatable(mesh, p);
}

long long addAgent(NavCrowdObject& c, const vector3& p, float radius, float speed) {
    std::uint32_t id = NavCrowdCore::kNoAgent;
    c.run([&] {
        requirePlaceable(c.mesh(), p);
        id = c.crowd.addAgent(p, radius, speed);
    });
    if (id == NavCrowdCore::kNoAgent) throwUnlocatable(c.mesh(), p);
    return id;
}

void removeAgent(NavCrowdObject& c, std::uint32_t id) {
    c.run([&] { c.crowd.removeAgent(c.requireAgent(id)); });
}

const char* routeText(NavRouteStatus status) { return status == NavRouteStatus::Complete ? "complete" : "partial"; }

const char* setTarget(NavCrowdObject& c, std::uint32_t id, const vector3& p) {
    NavRouteStatus status = NavRouteStatus::None;
    c.run([&] {
        const std::uint32_t agent = c.requireAgent(id);
        requirePlaceable(c.mesh(), p);
        c.query.prepareWorkers(1);
        status = c.crowd.setTarget(agent, p);
    });
    if (status == NavRouteStatus::Failed) throwUnlocatable(c.mesh(), p);
    return routeText(status);
}

void clearTarget(NavCrowdObject& c, std::uint32_t id) {
    c.run([&] { c.crowd.clearTarget(c.requireAgent(id)); });
}

void update(NavCrowdObject& c, float dt) {
    c.run([&] {
        const std::shared_ptr<NavWorkerPool> pool = currentWorkerPool();
        c.query.prepareWorkers(pool->workerCount());
        c.crowd.update(dt, *pool);
    });
}

template <vector3 (NavCrowdCore::*Read)(std::uint32_t) const>
bp::object readAgentPoint(NavCrowdObject& c, std::uint32_t id) {
    vector3 p(0.0f, 0.0f, 0.0f);
    c.run([&] { p = (c.crowd.*Read)(c.requireAgent(id)); });
    return pointObject(p);
}

const char* agentState(NavCrowdObject& c, std::uint32_t id) {
    NavCrowdState state = NavCrowdState::Idle;
    c.run([&] { state = c.crowd.state(c.requireAgent(id)); });
    switch (state) {
    case NavCrowdState::Moving: return "moving";
    case NavCrowdState::Arrived: return "arrived";
    case NavCrowdState::Partial: return "partial";
    case NavCrowdState::Idle: break;
    }
    return "idle";
}

bp::object positions(NavCrowdObject& c) {
    std::vector<vector3> points;
    c.run([&] { points = c.crowd.positions(); });
    return pointArray(points.data(), points.size());
}

bp::object velocities(NavCrowdObject& c) {
    std::vector<vector3> points;
    c.run([&] { points = c.crowd.velocities(); });
    return pointArray(points.data(), points.size());
}

bp::object agentIds(NavCrowdObject& c) {
    std::vector<std::int32_t> ids;
    c.run([&] { ids.assign(c.crowd.ids().begin(), c.crowd.ids().end()); });
    return int32Array(ids.data(), ids.size());
}

int agentCount(NavCrowdObject& c) {
    std::size_t n = 0;
    c.run([&] { n = c.crowd.agentCount(); });
    return static_cast<int>(n);
}

const char* const kCrowdDoc =
    "NavCrowd(mesh: pathloom.NavMesh)\n\n"
    "Agents that walk over the mesh's walkable surface at their own speeds: each follows the\n"
    "string-pulled path to its target (NavQuery.findPath), turns corners at its radius, keeps its\n"
    "radius from walls where there is room, steers around other agents of its floor with optimal\n"
    "reciprocal collision avoidance, and stops exactly on its target. Every position stays inside\n"
    "a cell's column at the height of the cell's plane.\n\n"
    "The same sequence of calls gives the same positions, bit for bit, for every thread count\n"
    "(pathloom_ext.setThreadCount). The crowd keeps its mesh alive; changing the mesh waits for a\n"
    "running update, and the next update replans every route. Ids are never reused; an unknown\n"
    "id raises IndexError \"no agent with this id\".";

}  // namespace

void registerCrowd() {
    using Param = ExtParam;
    bp::object cls = bp::class_<NavCrowdObject, boost::noncopyable>("NavCrowd", kCrowdDoc, bp::no_init);
    defInit<NavCrowdObject>(cls, "NavCrowd", {Param::mesh("mesh")}, [](const ExtArgs& a) {
        return std::make_unique<NavCrowdObject>(a.object(0));
    });
    const auto method = [&cls](const char* name, std::initializer_list<ExtParam> params, const char* doc,
                               auto body) { defMethod<NavCrowdObject>(cls, "NavCrowd", name, params, doc, body); };
    method("addAgent", {Param::point("p"), Param::number("radius", ExtRange::Positive), Param::number("speed", ExtRange::NotNegative)},
           "addAgent(p, radius: float, speed: float) -> int\n\n"
           "A new agent standing at closestPoint(p), at rest; its id. ValueError unless radius > 0\n"
           "and speed >= 0 are finite.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(addAgent(c, a.point(0), a.number(1), a.number(2))); });
    method("removeAgent", {Param::integer("id")},
           "removeAgent(id: int) -> None\n\nTakes the agent out of the crowd.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object((removeAgent(c, agentId(a.integer(0))), bp::object())); });
    method("setTarget", {Param::integer("id"), Param::point("p")},
           "setTarget(id: int, p) -> str\n\n"
           "Sends the agent to p (placed as closestPoint places it): \"complete\" when its route\n"
           "reaches p, \"partial\" when p lies on another piece of the surface and the route ends\n"
           "at the point of the agent's piece nearest p.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(setTarget(c, agentId(a.integer(0)), a.point(1))); });
    method("clearTarget", {Param::integer("id")},
           "clearTarget(id: int) -> None\n\nThe agent stops where it is.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object((clearTarget(c, agentId(a.integer(0))), bp::object())); });
    method("update", {Param::number("dt", ExtRange::NotNegative)},
           "update(dt: float) -> None\n\n"
           "Advances every agent by dt seconds (dt >= 0 and finite, else ValueError); the\n"
           "interpreter lock is released while the crowd moves.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object((update(c, a.number(0)), bp::object())); });
    method("getPos", {Param::integer("id")},
           "getPos(id: int) -> numpy.ndarray\n\nThe agent's position, float32 (3,).",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(readAgentPoint<&NavCrowdCore::position>(c, agentId(a.integer(0)))); });
    method("getVelocity", {Param::integer("id")},
           "getVelocity(id: int) -> numpy.ndarray\n\nThe agent's velocity over the last update, float32 (3,) (z is 0).",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(readAgentPoint<&NavCrowdCore::velocity>(c, agentId(a.integer(0)))); });
    method("agentState", {Param::integer("id")},
           "agentState(id: int) -> str\n\n"
           "\"idle\" without a target, \"moving\", \"arrived\" (it stands on its target), or\n"
           "\"partial\" (its route ends short of its target and it has stopped at that end).",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(agentState(c, agentId(a.integer(0)))); });
    method("agentCount", {},
           "agentCount() -> int\n\nThe number of agents.",
           [](NavCrowdObject& c, const ExtArgs&) { return bp::object(agentCount(c)); });
    method("positions", {},
           "positions() -> numpy.ndarray\n\nEvery agent's position, float32 (N, 3), in id order.",
           [](NavCrowdObject& c, const ExtArgs&) { return bp::object(positions(c)); });
    method("velocities", {},
           "velocities() -> numpy.ndarray\n\nEvery agent's velocity, float32 (N, 3), in id order.",
           [](NavCrowdObject& c, const ExtArgs&) { return bp::object(velocities(c)); });
    method("agentIds", {},
           "agentIds() -> numpy.ndarray\n\nThe agents' ids, int32 (N,), ascending.",
           [](NavCrowdObject& c, const ExtArgs&) { return bp::object(agentIds(c)); });
}

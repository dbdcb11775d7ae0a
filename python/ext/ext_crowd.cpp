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
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

namespace bp = boost::python;

namespace {

// Lets Python move a crowd of agents over a NavMesh, along routes planned by queries the crowd
// owns. A call that names an agent turns the id into an agent number, then does its work in a
// lambda given to NavCrowdObject's run or runQuick, which hold the crowd's lock and the mesh's
// shared lock. Ids are looked up inside that lambda, and numpy arrays are built after it, with the
// interpreter lock held. Agents with a filter of their own share one query per distinct filter,
// found by a rules number. registerCrowd binds these calls to the Python class.
NavMeshProxy* crowdMeshOf(const bp::object& mesh) {
    bp::extract<NavMeshProxy&> proxy(mesh);
    if (!proxy.check()) throwTypeError("mesh must be a pathloom.NavMesh");
    return &proxy();
}

/// The agent id an Integer argument names; kNoAgent for a number that cannot be an agent's id
/// (the IndexError comes with the other checks, after the ValueErrors).
std::uint32_t agentId(long long value) {
    // Tested before the narrowing: 4294967296 would otherwise become 0 and name an agent that may
    // exist. The result kNoAgent is turned into the IndexError by requireAgent, under the crowd's
    // lock.
    if (value < 0 || value >= static_cast<long long>(NavCrowdCore::kNoAgent)) return NavCrowdCore::kNoAgent;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

/// The object behind NavCrowd: the mesh it keeps alive, the query its routes come from and the
/// crowd itself. One call at a time; updates release the interpreter lock.
class NavCrowdObject {
public:
    /// A crowd on mesh; maxSnap is the snap limit of the calls that place a point when given none.
    NavCrowdObject(const bp::object& mesh, const NavCrowdSettings& settings, float maxSnap)
        : defaultSnap(maxSnap),
          meshObject(mesh),
          proxy(crowdMeshOf(mesh)),
          query(sharedDataOf(*proxy)),
          crowd(proxy->mesh(),
                [this](unsigned worker, std::uint32_t rules, const vector3& from, const vector3& to,
                       std::vector<vector3>& corners) {
                    // Drops whatever the vector held, so that corners of an earlier route cannot
                    // mix with this one.
                    corners.clear();
                    // Over the corridor of cells, the routes the crowd's steering was tuned on
                    // (NavQuery::cellCorridorPath).
                    if (rules == 0) return query.cellCorridorPath(worker, from, to, corners) == NavPathStatus::Complete;
                    // Rules are numbered from 1 because 0 is the default filter, so rules 1 reads
                    // filterQueries[0]. As with the default query, a path that is not complete
                    // counts as no route here.
                    FilterQuery& filtered = *filterQueries[rules - 1];
                    return filtered.query.cellCorridorPath(worker, filtered.filter, from, to, corners) ==
                           NavPathStatus::Complete;
                },
                settings) {
        // An agent walks every step of its route: it cannot follow a jump yet.
        query.setUseOffMeshLinks(false);
    }

    /// The rules of the crowd's core for a filter: 0 for the default one, else one query per
    /// distinct filter, whose surface is prepared for that filter alone (the pieces of the
    /// surface and the cells allowed depend on it). Called inside run().
    std::uint32_t rulesFor(const NavFilter& filter) {
        // The default filter needs no query of its own; the crowd's main query serves it.
        if (sameFilter(filter, NavFilter())) return 0;
        for (std::size_t k = 0; k < filterQueries.size(); ++k) {
            // Two different filters get the numbers 1 and 2, and asking for the second again gives
            // 2 without building anything. Entries are never removed or reordered, so a number
            // stays valid for as long as the crowd lives.
            if (sameFilter(filterQueries[k]->filter, filter)) return static_cast<std::uint32_t>(k + 1);
        }
        // Inside run(), without the interpreter lock: the data comes from the crowd's own query.
        filterQueries.push_back(std::make_unique<FilterQuery>(query.sharedData(), filter));
        // Set for each new query as the constructor does for the main one; otherwise agents with a
        // filter could be given routes over links they cannot follow.
        filterQueries.back()->query.setUseOffMeshLinks(false);
        // run prepares the queries before its work starts, and this one is added during that work,
        // so it has to be prepared here to be usable in the same call.
        filterQueries.back()->query.prepareSurface(filter);
        // The new entry is the last one, so the size is its index plus one, the same number a
        // later search returns.
        return static_cast<std::uint32_t>(filterQueries.size());
    }

    /// Every query ready for this many workers.
    void prepareWorkers(unsigned workers) {
        // Has to be called before work that plans routes, with at least as many workers as will
        // plan, because the planner passes its worker number on to these queries. Filter queries
        // are included since any agent may use one.
        query.prepareWorkers(workers);
        for (const auto& filtered : filterQueries) filtered->query.prepareWorkers(workers);
    }

    // Hands out the mesh without locking it; callers that read cells do so inside run or runQuick.
    NavMeshCore& mesh() const { return proxy->mesh(); }

    /// Runs work with the crowd's lock and the mesh's shared lock, the interpreter lock released.
    template <class Work>
    void run(Work work) {
        // Declared before the interpreter lock is released, so it is destroyed after that lock has
        // been taken back.
        NavInterruptibleCall interruptible;
        NavWithoutInterpreterLock released;
        adoptAfterFork();
        // Comes before the locks, so that a crowd copied in the middle of a call is refused before
        // any of its state is read.
        if (forkedMidCall) {
            throw std::runtime_error("another thread was inside a call on this crowd when the process forked; "
                                     "the copy in the child may be half updated and cannot be used");
        }
        // The crowd's lock is taken first and the mesh's second, here and in runQuick. Both are
        // waited for without the interpreter lock, since their holder may need that lock to
        // finish.
        std::lock_guard<std::mutex> call(calls);
        std::shared_lock<std::shared_mutex> shared(mesh().accessLock());
        // Done under the mesh's shared lock, so that the surface is prepared for the very mesh
        // that work is about to read.
        query.prepareSurface();
        for (const auto& filtered : filterQueries) filtered->query.prepareSurface(filtered->filter);
        // Runs without the interpreter lock, so it must not create or touch Python objects.
        // Callers collect results in C++ variables and convert them after run returns. An
        // exception thrown by work releases the locks on its way out.
        work();
    }

    /// For reads of one agent, which take well under a microsecond: keeps the interpreter lock
    /// when both locks are free at once, else runs as run does (never waiting for a lock while
    /// holding the interpreter lock).
    template <class Work>
    void runQuick(Work work) {
        // Checked before the lock is tried, since in a fork's child the lock may belong to a
        // thread that does not exist there.
        adoptAfterFork();
        if (!forkedMidCall) {
            // Tries once and does not wait, because this thread still holds the interpreter lock.
            std::unique_lock<std::mutex> call(calls, std::try_to_lock);
            if (call.owns_lock()) {
                std::shared_lock<std::shared_mutex> shared(mesh().accessLock(), std::try_to_lock);
                if (shared.owns_lock()) {
                    // The queries are not prepared on this path, so work given to runQuick may
                    // read the agents' state but must not plan routes.
                    work();
                    return;
                }
            }
        }
        // Both locks tried above have been let go by now, which matters because run takes the same
        // mutex and it is not recursive. A crowd marked after a fork also comes here and gets
        // run's error.
        run(work);
    }

    /// In a fork's child the lock may still be held by a thread of the parent, whose update may
    /// have moved some agents and not others: such a crowd is marked, to be refused, not waited for.
    void adoptAfterFork() {
        forkGuard.check([this] {
            // If the lock is free, no call was under way at the fork and the copied crowd is
            // whole.
            if (calls.try_lock()) {
                calls.unlock();
                return;
            }
            // The mark makes each later run throw. It is set before the mutex is replaced, so that
            // the fresh lock does not make the crowd look usable.
            forkedMidCall = true;
            // The thread that held the old mutex is not in the child and can never unlock it, so a
            // new one is built in its place.
            new (&calls) std::mutex();
        });
    }

    std::uint32_t requireAgent(std::uint32_t agent) const {
        // Turns both an id out of range and the id of a removed agent into the same IndexError.
        // kNoAgent is tested first, so hasAgent is not asked about it. The answer holds only while
        // the crowd's lock is held, which is why callers ask from inside run or runQuick.
        if (agent == NavCrowdCore::kNoAgent || !crowd.hasAgent(agent)) throw std::out_of_range("no agent with this id");
        return agent;
    }

    /// The snap limit of a call: the maxSnap it was given, else the crowd's own.
    float maxSnapOf(const ExtArgs& args, std::size_t i) const { return args.given(i) ? args.number(i) : defaultSnap; }

    // Used when a call gives no maxSnap of its own. The query does not carry this limit;
    // requirePlaceable applies it for one lookup at a time.
    float defaultSnap;
    // This reference keeps the Python mesh alive, and proxy points into it. The order of these
    // members matters: proxy, query and crowd are each built from the ones before them.
    bp::object meshObject;
    NavMeshProxy* proxy;
    // Its snap limit stays infinite: routes run between points already placed.
    NavQuery query;
    /// A filter some agents plan with, and the query their routes come from.
    struct FilterQuery {
        // Keeps its own copy of the filter, since the planner needs it long after the call that
        // supplied it has returned.
        FilterQuery(std::shared_ptr<NavMeshShared> shared, const NavFilter& f) : filter(f), query(std::move(shared)) {}
        NavFilter filter;
        NavQuery query;
    };
    static bool sameFilter(const NavFilter& a, const NavFilter& b) {
        // The costs are compared byte by byte. Filters that differ in any bit get a query each,
        // which takes more memory but cannot send an agent along a route planned for other costs.
        return a.include == b.include && a.exclude == b.exclude &&
               std::memcmp(a.areaCosts, b.areaCosts, sizeof a.areaCosts) == 0;
    }
    // Declared before the crowd, whose planner reads them, so that they outlive it.
    std::vector<std::unique_ptr<FilterQuery>> filterQueries;
    NavCrowdCore crowd;
    // Guards the crowd and its queries together, including the short change of the snap limit in
    // requirePlaceable.
    std::mutex calls;
    NavForkGuard forkGuard;
    // Set once and never cleared: the crowd in that child process stays refused.
    bool forkedMidCall = false;
};

namespace {

/// ValueError unless priority fits the byte it is kept in.
void requirePriority(long long priority) {
    // Tested on the wide integer, before the cast to a byte would turn 256 into 0.
    if (priority < 0 || priority > 255) throw std::invalid_argument("priority must be an integer from 0 to 255");
}

/// The cell a crowd would stand p on, or the error why there is none: the designed errors of
/// point location, then RuntimeError when p's placed point lies farther than maxSnap from it.
void requirePlaceable(NavCrowdObject& c, const vector3& p, float maxSnap) {
    // Call it inside run, as it reads the mesh and changes the query's snap limit. It runs before
    // the crowd is changed, so a point that is refused leaves the agents as they were.
    const NavMeshCore& mesh = c.mesh();
    // A mesh without cells is an IndexError of its own, raised before the search for a closest
    // cell.
    if (mesh.cellCount() == 0) throw std::out_of_range("the mesh has no cells");
    const NavCell* cell = mesh.findClosestCell(p);
    if (cell == nullptr || !canHoldPoints(*cell)) throwUnlocatable(mesh, p);
    // The limit applies to this one lookup. It is set back to infinity right after, because the
    // same query plans the routes and must not refuse their points for being too far from the
    // surface.
    c.query.setMaxSnap(maxSnap);
    const bool within = c.query.closestPoint(p).cell != nullptr;
    c.query.setMaxSnap(std::numeric_limits<float>::infinity());
    if (!within) throw std::runtime_error(kBeyondSnap);
}

long long addAgent(NavCrowdObject& c, const vector3& p, float radius, float speed, float arrivalRadius,
                   float maxAcceleration, long long priority, const NavFilter& filter, float maxSnap) {
    // Needs no lock, so a bad priority is refused before the call waits for a running update.
    requirePriority(priority);
    std::uint32_t id = NavCrowdCore::kNoAgent;
    c.run([&] {
        requirePlaceable(c, p, maxSnap);
        id = c.crowd.addAgent(p, radius, speed, arrivalRadius, maxAcceleration, static_cast<std::uint8_t>(priority));
        // The filter is looked up only for an agent that was added, so a refused one builds no
        // query. It happens in the same run as the adding, so no update can come between and plan
        // with the default rules.
        if (id != NavCrowdCore::kNoAgent) c.crowd.setRules(id, c.rulesFor(filter));
    });
    if (id == NavCrowdCore::kNoAgent) throwUnlocatable(c.mesh(), p);
    return id;
}

// The id is looked up in the same run that removes the agent, so no other call can remove it in
// between.
void removeAgent(NavCrowdObject& c, std::uint32_t id) {
    c.run([&] { c.crowd.removeAgent(c.requireAgent(id)); });
}

// Whatever is not Complete reads as partial, so setTarget has to deal with Failed before it calls
// this.
const char* routeText(NavRouteStatus status) { return status == NavRouteStatus::Complete ? "complete" : "partial"; }

const char* setTarget(NavCrowdObject& c, std::uint32_t id, const vector3& p, float maxSnap) {
    NavRouteStatus status = NavRouteStatus::None;
    c.run([&] {
        // The order fixes which error wins: an unknown id, then a mesh that was never linked, then
        // a point that cannot be placed.
        const std::uint32_t agent = c.requireAgent(id);
        // A mesh without cells skips this test, so that its caller hears that the mesh has no
        // cells and not that a link is missing.
        if (c.mesh().cellCount() > 0 && !c.mesh().wasLinked()) throw std::runtime_error(kNeverLinked);
        requirePlaceable(c, p, maxSnap);
        // The route is planned at once, within this call, so one worker's share of each query is
        // enough.
        c.prepareWorkers(1);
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
        // The pool is held until the update ends, so the worker count the queries are prepared for
        // is that of the pool the update runs on, even if another pool becomes current meanwhile.
        const std::shared_ptr<NavWorkerPool> pool = currentWorkerPool();
        // Done on every update, as the thread count may have changed or a filter may have added a
        // query since the last one.
        c.prepareWorkers(pool->workerCount());
        c.crowd.update(dt, *pool);
    });
}

// The getter is a template argument, so getPos and getVelocity share this code and differ in the
// member function they name.
template <vector3 (NavCrowdCore::*Read)(std::uint32_t) const>
bp::object readAgentPoint(NavCrowdObject& c, std::uint32_t id) {
    vector3 p(0.0f, 0.0f, 0.0f);
    // The value is copied out under the locks, and the array is built from the copy afterwards.
    c.runQuick([&] { p = (c.crowd.*Read)(c.requireAgent(id)); });
    return pointObject(p);
}

/// The names of the states, by their codes in states().
const char* const kStateNames[] = {"idle", "moving", "arrived", "partial", "blocked", "link"};

const char* agentState(NavCrowdObject& c, std::uint32_t id) {
    NavCrowdState state = NavCrowdState::Idle;
    c.runQuick([&] { state = c.crowd.state(c.requireAgent(id)); });
    // Indexes the table without a bounds test, so kStateNames needs an entry for each
    // NavCrowdState, in the order of the enum.
    return kStateNames[static_cast<int>(state)];
}

// Uses run and not runQuick, because it walks over every agent. The codes are the enum's own
// values and so index AGENT_STATES.
bp::object states(NavCrowdObject& c) {
    std::vector<std::int8_t> codes;
    c.run([&] {
        for (NavCrowdState state : c.crowd.agentStates()) codes.push_back(static_cast<std::int8_t>(state));
    });
    return int8Array(codes.data(), codes.size());
}

/// Runs a setter on the agent; the core refuses only values the argument checks already let
/// through to no one, so a refusal here is a fault of the checks.
template <class Set>
void setOnAgent(NavCrowdObject& c, std::uint32_t id, Set set) {
    // Stays false until the setter has answered. An unknown id throws out of run before that, so
    // it gives the IndexError and not the logic_error below.
    bool accepted = false;
    c.run([&] { accepted = set(c.requireAgent(id)); });
    if (!accepted) throw std::logic_error("the crowd refused a value its checks let through");
}

void teleport(NavCrowdObject& c, std::uint32_t id, const vector3& p, float maxSnap) {
    bool placed = false;
    c.run([&] {
        const std::uint32_t agent = c.requireAgent(id);
        // Checked before the move, so a point that is refused leaves the agent where it stands.
        requirePlaceable(c, p, maxSnap);
        placed = c.crowd.teleport(agent, p);
    });
    if (!placed) throwUnlocatable(c.mesh(), p);
}

bp::object agentCorners(NavCrowdObject& c, std::uint32_t id) {
    std::vector<vector3> corners;
    // Copies the corners while the locks are held, since an update may change the route as soon as
    // they are released.
    c.run([&] { corners = c.crowd.remainingCorners(c.requireAgent(id)); });
    return pointArray(corners.data(), corners.size());
}

bp::object agentTarget(NavCrowdObject& c, std::uint32_t id) {
    vector3 p(0.0f, 0.0f, 0.0f);
    bool has = false;
    c.run([&] {
        const std::uint32_t agent = c.requireAgent(id);
        const NavRouteStatus status = c.crowd.routeStatus(agent);
        // The target is reported only for an agent with a route. In the other states p is read as
        // well but thrown away, and the caller gets None.
        has = status == NavRouteStatus::Complete || status == NavRouteStatus::Partial;
        p = c.crowd.target(agent);
    });
    return has ? pointObject(p) : bp::object();
}

// The whole list is copied under one lock, so all positions belong to the same update. A separate
// call for the ids or velocities may see a later one if another thread updates in between.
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
    // Filled inside run and turned into an array outside it, as for positions.
    c.run([&] { ids.assign(c.crowd.ids().begin(), c.crowd.ids().end()); });
    return int32Array(ids.data(), ids.size());
}

// Reads a single number, which is short enough to keep the interpreter lock when both locks are
// free.
int agentCount(NavCrowdObject& c) {
    std::size_t n = 0;
    c.runQuick([&] { n = c.crowd.agentCount(); });
    return static_cast<int>(n);
}

const char* const kCrowdDoc =
    "NavCrowd(mesh, *, neighbourRange=4.0, maxNeighbours=10, timeHorizon=1.5, wallTimeHorizon=0.5,\n"
    "         floorSeparation=2.0, blockedAfter=2.0, maxSnap=inf)\n\n"
    "Agents that walk over the mesh's walkable surface at their own speeds: each follows the\n"
    "string-pulled path to its target through the cheapest corridor of cells (the routes\n"
    "NavQuery.findPath gave before it searched over convex regions) with its corners pushed off the\n"
    "walls by its radius, keeps its radius from walls where there is room, and steers around the other\n"
    "agents of its floor with optimal reciprocal collision avoidance. A target is placed where the\n"
    "agent's disc fits; a lone agent stops exactly on it, one whose target others already cover\n"
    "stops next to them. Arrived and waiting agents give way to walking ones, lower priorities to\n"
    "higher. An agent that comes no closer to its target for blockedAfter seconds replans and\n"
    "reports \"blocked\" until it moves on. Every position stays inside a cell's column at the\n"
    "height of the cell's plane.\n\n"
    "neighbourRange: the ground distance within which agents avoid each other; maxNeighbours: how\n"
    "many of the nearest they avoid; timeHorizon, wallTimeHorizon: how many seconds ahead they\n"
    "avoid each other and the walls; floorSeparation: the height difference beyond which agents\n"
    "are on different floors; blockedAfter: seconds without progress before \"blocked\". Each\n"
    "must be positive and finite (maxNeighbours an integer, 0 or more), else ValueError.\n"
    "addAgent, setTarget and teleport take maxSnap as NavQuery's calls do (the crowd's own,\n"
    "maxSnap=, when left out); setTarget on a mesh whose link() never ran raises RuntimeError\n"
    "\"the mesh was never linked; call link() first\".\n\n"
    "The same sequence of calls gives the same positions, bit for bit, for every thread count\n"
    "(pathloom_ext.setThreadCount). The crowd keeps its mesh alive; changing the mesh waits for a\n"
    "running update, and the next update replans every route. Ids are never reused; an unknown\n"
    "id raises IndexError \"no agent with this id\".";

}  // namespace

void registerCrowd() {
    using Param = ExtParam;
    // Boost.Python's own constructor is switched off with no_init; defInit below supplies one that
    // goes through the argument checks.
    bp::object cls = bp::class_<NavCrowdObject, boost::noncopyable>("NavCrowd", kCrowdDoc, bp::no_init);
    const auto setting = [](const char* name, double value) {
        return Param::number(name, ExtRange::Positive).orElse(value).keywordOnly();
    };
    // Every call that places a point takes it; left out, the crowd's own limit applies.
    const ExtParam maxSnap = Param::number("maxSnap", ExtRange::Limit).optional().keywordOnly();
    // The body reads its arguments by position: 0 is the mesh, 1 to 6 are the settings in this
    // order and 7 is maxSnap. Moving a parameter means renumbering the reads.
    defInit<NavCrowdObject>(cls, "NavCrowd",
                            {Param::mesh("mesh"), setting("neighbourRange", 4.0),
                             Param::integer("maxNeighbours").orElse(10).keywordOnly(), setting("timeHorizon", 1.5),
                             setting("wallTimeHorizon", 0.5), setting("floorSeparation", 2.0),
                             setting("blockedAfter", 2.0), maxSnap.orElse(std::numeric_limits<double>::infinity())},
                            [](const ExtArgs& a) {
                                // Refused before the cast to std::size_t, which would turn -1 into
                                // an enormous count.
                                if (a.integer(2) < 0) throw std::invalid_argument("maxNeighbours must not be negative");
                                NavCrowdSettings settings;
                                settings.neighbourRange = a.number(1);
                                settings.maxNeighbours = static_cast<std::size_t>(a.integer(2));
                                settings.timeHorizon = a.number(3);
                                settings.wallTimeHorizon = a.number(4);
                                settings.floorSeparation = a.number(5);
                                settings.blockedAfter = a.number(6);
                                // Built in place on the heap, since the planner inside the crowd
                                // holds a pointer to this object and it must not move afterwards.
                                return std::make_unique<NavCrowdObject>(a.object(0), settings, a.number(7));
                            });
    // Fixes the class and its name, so that each entry below gives just its own name, parameters,
    // text and body.
    const auto method = [&cls](const char* name, std::initializer_list<ExtParam> params, const char* doc,
                               auto body) { defMethod<NavCrowdObject>(cls, "NavCrowd", name, params, doc, body); };
    // Wraps a body that returns nothing so that Python receives None. The body is copied into the
    // wrapper, which outlives this function.
    const auto none = [](auto call) {
        return [call](NavCrowdObject& c, const ExtArgs& a) {
            call(c, a);
            return bp::object();
        };
    };
    // Parameters 3 to 7 are keyword only, apart from what Param::filter sets for itself. A missing
    // arrivalRadius is passed to the crowd as -1, a value no caller can give because the range
    // refuses negative numbers.
    method("addAgent",
           {Param::point("p"), Param::number("radius", ExtRange::Positive), Param::number("speed", ExtRange::NotNegative),
            Param::number("arrivalRadius", ExtRange::NotNegative).orNone().keywordOnly(),
            Param::number("maxAcceleration", ExtRange::Limit).orElse(std::numeric_limits<double>::infinity()).keywordOnly(),
            Param::integer("priority").orElse(0).keywordOnly(), Param::filter("filter"), maxSnap},
           "addAgent(p, radius: float, speed: float, *, arrivalRadius=None, maxAcceleration=inf,\n"
           "         priority=0, filter=None, maxSnap=inf) -> int\n\n"
           "A new agent standing at closestPoint(p), at rest; its id. radius > 0 and speed >= 0;\n"
           "arrivalRadius (>= 0, None for the radius): how far the agent may be pushed off the spot\n"
           "it arrived on before it walks back; maxAcceleration (>= 0 or inf): the largest change of\n"
           "velocity per second; priority (an integer from 0 to 255): of two agents the lower gives\n"
           "way; filter (a NavFilter): the cells its routes may use and what areas cost. ValueError\n"
           "for anything else.",
           [](NavCrowdObject& c, const ExtArgs& a) {
               return bp::object(addAgent(c, a.point(0), a.number(1), a.number(2), a.given(3) ? a.number(3) : -1.0f,
                                          a.number(4), a.integer(5), a.filter(6), c.maxSnapOf(a, 7)));
           });
    // The filter of setFilter is its second positional argument, None for the default one.
    ExtParam filterArgument = Param::filter("filter");
    // Changed on this copy alone; the filter of addAgent keeps the form that Param::filter gives
    // it. With no default, setFilter(3) is an error, and going back to the default filter takes an
    // explicit None.
    filterArgument.byKeywordOnly = false;
    filterArgument.hasDefault = false;
    method("setFilter", {Param::integer("id"), filterArgument},
           "setFilter(id: int, filter: NavFilter | None) -> None\n\n"
           "The filter the agent's routes are planned with from now on (None: the default one); a\n"
           "route it has is planned anew at the next update.",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               // setOnAgent looks up the id before it calls the lambda, so an unknown id builds no
               // query. rulesFor needs run's locks, which are held at this point.
               setOnAgent(c, agentId(a.integer(0)), [&](std::uint32_t id) {
                   c.crowd.setRules(id, c.rulesFor(a.filter(1)));
                   // setRules is not asked for an answer, so this reports success and the
                   // logic_error cannot arise here.
                   return true;
               });
           }));
    // The comma in the body runs the call first and then yields an empty object, which Python sees
    // as None. clearTarget and update below do the same.
    method("removeAgent", {Param::integer("id")},
           "removeAgent(id: int) -> None\n\nTakes the agent out of the crowd.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object((removeAgent(c, agentId(a.integer(0))), bp::object())); });
    // The snap limit is the one given in the call, else the crowd's own, as maxSnapOf decides;
    // addAgent and teleport choose it the same way.
    method("setTarget", {Param::integer("id"), Param::point("p"), maxSnap},
           "setTarget(id: int, p, *, maxSnap=inf) -> str\n\n"
           "Sends the agent to p (placed as closestPoint places it): \"complete\" when its route\n"
           "reaches p, \"partial\" when p lies on another piece of the surface and the route ends\n"
           "at the point of the agent's piece nearest p.",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(setTarget(c, agentId(a.integer(0)), a.point(1), c.maxSnapOf(a, 2))); });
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
           "\"idle\" without a target (or standing still when driven by setVelocity), \"moving\",\n"
           "\"arrived\" (on its target, or next to the agents covering it), \"partial\" (its route\n"
           "ends short of its target and it has stopped at that end), \"blocked\" (it came no closer\n"
           "to its target for blockedAfter seconds and looks for a way on), or \"link\" (reserved for\n"
           "crossing an off-mesh link; not reported yet).",
           [](NavCrowdObject& c, const ExtArgs& a) { return bp::object(agentState(c, agentId(a.integer(0)))); });
    method("states", {},
           "states() -> numpy.ndarray\n\n"
           "Every agent's state as int8 (N,) in agentIds() order: the index of its name in\n"
           "pathloom_ext.AGENT_STATES.",
           [](NavCrowdObject& c, const ExtArgs&) { return states(c); });
    method("setSpeed", {Param::integer("id"), Param::number("speed", ExtRange::NotNegative)},
           "setSpeed(id: int, speed: float) -> None\n\nThe agent's new speed (finite and not negative).",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               // The argument check has already refused negative speeds, so a false from the crowd
               // means that the two disagree about what is allowed.
               setOnAgent(c, agentId(a.integer(0)), [&](std::uint32_t id) { return c.crowd.setSpeed(id, a.number(1)); });
           }));
    method("setRadius", {Param::integer("id"), Param::number("radius", ExtRange::Positive)},
           "setRadius(id: int, radius: float) -> None\n\n"
           "The agent's new radius (finite and positive); its target is placed again for it and its\n"
           "route planned anew.",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               c.prepareWorkers(1);
               setOnAgent(c, agentId(a.integer(0)), [&](std::uint32_t id) { return c.crowd.setRadius(id, a.number(1)); });
           }));
    method("setArrivalRadius", {Param::integer("id"), Param::number("arrivalRadius", ExtRange::NotNegative).orNone()},
           "setArrivalRadius(id: int, arrivalRadius: float | None) -> None\n\n"
           "How far the agent may be pushed off its spot before it walks back (finite and not\n"
           "negative; None: its radius).",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               // None becomes -1, the same mark for using the agent's radius that addAgent passes.
               const float value = a.given(1) ? a.number(1) : -1.0f;
               setOnAgent(c, agentId(a.integer(0)), [&](std::uint32_t id) { return c.crowd.setArrivalRadius(id, value); });
           }));
    method("setMaxAcceleration", {Param::integer("id"), Param::number("maxAcceleration", ExtRange::Limit)},
           "setMaxAcceleration(id: int, maxAcceleration: float) -> None\n\n"
           "The largest change of the agent's velocity per second (not negative; inf for none).",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               setOnAgent(c, agentId(a.integer(0)),
                          [&](std::uint32_t id) { return c.crowd.setMaxAcceleration(id, a.number(1)); });
           }));
    method("setPriority", {Param::integer("id"), Param::integer("priority")},
           "setPriority(id: int, priority: int) -> None\n\n"
           "The agent's priority, an integer from 0 to 255: of two agents the lower gives way.",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               // Outside the lambda, so a priority out of range is a ValueError even when the id
               // is unknown too.
               requirePriority(a.integer(1));
               setOnAgent(c, agentId(a.integer(0)), [&](std::uint32_t id) {
                   c.crowd.setPriority(id, static_cast<std::uint8_t>(a.integer(1)));
                   return true;
               });
           }));
    method("teleport", {Param::integer("id"), Param::point("point"), maxSnap},
           "teleport(id: int, point, *, maxSnap=inf) -> None\n\n"
           "Puts the agent at closestPoint(point), at rest; a target it has is kept and the route to\n"
           "it planned anew at the next update.",
           none([](NavCrowdObject& c, const ExtArgs& a) { teleport(c, agentId(a.integer(0)), a.point(1), c.maxSnapOf(a, 2)); }));
    method("setVelocity", {Param::integer("id"), Param::point("v")},
           "setVelocity(id: int, v) -> None\n\n"
           "Drives the agent at the ground velocity v (its z is ignored; its speed does not cap it):\n"
           "it slides along walls and the others avoid it, until setTarget or clearTarget. Its state\n"
           "is \"moving\" while v is not zero, else \"idle\".",
           none([](NavCrowdObject& c, const ExtArgs& a) {
               // The vector comes in through the same argument type as a position, so all three
               // numbers have to be given although z has no effect.
               setOnAgent(c, agentId(a.integer(0)), [&](std::uint32_t id) { return c.crowd.setVelocity(id, a.point(1)); });
           }));
    method("agentCorners", {Param::integer("id")},
           "agentCorners(id: int) -> numpy.ndarray\n\n"
           "The corners still ahead of the agent, float32 (K, 3), as it steers for them (pushed off\n"
           "wall corners by its radius); the last is where it stops. Empty (0, 3) without a route.",
           [](NavCrowdObject& c, const ExtArgs& a) { return agentCorners(c, agentId(a.integer(0))); });
    method("agentTarget", {Param::integer("id")},
           "agentTarget(id: int) -> numpy.ndarray | None\n\n"
           "The agent's target as placed, float32 (3,): the nearest point at least its radius from\n"
           "every wall side (where there is room). None without a target.",
           [](NavCrowdObject& c, const ExtArgs& a) { return agentTarget(c, agentId(a.integer(0))); });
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

    // Built from the same table agentState reads, so the index of a name here is its code in
    // states(): code 2 is "arrived".
    bp::list names;
    for (const char* name : kStateNames) names.append(name);
    // During import the current scope is the module, so the tuple becomes an attribute of
    // pathloom_ext. A tuple keeps Python code from changing the order the codes depend on.
    bp::scope().attr("AGENT_STATES") = bp::tuple(names);
}

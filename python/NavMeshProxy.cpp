// NavMeshProxy: the NavMesh methods, each a thin layer over the mesh and its agents.
#include "python/NavMeshProxy.h"

#include "agent/NavAgent.h"
#include "mesh/NavMeshCore.h"
#include "mesh/NavRoute.h"
#include "python/NavLocateError.h"
#include "python/NavPointObjects.h"
#include "query/NavSurfaceLinks.h"

#include <boost/python/object.hpp>
#include <boost/python/tuple.hpp>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

namespace {

/// Speed `link` gives the default agent: so small that every update lands it on a waypoint.
constexpr float kDefaultAgentSpeed = 1e-9f;
/// Index of the cell every extra agent starts on.
constexpr std::uint32_t kActorCell = 139;

bool isFinitePoint(const vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void requireFinitePoint(const vector3& p) {
    if (!isFinitePoint(p)) throw std::invalid_argument("points must be finite");
}

/// A cell index drawn the C library's way; the count is never 0 here.
std::uint32_t drawCellIndex(std::uint32_t count) {
    const int r = std::rand();
    return static_cast<std::uint32_t>(r % static_cast<int>(count));
}

boost::python::tuple pointPair(const vector3& first, const vector3& second) {
    // Two separate Python objects, even when they hold the same point.
    return boost::python::make_tuple(boost::python::object(first), boost::python::object(second));
}

}  // namespace

NavMeshProxy::NavMeshProxy() : core(new NavMeshCore()), defaultAgent(new NavAgent()) {
    core->clear();
}

NavMeshProxy::~NavMeshProxy() = default;

void NavMeshProxy::requireCells() const {
    if (core->cellCount() == 0) throw std::out_of_range("the mesh has no cells");
}

NavCell* NavMeshProxy::locate(const vector3& p) const {
    NavCell* cell = core->findClosestCell(p);
    if (cell == nullptr) throwUnlocatable(*core, p);
    return cell;
}

int NavMeshProxy::addCell(const vector3& a, const vector3& b, const vector3& c) {
    // A NaN corner would give the cell a half-plane or more as its column and win point
    // location there, so non-finite corners are refused outright.
    if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c)) {
        throw std::invalid_argument("cell corners must be finite");
    }
    if (a == b || b == c || c == a) return static_cast<int>(core->cellCount());
    // A cell with an infinite side length or centre would answer every later test with NaN.
    if (!NavCell::isMeasurable(a, b, c)) throw std::invalid_argument("cell is too large to measure");
    std::unique_lock<std::shared_mutex> exclusive(core->accessLock());
    core->addCell(a, b, c);
    return static_cast<int>(core->cellCount());
}

void NavMeshProxy::link() {
    std::unique_lock<std::shared_mutex> exclusive(core->accessLock());
    requireCells();
    core->linkCells();
    // Off-mesh links follow the cells as point location now finds them; no designed call reads them.
    placeOffMeshLinksAgain(*core);
    NavCell* cell = core->getCell(drawCellIndex(core->cellCount()));
    defaultAgent->placeOnMesh(core.get(), cell->centroid(), cell);
    defaultAgent->setSpeed(kDefaultAgentSpeed);
}

vector3 NavMeshProxy::getCell(int index) const {
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    const long long last = static_cast<long long>(core->cellCount()) - 1;
    long long clamped = index < last ? index : last;
    if (clamped < 0) clamped = 0;
    return core->getCell(static_cast<std::uint32_t>(clamped))->centroid();
}

vector3 NavMeshProxy::closestCell(const vector3& p) const {
    requireFinitePoint(p);
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    requireCells();
    return locate(p)->centroid();
}

vector3 NavMeshProxy::randomCell() const {
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    requireCells();
    return core->getCell(drawCellIndex(core->cellCount()))->centroid();
}

void NavMeshProxy::getPathPoints(const vector3& a, const vector3& b, std::vector<vector3>& points) {
    requireFinitePoint(a);
    requireFinitePoint(b);
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    requireCells();
    NavCell* startCell = locate(a);
    NavCell* endCell = locate(b);

    // A failed search is not reported: the list then reads [(a, a), (b, b)].
    smoothedRoute(*core, core->searchContext(), scratchPath, a, startCell, b, endCell, points);
}

boost::python::list NavMeshProxy::getPath(const vector3& a, const vector3& b) {
    // The buffer is taken out of the proxy for the call: making Python objects may run Python
    // code (a collection, a finaliser) that asks this mesh for another path.
    std::vector<vector3> points;
    points.swap(spareRoutePoints);
    getPathPoints(a, b, points);
    // Built after the mesh lock is given back, for the same reason.
    boost::python::list result = pointPairList(points.data(), points.size());
    points.swap(spareRoutePoints);
    return result;
}

NavActorProxy NavMeshProxy::addActor(const vector3&) {
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    NavCell* cell = core->getCell(kActorCell);
    std::shared_ptr<NavAgent> agent = std::make_shared<NavAgent>();
    agent->placeOnMesh(core.get(), cell->centroid(), cell);
    actors.push_back(agent);
    return NavActorProxy(agent);
}

void NavMeshProxy::setActorPos(const vector3& p) {
    requireFinitePoint(p);
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    requireCells();
    defaultAgent->position() = locate(p)->centroid();
}

vector3 NavMeshProxy::getPos() const { return defaultAgent->position(); }

vector3 NavMeshProxy::update(float dt) {
    // Checked after narrowing to float, so a number too large for a float is refused as well.
    if (!std::isfinite(dt)) throw std::invalid_argument("time step must be finite");
    std::shared_lock<std::shared_mutex> shared(core->accessLock());
    defaultAgent->update(dt);
    return defaultAgent->position();
}

boost::python::list NavMeshProxy::goTo(const vector3& p) {
    requireFinitePoint(p);
    std::vector<std::pair<vector3, vector3>> pairs;
    {
        std::shared_lock<std::shared_mutex> shared(core->accessLock());
        if (core->cellCount() > 0) {
            NavCell* goal = locate(p);
            defaultAgent->goTo(goal->centroid(), goal);
            // The list shows the agent's path whatever the search gave: after a failure, the
            // old route.
            const NavPath::WaypointList& waypoints = defaultAgent->path().waypoints();
            NavPath::WaypointList::const_iterator w = waypoints.begin();
            if (w != waypoints.end()) ++w;
            for (; w != waypoints.end(); ++w) pairs.emplace_back(w->cell->centroid(), w->position);
        }
    }
    boost::python::list result;
    for (const auto& pair : pairs) result.append(pointPair(pair.first, pair.second));
    return result;
}

bool NavMeshProxy::isActive() const { return defaultAgent->isActive(); }

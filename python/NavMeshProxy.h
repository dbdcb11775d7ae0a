// NavMeshProxy: the object behind a Python NavMesh: one mesh, its default agent and the extra
// agents made on it.
#pragma once

#include "math/vector3.h"
#include "mesh/NavPath.h"
#include "python/NavActorProxy.h"

#include <boost/python/list.hpp>

#include <memory>
#include <vector>

class NavAgent;
class NavCell;
class NavMeshCore;
class NavMeshShared;

class NavMeshProxy {
public:
    /// An empty mesh and a default agent on no mesh.
    NavMeshProxy();
    /// Releases the mesh, its cells and the default agent; extra agents live on while a
    /// NavActor still holds them.
    ~NavMeshProxy();
    NavMeshProxy(const NavMeshProxy&) = delete;
    NavMeshProxy& operator=(const NavMeshProxy&) = delete;

    // --- building and querying the mesh
    /// Adds the triangle unless two corners are equal; the cell count after the call. Refuses
    /// non-finite corners and cells NavCell::isMeasurable rejects (std::invalid_argument).
    int addCell(const vector3& a, const vector3& b, const vector3& c);
    /// Links the cells and stands the default agent on a random cell's centre at speed 1e-9.
    void link();
    /// Centre of the cell at index, clamped into the list.
    vector3 getCell(int index) const;
    /// Centre of the cell that point location gives for p.
    vector3 closestCell(const vector3& p) const;
    /// Centre of a cell drawn with rand().
    vector3 randomCell() const;
    /// The smoothed route from a to b as (point, point) tuples, a first and b last.
    boost::python::list getPath(const vector3& a, const vector3& b);
    /// The points of getPath's tuples, computed under the mesh's shared lock.
    void getPathPoints(const vector3& a, const vector3& b, std::vector<vector3>& points);

    // --- the agents
    /// A new extra agent standing on cell 139; p is not used.
    NavActorProxy addActor(const vector3& p);
    /// Moves the default agent to the centre of the cell closest to p; nothing else changes.
    void setActorPos(const vector3& p);
    vector3 getPos() const;
    /// Advances the default agent by dt and returns its position.
    vector3 update(float dt);
    /// Sends the default agent to the centre of the cell closest to p; its path after the
    /// first waypoint as (cell centre, waypoint) tuples.
    boost::python::list goTo(const vector3& p);
    bool isActive() const;

    // --- for the extension module, which works on the same objects
    NavMeshCore& mesh() const { return *core; }
    NavAgent& agent() const { return *defaultAgent; }
    /// What the extension module's queries and crowds on this mesh share (NavMeshShared): made
    /// by the first of them, under the interpreter lock; null until then.
    std::shared_ptr<NavMeshShared>& queryData() { return sharedQueryData; }

private:
    /// Throws std::out_of_range ("the mesh has no cells") on an empty mesh.
    void requireCells() const;
    /// Point location that throws std::runtime_error when no cell can hold p.
    NavCell* locate(const vector3& p) const;

    std::unique_ptr<NavMeshCore> core;
    std::unique_ptr<NavAgent> defaultAgent;
    std::vector<std::shared_ptr<NavAgent>> actors;
    NavPath scratchPath;
    // getPath's point buffer between calls, kept for its capacity.
    std::vector<vector3> spareRoutePoints;
    std::shared_ptr<NavMeshShared> sharedQueryData;
};

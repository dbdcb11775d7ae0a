// pathloom_ext.NavQuery: point placement, routes, sight and motion on a NavMesh, one at a time or
// in numpy batches that run on the module's worker threads.
#include "python/ext/ext_query.h"

#include "python/NavLocateError.h"
#include "python/NavPointObjects.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_query_object.h"
#include "python/ext/ext_threads.h"

#include <boost/python.hpp>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace bp = boost::python;

namespace {

NavMeshProxy* proxyOf(const bp::object& mesh) {
    bp::extract<NavMeshProxy&> proxy(mesh);
    if (!proxy.check()) throwTypeError("NavQuery(mesh) takes a pathloom.NavMesh");
    return &proxy();
}

/// Cells present, then the start located: the checks every single call makes under the locks.
NavCell* locateOrThrow(const NavMeshCore& mesh, const vector3& p) {
    requireCells(mesh);
    NavCell* cell = mesh.findClosestCell(p);
    if (cell == nullptr) throwUnlocatable(mesh, p);
    return cell;
}

// --- single calls

bp::tuple closestPoint(NavQueryObject& q, const vector3& p) {
    requireFinite(p);
    NavLocation where{nullptr, p};
    q.runQuick([&] {
        locateOrThrow(q.mesh(), p);
        where = q.core().closestPoint(p);
    });
    return bp::make_tuple(bp::object(where.point), static_cast<int>(where.cell->index()));
}

bp::list getPath(NavQueryObject& q, const vector3& a, const vector3& b) {
    requireFinite(a);
    requireFinite(b);
    std::vector<vector3> points;
    q.runReleased([&] {
        locateOrThrow(q.mesh(), a);
        locateOrThrow(q.mesh(), b);
        q.core().getPath(0, a, b, points);
    });
    return pointPairList(points.data(), points.size());
}

bool hasLineOfSight(NavQueryObject& q, const vector3& a, const vector3& b) {
    requireFinite(a);
    requireFinite(b);
    bool seen = false;
    q.runQuick([&] {
        locateOrThrow(q.mesh(), a);
        q.core().hasLineOfSight(a, b, seen);
    });
    return seen;
}

bp::object moveAlongSurface(NavQueryObject& q, const vector3& a, const vector3& b) {
    requireFinite(a);
    requireFinite(b);
    vector3 reached = b;
    q.runQuick([&] {
        locateOrThrow(q.mesh(), a);
        q.core().moveAlongSurface(a, b, reached);
    });
    return bp::object(reached);
}

// --- batches

bp::tuple closestPointBatch(NavQueryObject& q, const bp::object& pointsIn) {
    const std::vector<vector3> points = readPointArray(pointsIn, "points");
    std::vector<vector3> placed(points.size());
    std::vector<std::int32_t> cells(points.size());
    q.runReleased([&] {
        if (!points.empty()) requireCells(q.mesh());
        q.core().closestPointBatch(*currentWorkerPool(), points.data(), points.size(), placed.data(),
                                   cells.data());
    });
    return bp::make_tuple(pointArray(placed.data(), placed.size()), int32Array(cells.data(), cells.size()));
}

/// Both point arrays of a pair batch, checked in argument order and for equal lengths.
struct PairInput {
    std::vector<vector3> starts, ends;
    PairInput(const bp::object& s, const bp::object& e)
        : starts(readPointArray(s, "starts")), ends(readPointArray(e, "ends")) {
        requireSameLength(starts.size(), ends.size(), "starts and ends");
    }
    std::size_t size() const { return starts.size(); }
};

bp::tuple getPathBatch(NavQueryObject& q, const bp::object& startsIn, const bp::object& endsIn) {
    const PairInput pairs(startsIn, endsIn);
    std::vector<vector3> points;
    std::vector<std::int64_t> offsets;
    q.runReleased([&] {
        if (pairs.size() > 0) requireCells(q.mesh());
        q.core().getPathBatch(*currentWorkerPool(), pairs.starts.data(), pairs.ends.data(), pairs.size(),
                              points, offsets);
    });
    if (offsets.empty()) offsets.assign(1, 0);
    return bp::make_tuple(pointArray(points.data(), points.size()), int64Array(offsets.data(), offsets.size()));
}

bp::object hasLineOfSightBatch(NavQueryObject& q, const bp::object& startsIn, const bp::object& endsIn) {
    const PairInput pairs(startsIn, endsIn);
    std::vector<std::int8_t> seen(pairs.size());
    q.runReleased([&] {
        if (pairs.size() > 0) requireCells(q.mesh());
        q.core().hasLineOfSightBatch(*currentWorkerPool(), pairs.starts.data(), pairs.ends.data(),
                                     pairs.size(), seen.data());
    });
    for (std::int8_t& s : seen) s = s == 1 ? 1 : 0;  // an unplaceable start sees nothing
    return boolArray(seen.data(), seen.size());
}

bp::object moveAlongSurfaceBatch(NavQueryObject& q, const bp::object& startsIn, const bp::object& endsIn) {
    const PairInput pairs(startsIn, endsIn);
    std::vector<vector3> reached(pairs.size());
    q.runReleased([&] {
        if (pairs.size() > 0) requireCells(q.mesh());
        q.core().moveAlongSurfaceBatch(*currentWorkerPool(), pairs.starts.data(), pairs.ends.data(),
                                       pairs.size(), reached.data());
    });
    return pointArray(reached.data(), reached.size());
}

const char* const kQueryDoc =
    "NavQuery(mesh: pathloom.NavMesh)\n\n"
    "Searches on a NavMesh with state of their own. Queries on one mesh may run at the same\n"
    "time on different threads; calls on one query are taken one at a time. The query keeps\n"
    "its mesh alive. Changing the mesh (addCell, link) waits until running queries end.\n\n"
    "Batches take numpy arrays of shape (N, 3) (any real dtype, narrowed to 32-bit floats as\n"
    "NavVec3 narrows numbers), release the interpreter lock and run on the module's threads\n"
    "(pathloom_ext.setThreadCount); their answers do not depend on the thread count.";

}  // namespace

NavQueryObject::NavQueryObject(const bp::object& mesh)
    : meshObject(mesh), proxy(proxyOf(mesh)), query(proxy->mesh()) {}

void requireCells(const NavMeshCore& mesh) {
    if (mesh.cellCount() == 0) throw std::out_of_range("the mesh has no cells");
}

void requireFinite(const vector3& p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        throw std::invalid_argument("points must be finite");
    }
}

void registerQuery() {
    bp::class_<NavQueryObject, boost::noncopyable>("NavQuery", kQueryDoc, bp::init<bp::object>())
        .def("closestPoint", &closestPoint,
             "closestPoint(p: NavVec3) -> tuple[NavVec3, int]\n\n"
             "The cell NavMesh.closestCell would choose for p, as (point, cell index). The point\n"
             "is that cell's point nearest p in (x, y) (p's own x and y when the cell's column\n"
             "holds p) at the height of the cell's plane: not the cell's centre.\n"
             "ValueError \"points must be finite\", IndexError \"the mesh has no cells\",\n"
             "RuntimeError when no cell can hold p.")
        .def("getPath", &getPath,
             "getPath(a: NavVec3, b: NavVec3) -> list[tuple[NavVec3, NavVec3]]\n\n"
             "Exactly NavMesh.getPath(a, b) on the same mesh (the same list, bit for bit), computed\n"
             "in the query's own search state: the mesh's own searches are not disturbed. The\n"
             "interpreter lock is released while it searches. Where three or more cells share an\n"
             "edge a search can read what an earlier search of the same state left, so there the\n"
             "lists agree when the query and the mesh have answered the same pairs in the same order.")
        .def("hasLineOfSight", &hasLineOfSight,
             "hasLineOfSight(a: NavVec3, b: NavVec3) -> bool\n\n"
             "True when the ground segment from a, walked from the cell holding a (located as\n"
             "closestCell locates), reaches a cell holding b strictly inside without meeting a wall.")
        .def("moveAlongSurface", &moveAlongSurface,
             "moveAlongSurface(a: NavVec3, b: NavVec3) -> NavVec3\n\n"
             "Where a mover starting at a (in the cell holding it) and heading for b ends up: the\n"
             "mesh's motion walk, crossing linked sides and sliding along walls, at the height of\n"
             "the cell it ends in. Note: like the default agent, at every wall contact this walk\n"
             "keeps 90 % of the slide, and a point that has left its cell is pulled back to 0.9 of\n"
             "the way from the cell's centre toward the boundary, so it is a little short of the\n"
             "exact slide.")
        .def("meshVersion", &NavQueryObject::lastMeshVersion,
             "meshVersion() -> int\n\n"
             "The version of the mesh the last call on this query ran on. Every addCell and link\n"
             "makes a new version, so a program that changes the mesh while queries run can tell\n"
             "which state of it an answer belongs to.")
        .def("closestPointBatch", &closestPointBatch,
             "closestPointBatch(points) -> tuple[numpy.ndarray, numpy.ndarray]\n\n"
             "closestPoint for every row of an (N, 3) array: (points float32 (N, 3), cells int32\n"
             "(N,)). A point no cell can hold gives cell -1 and a row of NaN.")
        .def("getPathBatch", &getPathBatch,
             "getPathBatch(starts, ends) -> tuple[numpy.ndarray, numpy.ndarray]\n\n"
             "getPath for every pair of rows: (points float32 (K, 3), offsets int64 (N + 1,)).\n"
             "Path i is points[offsets[i]:offsets[i + 1]], the first points of getPath's tuples;\n"
             "a pair with an end no cell can hold gives an empty path. On a mesh with three or more\n"
             "cells on one edge the pairs run in order on one thread, as getPath calls would.")
        .def("hasLineOfSightBatch", &hasLineOfSightBatch,
             "hasLineOfSightBatch(starts, ends) -> numpy.ndarray\n\n"
             "hasLineOfSight for every pair of rows: bool (N,); False where no cell holds the start.")
        .def("moveAlongSurfaceBatch", &moveAlongSurfaceBatch,
             "moveAlongSurfaceBatch(starts, ends) -> numpy.ndarray\n\n"
             "moveAlongSurface for every pair of rows: float32 (N, 3); a row of NaN where no cell\n"
             "holds the start.");
}

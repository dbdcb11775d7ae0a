// The pathloom module entry: registers NavMesh, NavActor and NavVec3, in that order.
#include "math/vector3.h"
#include "python/NavActorProxy.h"
#include "python/NavMeshProxy.h"

#include <boost/python.hpp>

namespace {

using namespace boost::python;

// Results that are points or handles are built as new Python objects holding a copy.
object getCell(const NavMeshProxy& mesh, int index) { return object(mesh.getCell(index)); }
object closestCell(const NavMeshProxy& mesh, const vector3& p) { return object(mesh.closestCell(p)); }
object randomCell(const NavMeshProxy& mesh) { return object(mesh.randomCell()); }
object getPos(const NavMeshProxy& mesh) { return object(mesh.getPos()); }
object update(NavMeshProxy& mesh, float dt) { return object(mesh.update(dt)); }
object addActor(NavMeshProxy& mesh, const vector3& p) { return object(mesh.addActor(p)); }
object actorPos(const NavActorProxy& actor) { return object(actor.getPos()); }

void registerNavMesh() {
    class_<NavMeshProxy, boost::noncopyable>("NavMesh", init<>())
        .def("addCell", &NavMeshProxy::addCell)
        .def("link", &NavMeshProxy::link)
        .def("addActor", &addActor)
        .def("setActorPos", &NavMeshProxy::setActorPos)
        .def("getCell", &getCell)
        .def("closestCell", &closestCell)
        .def("randomCell", &randomCell)
        .def("getPos", &getPos)
        .def("update", &update)
        .def("goto", &NavMeshProxy::goTo)
        .def("isActive", &NavMeshProxy::isActive)
        .def("getPath", &NavMeshProxy::getPath);
}

void registerNavActor() {
    class_<NavActorProxy>("NavActor", init<>())
        .def("getPos", &actorPos);
}

void registerNavVec3() {
    // A point seen from Python: three read-only 32-bit floats, nothing else of its own.
    class_<vector3>("NavVec3", init<float, float, float>())
        .def_readonly("x", &vector3::x)
        .def_readonly("y", &vector3::y)
        .def_readonly("z", &vector3::z);
}

}  // namespace

BOOST_PYTHON_MODULE(pathloom) {
    // No doc strings and no generated signatures: the classes carry none of their own.
    docstring_options noDocs(false, false, false);
    registerNavMesh();
    registerNavActor();
    registerNavVec3();
}

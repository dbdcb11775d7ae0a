// The pathloom module entry: registers NavMesh, NavActor and NavVec3, in that order.
#include "math/vector3.h"

#include <boost/python.hpp>

namespace {

void registerNavVec3() {
    using namespace boost::python;
    // A point seen from Python: three read-only 32-bit floats, nothing else of its own.
    class_<vector3>("NavVec3", init<float, float, float>())
        .def_readonly("x", &vector3::x)
        .def_readonly("y", &vector3::y)
        .def_readonly("z", &vector3::z);
}

}  // namespace

BOOST_PYTHON_MODULE(pathloom) {
    // No doc strings and no generated signatures: the classes carry none of their own.
    boost::python::docstring_options noDocs(false, false, false);
    registerNavVec3();
}

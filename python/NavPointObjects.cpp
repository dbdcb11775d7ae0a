// NavVec3 objects made through Boost.Python's own instance maker, without going through the
// converter table for each one, and lists filled by slot.
#include "python/NavPointObjects.h"

#include <boost/python/errors.hpp>
#include <boost/python/object/make_instance.hpp>
#include <boost/python/object/value_holder.hpp>

namespace {

// The holder class_<vector3> registers by default, so these objects are exactly what the
// registered to-Python conversion makes.
using PointMaker = boost::python::objects::make_instance<vector3, boost::python::objects::value_holder<vector3>>;

}  // namespace

PyObject* newNavVec3(const vector3& p) {
    PyObject* object = PointMaker::execute(boost::cref(p));
    if (object == nullptr) boost::python::throw_error_already_set();
    return object;
}

boost::python::list pointPairList(const vector3* points, std::size_t count) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    if (list == nullptr) boost::python::throw_error_already_set();
    // Owned from here on: on an error the partly filled list (empty slots are null, which the
    // list's deallocation skips) is released with it.
    boost::python::list result{boost::python::detail::new_reference(list)};
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* pair = PyTuple_New(2);
        if (pair == nullptr) boost::python::throw_error_already_set();
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), pair);
        PyTuple_SET_ITEM(pair, 0, newNavVec3(points[i]));
        PyTuple_SET_ITEM(pair, 1, newNavVec3(points[i]));
    }
    return result;
}

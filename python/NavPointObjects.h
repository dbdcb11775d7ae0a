// Python results made of points, built straight into their list and tuple slots: a path answer
// makes two NavVec3 objects and a tuple per point, and those dominate its Python-side cost.
#pragma once

#include "math/vector3.h"

#include <boost/python/list.hpp>

#include <cstddef>

/// A new NavVec3 object holding a copy of p; throws boost::python::error_already_set when
/// Python is out of memory. NavVec3 must already be registered (by importing pathloom).
PyObject* newNavVec3(const vector3& p);

/// [(p, p) for each point]: every tuple holds two separate NavVec3 objects, as getPath gives.
boost::python::list pointPairList(const vector3* points, std::size_t count);

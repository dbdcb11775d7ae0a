// Registration of pathloom_ext's off-mesh links: addOffMeshLink, removeOffMeshLink and
// offMeshLinks.
#pragma once

#include <boost/python/object.hpp>

void registerOffMeshLinks();

/// A Python bool (or numpy's) as a bool; TypeError "<name> must be True or False" otherwise.
bool readSwitch(const boost::python::object& value, const char* name);

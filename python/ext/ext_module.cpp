// The pathloom_ext module entry: the layers built on the core, for meshes made with pathloom.
#include "python/ext/ext_query.h"
#include "python/ext/ext_store.h"
#include "python/ext/ext_threads.h"

#include <boost/python.hpp>

#ifndef PATHLOOM_VERSION
#error "PATHLOOM_VERSION must be defined by the build"
#endif

BOOST_PYTHON_MODULE(pathloom_ext) {
    namespace bp = boost::python;
    // pathloom registers NavMesh and NavVec3, which every function here takes or gives.
    bp::import("pathloom");
    // Doc strings carry their own signatures.
    bp::docstring_options docs(true, false, false);
    bp::scope().attr("__doc__") =
        "Query objects, batches, crowds and storage for pathloom meshes.\n\n"
        "Everything here works on pathloom.NavMesh objects and leaves the pathloom module as\n"
        "it is. Bulk data goes in and out as numpy arrays.";
    bp::scope().attr("__version__") = PATHLOOM_VERSION;
    registerThreads();
    registerQuery();
    registerStore();
}

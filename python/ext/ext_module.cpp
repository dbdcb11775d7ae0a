// The pathloom_ext module entry: the layers built on the core, for meshes made with pathloom.
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_bake.h"
#include "python/ext/ext_crowd.h"
#include "python/ext/ext_gil.h"
#include "python/ext/ext_level.h"
#include "python/ext/ext_links.h"
#include "python/ext/ext_filter.h"
#include "python/ext/ext_query.h"
#include "python/ext/ext_repair.h"
#include "python/ext/ext_store.h"
#include "python/ext/ext_tags.h"
#include "python/ext/ext_threads.h"

#include <boost/python.hpp>

#ifndef PATHLOOM_VERSION
#error "PATHLOOM_VERSION must be defined by the build"
#endif

BOOST_PYTHON_MODULE(pathloom_ext) {
    namespace bp = boost::python;
    // pathloom registers NavMesh and NavVec3, which every function here takes.
    bp::import("pathloom");
    // Doc strings carry their own signatures.
    bp::docstring_options docs(true, false, false);
    bp::scope().attr("__doc__") =
        "Query objects, batches, crowds and storage for pathloom meshes.\n\n"
        "Everything here works on pathloom.NavMesh objects and leaves the pathloom module as\n"
        "it is. Bulk data goes in and out as numpy arrays.";
    bp::scope().attr("__version__") = PATHLOOM_VERSION;
    // The very class of pathloom, so that a program needs this one import: meshes made either way
    // are the same objects.
    bp::scope().attr("NavMesh") = bp::import("pathloom").attr("NavMesh");
    importNumpyArrays();
    registerInterpreterExitGuard();
    registerThreads();
    registerFilter();
    registerQuery();
    registerStore();
    registerCellTags();
    registerOffMeshLinks();
    registerCrowd();
    registerRepair();
    registerBake();
    registerLevel();
}

// pathloom_ext.meshReport and repairTriangles: a mesh's flaws as numpy arrays, and triangle
// arrays repaired before addCells.
#include "python/ext/ext_repair.h"

#include "mesh/NavMeshCore.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"
#include "repair/NavMeshReport.h"
#include "repair/NavTriangleRepair.h"

#include <boost/python.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace bp = boost::python;

namespace {

/// A new writable numpy array of the given dtype and shape holding a copy of bytes.
bp::object arrayOfBytes(const void* data, std::size_t bytes, const char* dtype,
                        const bp::tuple& shape) {
    // The bytes object takes its own copy of the data, so the caller's vector only has to live
    // until this call returns.
    PyObject* raw =
        PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(bytes));
    if (raw == nullptr) bp::throw_error_already_set();
    const bp::object buffer{bp::handle<>(raw)};
    // frombuffer gives a flat, read-only view of the bytes object; the final copy is what makes
    // the result writable and independent of that buffer. The dtype is applied before the shape,
    // so 24 bytes of int32 are first 6 values and then, for shape (3, 2), three rows. A shape that
    // does not match the number of values makes reshape raise.
    return numpyModule().attr("frombuffer")(buffer, dtype).attr("reshape")(shape).attr("copy")();
}

bp::object cellList(const std::vector<std::int32_t>& cells) {
    return int32Array(cells.data(), cells.size());
}

// Hands the vector's memory over as one run of int32 values, two per side, so three sides are 24
// bytes and become shape (3, 2). The assertion stops the build if the struct ever gains a field or
// padding, which would shift the values between rows.
bp::object sideList(const std::vector<NavCellSide>& sides) {
    static_assert(sizeof(NavCellSide) == 2 * sizeof(std::int32_t), "a side is two packed int32");
    return arrayOfBytes(sides.data(), sides.size() * sizeof(NavCellSide), "int32",
                        bp::make_tuple(sides.size(), 2));
}

/// A length argument (a tolerance): any real number the call parser takes, read in double
/// precision and required to be finite and not negative.
double lengthValue(const bp::object& value, const char* name) {
    readNumber(value.ptr(), name);  // the parser's TypeError for anything but a real number
    double number = PyFloat_AsDouble(value.ptr());
    // -1.0 is both PyFloat_AsDouble's error return and an ordinary value, so only a pending Python
    // error tells them apart. A real -1.0 passes through here and is refused by the range check
    // below.
    if (number == -1.0 && PyErr_Occurred()) {
        // An integer too large for a double.
        PyErr_Clear();
        // Infinity stands for the number that did not fit, so the check below refuses it with the
        // same ValueError as any other bad length, not with Python's OverflowError.
        number = INFINITY;
    }
    // NaN and both infinities fail the first test, negative numbers the second. Zero passes and is
    // a valid length.
    if (!std::isfinite(number) || number < 0.0) {
        throw std::invalid_argument(std::string(name) + " must be finite and not negative");
    }
    return number;
}

// Works in three phases: the arguments are read with the interpreter lock held, the mesh is
// measured without it, and the Python dict is built once it is held again. Only plain C++ values
// cross between the phases.
bp::dict meshReportOf(NavMeshProxy& proxy, const bp::object& toleranceObject) {
    // The default depends on the size of the mesh, so here it is only noted that one is wanted;
    // the value is worked out below, under the mesh's lock.
    const bool useDefault = toleranceObject.is_none();
    double tolerance = useDefault ? 0.0 : lengthValue(toleranceObject, "tolerance");
    NavMeshReport report;
    {
        // The interpreter lock is given up before the mesh's lock is waited for, so a long
        // exclusive change such as addCells does not stall every Python thread. On leaving the
        // block the locks unwind in reverse: the mesh is let go first, and the interpreter lock is
        // waited for with no mesh lock held.
        NavWithoutInterpreterLock released;
        std::shared_lock<std::shared_mutex> shared(proxy.mesh().accessLock());
        // Computed under the same shared lock as the report, so the default tolerance and the
        // flaws found with it describe one state of the mesh.
        if (useDefault) tolerance = defaultReportTolerance(proxy.mesh());
        report = reportMesh(proxy.mesh(), tolerance);
    }
    bp::dict result;
    result["counterClockwise"] = cellList(report.counterClockwise);
    result["degenerate"] = cellList(report.degenerate);
    result["emptyCells"] = cellList(report.emptyCells);
    result["cracks"] = sideList(report.cracks);
    result["tJunctions"] = sideList(report.tJunctions);
    result["islandAreas"] =
        arrayOfBytes(report.islandAreas.data(), report.islandAreas.size() * sizeof(double),
                     "float64", bp::make_tuple(report.islandAreas.size()));
    result["linked"] = report.linked;
    result["tolerance"] = tolerance;
    return result;
}

/// A private copy of an array converted to a C-contiguous array of T, taken with the
/// interpreter lock held: the rows are read without the lock, while another thread may change
/// the caller's array.
template <class T>
std::vector<T> privateCopy(const bp::object& array, const char* dtype) {
    // A change of dtype of a large array gives the interpreter lock back while it converts.
    const bp::object convert = numpyModule().attr("ascontiguousarray");
    const bp::tuple arguments = bp::make_tuple(array, dtype);
    // ascontiguousarray may return the caller's own array when dtype and layout already fit, so
    // this step alone does not protect against changes; the memcpy below does. The handle owns the
    // new reference and throws the pending Python error if the call returned null.
    const bp::object converted(
        bp::handle<>(callParkingAtExit(convert.ptr(), arguments.ptr(), nullptr)));
    Py_buffer view;
    if (PyObject_GetBuffer(converted.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0)
        bp::throw_error_already_set();
    // view.len counts bytes, not elements: four rows of three doubles are 96 bytes and give 12
    // elements.
    std::vector<T> copy(static_cast<std::size_t>(view.len) / sizeof(T));
    // An empty vector's data() may be null, which memcpy must not be given even for a length of
    // zero.
    if (!copy.empty()) std::memcpy(copy.data(), view.buf, copy.size() * sizeof(T));
    PyBuffer_Release(&view);
    return copy;
}

// Needs no mesh and so takes no mesh lock. All arguments are checked and copied with the
// interpreter lock held, the repair runs on the copies without it, and the numpy results are built
// after it is regained.
bp::object repairTrianglesOf(const bp::object& vertexInput, const bp::object& triangleInput,
                             const bp::object& orientObject, const bp::object& weldObject) {
    const bp::object vertexRows = rowsOfThree(vertexInput, "f", kVerticesType);
    const bp::object triangleRows = rowsOfThree(triangleInput, "iu", kTrianglesType);
    bool orient = false;
    if (!orientObject.is_none()) {
        // numpy.bool_ is not a subclass of Python's bool, so it needs a test of its own. Integers
        // are refused: orient=1 is a TypeError, while None counts as not given and leaves orient
        // false.
        const bool isBool =
            PyBool_Check(orientObject.ptr()) ||
            PyObject_IsInstance(orientObject.ptr(), bp::object(numpyModule().attr("bool_")).ptr()) == 1;
        if (!isBool) {
            throwTypeError(
                (std::string("orient must be a bool; got ") + Py_TYPE(orientObject.ptr())->tp_name)
                    .c_str());
        }
        orient = PyObject_IsTrue(orientObject.ptr()) == 1;
    }
    // Zero turns welding and side splitting off, so None and 0.0 mean the same.
    const double weld = weldObject.is_none() ? 0.0 : lengthValue(weldObject, "weld");

    const std::vector<double> vertices = privateCopy<double>(vertexRows, "float64");
    // uint64 indices stay unsigned, so an index past the signed range is reported as given;
    // every other integer dtype widens to int64 without a change of value.
    const bool unsigned64 =
        bp::extract<std::string>(triangleRows.attr("dtype").attr("name"))() == "uint64";
    // Just one of the two index vectors is filled; the other stays empty, and unsigned64 picks the
    // matching call below. Read as int64, the uint64 index 9223372036854775808 would become
    // negative.
    const std::vector<std::int64_t> triangles =
        unsigned64 ? std::vector<std::int64_t>() : privateCopy<std::int64_t>(triangleRows, "int64");
    const std::vector<std::uint64_t> unsignedTriangles =
        unsigned64 ? privateCopy<std::uint64_t>(triangleRows, "uint64")
                   : std::vector<std::uint64_t>();
    NavRepairedTriangles repaired;
    {
        // The repair touches only the private vectors, so no other lock is needed here. Both calls
        // take numbers of rows, hence the division by 3: 12 coordinates are 4 vertices.
        NavWithoutInterpreterLock released;
        repaired =
            unsigned64
                ? repairTriangles(vertices.data(), vertices.size() / 3, unsignedTriangles.data(),
                                  unsignedTriangles.size() / 3, orient, weld)
                : repairTriangles(vertices.data(), vertices.size() / 3, triangles.data(),
                                  triangles.size() / 3, orient, weld);
    }
    // Every output vertex is an input row of the private copy: float32 rows go back as float32
    // (exactly: they were widened without rounding), others as float64.
    std::vector<double> rows(3 * repaired.vertexRows.size());
    // vertexRows maps each output vertex to its input row. With vertexRows {0, 2}, output vertex 1
    // takes elements 6 to 8 of vertices and writes them to elements 3 to 5 of rows.
    for (std::size_t v = 0; v < repaired.vertexRows.size(); ++v) {
        std::memcpy(&rows[3 * v], &vertices[3 * static_cast<std::size_t>(repaired.vertexRows[v])],
                    3 * sizeof(double));
    }
    // The type is read from the array as it was before the private copy, which is float64 whatever
    // the caller passed.
    const std::string vertexType = bp::extract<std::string>(vertexRows.attr("dtype").attr("name"));
    bp::object outVertices = arrayOfBytes(rows.data(), rows.size() * sizeof(double), "float64",
                                          bp::make_tuple(repaired.vertexRows.size(), 3));
    if (vertexType == "float32") outVertices = outVertices.attr("astype")("float32");
    // The triangles are a flat list of three indices each, and source has one entry per output
    // triangle, so its size gives the number of rows: 5 entries go with 15 indices.
    const bp::object outTriangles =
        arrayOfBytes(repaired.triangles.data(), repaired.triangles.size() * sizeof(std::int64_t),
                     "int64", bp::make_tuple(repaired.source.size(), 3));
    return bp::make_tuple(outVertices, outTriangles,
                          int64Array(repaired.source.data(), repaired.source.size()));
}

// Python's help text for the function. It names the dict's keys one by one, so a key added or
// renamed in meshReportOf has to be changed here too.
const char* const kMeshReportDoc =
    "meshReport(mesh, tolerance=None) -> dict\n\n"
    "What is wrong with mesh, for meshes made by other tools. tolerance (a length, finite and\n"
    "not negative; None: 1e-5 times the longest side of the box around the mesh) decides what\n"
    "counts as near. The dict holds int32 arrays of cell indices, ascending:\n"
    "  counterClockwise  cells whose corners run counter-clockwise seen from above\n"
    "  degenerate        cells no thicker than tolerance in the ground plane (twice the ground\n"
    "                    area at most tolerance times the longest ground side)\n"
    "  emptyCells        cells that hold no point (counter-clockwise, or of zero ground area),\n"
    "                    which NavQuery's searches, walks, islands and random points leave out\n"
    "int32 arrays of shape (K, 2) of (cell, side) pairs, side i running from corner i to i + 1:\n"
    "  cracks            walls (sides without a link) whose two ends lie within tolerance of\n"
    "                    the two ends of another cell's side without being exactly on them\n"
    "  tJunctions        walls with another cell's corner within tolerance of the side and\n"
    "                    farther than tolerance from both its ends\n"
    "and islandAreas (float64, the ground area of each island in NavQuery.islandOf's\n"
    "numbering), linked (whether any side has a link: False until link() has joined cells) and\n"
    "tolerance (the one used). Distances are measured in 3D between the corners as stored.\n"
    "TypeError for a mesh that is not a NavMesh or a tolerance that is not a real number,\n"
    "ValueError 'tolerance must be finite and not negative'.";

// The defaults in this signature are text only; repairTrianglesOf applies them when it finds None,
// so the two must be kept in step.
const char* const kRepairDoc =
    "repairTriangles(vertices, triangles, *, orient=False, weld=0.0) -> (vertices, triangles, "
    "source)\n\n"
    "Repairs triangle arrays before addCells, so that link() joins what belongs together.\n"
    "vertices is (V, 3) of any float dtype, triangles (T, 3) of any integer dtype, as addCells\n"
    "takes them; corners are measured as addCells stores them (as 32-bit floats).\n"
    "weld > 0: corners within weld of each other in 3D (and chains of such) become one vertex,\n"
    "the one with the smallest (x, y, z), whatever the order of the rows; then each side with\n"
    "another triangle's corner within weld of it is split at that corner. weld = 0 leaves\n"
    "vertices and sides as they are. Triangles left without area (two corners at one point, or\n"
    "three on one line) are dropped. orient=True turns every triangle of non-zero ground area\n"
    "clockwise seen from above (x right, y up) by swapping its corners 1 and 2.\n"
    "Returns vertices (V', 3): one input row per welded group, in the order of each group's\n"
    "first row (float32 for float32 input, else float64; unused rows stay); triangles int64\n"
    "(T', 3) into them; source int64 (T',): the input triangle each output triangle came from,\n"
    "ascending. TypeError for other shapes, dtypes or arguments; ValueError 'cell corners must\n"
    "be finite' for a triangle with a non-finite corner, 'weld must be finite and not\n"
    "negative'; IndexError 'triangle 12 refers to vertex 900 of 512'.";

}  // namespace

void registerRepair() {
    using Param = ExtParam;
    // The position of a parameter in this list is the index the lambda reads it by, so reordering
    // one means reordering the other.
    defFunction("meshReport", {Param::mesh("mesh"), Param::object("tolerance").optional()},
                kMeshReportDoc,
                [](const ExtArgs& a) { return meshReportOf(a.mesh(0), a.object(1)); });
    // orient and weld are keyword-only, matching the * in the documented signature, so a call
    // cannot pass them by position and mix them up.
    defFunction("repairTriangles",
                {Param::object("vertices"), Param::object("triangles"),
                 Param::object("orient").optional().keywordOnly(),
                 Param::object("weld").optional().keywordOnly()},
                kRepairDoc, [](const ExtArgs& a) {
                    return repairTrianglesOf(a.object(0), a.object(1), a.object(2), a.object(3));
                });
}

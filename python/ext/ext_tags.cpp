// pathloom_ext.setCellAreas, cellAreas, setCellFlags and cellFlags: the cells' areas and flags
// that filters read, changed without relinking while queries, batches and crowds may run.
#include "python/ext/ext_tags.h"

#include "mesh/NavMeshCore.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"

#include <boost/python.hpp>

#include <climits>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace bp = boost::python;

namespace {

bp::object numpy() {
    // Kept for the life of the process: releasing it at exit would touch a finalised interpreter.
    static const bp::object* module = new bp::object(bp::import("numpy"));
    return *module;
}

/// A one-dimensional array of integers (anything numpy.asarray makes one of) as long longs,
/// values past the range of long long clamped to its largest; TypeError naming `name` otherwise.
std::vector<long long> readIntegers(const bp::object& input, const char* name) {
    const std::string typeError = std::string(name) + " must be a one-dimensional array of integers";
    bp::object array;
    try {
        array = numpy().attr("asarray")(input);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        throwTypeError(typeError.c_str());
    }
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    const int ndim = bp::extract<int>(array.attr("ndim"));
    // An empty list becomes an empty float array; it names no cell and no value either way.
    const bool empty = ndim == 1 && bp::extract<long>(array.attr("size"))() == 0;
    if (ndim != 1 || (kind != "i" && kind != "u" && !empty)) throwTypeError(typeError.c_str());
    const bool wide = kind == "u" && bp::extract<int>(array.attr("dtype").attr("itemsize"))() == 8;
    const bp::object native = numpy().attr("ascontiguousarray")(array, wide ? "uint64" : "int64");
    Py_buffer view;
    if (PyObject_GetBuffer(native.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) bp::throw_error_already_set();
    const std::size_t n = static_cast<std::size_t>(view.len) / 8;
    std::vector<long long> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (wide) {
            const std::uint64_t v = static_cast<const std::uint64_t*>(view.buf)[i];
            values[i] = v > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v);
        } else {
            values[i] = static_cast<const std::int64_t*>(view.buf)[i];
        }
    }
    PyBuffer_Release(&view);
    return values;
}

/// Sets one kind of tag: the cells and values read and checked (TypeError for dtypes and
/// lengths, ValueError for values past `largest`, IndexError for cells the mesh does not have),
/// then set under the mesh's exclusive lock, taken without the interpreter lock.
template <class Tag, class Set>
void setTags(NavMeshProxy& proxy, const bp::object& cellsIn, const bp::object& valuesIn, const char* valuesName,
             long long largest, Set set) {
    const std::vector<long long> cells = readIntegers(cellsIn, "cells");
    const std::vector<long long> values = readIntegers(valuesIn, valuesName);
    if (cells.size() != values.size()) {
        throwTypeError((std::string("cells and ") + valuesName + " must have the same length").c_str());
    }
    std::vector<Tag> tags(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < 0 || values[i] > largest) {
            throw std::invalid_argument(std::string(valuesName) + "[" + std::to_string(i) + "] is " +
                                        std::to_string(values[i]) + ", outside 0 to " + std::to_string(largest));
        }
        tags[i] = static_cast<Tag>(values[i]);
    }
    std::vector<std::uint32_t> indices(cells.size());
    NavWithoutInterpreterLock released;
    // Running batches and crowd updates hold the lock shared: this waits for them to end, and
    // every query after it sees the new tags.
    std::unique_lock<std::shared_mutex> exclusive(proxy.mesh().accessLock());
    const long long count = proxy.mesh().cellCount();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] < 0 || cells[i] >= count) {
            if (count == 0) throw std::out_of_range("the mesh has no cells");
            throw std::out_of_range("cells[" + std::to_string(i) + "] is " + std::to_string(cells[i]) +
                                    (cells[i] < 0 ? ", below the first cell 0"
                                                  : ", past the last cell " + std::to_string(count - 1)));
        }
        indices[i] = static_cast<std::uint32_t>(cells[i]);
    }
    set(proxy.mesh(), indices.data(), tags.data(), indices.size());
}

bp::object cellAreas(NavMeshProxy& proxy) {
    std::vector<std::uint8_t> areas;
    {
        NavWithoutInterpreterLock released;
        std::shared_lock<std::shared_mutex> shared(proxy.mesh().accessLock());
        areas.resize(proxy.mesh().cellCount());
        for (std::uint32_t c = 0; c < areas.size(); ++c) areas[c] = proxy.mesh().cellTags().area(c);
    }
    return uint8Array(areas.data(), areas.size());
}

bp::object cellFlags(NavMeshProxy& proxy) {
    std::vector<std::uint16_t> flags;
    {
        NavWithoutInterpreterLock released;
        std::shared_lock<std::shared_mutex> shared(proxy.mesh().accessLock());
        flags.resize(proxy.mesh().cellCount());
        for (std::uint32_t c = 0; c < flags.size(); ++c) flags[c] = proxy.mesh().cellTags().flags(c);
    }
    return uint16Array(flags.data(), flags.size());
}

const char* const kSetAreasDoc =
    "setCellAreas(mesh, cells, areas) -> None\n\n"
    "Gives cell cells[i] the area id areas[i] (0 to 255; every cell starts at 0), which a\n"
    "NavFilter's areaCosts price. cells and areas are one-dimensional integer arrays of one\n"
    "length; a cell given twice takes its last value. Needs no relink: the next query sees the\n"
    "new areas, a query already running sees the old ones for its whole answer. Waits for\n"
    "running batches and crowd updates without holding the interpreter lock. Everything is\n"
    "checked before anything changes: TypeError for other dtypes or lengths, ValueError\n"
    "'areas[2] is 300, outside 0 to 255', IndexError 'cells[3] is 500, past the last cell 399'.";
const char* const kAreasDoc =
    "cellAreas(mesh) -> numpy.ndarray\n\nThe area id of every cell, uint8 (N,).";
const char* const kSetFlagsDoc =
    "setCellFlags(mesh, cells, flags) -> None\n\n"
    "Gives cell cells[i] the flags flags[i] (0 to 65535; every cell starts at 1), which a\n"
    "NavFilter's include and exclude test; a cell with flags 0 is used by no query. Closing a\n"
    "door is setting its cells' flags. Otherwise as setCellAreas: no relink, whole answers on\n"
    "old or new flags, the same checks ('flags[2] is 70000, outside 0 to 65535').";
const char* const kFlagsDoc =
    "cellFlags(mesh) -> numpy.ndarray\n\nThe flags of every cell, uint16 (N,).";

}  // namespace

void registerCellTags() {
    using Param = ExtParam;
    defFunction("setCellAreas", {Param::mesh("mesh"), Param::object("cells"), Param::object("areas")}, kSetAreasDoc,
                [](const ExtArgs& a) {
                    setTags<std::uint8_t>(a.mesh(0), a.object(1), a.object(2), "areas", 255,
                                          [](NavMeshCore& mesh, const std::uint32_t* cells, const std::uint8_t* areas,
                                             std::size_t n) { mesh.setCellAreas(cells, areas, n); });
                    return bp::object();
                });
    defFunction("cellAreas", {Param::mesh("mesh")}, kAreasDoc, [](const ExtArgs& a) { return cellAreas(a.mesh(0)); });
    defFunction("setCellFlags", {Param::mesh("mesh"), Param::object("cells"), Param::object("flags")}, kSetFlagsDoc,
                [](const ExtArgs& a) {
                    setTags<std::uint16_t>(a.mesh(0), a.object(1), a.object(2), "flags", 65535,
                                           [](NavMeshCore& mesh, const std::uint32_t* cells,
                                              const std::uint16_t* flags, std::size_t n) {
                                               mesh.setCellFlags(cells, flags, n);
                                           });
                    return bp::object();
                });
    defFunction("cellFlags", {Param::mesh("mesh")}, kFlagsDoc, [](const ExtArgs& a) { return cellFlags(a.mesh(0)); });
}

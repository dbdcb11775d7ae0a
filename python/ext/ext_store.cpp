// pathloom_ext.addCells, cellCount, meshToBytes and meshFromBytes, and pickling of
// pathloom.NavMesh through the bytes.
#include "python/ext/ext_store.h"

#include "agent/NavAgent.h"
#include "mesh/NavMeshCore.h"
#include "python/NavMeshProxy.h"
#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "python/ext/ext_gil.h"
#include "python/ext/ext_threads.h"
#include "store/NavMeshBuild.h"
#include "store/NavMeshStore.h"

#include <boost/python.hpp>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace bp = boost::python;

namespace {

NavMeshProxy& proxyOf(const bp::object& mesh, const char* function) {
    bp::extract<NavMeshProxy&> proxy(mesh);
    if (!proxy.check()) throwTypeError((std::string(function) + " takes a pathloom.NavMesh").c_str());
    return proxy();
}

/// A read-only C-contiguous view of a buffer, released on every way out; it pins the memory,
/// so it may be read while the interpreter lock is released.
class ReadView {
public:
    ReadView(const bp::object& object, const char* typeError) {
        if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) {
            PyErr_Clear();
            throwTypeError(typeError);
        }
    }
    ~ReadView() { PyBuffer_Release(&view); }
    ReadView(const ReadView&) = delete;
    ReadView& operator=(const ReadView&) = delete;
    const void* data() const { return view.buf; }
    std::size_t size() const { return static_cast<std::size_t>(view.len); }

private:
    Py_buffer view;
};

/// A private copy of an array's bytes, taken with the interpreter lock held. The rows are read
/// without the lock, and another thread may change the caller's array meanwhile: the check of
/// a row, its use and its error message must all see the same values.
class RowsCopy {
public:
    RowsCopy(const bp::object& array, const char* typeError) {
        const ReadView view(array, typeError);
        bytes = view.size();
        words.resize((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        if (bytes > 0) std::memcpy(words.data(), view.data(), bytes);
    }
    const void* data() const { return words.data(); }
    std::size_t size() const { return bytes; }

private:
    std::vector<std::uint64_t> words;  // 8-byte aligned for every dtype read from it
    std::size_t bytes;
};

/// An (N, 3) array of one of the kinds given, as a contiguous native array of the dtype that
/// dtypeFor picks for it; TypeError with typeError for anything else.
template <class DtypeFor>
bp::object nativeRowsOfThree(const bp::object& input, const char* kinds, const char* typeError, DtypeFor dtypeFor) {
    const bp::object array = rowsOfThree(input, kinds, typeError);
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    const int itemSize = bp::extract<int>(array.attr("dtype").attr("itemsize"));
    // A change of dtype of a large array gives the interpreter lock back while it converts.
    const bp::object convert = numpyModule().attr("ascontiguousarray");
    const bp::tuple arguments = bp::make_tuple(array, dtypeFor(kind[0], itemSize));
    return bp::object(bp::handle<>(callParkingAtExit(convert.ptr(), arguments.ptr(), nullptr)));
}

const char* vertexDtype(char, int itemSize) {
    // float32 as it is; every other width through float64, as a Python float reaches NavVec3.
    return itemSize == 4 ? "float32" : "float64";
}

const char* indexDtype(char kind, int itemSize) {
    if (kind == 'u' && itemSize == 4) return "uint32";
    if (kind == 'u' && itemSize == 8) return "uint64";
    if (kind == 'i' && itemSize == 4) return "int32";
    // Narrower integers widen to int64 without a change of value.
    return "int64";
}

template <typename Coordinate, typename Index>
std::vector<vector3> checkRows(const RowsCopy& vertices, const RowsCopy& triangles, NavWorkerPool* pool) {
    return checkedCellCorners(static_cast<const Coordinate*>(vertices.data()),
                              vertices.size() / (3 * sizeof(Coordinate)),
                              static_cast<const Index*>(triangles.data()),
                              triangles.size() / (3 * sizeof(Index)), pool);
}

template <typename Coordinate>
std::vector<vector3> checkRows(const RowsCopy& vertices, const RowsCopy& triangles,
                               const std::string& indexType, NavWorkerPool* pool) {
    if (indexType == "int32") return checkRows<Coordinate, std::int32_t>(vertices, triangles, pool);
    if (indexType == "uint32") return checkRows<Coordinate, std::uint32_t>(vertices, triangles, pool);
    if (indexType == "uint64") return checkRows<Coordinate, std::uint64_t>(vertices, triangles, pool);
    return checkRows<Coordinate, std::int64_t>(vertices, triangles, pool);
}

int addCellsOf(NavMeshProxy& proxy, const bp::object& verticesIn, const bp::object& trianglesIn) {
    const bp::object vertices = nativeRowsOfThree(verticesIn, "f", kVerticesType, vertexDtype);
    const bp::object triangles = nativeRowsOfThree(trianglesIn, "iu", kTrianglesType, indexDtype);
    const std::string vertexType = bp::extract<std::string>(vertices.attr("dtype").attr("name"));
    const std::string indexType = bp::extract<std::string>(triangles.attr("dtype").attr("name"));
    const RowsCopy vertexView(vertices, kVerticesType);
    const RowsCopy triangleView(triangles, kTrianglesType);

    std::uint32_t count = 0;
    {
        NavWithoutInterpreterLock released;
        const std::shared_ptr<NavWorkerPool> pool = currentWorkerPool();
        // Checked before the lock: other threads keep reading the mesh meanwhile.
        const std::vector<vector3> corners =
            vertexType == "float32" ? checkRows<float>(vertexView, triangleView, indexType, pool.get())
                                    : checkRows<double>(vertexView, triangleView, indexType, pool.get());
        std::unique_lock<std::shared_mutex> exclusive(proxy.mesh().accessLock());
        count = addCheckedCells(proxy.mesh(), corners, pool.get());
    }
    return static_cast<int>(count);
}

int cellCount(NavMeshProxy& proxy) {
    std::shared_lock<std::shared_mutex> shared(proxy.mesh().accessLock());
    return static_cast<int>(proxy.mesh().cellCount());
}

bp::object meshToBytesOf(NavMeshProxy& proxy) {
    std::vector<std::uint8_t> bytes;
    {
        // The interpreter lock stays held: it is what keeps the default agent still, as the
        // designed calls change it while holding that lock only.
        std::shared_lock<std::shared_mutex> shared(proxy.mesh().accessLock());
        bytes = meshToBytes(proxy.mesh(), proxy.agent());
    }
    PyObject* result = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<Py_ssize_t>(bytes.size()));
    if (result == nullptr) bp::throw_error_already_set();
    return bp::object(bp::handle<>(result));
}

bp::object meshFromBytesOf(const bp::object& data) {
    const std::string typeError =
        std::string("data must be bytes or another buffer of bytes; got ") + Py_TYPE(data.ptr())->tp_name;
    const ReadView view(data, typeError.c_str());
    // The loader reads without the interpreter lock and may read a field twice (a count, then
    // the rows it counts): anything but immutable bytes is copied first, so that a thread
    // changing a bytearray or an array meanwhile cannot make the two readings disagree.
    std::vector<std::uint8_t> copy;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(view.data());
    if (!PyBytes_CheckExact(data.ptr())) {
        copy.assign(bytes, bytes + view.size());
        bytes = copy.data();
    }
    bp::object meshObject = bp::import("pathloom").attr("NavMesh")();
    NavMeshProxy& proxy = bp::extract<NavMeshProxy&>(meshObject)();
    {
        // The new mesh is seen by no other thread yet.
        NavWithoutInterpreterLock released;
        meshFromBytes(bytes, view.size(), proxy.mesh(), proxy.agent());
    }
    return meshObject;
}

/// pathloom_ext._meshFromPickle, set once at registration and kept for the life of the process.
const bp::object* rebuildFunction = nullptr;

/// copyreg's reduction of a NavMesh: rebuilt by meshFromBytes from its bytes.
bp::tuple reduceMesh(const bp::object& meshObject) {
    return bp::make_tuple(*rebuildFunction, bp::make_tuple(meshToBytesOf(proxyOf(meshObject, "pickling"))));
}

const char* const kAddCellsDoc =
    "addCells(mesh, vertices, triangles) -> int\n\n"
    "Adds one cell per row of triangles to mesh, in order, exactly as mesh.addCell would add\n"
    "each: corners narrowed to 32-bit floats, triangles with two equal corners skipped.\n"
    "vertices is an array of shape (V, 3) of any float dtype, triangles one of shape (T, 3) of\n"
    "any integer dtype holding vertex rows. Every triangle is checked before the mesh changes:\n"
    "IndexError 'triangle 12 refers to vertex 900 of 512' for an index outside [0, V),\n"
    "ValueError 'cell corners must be finite' or 'cell is too large to measure', TypeError for\n"
    "another shape or dtype. Runs without the interpreter lock, holding the mesh exclusively\n"
    "while it adds. Returns the cell count afterwards. Does not link.";
const char* const kCellCountDoc = "cellCount(mesh) -> int\n\nThe number of cells of mesh.";
const char* const kToBytesDoc =
    "meshToBytes(mesh) -> bytes\n\n"
    "The cells of mesh in order, their links as they stand, their areas and flags, and the whole\n"
    "state of its default agent (extra agents made with addActor are not kept), in a versioned,\n"
    "checksummed format. meshFromBytes reads the files of earlier versions too.";
const char* const kFromBytesDoc =
    "meshFromBytes(data) -> pathloom.NavMesh\n\n"
    "A new NavMesh from bytes written by meshToBytes; it answers every call as the saved mesh\n"
    "did. ValueError 'not pathloom mesh data' for bytes of another kind, 'pathloom mesh data\n"
    "is damaged' for truncated or altered data.";

}  // namespace

void registerStore() {
    using Param = ExtParam;
    defFunction("addCells", {Param::mesh("mesh"), Param::object("vertices"), Param::object("triangles")},
                kAddCellsDoc, [](const ExtArgs& a) { return addCellsOf(a.mesh(0), a.object(1), a.object(2)); });
    defFunction("cellCount", {Param::mesh("mesh")}, kCellCountDoc,
                [](const ExtArgs& a) { return cellCount(a.mesh(0)); });
    defFunction("meshToBytes", {Param::mesh("mesh")}, kToBytesDoc,
                [](const ExtArgs& a) { return meshToBytesOf(a.mesh(0)); });
    defFunction("meshFromBytes", {Param::object("data")}, kFromBytesDoc,
                [](const ExtArgs& a) { return meshFromBytesOf(a.object(0)); });

    // Pickling, copy.copy and copy.deepcopy of a NavMesh go through its bytes once this module
    // is imported; the designed class itself stays as it is.
    // pickle stores the function that rebuilds an object by its module and name, which a
    // Boost.Python function cannot give; a plain Python function in this module's namespace can.
    bp::object names = bp::scope().attr("__dict__");
    bp::exec("def _meshFromPickle(data):\n"
             "    \"\"\"Rebuilds a pickled NavMesh (see meshFromBytes).\"\"\"\n"
             "    return meshFromBytes(data)\n",
             names, names);
    rebuildFunction = new bp::object(names["_meshFromPickle"]);
    bp::object navMesh = bp::import("pathloom").attr("NavMesh");
    bp::import("copyreg").attr("pickle")(navMesh, bp::make_function(&reduceMesh));
}

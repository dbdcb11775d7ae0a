// numpy arrays through the buffer protocol: the module needs numpy at run time only, not its C API.
#include "python/ext/ext_arrays.h"

#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/import.hpp>
#include <boost/python/tuple.hpp>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bp = boost::python;

namespace {

bp::object numpy() {
    // Kept for the life of the process: releasing it at exit would touch a finalised interpreter.
    static const bp::object* module = new bp::object(bp::import("numpy"));
    return *module;
}

/// A C-contiguous buffer view of a numpy array, released on every way out.
class BufferView {
public:
    BufferView(const bp::object& array, bool writable) {
        const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
        if (PyObject_GetBuffer(array.ptr(), &view, flags) != 0) bp::throw_error_already_set();
    }
    ~BufferView() { PyBuffer_Release(&view); }
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;
    void* data() const { return view.buf; }

private:
    Py_buffer view;
};

bp::object filledArray(const void* data, std::size_t bytes, const bp::object& shape, const char* dtype) {
    bp::object array = numpy().attr("empty")(shape, dtype);
    if (bytes > 0) {
        BufferView view(array, true);
        std::memcpy(view.data(), data, bytes);
    }
    return array;
}

}  // namespace

void throwTypeError(const char* text) {
    PyErr_SetString(PyExc_TypeError, text);
    bp::throw_error_already_set();
    throw std::logic_error("unreachable");
}

std::vector<vector3> readPointRows(const bp::object& input, const char* name) {
    const std::string shapeText = std::string(name) + " must be an array of shape (N, 3) of numbers";
    bp::object array;
    try {
        array = numpy().attr("asarray")(input);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        throwTypeError(shapeText.c_str());
    }
    const int ndim = bp::extract<int>(array.attr("ndim"));
    if (ndim != 2 || bp::extract<long>(array.attr("shape")[1]) != 3) throwTypeError(shapeText.c_str());
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    if (kind != "f" && kind != "i" && kind != "u") throwTypeError(shapeText.c_str());

    // Through float64, as a Python number reaches NavVec3: one rounding from double to float.
    bp::object doubles = numpy().attr("ascontiguousarray")(array, "float64");
    const std::size_t n = bp::extract<std::size_t>(array.attr("shape")[0]);
    std::vector<vector3> points(n);
    if (n == 0) return points;
    BufferView view(doubles, false);
    const double* values = static_cast<const double*>(view.data());
    for (std::size_t i = 0; i < n; ++i) {
        points[i] = vector3(static_cast<float>(values[3 * i]), static_cast<float>(values[3 * i + 1]),
                            static_cast<float>(values[3 * i + 2]));
    }
    return points;
}

void requireFiniteRows(const std::vector<vector3>& points, const char* name) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const vector3& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            throw std::invalid_argument(std::string(name) + "[" + std::to_string(i) + "] must be finite");
        }
    }
}

std::vector<vector3> readPointArray(const bp::object& input, const char* name) {
    std::vector<vector3> points = readPointRows(input, name);
    requireFiniteRows(points, name);
    return points;
}

void requireSameLength(std::size_t a, std::size_t b, const char* names) {
    if (a != b) throwTypeError((std::string(names) + " must have the same number of rows").c_str());
}

bp::object pointArray(const vector3* points, std::size_t n) {
    static_assert(sizeof(vector3) == 3 * sizeof(float), "points are three packed floats");
    return filledArray(points, n * sizeof(vector3), bp::make_tuple(n, 3), "float32");
}

bp::object int32Array(const std::int32_t* values, std::size_t n) {
    return filledArray(values, n * sizeof(std::int32_t), bp::make_tuple(n), "int32");
}

bp::object int64Array(const std::int64_t* values, std::size_t n) {
    return filledArray(values, n * sizeof(std::int64_t), bp::make_tuple(n), "int64");
}

bp::object int8Array(const std::int8_t* values, std::size_t n) {
    return filledArray(values, n * sizeof(std::int8_t), bp::make_tuple(n), "int8");
}

bp::object boolArray(const std::int8_t* values, std::size_t n) {
    return filledArray(values, n * sizeof(std::int8_t), bp::make_tuple(n), "bool");
}

bp::object float32Array(const float* values, std::size_t n) {
    return filledArray(values, n * sizeof(float), bp::make_tuple(n), "float32");
}

// numpy arrays in through asarray and the buffer protocol, out through numpy's C API (an answer
// of one point is made as often as a call returns, so its cost is part of every call's cost).
#include "python/ext/ext_arrays.h"

#include "python/ext/ext_gil.h"

#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/import.hpp>
#include <boost/python/tuple.hpp>

// The API table lives in this file only: every array the module makes is made here.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bp = boost::python;

namespace {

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

/// A new C-contiguous array of the given shape and numpy type number, filled from data.
bp::object filledArray(const void* data, std::size_t bytes, int ndim, const npy_intp* shape, int type) {
    PyObject* array = PyArray_SimpleNew(ndim, const_cast<npy_intp*>(shape), type);
    if (array == nullptr) bp::throw_error_already_set();
    if (bytes > 0) std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), data, bytes);
    return bp::object(bp::handle<>(array));
}

bp::object filledVector(const void* data, std::size_t n, std::size_t itemSize, int type) {
    const npy_intp shape[1] = {static_cast<npy_intp>(n)};
    return filledArray(data, n * itemSize, 1, shape, type);
}

}  // namespace

bp::object numpyModule() {
    // Kept for the life of the process: releasing it at exit would touch a finalised interpreter.
    static const bp::object* module = new bp::object(bp::import("numpy"));
    return *module;
}

bp::object rowsOfThree(const bp::object& input, const char* kinds, const char* typeError) {
    bp::object array;
    try {
        array = numpyModule().attr("asarray")(input);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        throwTypeError(typeError);
    }
    const int ndim = bp::extract<int>(array.attr("ndim"));
    if (ndim != 2 || bp::extract<long>(array.attr("shape")[1]) != 3) throwTypeError(typeError);
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    if (kind.size() != 1 || std::string(kinds).find(kind[0]) == std::string::npos) throwTypeError(typeError);
    return array;
}

void throwTypeError(const char* text) {
    PyErr_SetString(PyExc_TypeError, text);
    bp::throw_error_already_set();
    throw std::logic_error("unreachable");
}

std::vector<vector3> readPointRows(const bp::object& input, const char* name) {
    const std::string shapeText = std::string(name) + " must be an array of shape (N, 3) of numbers";
    bp::object array;
    try {
        array = numpyModule().attr("asarray")(input);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        throwTypeError(shapeText.c_str());
    }
    const int ndim = bp::extract<int>(array.attr("ndim"));
    if (ndim != 2 || bp::extract<long>(array.attr("shape")[1]) != 3) throwTypeError(shapeText.c_str());
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    if (kind != "f" && kind != "i" && kind != "u") throwTypeError(shapeText.c_str());

    // Through float64, as a Python number reaches NavVec3: one rounding from double to float.
    // A change of dtype of a large array gives the interpreter lock back while it converts.
    const bp::object convert = numpyModule().attr("ascontiguousarray");
    const bp::tuple arguments = bp::make_tuple(array, "float64");
    bp::object doubles(bp::handle<>(callParkingAtExit(convert.ptr(), arguments.ptr(), nullptr)));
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

std::vector<float> readNumberOrRows(const bp::object& input, std::size_t n, const char* name, bool* single,
                                    bool rowsAllowed) {
    const std::string text = rowsAllowed ? std::string(name) +
                                               " must be a number or an array of shape (N,) of real numbers, "
                                               "one per row of starts"
                                         : std::string(name) + " must be a number";
    // Bools are no numbers here, as for every other number the module takes.
    if (PyBool_Check(input.ptr())) throwTypeError(text.c_str());
    bp::object array;
    try {
        array = numpyModule().attr("asarray")(input);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
        throwTypeError(text.c_str());
    }
    const int ndim = bp::extract<int>(array.attr("ndim"));
    const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
    if ((kind != "f" && kind != "i" && kind != "u") || ndim > (rowsAllowed ? 1 : 0) ||
        (ndim == 1 && bp::extract<std::size_t>(array.attr("shape")[0]) != n)) {
        throwTypeError(text.c_str());
    }
    if (single != nullptr) *single = ndim == 0;
    if (!rowsAllowed) n = 1;
    bp::object doubles = numpyModule().attr("ascontiguousarray")(array, "float64");
    std::vector<float> values(n);
    if (n == 0) return values;
    BufferView view(doubles, false);
    const double* data = static_cast<const double*>(view.data());
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(data[ndim == 0 ? 0 : i]);
    return values;
}

void requireSameLength(std::size_t a, std::size_t b, const char* names) {
    if (a != b) throwTypeError((std::string(names) + " must have the same number of rows").c_str());
}

void importNumpyArrays() {
    if (_import_array() < 0) bp::throw_error_already_set();
}

static_assert(sizeof(vector3) == 3 * sizeof(float), "points are three packed floats");

bp::object pointArray(const vector3* points, std::size_t n) {
    const npy_intp shape[2] = {static_cast<npy_intp>(n), 3};
    return filledArray(points, n * sizeof(vector3), 2, shape, NPY_FLOAT32);
}

bp::object pointObject(const vector3& p) {
    // Made as often as calls return, so straight from the float32 descriptor numpy keeps
    // (PyArray_NewFromDescr takes a reference to it).
    static PyArray_Descr* const float32 = PyArray_DescrFromType(NPY_FLOAT32);
    npy_intp shape[1] = {3};
    Py_INCREF(float32);
    PyObject* array = PyArray_NewFromDescr(&PyArray_Type, float32, 1, shape, nullptr, nullptr, 0, nullptr);
    if (array == nullptr) bp::throw_error_already_set();
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), &p, sizeof(vector3));
    return bp::object(bp::handle<>(array));
}

bp::object int32Array(const std::int32_t* values, std::size_t n) {
    return filledVector(values, n, sizeof(std::int32_t), NPY_INT32);
}

bp::object int64Array(const std::int64_t* values, std::size_t n) {
    return filledVector(values, n, sizeof(std::int64_t), NPY_INT64);
}

bp::object int8Array(const std::int8_t* values, std::size_t n) {
    return filledVector(values, n, sizeof(std::int8_t), NPY_INT8);
}

bp::object boolArray(const std::int8_t* values, std::size_t n) {
    static_assert(sizeof(npy_bool) == sizeof(std::int8_t), "numpy bools are one byte");
    return filledVector(values, n, sizeof(std::int8_t), NPY_BOOL);
}

bp::object float32Array(const float* values, std::size_t n) {
    return filledVector(values, n, sizeof(float), NPY_FLOAT32);
}

bp::object uint8Array(const std::uint8_t* values, std::size_t n) {
    return filledVector(values, n, sizeof(std::uint8_t), NPY_UINT8);
}

bp::object uint16Array(const std::uint16_t* values, std::size_t n) {
    return filledVector(values, n, sizeof(std::uint16_t), NPY_UINT16);
}

// Parsing of pathloom_ext's arguments: binding by position and keyword, then the type of every
// argument, then its value.
#include "python/ext/ext_args.h"

#include "python/NavMeshProxy.h"
#include "python/ext/ext_arrays.h"
#include "query/NavFilter.h"

#include <boost/python/converter/registered.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/import.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace bp = boost::python;

namespace {

[[noreturn]] void throwTypeError(const std::string& text) { ::throwTypeError(text.c_str()); }

const char* typeName(PyObject* p) { return Py_TYPE(p)->tp_name; }

/// numpy's abstract scalar types, looked up once numpy is first needed and kept for the life of
/// the process (releasing them at exit would touch a finalised interpreter).
struct NumpyScalarTypes {
    PyObject* integer = nullptr;
    PyObject* floating = nullptr;
};

const NumpyScalarTypes& numpyScalarTypes() {
    static const NumpyScalarTypes types = [] {
        NumpyScalarTypes t;
        bp::object numpy = bp::import("numpy");
        t.integer = bp::incref(bp::object(numpy.attr("integer")).ptr());
        t.floating = bp::incref(bp::object(numpy.attr("floating")).ptr());
        return t;
    }();
    return types;
}

bool isNumpyType(PyObject* p, PyObject* type) {
    return PyObject_TypeCheck(p, reinterpret_cast<PyTypeObject*>(type));
}

/// A real number as a double, as NavVec3 reads a Python number: Python floats (numpy.float64
/// among them) as they are, ints and numpy scalars through their float conversion. Bools are
/// not numbers here. Writes nothing and returns false for anything else.
bool readReal(PyObject* p, double& value) {
    if (PyFloat_Check(p)) {
        value = PyFloat_AS_DOUBLE(p);
        return true;
    }
    if (PyLong_Check(p)) {
        if (PyBool_Check(p)) return false;
        value = PyLong_AsDouble(p);
        if (value == -1.0 && PyErr_Occurred()) {
            // Too large for a double: an infinite coordinate, refused as non-finite.
            PyErr_Clear();
            bp::handle<> zero(PyLong_FromLong(0));
            value = PyObject_RichCompareBool(p, zero.get(), Py_LT) == 1 ? -INFINITY : INFINITY;
        }
        return true;
    }
    if (PyBool_Check(p)) return false;
    const NumpyScalarTypes& numpy = numpyScalarTypes();
    if (!isNumpyType(p, numpy.floating) && !isNumpyType(p, numpy.integer)) return false;
    value = PyFloat_AsDouble(p);
    if (value == -1.0 && PyErr_Occurred()) bp::throw_error_already_set();
    return true;
}

std::string pointExpectation(const char* name) {
    return std::string(name) + " must be a NavVec3, a sequence of three numbers or an array of shape (3,)";
}

/// The three items of a sequence as a point; TypeError naming the item that is not a number.
vector3 pointFromItems(PyObject* const* items, const char* name) {
    double xyz[3];
    for (int k = 0; k < 3; ++k) {
        if (!readReal(items[k], xyz[k])) {
            throwTypeError(std::string(name) + "[" + std::to_string(k) + "] must be a number; got " +
                           typeName(items[k]));
        }
    }
    return vector3(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
}

vector3 pointFromSequence(PyObject* p, const char* name) {
    bp::handle<> fast(bp::allow_null(PySequence_Fast(p, "")));
    if (!fast) {
        PyErr_Clear();
        throwTypeError(pointExpectation(name) + "; got " + typeName(p));
    }
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
    if (n != 3) {
        throwTypeError(pointExpectation(name) + "; got a " + typeName(p) + " of " + std::to_string(n) +
                       (n == 1 ? " item" : " items"));
    }
    return pointFromItems(PySequence_Fast_ITEMS(fast.get()), name);
}

/// A buffer view released on every way out.
struct BufferHold {
    Py_buffer view;
    bool held = false;
    ~BufferHold() {
        if (held) PyBuffer_Release(&view);
    }
};

template <typename T>
double element(const Py_buffer& view, int k) {
    T value;
    std::memcpy(&value, static_cast<const char*>(view.buf) + k * view.strides[0], sizeof(T));
    return static_cast<double>(value);
}

/// A point read straight from a one-dimensional buffer of three native numbers (a numpy array of
/// shape (3,)); false when the buffer's type needs the slower item-by-item reading.
bool pointFromBuffer(PyObject* p, const char* name, vector3& point) {
    BufferHold hold;
    if (PyObject_GetBuffer(p, &hold.view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        return false;
    }
    hold.held = true;
    const Py_buffer& view = hold.view;
    if (view.ndim != 1 || view.shape[0] != 3) {
        std::string shape = "(";
        for (int d = 0; d < view.ndim; ++d) {
            shape += (d > 0 ? ", " : "") + std::to_string(view.shape[d]);
        }
        shape += view.ndim == 1 ? ",)" : ")";
        throwTypeError(pointExpectation(name) + "; got an array of shape " + shape);
    }
    const char* format = view.format != nullptr ? view.format : "B";
    if (*format == '@' || *format == '=') ++format;
    const std::uint16_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
    if (*format == '<' && littleEndian) ++format;
    if (format[0] == '\0' || format[1] != '\0') return false;
    if (*format == '?') throwTypeError(pointExpectation(name) + " of numbers; got an array of bool");
    double xyz[3];
    for (int k = 0; k < 3; ++k) {
        switch (*format) {
        case 'f': xyz[k] = element<float>(view, k); break;
        case 'd': xyz[k] = element<double>(view, k); break;
        case 'b': xyz[k] = element<std::int8_t>(view, k); break;
        case 'B': xyz[k] = element<std::uint8_t>(view, k); break;
        case 'h': xyz[k] = element<std::int16_t>(view, k); break;
        case 'H': xyz[k] = element<std::uint16_t>(view, k); break;
        case 'i': xyz[k] = element<std::int32_t>(view, k); break;
        case 'I': xyz[k] = element<std::uint32_t>(view, k); break;
        case 'l':
        case 'q': xyz[k] = view.itemsize == 8 ? element<std::int64_t>(view, k) : element<std::int32_t>(view, k); break;
        case 'L':
        case 'Q': xyz[k] = view.itemsize == 8 ? element<std::uint64_t>(view, k) : element<std::uint32_t>(view, k); break;
        default: return false;  // half floats, long doubles, objects: item by item
        }
    }
    point = vector3(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
    return true;
}

bool finite(const vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

/// ValueError unless the number suits its range.
void checkRange(float value, ExtRange range, const char* name) {
    const std::string n = name;
    switch (range) {
    case ExtRange::Finite:
        if (!std::isfinite(value)) throw std::invalid_argument(n + " must be finite");
        return;
    case ExtRange::Positive:
        if (!std::isfinite(value) || !(value > 0.0f)) throw std::invalid_argument(n + " must be positive and finite");
        return;
    case ExtRange::NotNegative:
        if (!std::isfinite(value) || value < 0.0f) throw std::invalid_argument(n + " must be finite and not negative");
        return;
    case ExtRange::Limit:
        if (std::isnan(value) || value < 0.0f) throw std::invalid_argument(n + " must not be negative or NaN");
        return;
    }
}

}  // namespace

vector3 readPoint(PyObject* p, const char* name) {
    const bp::converter::registration& navVec3 = bp::converter::registered<vector3>::converters;
    if (PyObject_TypeCheck(p, navVec3.get_class_object())) {
        return *static_cast<const vector3*>(bp::converter::get_lvalue_from_python(p, navVec3));
    }
    if (PyTuple_Check(p)) {
        const Py_ssize_t n = PyTuple_GET_SIZE(p);
        if (n == 3) return pointFromItems(reinterpret_cast<PyTupleObject*>(p)->ob_item, name);
        return pointFromSequence(p, name);
    }
    if (PyList_Check(p)) return pointFromSequence(p, name);
    if (PyUnicode_Check(p) || PyBytes_Check(p) || PyByteArray_Check(p)) {
        throwTypeError(pointExpectation(name) + "; got " + typeName(p));
    }
    vector3 point(0.0f, 0.0f, 0.0f);
    if (PyObject_CheckBuffer(p) && pointFromBuffer(p, name, point)) return point;
    if (PySequence_Check(p)) return pointFromSequence(p, name);
    throwTypeError(pointExpectation(name) + "; got " + typeName(p));
}

float readNumber(PyObject* p, const char* name) {
    double value = 0.0;
    if (!readReal(p, value)) throwTypeError(std::string(name) + " must be a number; got " + typeName(p));
    return static_cast<float>(value);
}

const NavFilter& ExtArgs::filter(std::size_t i) const {
    // The filter of a query given none: every cell with a flag set, at cost 1.
    static const NavFilter unfiltered;
    return slots[i].filter != nullptr ? *slots[i].filter : unfiltered;
}

bp::object ExtArgs::object(std::size_t i) const {
    return slots[i].object != nullptr ? bp::object(bp::handle<>(bp::borrowed(slots[i].object))) : bp::object();
}

ExtSignature::ExtSignature(const char* callName, std::initializer_list<ExtParam> list)
    : call(callName), params(list) {
    if (params.size() > kMostParams) throw std::logic_error(call + " declares too many parameters");
    while (positional < params.size() && !params[positional].byKeywordOnly) ++positional;
}

void ExtSignature::parse(PyObject* args, PyObject* kwargs, std::size_t skip, ExtArgs& out) const {
    // Binding: the errors Python gives for its own functions, with this call's name.
    const std::size_t given = static_cast<std::size_t>(PyTuple_GET_SIZE(args)) - skip;
    if (given > positional) {
        const std::string takes = positional == 0 ? "no positional arguments"
                                  : positional == 1 ? "1 positional argument"
                                                    : std::to_string(positional) + " positional arguments";
        throwTypeError(call + "() takes " + takes + " but " + std::to_string(given) +
                       (given == 1 ? " was given" : " were given"));
    }
    for (std::size_t i = 0; i < given; ++i) out.slots[i].object = PyTuple_GET_ITEM(args, skip + i);
    if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t position = 0;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            std::size_t i = 0;
            while (i < params.size() && PyUnicode_CompareWithASCIIString(key, params[i].name) != 0) ++i;
            if (i == params.size()) {
                throwTypeError(call + "() got an unexpected keyword argument '" + PyUnicode_AsUTF8(key) + "'");
            }
            if (out.slots[i].object != nullptr) {
                throwTypeError(call + "() got multiple values for argument '" + params[i].name + "'");
            }
            out.slots[i].object = value;
        }
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].noneIsDefault && out.slots[i].object == Py_None) out.slots[i].object = nullptr;
        if (out.slots[i].object == nullptr && !params[i].hasDefault) {
            throwTypeError(call + "() missing required argument '" + params[i].name + "'");
        }
    }

    // Types, in parameter order.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ExtParam& param = params[i];
        ExtArgs::Slot& slot = out.slots[i];
        if (slot.object == nullptr) {
            if (param.kind == ExtKind::Number) slot.number = static_cast<float>(param.defaultNumber);
            if (param.kind == ExtKind::Integer) slot.integer = static_cast<long long>(param.defaultNumber);
            continue;
        }
        switch (param.kind) {
        case ExtKind::Point: slot.point = readPoint(slot.object, param.name); break;
        case ExtKind::Number: slot.number = readNumber(slot.object, param.name); break;
        case ExtKind::Integer: {
            const bool integer = PyLong_Check(slot.object) ? !PyBool_Check(slot.object)
                                                           : isNumpyType(slot.object, numpyScalarTypes().integer);
            if (!integer) {
                throwTypeError(std::string(param.name) + " must be an integer; got " + typeName(slot.object));
            }
            bp::handle<> index(PyNumber_Index(slot.object));
            int overflow = 0;
            slot.integer = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
            if (overflow != 0) {
                slot.integer = overflow > 0 ? std::numeric_limits<long long>::max()
                                            : std::numeric_limits<long long>::min();
            }
            break;
        }
        case ExtKind::PointArray:
            slot.points = readPointRows(bp::object(bp::handle<>(bp::borrowed(slot.object))), param.name);
            if (param.sameRowsAs >= 0 && out.slots[param.sameRowsAs].points.size() != slot.points.size()) {
                throwTypeError(std::string(params[param.sameRowsAs].name) + " and " + param.name +
                               " must have the same number of rows");
            }
            break;
        case ExtKind::Mesh: {
            bp::extract<NavMeshProxy&> mesh(slot.object);
            if (!mesh.check()) {
                throwTypeError(std::string(param.name) + " must be a pathloom.NavMesh; got " +
                               typeName(slot.object));
            }
            slot.mesh = &mesh();
            break;
        }
        case ExtKind::Filter: {
            if (slot.object == Py_None) break;
            bp::extract<const NavFilter&> filter(slot.object);
            if (!filter.check()) {
                throwTypeError(std::string(param.name) + " must be a pathloom_ext.NavFilter or None; got " +
                               typeName(slot.object));
            }
            slot.filter = &filter();
            break;
        }
        case ExtKind::Object: break;
        }
    }

    // Values, in parameter order.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ExtParam& param = params[i];
        const ExtArgs::Slot& slot = out.slots[i];
        switch (param.kind) {
        case ExtKind::Point:
            if (slot.object != nullptr && !finite(slot.point)) {
                throw std::invalid_argument(std::string(param.name) + " must be finite");
            }
            break;
        case ExtKind::Number:
            if (slot.object != nullptr) checkRange(slot.number, param.range, param.name);
            break;
        case ExtKind::PointArray: requireFiniteRows(slot.points, param.name); break;
        default: break;
        }
    }
}

namespace ext_args_detail {

void throwWrongSelf(const char* call) {
    ::throwTypeError((std::string(call) + "() must be called on its class's objects").c_str());
}

}  // namespace ext_args_detail

// Parsing of pathloom_ext's arguments: binding by position and keyword, then the type of every
// argument, then its value.
#include "python/ext/ext_args.h"

#include "python/NavMeshProxy.h"
#include "python/ext/ext_arrays.h"
#include "query/NavFilter.h"

#include <boost/python/converter/registered.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/import.hpp>

#include <structmember.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace bp = boost::python;

namespace {

// The leading :: picks the global function that takes a const char*. Without it the call would
// find this overload again, through the conversion to std::string, and recurse without end.
[[noreturn]] void throwTypeError(const std::string& text) { ::throwTypeError(text.c_str()); }

const char* typeName(PyObject* p) { return Py_TYPE(p)->tp_name; }

/// numpy's abstract scalar types, looked up once numpy is first needed and kept for the life of
/// the process (releasing them at exit would touch a finalised interpreter).
struct NumpyScalarTypes {
    PyObject* integer = nullptr;
    PyObject* floating = nullptr;
};

const NumpyScalarTypes& numpyScalarTypes() {
    // The static is set once. If the import of numpy throws, it stays unset, the Python error goes
    // to the caller and the next call tries again.
    static const NumpyScalarTypes types = [] {
        NumpyScalarTypes t;
        bp::object numpy = bp::import("numpy");
        // The attribute object made here is a temporary, so the extra reference is what keeps the
        // type alive after this line.
        t.integer = bp::incref(bp::object(numpy.attr("integer")).ptr());
        t.floating = bp::incref(bp::object(numpy.attr("floating")).ptr());
        return t;
    }();
    return types;
}

bool isNumpyType(PyObject* p, PyObject* type) {
    // Subclasses count as well, so numpy.float32 passes for numpy.floating and numpy.int64 for
    // numpy.integer.
    return PyObject_TypeCheck(p, reinterpret_cast<PyTypeObject*>(type));
}

/// A real number as a double, as NavVec3 reads a Python number: Python floats (numpy.float64
/// among them) as they are, ints and numpy scalars through their float conversion. Bools are
/// not numbers here. Writes nothing and returns false for anything else.
bool readReal(PyObject* p, double& value) {
    // Python floats and ints are settled before numpy is looked at, so plain numbers never cause
    // numpy to be imported.
    if (PyFloat_Check(p)) {
        value = PyFloat_AS_DOUBLE(p);
        return true;
    }
    if (PyLong_Check(p)) {
        // bool is a subclass of int, so True would pass the test above and be read as 1.0.
        if (PyBool_Check(p)) return false;
        value = PyLong_AsDouble(p);
        // -1.0 is both the error mark and the honest value of the int -1; only a pending Python
        // error tells them apart.
        if (value == -1.0 && PyErr_Occurred()) {
            // Too large for a double: an infinite coordinate, refused as non-finite.
            PyErr_Clear();
            bp::handle<> zero(PyLong_FromLong(0));
            // The sign is taken by comparing the int itself with zero, as its double does not
            // exist: 10**400 gives INFINITY and -10**400 gives -INFINITY.
            value = PyObject_RichCompareBool(p, zero.get(), Py_LT) == 1 ? -INFINITY : INFINITY;
        }
        return true;
    }
    if (PyBool_Check(p)) return false;
    const NumpyScalarTypes& numpy = numpyScalarTypes();
    // numpy's own bool type is under neither of these abstract types, so it is refused as Python's
    // bool is.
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
    // The narrowing to float comes before any finiteness test, so 1e39, which a double holds but a
    // float does not, becomes infinite here and is refused later by check.
    return vector3(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
}

vector3 pointFromSequence(PyObject* p, const char* name) {
    // The result is the list or tuple itself, or a new list for other iterables. The handle must
    // outlive the item array read below, which belongs to that object.
    bp::handle<> fast(bp::allow_null(PySequence_Fast(p, "")));
    if (!fast) {
        // Whatever error the object raised is dropped in favour of the text that names the
        // parameter and the accepted forms.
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
    // Set only after PyObject_GetBuffer succeeds; until then view is uninitialised and must not be
    // released.
    bool held = false;
    ~BufferHold() {
        if (held) PyBuffer_Release(&view);
    }
};

template <typename T>
double element(const Py_buffer& view, int k) {
    T value;
    // The stride is in bytes and need not equal the item size: for every second item of a float64
    // array it is 16, so k = 2 reads at byte 32, and for a reversed array it is negative. Copying
    // with memcpy also allows items that are not aligned for T.
    std::memcpy(&value, static_cast<const char*>(view.buf) + k * view.strides[0], sizeof(T));
    return static_cast<double>(value);
}

/// A point read straight from a one-dimensional buffer of three native numbers (a numpy array of
/// shape (3,)); false when the buffer's type needs the slower item-by-item reading.
bool pointFromBuffer(PyObject* p, const char* name, vector3& point) {
    BufferHold hold;
    // An object that will not give such a view is no error yet: readPoint goes on to try it as a
    // sequence.
    if (PyObject_GetBuffer(p, &hold.view, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        return false;
    }
    hold.held = true;
    const Py_buffer& view = hold.view;
    // A wrong shape throws instead of returning false, so an array of shape (1, 3) is not tried
    // again item by item. The text follows Python's way of writing tuples: "(4,)" for one
    // dimension, "(1, 3)" for two.
    if (view.ndim != 1 || view.shape[0] != 3) {
        std::string shape = "(";
        for (int d = 0; d < view.ndim; ++d) {
            shape += (d > 0 ? ", " : "") + std::to_string(view.shape[d]);
        }
        shape += view.ndim == 1 ? ",)" : ")";
        throwTypeError(pointExpectation(name) + "; got an array of shape " + shape);
    }
    // In the buffer protocol a missing format means unsigned bytes.
    const char* format = view.format != nullptr ? view.format : "B";
    // A prefix that means native byte order is stepped over, so that one type letter remains: "<f"
    // on a little-endian machine becomes "f". A foreign order such as ">f" there keeps its prefix,
    // fails the one-letter test below and is read item by item.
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
        // The size of a C long differs between platforms, and the "=" and "<" prefixes give it a
        // standard size of 4, so the item size and not the letter decides how many bytes are read.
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
    // The value tested is the float, after narrowing. A Python 1e-50 arrives as 0 and is refused
    // as Positive though the caller passed a number above zero.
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
        // Infinity is let through here, unlike in the other three ranges, so a limit can be given
        // as unbounded.
        if (std::isnan(value) || value < 0.0f) throw std::invalid_argument(n + " must not be negative or NaN");
        return;
    }
}

}  // namespace

// The order of the tests matters: the exact and cheap forms come first, and text and bytes are
// turned away before the general buffer and sequence readings can accept them.
vector3 readPoint(PyObject* p, const char* name) {
    const bp::converter::registration& navVec3 = bp::converter::registered<vector3>::converters;
    if (PyObject_TypeCheck(p, navVec3.get_class_object())) {
        return *static_cast<const vector3*>(bp::converter::get_lvalue_from_python(p, navVec3));
    }
    if (PyTuple_Check(p)) {
        const Py_ssize_t n = PyTuple_GET_SIZE(p);
        // Three items are read straight from the tuple. Any other length goes to
        // pointFromSequence, which words the error.
        if (n == 3) return pointFromItems(reinterpret_cast<PyTupleObject*>(p)->ob_item, name);
        return pointFromSequence(p, name);
    }
    if (PyList_Check(p)) return pointFromSequence(p, name);
    // These would otherwise pass as sequences or buffers: b"abc" has three unsigned bytes and
    // would become the point (97, 98, 99).
    if (PyUnicode_Check(p) || PyBytes_Check(p) || PyByteArray_Check(p)) {
        throwTypeError(pointExpectation(name) + "; got " + typeName(p));
    }
    vector3 point(0.0f, 0.0f, 0.0f);
    // A false return leaves point untouched and falls through to the sequence reading, which is
    // how an array of half floats is read.
    if (PyObject_CheckBuffer(p) && pointFromBuffer(p, name, point)) return point;
    if (PySequence_Check(p)) return pointFromSequence(p, name);
    throwTypeError(pointExpectation(name) + "; got " + typeName(p));
}

float readNumber(PyObject* p, const char* name) {
    double value = 0.0;
    // Only the type is settled here; the range is left to the value pass of check, so that type
    // errors are reported first.
    if (!readReal(p, value)) throwTypeError(std::string(name) + " must be a number; got " + typeName(p));
    return static_cast<float>(value);
}

void ExtArgs::throwNoSuchParameter(std::size_t i) {
    throw std::logic_error("a call read argument " + std::to_string(i) + ", which it does not declare");
}

const NavFilter& ExtArgs::filter(std::size_t i) const {
    // The filter of a query given none: every cell with a flag set, at cost 1.
    static const NavFilter unfiltered;
    // The pointer is null both when the argument was left out and when None was passed, so the two
    // mean the same to a call.
    return slot(i).filter != nullptr ? *slot(i).filter : unfiltered;
}

bp::object ExtArgs::object(std::size_t i) const {
    // Slots hold borrowed references, so the returned object takes one of its own. An argument
    // without an object comes back as None.
    return slot(i).object != nullptr ? bp::object(bp::handle<>(bp::borrowed(slot(i).object))) : bp::object();
}

ExtSignature::ExtSignature(const char* callName, std::initializer_list<ExtParam> list)
    : call(callName), params(list) {
    // A broken limit is a mistake in the declaration and not in a user's call, hence logic_error
    // instead of a TypeError.
    if (params.size() > kMostParams) throw std::logic_error(call + " declares too many parameters");
    std::size_t arrays = 0;
    // Each point array gets the next free entry in ExtArgs::pointRows; other kinds get an unused
    // 0. Kinds Mesh, PointArray, PointArray, Number give 0, 0, 1, 0.
    for (const ExtParam& param : params) rowsEntry.push_back(param.kind == ExtKind::PointArray ? arrays++ : 0);
    if (arrays > kMostPointArrays) throw std::logic_error(call + " declares too many point arrays");
    while (positional < params.size() && !params[positional].byKeywordOnly) ++positional;
}

void ExtSignature::bindKeyword(PyObject* key, PyObject* value, ExtArgs& out) const {
    std::size_t i = 0;
    while (i < params.size() && PyUnicode_CompareWithASCIIString(key, params[i].name) != 0) ++i;
    if (i == params.size()) {
        throwTypeError(call + "() got an unexpected keyword argument '" + PyUnicode_AsUTF8(key) + "'");
    }
    // A filled slot means the argument already came by position or through an earlier keyword.
    // This relies on bindPositional having emptied the slots first.
    if (out.slots[i].object != nullptr) {
        throwTypeError(call + "() got multiple values for argument '" + params[i].name + "'");
    }
    // The reference is borrowed: the caller's argument array or dictionary has to stay alive for
    // as long as the parsed arguments are used.
    out.slots[i].object = value;
}

void ExtSignature::bindPositional(PyObject* const* args, std::size_t given, ExtArgs& out) const {
    const ExtArgs::Slot empty{nullptr, vector3(0.0f, 0.0f, 0.0f), 0.0f, 0, nullptr, nullptr, 0};
    // Emptying comes before every other step, because a null object is what later marks an
    // argument as not given, and because the defaults of points, meshes and filters are simply
    // these values.
    for (std::size_t i = 0; i < params.size(); ++i) out.slots[i] = empty;
    out.count = params.size();
    // Binding: the errors Python gives for its own functions, with this call's name.
    if (given > positional) {
        const std::string takes = positional == 0 ? "no positional arguments"
                                  : positional == 1 ? "1 positional argument"
                                                    : std::to_string(positional) + " positional arguments";
        throwTypeError(call + "() takes " + takes + " but " + std::to_string(given) +
                       (given == 1 ? " was given" : " were given"));
    }
    for (std::size_t i = 0; i < given; ++i) out.slots[i].object = args[i];
}

void ExtSignature::parse(PyObject* const* args, std::size_t given, PyObject* kwnames, ExtArgs& out) const {
    bindPositional(args, given, out);
    if (kwnames != nullptr) {
        // The keywords' values follow the positional arguments.
        const Py_ssize_t n = PyTuple_GET_SIZE(kwnames);
        // Here given counts the positional arguments alone: with given = 2 and one keyword name,
        // the value of that keyword is args[2].
        for (Py_ssize_t k = 0; k < n; ++k) bindKeyword(PyTuple_GET_ITEM(kwnames, k), args[given + k], out);
    }
    check(out);
}

void ExtSignature::parse(PyObject* args, PyObject* kwargs, std::size_t skip, ExtArgs& out) const {
    // The first skip items of the tuple are left out of both the binding and the count. skip must
    // not exceed the tuple's size, as the subtraction is unsigned and would wrap round.
    bindPositional(&PyTuple_GET_ITEM(args, skip), static_cast<std::size_t>(PyTuple_GET_SIZE(args)) - skip, out);
    if (kwargs != nullptr) {
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        // PyDict_Next needs its position to start at 0 and hands out borrowed references, so
        // nothing is released after the loop.
        Py_ssize_t position = 0;
        while (PyDict_Next(kwargs, &position, &key, &value)) bindKeyword(key, value, out);
    }
    check(out);
}

// Three separate passes fix which error wins: a missing argument before a wrong type, and a wrong
// type before a bad value, wherever they stand in the list. A call with a NaN first point and a
// string as its last number gets the TypeError.
void ExtSignature::check(ExtArgs& out) const {
    for (std::size_t i = 0; i < params.size(); ++i) {
        // None is turned into "not given" before the test for missing arguments, so it either
        // selects the default or, where there is none, counts as missing.
        if (params[i].noneIsDefault && out.slots[i].object == Py_None) out.slots[i].object = nullptr;
        if (out.slots[i].object == nullptr && !params[i].hasDefault) {
            throwTypeError(call + "() missing required argument '" + params[i].name + "'");
        }
    }

    // Types, in parameter order.
    for (std::size_t i = 0; i < params.size(); ++i) {
        const ExtParam& param = params[i];
        ExtArgs::Slot& slot = out.slots[i];
        slot.rows = rowsEntry[i];
        // Only numbers and integers have a declared default to copy; the other kinds keep the
        // empty slot's values.
        if (slot.object == nullptr) {
            if (param.kind == ExtKind::Number) slot.number = static_cast<float>(param.defaultNumber);
            if (param.kind == ExtKind::Integer) slot.integer = static_cast<long long>(param.defaultNumber);
            continue;
        }
        switch (param.kind) {
        case ExtKind::Point: slot.point = readPoint(slot.object, param.name); break;
        case ExtKind::Number: slot.number = readNumber(slot.object, param.name); break;
        case ExtKind::Integer: {
            // An object that is no int at all leads to the numpy lookup, so a wrong type here may
            // import numpy before it is refused.
            const bool integer = PyLong_Check(slot.object) ? !PyBool_Check(slot.object)
                                                           : isNumpyType(slot.object, numpyScalarTypes().integer);
            if (!integer) {
                throwTypeError(std::string(param.name) + " must be an integer; got " + typeName(slot.object));
            }
            // A plain int is its own index; anything else (int subclasses, numpy integers) is
            // read through __index__.
            bp::handle<> index(bp::allow_null(PyLong_CheckExact(slot.object) ? nullptr : PyNumber_Index(slot.object)));
            // A null index is normal for a plain int, which is used directly; for anything else it
            // means that __index__ raised, and that error is passed on.
            if (!index && !PyLong_CheckExact(slot.object)) bp::throw_error_already_set();
            int overflow = 0;
            slot.integer = PyLong_AsLongLongAndOverflow(index ? index.get() : slot.object, &overflow);
            if (overflow != 0) {
                // Numbers beyond 64 bits are clamped instead of refused: 2**70 becomes the largest
                // long long and -2**70 the smallest. The value pass does not look at integers.
                slot.integer = overflow > 0 ? std::numeric_limits<long long>::max()
                                            : std::numeric_limits<long long>::min();
            }
            break;
        }
        case ExtKind::PointArray:
            out.pointRows[slot.rows] = readPointRows(bp::object(bp::handle<>(bp::borrowed(slot.object))), param.name);
            // sameRowsAs is the index of another parameter, or negative for none. It has to name a
            // point array declared earlier, since the rows are read in parameter order and a later
            // one would not be filled yet.
            if (param.sameRowsAs >= 0 && out.points(param.sameRowsAs).size() != out.points(i).size()) {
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
            // The pointer leads into the object held by the Python NavMesh, so it is good only
            // while that argument is alive.
            slot.mesh = &mesh();
            break;
        }
        case ExtKind::Filter: {
            // None leaves the slot's filter null, which ExtArgs::filter answers with its
            // unfiltered default.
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
            // A declared default is not tested, so it may lie outside the range that callers are
            // held to.
            if (slot.object != nullptr) checkRange(slot.number, param.range, param.name);
            break;
        case ExtKind::PointArray: requireFiniteRows(out.points(i), param.name); break;
        default: break;
        }
    }
}

namespace ext_args_detail {

void throwWrongSelf(const char* call) {
    ::throwTypeError((std::string(call) + "() must be called on its class's objects").c_str());
}

namespace {

/// The Python object of a declared call.
struct CallObject {
    // The object header has to come first, as Python treats a pointer to this struct as a PyObject
    // pointer.
    PyObject_HEAD
    vectorcallfunc vectorcall;
    // Owned by this object: addCall hands it over and deallocCall deletes it.
    Call* call;
    PyObject* name;
    PyObject* qualname;
    PyObject* doc;
};

PyObject* runCall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    // No C++ exception may leave this function, since its caller is the interpreter's C code. Each
    // one becomes a pending Python error, and the null result tells the interpreter to raise it.
    try {
        // nargsf may carry a flag bit beside the count, which PyVectorcall_NARGS masks out.
        return reinterpret_cast<CallObject*>(callable)->call->run(args, PyVectorcall_NARGS(nargsf), kwnames);
    } catch (...) {
        // Boost.Python's own translation: its registered translators, then the standard
        // exceptions (ValueError for invalid_argument, IndexError for out_of_range, ...).
        bp::handle_exception();
        return nullptr;
    }
}

void deallocCall(PyObject* object) {
    CallObject* self = reinterpret_cast<CallObject*>(object);
    // The type is fetched before the object's memory is freed. Instances of a type made from a
    // spec hold a reference to it, which is given back last.
    PyTypeObject* type = Py_TYPE(object);
    delete self->call;
    // Any of the three may still be null when addCall failed halfway, so the null-tolerant form is
    // needed.
    Py_XDECREF(self->name);
    Py_XDECREF(self->qualname);
    Py_XDECREF(self->doc);
    type->tp_free(object);
    Py_DECREF(type);
}

/// Bound as Python's own methods are: through the class the call itself, through an instance a
/// method object. (Calls of the form obj.name(...) skip this: the type is marked as a method
/// descriptor, so the interpreter passes obj as the first argument without binding.)
PyObject* bindCall(PyObject* self, PyObject* instance, PyObject*) {
    // A descriptor must return a new reference, hence the increment even though the object returns
    // itself.
    if (instance == nullptr) return bp::incref(self);
    return PyMethod_New(self, instance);
}

PyObject* reprCall(PyObject* self) {
    return PyUnicode_FromFormat("<pathloom_ext call %U>", reinterpret_cast<CallObject*>(self)->qualname);
}

// The __vectorcalloffset__ entry is not for users: it tells Python, when the type is made from its
// spec, where in each object the vectorcall pointer lies.
PyMemberDef callMembers[] = {
    {const_cast<char*>("__vectorcalloffset__"), T_PYSSIZET, offsetof(CallObject, vectorcall), READONLY, nullptr},
    {const_cast<char*>("__name__"), T_OBJECT, offsetof(CallObject, name), READONLY, nullptr},
    {const_cast<char*>("__qualname__"), T_OBJECT, offsetof(CallObject, qualname), READONLY, nullptr},
    {const_cast<char*>("__doc__"), T_OBJECT, offsetof(CallObject, doc), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

/// The type of the calls: one for methods, one for module functions. Made once and kept for the
/// life of the process, as the module's classes are.
PyTypeObject* callType(bool method) {
    static PyTypeObject* const function = [] {
        // There is no descriptor slot here, so a call of this type does not bind to an instance.
        // The tp_call entry serves callers that pass a tuple and a dictionary and leads them to
        // the same vectorcall pointer.
        PyType_Slot slots[] = {
            {Py_tp_dealloc, reinterpret_cast<void*>(&deallocCall)},
            {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
            {Py_tp_members, callMembers},
            {Py_tp_repr, reinterpret_cast<void*>(&reprCall)},
            {0, nullptr},
        };
        PyType_Spec spec = {"pathloom_ext.function", sizeof(CallObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL, slots};
        PyObject* type = PyType_FromSpec(&spec);
        if (type == nullptr) bp::throw_error_already_set();
        return reinterpret_cast<PyTypeObject*>(type);
    }();
    static PyTypeObject* const methodType = [] {
        PyType_Slot slots[] = {
            {Py_tp_dealloc, reinterpret_cast<void*>(&deallocCall)},
            {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
            {Py_tp_descr_get, reinterpret_cast<void*>(&bindCall)},
            {Py_tp_members, callMembers},
            {Py_tp_repr, reinterpret_cast<void*>(&reprCall)},
            {0, nullptr},
        };
        // The method descriptor flag promises that calling the object with the instance as first
        // argument equals binding it first and then calling. It therefore has to agree with what
        // bindCall does.
        PyType_Spec spec = {"pathloom_ext.method", sizeof(CallObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR, slots};
        PyObject* type = PyType_FromSpec(&spec);
        if (type == nullptr) bp::throw_error_already_set();
        return reinterpret_cast<PyTypeObject*>(type);
    }();
    return method ? methodType : function;
}

}  // namespace

void addCall(const bp::object& owner, const char* name, const std::string& qualname, const char* doc,
             std::unique_ptr<Call> call, bool method) {
    PyTypeObject* type = callType(method);
    // The memory comes zeroed, so every field is null until set. From here on the handle owns the
    // object, and an error below releases it through deallocCall.
    bp::handle<> made(type->tp_alloc(type, 0));
    CallObject* self = reinterpret_cast<CallObject*>(made.get());
    self->vectorcall = &runCall;
    // Ownership passes from the unique_ptr to the Python object, so the call is deleted exactly
    // once, even if a later step throws.
    self->call = call.release();
    self->name = PyUnicode_FromString(name);
    self->qualname = PyUnicode_FromString(qualname.c_str());
    self->doc = doc != nullptr ? PyUnicode_FromString(doc) : bp::incref(Py_None);
    // The three strings are tested together; those that were made are released with the object.
    if (self->name == nullptr || self->qualname == nullptr || self->doc == nullptr) bp::throw_error_already_set();
    // The owner takes its own reference, so the call lives on when the handle drops its one at the
    // end of the function.
    if (PyObject_SetAttrString(owner.ptr(), name, made.get()) != 0) bp::throw_error_already_set();
}

}  // namespace ext_args_detail

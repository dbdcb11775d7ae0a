// How pathloom_ext calls take their arguments: each call declares its parameters by name, kind
// and default, and gets them parsed from Python's (args, kwargs) with clean TypeErrors and
// ValueErrors that name the argument.
//
// A call is declared once and bound with defFunction or defMethod:
//
//     defMethod<NavQueryObject>(queryClass, "closestPoint",
//         {ExtParam::point("p"), ExtParam::number("maxSnap", ExtRange::Limit).orElse(inf).keywordOnly()},
//         "closestPoint(p, *, maxSnap=inf) -> ...",
//         [](NavQueryObject& q, const ExtArgs& args) -> bp::object { ... args.point(0) ... });
//
// Nothing here registers a converter in Boost.Python's shared registry: pathloom's own calls keep
// refusing exactly what they refuse (a numpy scalar for a NavVec3 coordinate, a tuple for a point).
#pragma once

#include "math/vector3.h"

#include <boost/mpl/vector/vector10.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/object.hpp>
#include <boost/python/object/instance.hpp>
#include <boost/python/instance_holder.hpp>
#include <boost/python/object/py_function.hpp>
#include <boost/python/raw_function.hpp>
#include <boost/python/scope.hpp>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class NavMeshProxy;
struct NavFilter;

/// What a parameter takes.
enum class ExtKind {
    Point,       // a NavVec3, a sequence of three numbers or an array of shape (3,)
    Number,      // a real number (Python or numpy), narrowed to a 32-bit float
    Integer,     // an integer (Python or numpy), not a bool
    PointArray,  // an (N, 3) array of real numbers (or anything numpy.asarray makes one of)
    Mesh,        // a pathloom.NavMesh
    Filter,      // a pathloom_ext.NavFilter or None (NavFilter() then)
    Object,      // anything: the call checks it itself
};

/// What a Number may hold, checked on the 32-bit float after every argument's type is checked.
enum class ExtRange {
    Finite,       // any finite number
    Positive,     // finite and > 0
    NotNegative,  // finite and >= 0
    Limit,        // >= 0 or infinity (a distance bound): NaN and negative numbers refused
};

/// One parameter of a call: its name (the keyword it takes), kind and default.
struct ExtParam {
    const char* name = "";
    ExtKind kind = ExtKind::Object;
    ExtRange range = ExtRange::Finite;
    bool hasDefault = false;
    double defaultNumber = 0.0;  // the default of a Number or Integer
    bool byKeywordOnly = false;
    bool noneIsDefault = false;  // None passed counts as left out
    int sameRowsAs = -1;  // a PointArray whose row count must equal that parameter's

    static ExtParam point(const char* name) { return make(name, ExtKind::Point); }
    static ExtParam number(const char* name, ExtRange range = ExtRange::Finite) {
        ExtParam p = make(name, ExtKind::Number);
        p.range = range;
        return p;
    }
    static ExtParam integer(const char* name) { return make(name, ExtKind::Integer); }
    static ExtParam points(const char* name) { return make(name, ExtKind::PointArray); }
    static ExtParam mesh(const char* name) { return make(name, ExtKind::Mesh); }
    /// An optional, keyword-only filter: the query's filter= argument.
    static ExtParam filter(const char* name) { return make(name, ExtKind::Filter).optional().keywordOnly(); }
    static ExtParam object(const char* name) { return make(name, ExtKind::Object); }

    /// The same parameter, optional with this default (a Number or Integer; for other kinds
    /// ExtArgs::given tells whether it was passed).
    ExtParam orElse(double value) const {
        ExtParam p = *this;
        p.hasDefault = true;
        p.defaultNumber = value;
        return p;
    }
    /// The same parameter, optional with no value when left out.
    ExtParam optional() const { return orElse(0.0); }
    /// The same optional parameter, whose default None stands for (ExtArgs::given is false).
    ExtParam orNone() const {
        ExtParam p = optional();
        p.noneIsDefault = true;
        return p;
    }
    /// The same parameter, taken by keyword only (it follows `*` in the signature).
    ExtParam keywordOnly() const {
        ExtParam p = *this;
        p.byKeywordOnly = true;
        return p;
    }
    /// The same PointArray, whose number of rows must equal parameter `index`'s (TypeError
    /// "starts and ends must have the same number of rows").
    ExtParam rowsLike(int index) const {
        ExtParam p = *this;
        p.sameRowsAs = index;
        return p;
    }

private:
    static ExtParam make(const char* name, ExtKind kind) {
        ExtParam p;
        p.name = name;
        p.kind = kind;
        return p;
    }
};

/// The most parameters one call declares.
constexpr std::size_t kMostParams = 16;
/// The most point-array parameters one call declares.
constexpr std::size_t kMostPointArrays = 4;

/// The parsed arguments of one call, by parameter position.
class ExtArgs {
public:
    /// Whether the caller passed parameter i (false for a default taken).
    bool given(std::size_t i) const { return slot(i).object != nullptr; }
    const vector3& point(std::size_t i) const { return slot(i).point; }
    float number(std::size_t i) const { return slot(i).number; }
    /// An Integer, clamped to the range of long long (a call's own range check then refuses it).
    long long integer(std::size_t i) const { return slot(i).integer; }
    const std::vector<vector3>& points(std::size_t i) const { return pointRows[slot(i).rows]; }
    NavMeshProxy& mesh(std::size_t i) const { return *slot(i).mesh; }
    /// The filter passed, or NavFilter() when none (or None) was. It lives in the argument's
    /// Python object, which the call's arguments keep alive until the call returns.
    const NavFilter& filter(std::size_t i) const;
    /// The argument as passed (None when a default was taken).
    boost::python::object object(std::size_t i) const;

private:
    friend class ExtSignature;
    // Every call makes one of these: the slots are plain data that parse fills for the call's own
    // parameters only (clearing all 16 took a tenth of a call that returns one point).
    struct Slot {
        PyObject* object;  // borrowed from the call's arguments
        vector3 point;
        float number;
        long long integer;
        NavMeshProxy* mesh;
        const NavFilter* filter;
        std::size_t rows;  // a PointArray's entry in pointRows
    };
    /// Slot i, which parse filled when i is one of the call's parameters; a body that asks for
    /// another (a slip in a call's declaration) gets std::logic_error, not an unfilled slot.
    const Slot& slot(std::size_t i) const {
        if (i >= count) throwNoSuchParameter(i);
        return slots[i];
    }
    [[noreturn]] static void throwNoSuchParameter(std::size_t i);

    std::array<Slot, kMostParams> slots;
    std::size_t count = 0;  // the call's parameters, the slots parse filled
    std::array<std::vector<vector3>, kMostPointArrays> pointRows;
};

/// A call's name and parameters; parse checks a call's arguments against them.
class ExtSignature {
public:
    /// `call` names the call in arity and keyword errors ("NavQuery.closestPoint").
    ExtSignature(const char* call, std::initializer_list<ExtParam> params);

    /// Binds the arguments of a call made in Python's vectorcall form (nargs positional
    /// arguments, then the values of the keywords kwnames names, which may be null) to the
    /// parameters, then checks every argument's type in parameter order (TypeError), then every
    /// value (ValueError: non-finite points and numbers, numbers out of their range, non-finite
    /// rows). Writes into `out`.
    void parse(PyObject* const* args, std::size_t nargs, PyObject* kwnames, ExtArgs& out) const;
    /// The same for a call made with an argument tuple (of which the first `skip` items are not
    /// the call's arguments) and a keyword dict (or null).
    void parse(PyObject* args, PyObject* kwargs, std::size_t skip, ExtArgs& out) const;

    const char* callName() const { return call.c_str(); }

private:
    void bindPositional(PyObject* const* args, std::size_t given, ExtArgs& out) const;
    void bindKeyword(PyObject* key, PyObject* value, ExtArgs& out) const;
    void check(ExtArgs& out) const;

    std::string call;
    std::vector<ExtParam> params;
    std::vector<std::size_t> rowsEntry;  // per parameter, a PointArray's entry in ExtArgs's rows
    std::size_t positional = 0;  // parameters that may be given by position
};

/// Reads p as a point (a NavVec3, a sequence of three numbers or an array of shape (3,)), each
/// coordinate narrowed to a 32-bit float through a double as NavVec3 narrows it; TypeError naming
/// `name` for anything else. Does not check finiteness.
vector3 readPoint(PyObject* p, const char* name);
/// Reads p as a real number narrowed to a 32-bit float; TypeError naming `name` otherwise.
float readNumber(PyObject* p, const char* name);

namespace ext_args_detail {

/// TypeError "<call>() must be called on a <class>" for a method taken from its class and called
/// on something else.
[[noreturn]] void throwWrongSelf(const char* call);
/// What a declared class's instance holds: the object its __init__ made. Its own type (rather
/// than Boost's pointer_holder) lets a call find its object without Boost's lookup by type name.
template <class Self>
class Holder final : public boost::python::instance_holder {
public:
    explicit Holder(std::unique_ptr<Self> made) : made(std::move(made)) {}
    Self* get() const { return made.get(); }
    void* holds(boost::python::type_info wanted, bool) override {
        return wanted == boost::python::type_id<Self>() ? made.get() : nullptr;
    }

private:
    std::unique_ptr<Self> made;
};

/// Installs a newly made object into the Python instance `self` whose __init__ runs.
template <class Self>
void install(PyObject* self, std::unique_ptr<Self> made) {
    using Instance = boost::python::objects::instance<Holder<Self>>;
    void* memory = Holder<Self>::allocate(self, offsetof(Instance, storage), sizeof(Holder<Self>));
    try {
        (new (memory) Holder<Self>(std::move(made)))->install(self);
    } catch (...) {
        Holder<Self>::deallocate(self, memory);
        throw;
    }
}

/// The object behind p when p is an instance of cls (or of a class derived from it) whose
/// __init__ ran, else null.
template <class Self>
Self* heldObject(PyObject* p, PyTypeObject* cls) {
    if (PyObject_TypeCheck(p, cls)) {
        const auto* instance = reinterpret_cast<const boost::python::objects::instance<>*>(p);
        if (const auto* holder = dynamic_cast<const Holder<Self>*>(instance->objects)) return holder->get();
    }
    // Anything else Boost.Python knows how to find the object in.
    boost::python::extract<Self&> extracted(p);
    return extracted.check() ? &extracted() : nullptr;
}

/// A declared call, run by the Python object addCall makes for it.
class Call {
public:
    virtual ~Call() = default;
    /// Runs the call on arguments in Python's vectorcall form; a new reference. Errors are C++
    /// exceptions, which the Python object turns into Python's as Boost.Python's calls do.
    virtual PyObject* run(PyObject* const* args, std::size_t nargs, PyObject* kwnames) = 0;
};

/// Sets owner.name (owner a class, or the module being made) to a Python callable that runs
/// `call` with Python's vectorcall convention: a method of owner's instances when `method`, else
/// a plain function. qualname and doc become its __qualname__ and __doc__.
void addCall(const boost::python::object& owner, const char* name, const std::string& qualname, const char* doc,
             std::unique_ptr<Call> call, bool method);

/// A declared call: Python calls it straight, so that neither Boost's overload matching (and
/// its signature dumps) nor a bound method and an argument tuple per call stand in the way.
template <class Self, class Body>
class DeclaredCall final : public Call {
public:
    /// cls: the class whose method it is (null for a module function).
    DeclaredCall(ExtSignature signature, Body body, PyTypeObject* cls)
        : signature(std::move(signature)), body(std::move(body)), cls(cls) {}

    PyObject* run(PyObject* const* args, std::size_t nargs, PyObject* kwnames) override {
        ExtArgs parsed;
        if constexpr (std::is_void_v<Self>) {
            signature.parse(args, nargs, kwnames, parsed);
            return boost::python::incref(boost::python::object(body(parsed)).ptr());
        } else {
            Self* self = nargs > 0 ? heldObject<Self>(args[0], cls) : nullptr;
            if (self == nullptr) throwWrongSelf(signature.callName());
            signature.parse(args + 1, nargs - 1, kwnames, parsed);
            return boost::python::incref(boost::python::object(body(*self, parsed)).ptr());
        }
    }

private:
    ExtSignature signature;
    Body body;
    PyTypeObject* cls;
};

/// The caller of a declared __init__: make(const ExtArgs&) returns the new object.
template <class Self, class Make>
struct InitDispatcher {
    ExtSignature signature;
    Make make;

    PyObject* operator()(PyObject* args, PyObject* kwargs) {
        ExtArgs parsed;
        signature.parse(args, kwargs, 1, parsed);
        install<Self>(PyTuple_GET_ITEM(args, 0), make(parsed));
        return boost::python::incref(Py_None);
    }
};

}  // namespace ext_args_detail

/// Defines a module function `name` in the current scope; body(const ExtArgs&) gives its result.
template <class Body>
void defFunction(const char* name, std::initializer_list<ExtParam> params, const char* doc, Body body) {
    using Call = ext_args_detail::DeclaredCall<void, Body>;
    ext_args_detail::addCall(boost::python::scope(), name, name, doc,
                             std::make_unique<Call>(ExtSignature(name, params), std::move(body), nullptr), false);
}

/// Defines cls.__init__ (cls a class_ of Self made with no_init): make(const ExtArgs&) returns
/// a std::unique_ptr<Self>. `className` names the class in arity and keyword errors.
template <class Self, class Make>
void defInit(const boost::python::object& cls, const char* className, std::initializer_list<ExtParam> params,
             Make make) {
    boost::python::object init = boost::python::detail::make_raw_function(boost::python::objects::py_function(
        ext_args_detail::InitDispatcher<Self, Make>{ExtSignature(className, params), std::move(make)},
        boost::mpl::vector1<PyObject*>(), 0, std::numeric_limits<unsigned>::max()));
    // Replaces the no_init placeholder rather than adding an overload to it.
    boost::python::setattr(cls, "__init__", init);
}

/// Defines method `name` of the class object cls (a class_ of Self); body(Self&, const ExtArgs&)
/// gives its result. `className` names the class in arity and keyword errors.
template <class Self, class Body>
void defMethod(const boost::python::object& cls, const char* className, const char* name,
               std::initializer_list<ExtParam> params, const char* doc, Body body) {
    const std::string call = std::string(className) + "." + name;
    using Call = ext_args_detail::DeclaredCall<Self, Body>;
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    ext_args_detail::addCall(cls, name, call, doc,
                             std::make_unique<Call>(ExtSignature(call.c_str(), params), std::move(body), type), true);
}

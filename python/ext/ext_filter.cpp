// pathloom_ext.NavFilter: an immutable value, read by every query that takes filter=.
#include "python/ext/ext_filter.h"

#include "python/ext/ext_args.h"
#include "python/ext/ext_arrays.h"
#include "query/NavFilter.h"

#include <boost/python.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace bp = boost::python;

namespace {

// Builds filter values from Python arguments and gives them back to Python as arrays, integers,
// text and pickles. Construction converts the costs through numpy, narrows and range-checks them,
// then checks the two masks; a failure at any step throws before a filter is handed over. The
// getters, the text form, the comparison and the pickling read the finished value without changing
// it. Registration ties these functions to the Python class.
constexpr const char* kCostsType = "areaCosts must be None or a sequence of 256 numbers";

// The import runs on the first call. If it throws, the static stays uninitialised and the next
// call tries again.
bp::object numpy() {
    // Kept for the life of the process: releasing it at exit would touch a finalised interpreter.
    static const bp::object* module = new bp::object(bp::import("numpy"));
    return *module;
}

/// ValueError unless value (a flag mask argument) fits 16 bits.
std::uint16_t flagMask(long long value, const char* name) {
    // Tested on the wide integer, before the cast: 65536 would otherwise wrap to 0 and -1 to
    // 65535.
    if (value < 0 || value > 0xFFFF) throw std::invalid_argument(std::string(name) + " must be between 0 and 65535");
    return static_cast<std::uint16_t>(value);
}

// Positions 0, 1 and 2 follow the parameter list in registerFilter, so the two must change
// together. With None the costs stay as default construction left them.
std::unique_ptr<NavFilter> makeFilter(const ExtArgs& args) {
    auto filter = std::make_unique<NavFilter>();
    const bp::object costs = args.object(0);
    if (!costs.is_none()) {
        bp::object array;
        try {
            array = numpy().attr("asarray")(costs);
        } catch (const bp::error_already_set&) {
            // Drops numpy's own error, so that unconvertible input and a wrong shape raise the
            // same TypeError.
            PyErr_Clear();
            throwTypeError(kCostsType);
        }
        const std::string kind = bp::extract<std::string>(array.attr("dtype").attr("kind"));
        const int ndim = bp::extract<int>(array.attr("ndim"));
        // ndim goes first because a scalar becomes an array with an empty shape, where shape[0]
        // would raise IndexError. Only float, signed and unsigned kinds pass; booleans, strings
        // and object arrays are refused.
        if (ndim != 1 || bp::extract<long>(array.attr("shape")[0]) != NavFilter::kAreaCount ||
            (kind != "f" && kind != "i" && kind != "u")) {
            throwTypeError(kCostsType);
        }
        // One element type for every accepted dtype: a numpy float64 scalar is also a Python
        // float, which extract<double> reads.
        const bp::object doubles = numpy().attr("ascontiguousarray")(array, "float64");
        for (int k = 0; k < NavFilter::kAreaCount; ++k) {
            // Narrowed as every number of the module is, then checked as the search uses it.
            filter->areaCosts[k] = static_cast<float>(bp::extract<double>(doubles[k])());
        }
        // Checking after narrowing judges the stored value: 0.99999999 rounds to 1.0f and passes,
        // while 1e39 becomes infinity and is refused. The lowest bad index is the one reported.
        for (int k = 0; k < NavFilter::kAreaCount; ++k) {
            const float cost = filter->areaCosts[k];
            if (!std::isfinite(cost) || !(cost >= 1.0f)) {
                throw std::invalid_argument("areaCosts[" + std::to_string(k) + "] must be finite and at least 1");
            }
        }
    }
    // The masks come after the costs, so a call with both wrong reports the costs.
    filter->include = flagMask(args.integer(1), "include");
    filter->exclude = flagMask(args.integer(2), "exclude");
    return filter;
}

bp::object areaCosts(const NavFilter& filter) { return float32Array(filter.areaCosts, NavFilter::kAreaCount); }
int include(const NavFilter& filter) { return filter.include; }
int exclude(const NavFilter& filter) { return filter.exclude; }

// With area 3 at 2.5 and default masks the text is NavFilter(areaCosts={3: 2.5}, include=0xffff,
// exclude=0x0000). It is for reading only: the constructor refuses a dict for areaCosts.
std::string repr(const NavFilter& filter) {
    // Only the costs that differ from 1, by area id, so that the usual filter reads in one line.
    std::string costs;
    for (int k = 0; k < NavFilter::kAreaCount; ++k) {
        if (filter.areaCosts[k] == 1.0f) continue;
        // Widened to double before printing, so a cost given as 1.1 shows its stored value,
        // 1.100000023841858.
        const std::string value = bp::extract<std::string>(bp::str(bp::object(static_cast<double>(filter.areaCosts[k]))));
        costs += (costs.empty() ? "" : ", ") + std::to_string(k) + ": " + value;
    }
    // The text is always 30 characters plus the terminator, as each mask prints as four hex
    // digits.
    char masks[64];
    std::snprintf(masks, sizeof masks, "include=0x%04x, exclude=0x%04x", filter.include, filter.exclude);
    return "NavFilter(" + (costs.empty() ? std::string() : "areaCosts={" + costs + "}, ") + masks + ")";
}

// An object that is no NavFilter compares unequal instead of raising. Exact float comparison is
// enough, since makeFilter lets no NaN in.
bool equal(const NavFilter& a, const bp::object& other) {
    bp::extract<const NavFilter&> b(other);
    if (!b.check()) return false;
    for (int k = 0; k < NavFilter::kAreaCount; ++k) {
        if (a.areaCosts[k] != b().areaCosts[k]) return false;
    }
    return a.include == b().include && a.exclude == b().exclude;
}

// Unpickling calls the class with these three arguments, so the values pass through makeFilter's
// checks again. Costs survive exactly, as float32 to float64 and back loses nothing.
bp::tuple reduce(const bp::object& self) {
    const NavFilter& filter = bp::extract<const NavFilter&>(self)();
    return bp::make_tuple(self.attr("__class__"),
                          bp::make_tuple(areaCosts(filter), static_cast<int>(filter.include),
                                         static_cast<int>(filter.exclude)));
}

const char* const kFilterDoc =
    "NavFilter(areaCosts=None, include=0xFFFF, exclude=0)\n\n"
    "Which cells a query may use and what crossing each area costs. A cell is usable when its\n"
    "flags share a bit with include and none with exclude (so cells with flags 0 are never\n"
    "used); crossing a cell of area k costs areaCosts[k] per unit of length (findPath; the\n"
    "other walks take unit costs only). areaCosts: None (all 1) or 256 numbers, each finite\n"
    "and at least 1, narrowed to 32-bit floats. include and exclude: 0 to 65535.\n"
    "TypeError for another length or dtype, ValueError 'areaCosts[k] must be finite and at\n"
    "least 1' or 'include must be between 0 and 65535'. Filters are values: immutable,\n"
    "comparable with ==, picklable.";

}  // namespace

void registerFilter() {
    using Param = ExtParam;
    bp::class_<NavFilter> cls("NavFilter", kFilterDoc, bp::no_init);
    defInit<NavFilter>(cls, "NavFilter",
                       {Param::object("areaCosts").optional(), Param::integer("include").orElse(0xFFFF),
                        Param::integer("exclude").orElse(0)},
                       makeFilter);
    // Properties are given a getter and no setter, so assigning to one from Python raises
    // AttributeError.
    cls.add_property("areaCosts", &areaCosts, "float32 (256,): the cost per unit of length of each area (a copy).");
    cls.add_property("include", &include, "int: a cell is usable only when its flags share a bit with this.");
    cls.add_property("exclude", &exclude, "int: a cell whose flags share a bit with this is never used.");
    cls.def("__repr__", &repr);
    cls.def("__eq__", &equal);
    cls.def("__reduce__", &reduce);
    // Equal filters, equal hashes: a filter whose costs are all 1 hashes by its masks alone.
    cls.attr("__hash__") = bp::object();
}

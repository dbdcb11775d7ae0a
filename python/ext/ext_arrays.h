// Bulk data between numpy arrays and the core: point arrays in, float32 / int arrays out.
#pragma once

#include "math/vector3.h"

#include <boost/python/object.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

/// Raises Python's TypeError with the given text.
[[noreturn]] void throwTypeError(const char* text);

/// numpy, imported on first use and kept for the life of the process.
boost::python::object numpyModule();

/// The TypeErrors of the calls that take vertex and triangle arrays (addCells, repairTriangles).
inline constexpr const char* kVerticesType = "vertices must be an array of shape (V, 3) of floats";
inline constexpr const char* kTrianglesType = "triangles must be an array of shape (T, 3) of integers";

/// The input as a numpy array of shape (N, 3) whose dtype kind is one of `kinds` ("f", "iu"):
/// numpy.asarray of it, unconverted. TypeError with typeError for anything else.
boost::python::object rowsOfThree(const boost::python::object& input, const char* kinds, const char* typeError);

/// Reads an (N, 3) array of any real dtype (or anything numpy.asarray turns into one) into
/// points, each coordinate narrowed to a 32-bit float through a double as NavVec3 narrows it.
/// TypeError "<name> must be an array of shape (N, 3) ..." for another shape or a non-number
/// dtype; ValueError "<name>[17] must be finite" for the first row with a non-finite coordinate.
std::vector<vector3> readPointArray(const boost::python::object& array, const char* name);
/// readPointArray's first half: the points, with the TypeErrors only.
std::vector<vector3> readPointRows(const boost::python::object& array, const char* name);
/// readPointArray's second half: ValueError "<name>[17] must be finite" for the first bad row.
void requireFiniteRows(const std::vector<vector3>& points, const char* name);
/// A number or an (N,) array of real numbers (anything numpy.asarray makes one of) as n values,
/// each narrowed to a 32-bit float: a number stands for every row. TypeError "<name> must be a
/// number or an array of shape (N,) ..." for anything else, another length included.
/// single (when given) tells whether a number stood for every row; n = 0 with rowsAllowed false
/// takes a number only (TypeError "<name> must be a number").
std::vector<float> readNumberOrRows(const boost::python::object& input, std::size_t n, const char* name,
                                    bool* single = nullptr, bool rowsAllowed = true);

/// Raises TypeError unless both arrays have the same number of rows.
void requireSameLength(std::size_t a, std::size_t b, const char* names);

/// Loads numpy's C API for the arrays below; called once as the module is imported.
void importNumpyArrays();

/// New numpy arrays filled from C++ data.
boost::python::object pointArray(const vector3* points, std::size_t n);
/// One point as a new float32 array of shape (3,).
boost::python::object pointObject(const vector3& p);
boost::python::object int32Array(const std::int32_t* values, std::size_t n);
boost::python::object int64Array(const std::int64_t* values, std::size_t n);
boost::python::object int8Array(const std::int8_t* values, std::size_t n);
boost::python::object boolArray(const std::int8_t* values, std::size_t n);
boost::python::object float32Array(const float* values, std::size_t n);
boost::python::object uint8Array(const std::uint8_t* values, std::size_t n);
boost::python::object uint16Array(const std::uint16_t* values, std::size_t n);

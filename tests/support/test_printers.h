// GoogleTest printers for the math value types, so failed comparisons show coordinates with
// every digit a float carries instead of raw bytes.
#pragma once

#include "math/vector2.h"
#include "math/vector3.h"

#include <iomanip>
#include <ostream>

/// Nine significant digits: enough to tell any two floats apart.
inline void PrintTo(const vector2& v, std::ostream* os) {
    *os << std::setprecision(9) << "(" << v.x << ", " << v.y << ")";
}

inline void PrintTo(const vector3& v, std::ostream* os) {
    *os << std::setprecision(9) << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Drawing floats for the fuzz targets: mostly from a table of the values that break geometry
// code (signed zeros, whole numbers, tiny and huge magnitudes), sometimes as raw bits.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzzvalues {

/// Coordinates that sit on the edges of float arithmetic: exact zeros of both signs, whole
/// numbers (whose midpoints lie exactly on side lines), the wall clearance and force-in fraction,
/// subnormals, values near 1e5 where 0.001 is lost to rounding, and the largest magnitudes.
constexpr float kCoordinateTable[] = {
    0.0f,    -0.0f,   1.0f,      -1.0f,   2.0f,      3.0f,     5.0f,      8.0f,
    10.0f,   -10.0f,  100.0f,    0.5f,    0.25f,     0.1f,     0.001f,    0.9f,
    1e-7f,   -1e-7f,  1e-30f,    1.17549435e-38f,    1.4e-45f, -1.4e-45f, 1e5f,
    100000.5f,        123456.7f, 16777216.0f,        1e20f,    -1e20f,    3.4e38f,
    -3.4e38f, std::numeric_limits<float>::max(),     -std::numeric_limits<float>::max(),
};
constexpr std::size_t kCoordinateCount = sizeof(kCoordinateTable) / sizeof(kCoordinateTable[0]);

/// A value from the table.
inline float tableValue(FuzzedDataProvider& in) {
    return kCoordinateTable[in.ConsumeIntegralInRange<std::size_t>(0, kCoordinateCount - 1)];
}

/// Any 32-bit pattern, NaN and infinities included.
inline float rawValue(FuzzedDataProvider& in) {
    const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

/// A small whole number in [-8, 8]: grid meshes share corners exactly.
inline float gridValue(FuzzedDataProvider& in) {
    return static_cast<float>(in.ConsumeIntegralInRange<int>(-8, 8));
}

/// Mostly table values, then grid values, then raw bits.
inline float anyValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        return rawValue(in);
    case 1:
    case 2:
    case 3:
        return gridValue(in);
    default:
        return tableValue(in);
    }
}

}  // namespace fuzzvalues

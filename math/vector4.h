// vector4: a homogeneous point or four-component value (x, y, z, w), four 32-bit floats.
#pragma once

#include "math/vector2.h"
#include "math/vector3.h"

#include <cmath>
#include <cstdio>

struct vector4 {
    // --- data: the layout is part of the contract (x, y, z, w contiguous, nothing else)
    float x;
    float y;
    float z;
    float w;

    // --- construction: the default leaves the components unset on purpose
    vector4() = default;
    /// Vector with the four given components.
    vector4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}
    /// (v.x, v.y, v.z, 0): a direction, which translations leave alone.
    vector4(const vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}  // NOLINT: implicit on purpose
    /// (p.x, p.y, 0, 0).
    vector4(const vector2& p) : x(p.x), y(p.y), z(0.0f), w(0.0f) {}  // NOLINT: implicit on purpose
    /// Assigns (v.x, v.y, v.z, 0).
    vector4& operator=(const vector3& v) { x = v.x; y = v.y; z = v.z; w = 0.0f; return *this; }
    /// Assigns (p.x, p.y, 0, 0).
    vector4& operator=(const vector2& p) { x = p.x; y = p.y; z = 0.0f; w = 0.0f; return *this; }

    /// Component i (0..3); the index is not range-tested.
    float& operator[](int i) { return (&x)[i]; }
    /// Component i (0..3); the index is not range-tested.
    const float& operator[](int i) const { return (&x)[i]; }

    // --- arithmetic in place
    /// Componentwise sum stored in the object.
    vector4& operator+=(const vector4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    /// Componentwise difference stored in the object.
    vector4& operator-=(const vector4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    /// Every component multiplied by s.
    vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    /// Divides each component (no multiplication by 1/s, so the bits match a plain division).
    vector4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    // --- measures
    /// Square root of the sum of squares; the sum is rounded to float before the root.
    float length() const { return std::sqrt(lengthSquared()); }
    /// Sum of the squared components, as float.
    float lengthSquared() const { float sum = x * x + y * y + z * z + w * w; return sum; }
    /// True when every component is exactly zero (-0.0 counts as zero).
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }

    /// Scales to unit length by the float reciprocal of the length; a zero (or NaN-length)
    /// vector is multiplied by 0, so no division by zero ever happens.
    vector4& normalize() {
        float len = length();
        float factor = len > 0.0f ? 1.0f / len : 0.0f;
        x = factor * x;
        y = factor * y;
        z = factor * z;
        w = factor * w;
        return *this;
    }

    /// Writes "<prefix>vector4: <x, y, z, w>" and a newline to the stream.
    void print(std::FILE* stream, const char* prefix) const;
};

// --- comparison: exact IEEE equality, no tolerance (a NaN component is never equal)
/// True iff every component is exactly equal (0.0 equals -0.0).
inline bool operator==(const vector4& a, const vector4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
/// The negation of ==.
inline bool operator!=(const vector4& a, const vector4& b) { return !(a == b); }

// --- arithmetic
/// Componentwise sum.
inline vector4 operator+(const vector4& a, const vector4& b) {
    return vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
/// Componentwise difference.
inline vector4 operator-(const vector4& a, const vector4& b) {
    return vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
/// Every component multiplied by s.
inline vector4 operator*(const vector4& v, float s) {
    return vector4(v.x * s, v.y * s, v.z * s, v.w * s);
}
/// Every component multiplied by s.
inline vector4 operator*(float s, const vector4& v) {
    return vector4(s * v.x, s * v.y, s * v.z, s * v.w);
}
/// Every component divided by s.
inline vector4 operator/(const vector4& v, float s) {
    return vector4(v.x / s, v.y / s, v.z / s, v.w / s);
}
/// Every component negated.
inline vector4 operator-(const vector4& v) { return vector4(-v.x, -v.y, -v.z, -v.w); }

/// a.x*b.x + a.y*b.y + a.z*b.z + a.w*b.w, summed left to right.
inline float dot(const vector4& a, const vector4& b) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return d;
}
/// Length of v.
inline float length(const vector4& v) { return v.length(); }
/// Squared length of v.
inline float lengthSquared(const vector4& v) { return v.lengthSquared(); }
/// Exchanges the two vectors' values.
inline void swap(vector4& a, vector4& b) { vector4 t = a; a = b; b = t; }
/// True when the distance is strictly below r; exactly r is false and the sign of r is irrelevant.
inline bool withinDistance(const vector4& a, const vector4& b, float r) {
    return (a - b).lengthSquared() < r * r;
}

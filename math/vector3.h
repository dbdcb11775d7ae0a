// vector3: a point or direction in space (x, y on the ground, z up), three 32-bit floats.
#pragma once

#include "math/vector2.h"

#include <cmath>
#include <cstdio>

struct vector3 {
    // --- data: the layout is part of the contract (x, y, z contiguous, nothing else)
    float x;
    float y;
    float z;

    // --- construction: the default leaves the components unset on purpose
    vector3() = default;
    vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
    /// A ground point lifted to height 0; callers that need a point on a cell then set z.
    vector3(const vector2& p) : x(p.x), y(p.y), z(0.0f) {}  // NOLINT: implicit on purpose
    vector3& operator=(const vector2& p) { x = p.x; y = p.y; z = 0.0f; return *this; }

    /// Component i (0..2); the index is not range-tested.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // --- arithmetic in place
    vector3& operator+=(const vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    vector3& operator-=(const vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    /// Divides each component (no multiplication by 1/s, so the bits match a plain division).
    vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // --- measures
    /// Square root of the sum of squares; the sum is rounded to float before the root.
    float length() const { return std::sqrt(lengthSquared()); }
    float lengthSquared() const { float sum = x * x + y * y + z * z; return sum; }
    /// True when every component is exactly zero (-0.0 counts as zero).
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    /// Scales to unit length by the float reciprocal of the length; a zero (or NaN-length)
    /// vector is multiplied by 0, so no division by zero ever happens.
    vector3& normalize() {
        float len = length();
        float factor = len > 0.0f ? 1.0f / len : 0.0f;
        x = factor * x;
        y = factor * y;
        z = factor * z;
        return *this;
    }

    /// Writes "<prefix>vector3: <x, y, z>" and a newline to the stream.
    void print(std::FILE* stream, const char* prefix) const;
};

// --- comparison: exact IEEE equality, no tolerance
inline bool operator==(const vector3& a, const vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const vector3& a, const vector3& b) { return !(a == b); }

// --- arithmetic
inline vector3 operator+(const vector3& a, const vector3& b) {
    return vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline vector3 operator-(const vector3& a, const vector3& b) {
    return vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline vector3 operator*(const vector3& v, float s) { return vector3(v.x * s, v.y * s, v.z * s); }
inline vector3 operator*(float s, const vector3& v) { return vector3(s * v.x, s * v.y, s * v.z); }
inline vector3 operator/(const vector3& v, float s) { return vector3(v.x / s, v.y / s, v.z / s); }
inline vector3 operator-(const vector3& v) { return vector3(-v.x, -v.y, -v.z); }

inline float dot(const vector3& a, const vector3& b) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z;
    return d;
}
/// The right-handed cross product a x b.
inline vector3 cross(const vector3& a, const vector3& b) {
    return vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float length(const vector3& v) { return v.length(); }
inline float lengthSquared(const vector3& v) { return v.lengthSquared(); }
inline void swap(vector3& a, vector3& b) { vector3 t = a; a = b; b = t; }
/// True when the distance is strictly below r; exactly r is false and the sign of r is irrelevant.
inline bool withinDistance(const vector3& a, const vector3& b, float r) {
    return (a - b).lengthSquared() < r * r;
}

// vector2: a point or direction in the ground plane (x right, y up), two 32-bit floats.
#pragma once

#include <cmath>
#include <cstdio>

struct vector2 {
    // --- data: the layout is part of the contract (x, y, nothing else)
    float x;
    float y;

    // --- construction: the default leaves the components unset on purpose
    vector2() = default;
    vector2(float xValue, float yValue) : x(xValue), y(yValue) {}

    /// Component i (0 is x, 1 is y); the index is not range-tested.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // --- arithmetic in place
    vector2& operator+=(const vector2& v) { x += v.x; y += v.y; return *this; }
    vector2& operator-=(const vector2& v) { x -= v.x; y -= v.y; return *this; }
    vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    /// Divides each component (no multiplication by 1/s, so the bits match a plain division).
    vector2& operator/=(float s) { x /= s; y /= s; return *this; }

    // --- measures
    /// Square root of the sum of squares; the sum is rounded to float before the root.
    float length() const { return std::sqrt(lengthSquared()); }
    float lengthSquared() const { float sum = x * x + y * y; return sum; }
    /// True when both components are exactly zero (-0.0 counts as zero).
    bool isZero() const { return x == 0.0f && y == 0.0f; }

    /// Scales to unit length by the float reciprocal of the length; a zero (or NaN-length)
    /// vector is multiplied by 0, so no division by zero ever happens.
    vector2& normalize() {
        float len = length();
        float factor = len > 0.0f ? 1.0f / len : 0.0f;
        x = factor * x;
        y = factor * y;
        return *this;
    }

    /// Writes "<prefix>vector2: <x, y>" and a newline to the stream.
    void print(std::FILE* stream, const char* prefix) const;
};

// --- comparison: exact IEEE equality, no tolerance
inline bool operator==(const vector2& a, const vector2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const vector2& a, const vector2& b) { return !(a == b); }

// --- arithmetic
inline vector2 operator+(const vector2& a, const vector2& b) { return vector2(a.x + b.x, a.y + b.y); }
inline vector2 operator-(const vector2& a, const vector2& b) { return vector2(a.x - b.x, a.y - b.y); }
inline vector2 operator*(const vector2& v, float s) { return vector2(v.x * s, v.y * s); }
inline vector2 operator*(float s, const vector2& v) { return vector2(s * v.x, s * v.y); }
inline vector2 operator/(const vector2& v, float s) { return vector2(v.x / s, v.y / s); }
inline vector2 operator-(const vector2& v) { return vector2(-v.x, -v.y); }

inline float dot(const vector2& a, const vector2& b) { float d = a.x * b.x + a.y * b.y; return d; }
inline float length(const vector2& v) { return v.length(); }
inline float lengthSquared(const vector2& v) { return v.lengthSquared(); }
inline void swap(vector2& a, vector2& b) { vector2 t = a; a = b; b = t; }
/// True when the distance is strictly below r; exactly r is false and the sign of r is irrelevant.
inline bool withinDistance(const vector2& a, const vector2& b, float r) {
    return (a - b).lengthSquared() < r * r;
}

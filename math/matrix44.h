// matrix44: a 4x4 single-precision matrix stored as four vector4 columns, acting on column
// vectors; also the 3D rotation, translation, scale, view and projection builders.
#pragma once

#include "math/matrix33.h"
#include "math/vector3.h"
#include "math/vector4.h"

#include <cstdio>
#include <utility>

struct matrix44 {
    // --- data: column c holds the elements (0, c), (1, c), (2, c), (3, c)
    vector4 columns[4];

    // --- construction: the default leaves every element unset on purpose
    matrix44() = default;
    /// Matrix with the four given columns.
    matrix44(const vector4& c0, const vector4& c1, const vector4& c2, const vector4& c3)
        : columns{c0, c1, c2, c3} {}
    /// m in the upper-left 3x3 block, (0, 0, 0) under it and (0, 0, 0, 1) as the fourth column.
    matrix44(const matrix33& m) { *this = m; }  // NOLINT: implicit, like the vector widenings
    /// Assigns m as the upper-left 3x3 block of an otherwise identity-bordered matrix.
    matrix44& operator=(const matrix33& m) {
        for (int c = 0; c < 3; ++c) columns[c] = m[c];  // vector4 from vector3 sets w = 0
        columns[3] = vector4(0.0f, 0.0f, 0.0f, 1.0f);
        return *this;
    }

    /// Column c; the index is not range-tested.
    vector4& operator[](int c) { return columns[c]; }
    /// Column c; the index is not range-tested.
    const vector4& operator[](int c) const { return columns[c]; }

    // --- arithmetic in place
    /// Elementwise sum stored in the object.
    matrix44& operator+=(const matrix44& m) {
        for (int c = 0; c < 4; ++c) columns[c] += m.columns[c];
        return *this;
    }
    /// Elementwise difference stored in the object.
    matrix44& operator-=(const matrix44& m) {
        for (int c = 0; c < 4; ++c) columns[c] -= m.columns[c];
        return *this;
    }
    /// this = this * m; goes through a temporary, so a *= a works.
    inline matrix44& operator*=(const matrix44& m);
    /// Every element multiplied by s.
    matrix44& operator*=(float s) {
        for (int c = 0; c < 4; ++c) columns[c] *= s;
        return *this;
    }

    /// Overwrites the object with the identity.
    matrix44& setIdentity() {
        columns[0] = vector4(1.0f, 0.0f, 0.0f, 0.0f);
        columns[1] = vector4(0.0f, 1.0f, 0.0f, 0.0f);
        columns[2] = vector4(0.0f, 0.0f, 1.0f, 0.0f);
        columns[3] = vector4(0.0f, 0.0f, 0.0f, 1.0f);
        return *this;
    }
    /// Transposes in place.
    matrix44& transpose() {
        for (int r = 0; r < 4; ++r) {
            for (int c = r + 1; c < 4; ++c) std::swap(columns[c][r], columns[r][c]);
        }
        return *this;
    }
    /// Inverts in place by Gauss-Jordan elimination; a singular matrix becomes the identity.
    matrix44& invert();

    /// Writes "<prefix>matrix44:" and then each column as a vector4 line prefixed by a tab.
    void print(std::FILE* stream, const char* prefix) const;
};

// --- comparison: exact, column by column
/// True iff every element is exactly equal.
inline bool operator==(const matrix44& a, const matrix44& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}
/// True iff any element differs.
inline bool operator!=(const matrix44& a, const matrix44& b) {
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}

// --- arithmetic
/// Elementwise sum.
inline matrix44 operator+(const matrix44& a, const matrix44& b) {
    return matrix44(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}
/// Elementwise difference.
inline matrix44 operator-(const matrix44& a, const matrix44& b) {
    return matrix44(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}
/// The matrix product a * b; each element is summed from 0 over k = 0..3 in order.
inline matrix44 operator*(const matrix44& a, const matrix44& b) {
    matrix44 product;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum = sum + a[k][r] * b[c][k];
            product[c][r] = sum;
        }
    }
    return product;
}
inline matrix44& matrix44::operator*=(const matrix44& m) {
    *this = *this * m;
    return *this;
}
/// Every element multiplied by s.
inline matrix44 operator*(float s, const matrix44& m) {
    return matrix44(s * m[0], s * m[1], s * m[2], s * m[3]);
}
/// Component r is dot(row r of m, v).
inline vector4 operator*(const matrix44& m, const vector4& v) {
    vector4 result;
    for (int r = 0; r < 4; ++r) result[r] = dot(vector4(m[0][r], m[1][r], m[2][r], m[3][r]), v);
    return result;
}
/// Component c is dot(v, column c of m): v taken as a row vector.
inline vector4 operator*(const vector4& v, const matrix44& m) {
    return vector4(dot(v, m[0]), dot(v, m[1]), dot(v, m[2]), dot(v, m[3]));
}

/// A transposed copy; m is unchanged.
inline matrix44 transposed(const matrix44& m) {
    matrix44 t = m;
    return t.transpose();
}
/// An inverted copy (the identity for a singular m); m is unchanged.
inline matrix44 inverse(const matrix44& m) {
    matrix44 i = m;
    return i.invert();
}
/// The 4x4 identity.
inline matrix44 identity44() {
    matrix44 m;
    return m.setIdentity();
}

/// Pi/180 rounded to float, so that degreesToRadians(180) is pi rounded to float.
constexpr float kRadiansPerDegree = 0.017453292f;

/// x degrees in radians, as one single-precision multiplication.
inline float degreesToRadians(float x) { return x * kRadiansPerDegree; }

// --- builders (right-handed: a positive angle turns counterclockwise seen from the axis tip)
/// Rotation by angle radians about the axis 'X', 'Y' or 'Z' (either case); any other character
/// gives the identity.
matrix44 axisRotation44(char axis, float angle);
/// Rotation by angle radians about axis (normalised first); a zero axis gives diag(c, c, c, 1).
matrix44 rotation44(const vector3& axis, float angle);
/// The translation by (tx, ty, tz).
matrix44 translation44(float tx, float ty, float tz);
/// The diagonal matrix (sx, sy, sz, sw).
matrix44 scaling44(float sx, float sy, float sz, float sw);
/// View orientation looking from eye towards target with up roughly up; holds no translation,
/// and its side row is not normalised (its length is the sine between view direction and up).
matrix44 lookAt44(const vector3& eye, const vector3& up, const vector3& target);
/// Perspective projection of the view frustum; degenerate extents give infinities or NaN.
matrix44 frustum44(float left, float right, float bottom, float top, float zNear, float zFar);
/// Perspective projection with a vertical field of view in degrees.
matrix44 perspective44(float fovy, float aspect, float zNear, float zFar);
/// Orthographic projection of the box; degenerate extents give infinities or NaN.
matrix44 orthographic44(float left, float right, float bottom, float top, float zNear, float zFar);

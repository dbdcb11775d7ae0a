// matrix33: a 3x3 single-precision matrix stored as three vector3 columns, acting on column
// vectors; also the 2D homogeneous transforms (rotation, translation, scale).
#pragma once

#include "math/vector3.h"

#include <cstdio>
#include <utility>

struct matrix33 {
    // --- data: column c holds the elements (0, c), (1, c), (2, c)
    vector3 columns[3];

    // --- construction: the default leaves every element unset on purpose
    matrix33() = default;
    /// Matrix with the three given columns.
    matrix33(const vector3& c0, const vector3& c1, const vector3& c2) : columns{c0, c1, c2} {}

    /// Column c; the index is not range-tested.
    vector3& operator[](int c) { return columns[c]; }
    /// Column c; the index is not range-tested.
    const vector3& operator[](int c) const { return columns[c]; }

    // --- arithmetic in place
    /// Elementwise sum stored in the object.
    matrix33& operator+=(const matrix33& m) {
        for (int c = 0; c < 3; ++c) columns[c] += m.columns[c];
        return *this;
    }
    /// Elementwise difference stored in the object.
    matrix33& operator-=(const matrix33& m) {
        for (int c = 0; c < 3; ++c) columns[c] -= m.columns[c];
        return *this;
    }
    /// this = this * m; goes through a temporary, so a *= a works.
    inline matrix33& operator*=(const matrix33& m);
    /// Every element multiplied by s.
    matrix33& operator*=(float s) {
        for (int c = 0; c < 3; ++c) columns[c] *= s;
        return *this;
    }

    /// Overwrites the object with the identity.
    matrix33& setIdentity() {
        columns[0] = vector3(1.0f, 0.0f, 0.0f);
        columns[1] = vector3(0.0f, 1.0f, 0.0f);
        columns[2] = vector3(0.0f, 0.0f, 1.0f);
        return *this;
    }
    /// Transposes in place.
    matrix33& transpose() {
        for (int r = 0; r < 3; ++r) {
            for (int c = r + 1; c < 3; ++c) std::swap(columns[c][r], columns[r][c]);
        }
        return *this;
    }
    /// Inverts in place by Gauss-Jordan elimination; a singular matrix becomes the identity.
    matrix33& invert();

    /// Writes "<prefix>matrix33:" and then each column as a vector3 line prefixed by a tab.
    void print(std::FILE* stream, const char* prefix) const;
};

// --- comparison: exact, column by column
/// True iff every element is exactly equal.
inline bool operator==(const matrix33& a, const matrix33& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
/// True iff any element differs.
inline bool operator!=(const matrix33& a, const matrix33& b) {
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
}

// --- arithmetic
/// Elementwise sum.
inline matrix33 operator+(const matrix33& a, const matrix33& b) {
    return matrix33(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}
/// Elementwise difference.
inline matrix33 operator-(const matrix33& a, const matrix33& b) {
    return matrix33(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
/// The matrix product a * b; each element is summed from 0 over k = 0..2 in order.
inline matrix33 operator*(const matrix33& a, const matrix33& b) {
    matrix33 product;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum = sum + a[k][r] * b[c][k];
            product[c][r] = sum;
        }
    }
    return product;
}
inline matrix33& matrix33::operator*=(const matrix33& m) {
    *this = *this * m;
    return *this;
}
/// Every element multiplied by s.
inline matrix33 operator*(float s, const matrix33& m) {
    return matrix33(s * m[0], s * m[1], s * m[2]);
}
/// Every element multiplied by s (the same result as s * m).
inline matrix33 operator*(const matrix33& m, float s) { return s * m; }
/// Component r is dot(row r of m, v).
inline vector3 operator*(const matrix33& m, const vector3& v) {
    return vector3(dot(vector3(m[0].x, m[1].x, m[2].x), v), dot(vector3(m[0].y, m[1].y, m[2].y), v),
                   dot(vector3(m[0].z, m[1].z, m[2].z), v));
}
/// Component c is dot(v, column c of m): v taken as a row vector.
inline vector3 operator*(const vector3& v, const matrix33& m) {
    return vector3(dot(v, m[0]), dot(v, m[1]), dot(v, m[2]));
}

/// A transposed copy; m is unchanged.
inline matrix33 transposed(const matrix33& m) {
    matrix33 t = m;
    return t.transpose();
}
/// An inverted copy (the identity for a singular m); m is unchanged.
inline matrix33 inverse(const matrix33& m) {
    matrix33 i = m;
    return i.invert();
}
/// The 3x3 identity.
inline matrix33 identity33() {
    matrix33 m;
    return m.setIdentity();
}

// --- builders
/// Counterclockwise rotation by angle radians about z (the 2D rotation in homogeneous coordinates).
matrix33 rotation33(float angle);
/// The 2D translation by (tx, ty) in homogeneous coordinates.
matrix33 translation33(float tx, float ty);
/// The diagonal matrix (sx, sy, sz).
matrix33 scaling33(float sx, float sy, float sz);

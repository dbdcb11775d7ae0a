// matrix44: inversion, text output and the rotation, translation, scale, view and projection
// builders.
#include "math/matrix44.h"

#include <cmath>

#include "math/matrixInvert.h"

namespace {

/// The all-zero matrix the builders fill in element by element.
matrix44 zero44() {
    const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    return matrix44(zero, zero, zero, zero);
}

/// Element (row r, column c) of m.
float& at(matrix44& m, int r, int c) { return m[c][r]; }

}  // namespace

matrix44& matrix44::invert() {
    gaussJordanInvert<matrix44, 4>(*this);
    return *this;
}

void matrix44::print(std::FILE* stream, const char* prefix) const {
    std::fprintf(stream, "%smatrix44:\n", prefix);
    for (int c = 0; c < 4; ++c) columns[c].print(stream, "\t");
}

matrix44 axisRotation44(char axis, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // Starting from the identity leaves the turning axis and the fourth row and column fixed, so
    // each case writes only the four elements of its own plane.
    matrix44 m = identity44();
    switch (axis) {
        case 'X':
        case 'x':
            at(m, 1, 1) = c;
            at(m, 1, 2) = -s;
            at(m, 2, 1) = s;
            at(m, 2, 2) = c;
            break;
        case 'Y':
        case 'y':
            // The signs of the sine are mirrored against X and Z because a positive turn about y
            // carries z towards x: at a quarter turn (0, 0, 1) becomes about (1, 0, 0).
            at(m, 0, 0) = c;
            at(m, 0, 2) = s;
            at(m, 2, 0) = -s;
            at(m, 2, 2) = c;
            break;
        case 'Z':
        case 'z':
            at(m, 0, 0) = c;
            at(m, 0, 1) = -s;
            at(m, 1, 0) = s;
            at(m, 1, 1) = c;
            break;
        default:
            // No axis to turn about: leaving the identity means a bad character rotates nothing
            // rather than collapsing space onto a plane.
            break;
    }
    return m;
}

matrix44 rotation44(const vector3& axis, float angle) {
    vector3 unit = axis;
    unit.normalize();
    const float x = unit.x;
    const float y = unit.y;
    const float z = unit.z;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;
    // Each vector4 is a column, so the text reads as the transpose of the usual row layout. For
    // the axis (0, 0, 1) the first column is (c, s, 0, 0), matching axisRotation44 with 'Z'.
    return matrix44(vector4(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f),
                    vector4(t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f),
                    vector4(t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f),
                    vector4(0.0f, 0.0f, 0.0f, 1.0f));
}

matrix44 translation44(float tx, float ty, float tz) {
    matrix44 m = identity44();
    at(m, 0, 3) = tx;
    at(m, 1, 3) = ty;
    at(m, 2, 3) = tz;
    return m;
}

matrix44 scaling44(float sx, float sy, float sz, float sw) {
    matrix44 m = zero44();
    at(m, 0, 0) = sx;
    at(m, 1, 1) = sy;
    at(m, 2, 2) = sz;
    at(m, 3, 3) = sw;
    return m;
}

// The eye serves only to find the view direction; to place the camera too, multiply by
// translation44 of the negated eye on the right.
matrix44 lookAt44(const vector3& eye, const vector3& up, const vector3& target) {
    vector3 forward = target - eye;
    forward.normalize();
    vector3 upUnit = up;
    upUnit.normalize();
    // Left unnormalised on purpose: an up that is not perpendicular to the view shrinks the row.
    const vector3 side = cross(forward, upUnit);
    // Since forward is a unit vector perpendicular to side, this row gets the same length as side;
    // an up parallel to the view makes both rows zero and the matrix singular.
    const vector3 trueUp = cross(side, forward);
    matrix44 m = zero44();
    for (int c = 0; c < 3; ++c) {
        at(m, 0, c) = side[c];
        at(m, 1, c) = trueUp[c];
        // Forward is negated so that the view looks down negative z: a target straight along -z
        // with up +y gives the identity.
        at(m, 2, c) = -forward[c];
    }
    at(m, 3, 3) = 1.0f;
    return m;
}

matrix44 frustum44(float left, float right, float bottom, float top, float zNear, float zFar) {
    matrix44 m = zero44();
    at(m, 0, 0) = 2.0f * zNear / (right - left);
    at(m, 1, 1) = 2.0f * zNear / (top - bottom);
    at(m, 0, 2) = (right + left) / (right - left);
    at(m, 1, 2) = (top + bottom) / (top - bottom);
    at(m, 2, 2) = -(zFar + zNear) / (zFar - zNear);
    at(m, 2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    // This row sets w to -z, and dividing by w then maps depth to -1..1. With zNear 1 and zFar 3,
    // z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
    at(m, 3, 2) = -1.0f;
    return m;
}

matrix44 perspective44(float fovy, float aspect, float zNear, float zFar) {
    const float half = degreesToRadians(fovy / 2.0f);
    // The cotangent of half the angle: 90 degrees gives about 1, a narrower angle gives more
    // magnification.
    const float f = std::cos(half) / std::sin(half);
    matrix44 m = zero44();
    at(m, 0, 0) = f / aspect;
    at(m, 1, 1) = f;
    at(m, 2, 2) = -(zFar + zNear) / (zFar - zNear);
    at(m, 2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    at(m, 3, 2) = -1.0f;
    return m;
}

matrix44 orthographic44(float left, float right, float bottom, float top, float zNear, float zFar) {
    matrix44 m = zero44();
    at(m, 0, 0) = 2.0f / (right - left);
    at(m, 1, 1) = 2.0f / (top - bottom);
    at(m, 2, 2) = -2.0f / (zFar - zNear);
    // The offsets recentre the box after scaling: left 0 and right 4 give x * 0.5 - 1, so 0 maps
    // to -1 and 4 to 1.
    at(m, 0, 3) = -(right + left) / (right - left);
    at(m, 1, 3) = -(top + bottom) / (top - bottom);
    at(m, 2, 3) = -(zFar + zNear) / (zFar - zNear);
    at(m, 3, 3) = 1.0f;
    return m;
}

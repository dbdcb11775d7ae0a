// matrix33: inversion, text output and the 2D homogeneous transform builders.
#include "math/matrix33.h"

#include <cmath>

#include "math/matrixInvert.h"

// No status is returned, so a caller cannot tell a singular input from one whose inverse really is
// the identity.
matrix33& matrix33::invert() {
    gaussJordanInvert<matrix33, 3>(*this);
    return *this;
}

void matrix33::print(std::FILE* stream, const char* prefix) const {
    std::fprintf(stream, "%smatrix33:\n", prefix);
    for (int c = 0; c < 3; ++c) columns[c].print(stream, "\t");
}

matrix33 rotation33(float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return matrix33(vector3(c, s, 0.0f), vector3(-s, c, 0.0f), vector3(0.0f, 0.0f, 1.0f));
}

matrix33 translation33(float tx, float ty) {
    // The offset sits in the third column, so (x, y, 1) moves by (tx, ty) while a direction (x, y,
    // 0) stays unchanged.
    return matrix33(vector3(1.0f, 0.0f, 0.0f), vector3(0.0f, 1.0f, 0.0f), vector3(tx, ty, 1.0f));
}

matrix33 scaling33(float sx, float sy, float sz) {
    return matrix33(vector3(sx, 0.0f, 0.0f), vector3(0.0f, sy, 0.0f), vector3(0.0f, 0.0f, sz));
}

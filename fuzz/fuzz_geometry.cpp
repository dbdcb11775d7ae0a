// Fuzz target: the geometry primitives on any floats: segment crossing, point sides,
// normalisation and matrix inversion. Besides running clean under the sanitizers, each
// primitive keeps the facts that hold for every input, NaN included.
#include "fuzz/fuzz_values.h"
#include "math/line2.h"
#include "math/matrix33.h"
#include "math/matrix44.h"
#include "math/plane.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

/// How far a normalised vector's length may stray from 1 when its squared length is a normal
/// float: a few roundings of the square, the root and the reciprocal.
constexpr float kUnitLengthSlack = 1e-5f;

void require(bool fact) {
    if (!fact) __builtin_trap();
}

vector2 point2(FuzzedDataProvider& in) {
    return vector2(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
}

/// The crossing seen from the other segment swaps "this" and "other": the same products and
/// exactly negated differences give the same t and u with their roles exchanged.
void crossing(FuzzedDataProvider& in) {
    const line2 a(point2(in), point2(in));
    const line2 b(point2(in), point2(in));
    vector2 pa, pb;
    const LineCrossing ab = a.intersect(b, &pa);
    const LineCrossing ba = b.intersect(a, &pb);
    require(ab == a.intersect(b, nullptr));
    const bool abParallel = ab == SameLine || ab == Parallel;
    const bool baParallel = ba == SameLine || ba == Parallel;
    require(abParallel == baParallel);
    if (abParallel) return;
    if (ab == CrossOnBoth || ab == CrossOutside) require(ba == ab);
    if (ab == CrossOnThis) require(ba == CrossOnOther);
    if (ab == CrossOnOther) require(ba == CrossOnThis);
}

/// A side answer agrees with the signed distance and the tolerance; a degenerate segment has a
/// zero normal and so sees every finite point on its line.
void pointSide(FuzzedDataProvider& in) {
    line2 side(point2(in), point2(in));
    const vector2 p = point2(in);
    const float tolerance = fuzzvalues::anyValue(in);
    const PointSide s = side.classifyPoint(p, tolerance);
    require(s == OnLine || s == NegativeSide || s == PositiveSide);
    const float d = side.signedDistance(p);
    if (s == PositiveSide) require(d > tolerance);
    if (s == NegativeSide) require(d < -tolerance);
    if (side.pointA() == side.pointB() && std::isfinite(p.x) && std::isfinite(p.y) &&
        std::isfinite(side.pointA().x) && std::isfinite(side.pointA().y) && tolerance >= 0.0f) {
        require(s == OnLine);
    }
}

/// normalize never divides: a finite vector comes out of unit length, or zero when its squared
/// length underflows or overflows. (An infinite component times the factor 0 is NaN.)
template <class V>
void unitOrZero(V v) {
    constexpr int kDims = static_cast<int>(sizeof(V) / sizeof(float));
    for (int i = 0; i < kDims; ++i) {
        if (!std::isfinite(v[i])) {
            v.normalize();
            return;
        }
    }
    const float squared = v.lengthSquared();
    v.normalize();
    if (squared >= FLT_MIN && squared <= FLT_MAX) {
        require(std::fabs(v.length() - 1.0f) <= kUnitLengthSlack);
    } else if (squared == 0.0f) {
        require(v.isZero());
    } else if (std::isinf(squared)) {
        require(v.isZero());
    }
}

void normalizing(FuzzedDataProvider& in) {
    unitOrZero(point2(in));
    unitOrZero(vector3(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in)));
    unitOrZero(vector4(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in),
                       fuzzvalues::anyValue(in)));
}

template <class Matrix, int N>
Matrix matrixFrom(FuzzedDataProvider& in) {
    Matrix m;
    m.setIdentity();
    // Sparse matrices (mostly identity) reach the singular and pivoting paths more often.
    const bool sparse = in.ConsumeBool();
    for (int c = 0; c < N; ++c) {
        for (int r = 0; r < N; ++r) {
            if (!sparse || in.ConsumeBool()) m[c][r] = fuzzvalues::anyValue(in);
        }
    }
    return m;
}

/// Inversion of any matrix runs clean and agrees with the copying form; a permutation matrix
/// scaled by powers of two inverts exactly (only zero factors and exact divisions occur), to
/// the transposed permutation with the reciprocal scales.
template <class Matrix, int N>
void inverting(FuzzedDataProvider& in) {
    const Matrix m = matrixFrom<Matrix, N>(in);
    Matrix inPlace = m;
    inPlace.invert();
    const Matrix copied = inverse(m);
    for (int c = 0; c < N; ++c) {
        for (int r = 0; r < N; ++r) {
            const float x = inPlace[c][r];
            const float y = copied[c][r];
            require(x == y || (std::isnan(x) && std::isnan(y)));
        }
    }

    int rowOf[N];
    for (int c = 0; c < N; ++c) rowOf[c] = c;
    for (int c = N - 1; c > 0; --c) {
        const int other = in.ConsumeIntegralInRange<int>(0, c);
        const int t = rowOf[c];
        rowOf[c] = rowOf[other];
        rowOf[other] = t;
    }
    Matrix scaled;
    float scale[N];
    for (int c = 0; c < N; ++c) {
        for (int r = 0; r < N; ++r) scaled[c][r] = 0.0f;
        scale[c] = std::ldexp(in.ConsumeBool() ? 1.0f : -1.0f, in.ConsumeIntegralInRange<int>(-60, 60));
        scaled[c][rowOf[c]] = scale[c];
    }
    scaled.invert();
    for (int c = 0; c < N; ++c) {
        for (int r = 0; r < N; ++r) {
            const float expected = rowOf[r] == c ? 1.0f / scale[r] : 0.0f;
            require(scaled[c][r] == expected);
        }
    }
}

/// The height on a plane through any three points is a plain number or NaN, never a trap.
void planeHeight(FuzzedDataProvider& in) {
    plane p;
    const vector3 a(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
    const vector3 b(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
    const vector3 c(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
    p.setFromPoints(a, b, c);
    const float h = p.heightAt(fuzzvalues::anyValue(in), fuzzvalues::anyValue(in));
    if (p.normal.z == 0.0f) require(h == 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: crossing(in); break;
        case 1: pointSide(in); break;
        case 2: normalizing(in); break;
        case 3: inverting<matrix33, 3>(in); break;
        case 4: inverting<matrix44, 4>(in); break;
        default: planeHeight(in); break;
        }
    }
    return 0;
}

// matrix33 and matrix44: algebra, Gauss-Jordan inversion, products with vectors on either side,
// the transform and projection builders, and printing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "math/matrix33.h"
#include "math/matrix44.h"
#include "tests/math/capture_print.h"

namespace {

// Checks matrix33 and matrix44 against results known by hand or derived from the element formulas.
// Typed tests run the shared algebra for both sizes, using the dimension and vector type that
// Shape supplies and the row/column accessor at(), so no test depends on storage order by
// accident. Inputs come either from fixed-seed random matrices or from tables written in paper
// order and converted by fromRows. Results are compared exactly where the arithmetic is exact or
// must follow the same steps, and through expectNear where rounding may differ. Later tests take
// the inversion tables, the builders and the printed form in turn.
constexpr float kPi = static_cast<float>(M_PI);
// NaN compares unequal to itself, which the equality test uses to show that a matrix holding one
// differs even from itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Maps a matrix type to its dimension and matching vector type. The primary template is only
// declared, so using it with another type stops the build instead of running with a wrong size.
template <class M>
struct Shape;
template <>
struct Shape<matrix33> {
    static constexpr int n = 3;
    using Vec = vector3;
};
template <>
struct Shape<matrix44> {
    static constexpr int n = 4;
    using Vec = vector4;
};

/// Element (row r, column c).
template <class M>
float& at(M& m, int r, int c) {
    // The first index selects a column and the second a component of it, so the usual (row,
    // column) order is swapped here and nowhere else in the generic tests.
    return m[c][r];
}
// The const overload returns a copy of the element; only the overload above gives something that
// can be assigned to.
template <class M>
float at(const M& m, int r, int c) {
    return m[c][r];
}

/// A matrix written the way it reads on paper: rows[r][c] is element (r, c).
template <class M, int N = Shape<M>::n>
M fromRows(const float (&rows)[N][N]) {
    M m;
    for (int r = 0; r < N; ++r) {
        // Goes through at(), so the literal is transposed into column storage: rows[0][2] ends up
        // in m[2][0]. Filling the columns straight from the rows would silently transpose each
        // table.
        for (int c = 0; c < N; ++c) at(m, r, c) = rows[r][c];
    }
    return m;
}

template <class M>
M zero() {
    M m;
    for (int c = 0; c < Shape<M>::n; ++c) {
        for (int r = 0; r < Shape<M>::n; ++r) at(m, r, c) = 0.0f;
    }
    return m;
}

/// Elements uniform in [-1, 1], plus diagonalBoost on the diagonal (a large boost makes the
/// matrix diagonally dominant and so well conditioned).
template <class M>
M randomMatrix(std::mt19937& rng, float diagonalBoost) {
    // The sequence of mt19937 is fixed by the standard, so a test that seeds it with a constant
    // draws the same values on each run with a given library. Changing the number or order of
    // draws changes the inputs of later trials.
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    M m;
    for (int c = 0; c < Shape<M>::n; ++c) {
        for (int r = 0; r < Shape<M>::n; ++r)
            at(m, r, c) = dist(rng) + (r == c ? diagonalBoost : 0);
    }
    return m;
}

template <class V>
V randomVector(std::mt19937& rng) {
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    V v;
    // The component count comes from the size of the type, which holds only while a vector
    // consists of its floats and nothing else, without padding or extra members.
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(float)); ++i) v[i] = dist(rng);
    return v;
}

template <class M>
void expectNear(const M& actual, const M& expected, float tolerance) {
    for (int r = 0; r < Shape<M>::n; ++r) {
        for (int c = 0; c < Shape<M>::n; ++c) {
            // A NaN difference is not within the tolerance, so a NaN element fails here too. The
            // message names the row and column because the loop would otherwise hide which element
            // was off.
            EXPECT_NEAR(at(actual, r, c), at(expected, r, c), tolerance)
                << "(" << r << "," << c << ")";
        }
    }
}

// The vector form takes a component count as a fourth argument. That count is what separates the
// two overloads, since both templates would accept either kind of operand.
template <class V>
void expectNear(const V& actual, const V& expected, float tolerance, int dims) {
    for (int i = 0; i < dims; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

// ---------------------------------------------------------------- algebra, both sizes

template <class M>
class MatrixAlgebra : public ::testing::Test {};
using MatrixTypes = ::testing::Types<matrix33, matrix44>;
// Instantiates each TYPED_TEST below once per listed type, with TypeParam standing for the matrix.
// Code in those tests has to compile for both sizes.
TYPED_TEST_SUITE(MatrixAlgebra, MatrixTypes);

TYPED_TEST(MatrixAlgebra, IndexSelectsAColumn) {
    std::mt19937 rng(7);
    const TypeParam m = randomMatrix<TypeParam>(rng, 0);
    using Vec = typename Shape<TypeParam>::Vec;
    for (int k = 0; k < Shape<TypeParam>::n; ++k) {
        Vec unit = Vec();
        for (int i = 0; i < Shape<TypeParam>::n; ++i) unit[i] = (i == k) ? 1.0f : 0.0f;
        // Exact comparison is right even with random elements: the other products are zeros of
        // either sign, and adding them to m[k][i] * 1 leaves the value unchanged.
        EXPECT_EQ(m * unit, m[k]) << "column " << k;  // M * e_k picks column k
        Vec row;
        for (int i = 0; i < Shape<TypeParam>::n; ++i) row[i] = at(m, k, i);
        EXPECT_EQ(unit * m, row) << "row " << k;  // e_k * M picks row k
    }
}

TYPED_TEST(MatrixAlgebra, EqualityIsExactInEveryElement) {
    std::mt19937 rng(11);
    const TypeParam m = randomMatrix<TypeParam>(rng, 0);
    EXPECT_TRUE(m == m);
    EXPECT_FALSE(m != m);
    for (int r = 0; r < Shape<TypeParam>::n; ++r) {
        for (int c = 0; c < Shape<TypeParam>::n; ++c) {
            TypeParam other = m;
            // Elements lie within [-1, 1], so stepping towards 10 moves each one up by the
            // smallest possible amount. A comparison with a tolerance would miss it.
            at(other, r, c) = std::nextafter(at(other, r, c), 10.0f);
            EXPECT_FALSE(m == other) << r << "," << c;
            EXPECT_TRUE(m != other) << r << "," << c;
            TypeParam nan = m;
            at(nan, r, c) = kNaN;
            // Both operands are the same object, so a comparison that took a shortcut on equal
            // addresses would fail here.
            EXPECT_TRUE(nan != nan) << r << "," << c;
        }
    }
}

TYPED_TEST(MatrixAlgebra, SumDifferenceAndScalingAreElementwise) {
    std::mt19937 rng(13);
    const TypeParam a = randomMatrix<TypeParam>(rng, 0);
    const TypeParam b = randomMatrix<TypeParam>(rng, 0);
    const float s = -2.5f;
    TypeParam plusEq = a, minusEq = a, timesEq = a;
    // Comparing addresses proves that the compound operator returns the object itself and not a
    // copy, so that calls can be chained.
    EXPECT_EQ(&(plusEq += b), &plusEq);
    EXPECT_EQ(&(minusEq -= b), &minusEq);
    EXPECT_EQ(&(timesEq *= s), &timesEq);
    const TypeParam sum = a + b, diff = a - b, scaled = s * a;
    for (int r = 0; r < Shape<TypeParam>::n; ++r) {
        for (int c = 0; c < Shape<TypeParam>::n; ++c) {
            // The expected value is the same single float operation on the same operands, so the
            // rounding agrees and no tolerance is needed.
            EXPECT_EQ(at(sum, r, c), at(a, r, c) + at(b, r, c));
            EXPECT_EQ(at(plusEq, r, c), at(a, r, c) + at(b, r, c));
            EXPECT_EQ(at(diff, r, c), at(a, r, c) - at(b, r, c));
            EXPECT_EQ(at(minusEq, r, c), at(a, r, c) - at(b, r, c));
            EXPECT_EQ(at(scaled, r, c), s * at(a, r, c));
            EXPECT_EQ(at(timesEq, r, c), s * at(a, r, c));
        }
    }
}

TYPED_TEST(MatrixAlgebra, ProductAppliedToVectorEqualsApplyingEachInTurn) {
    std::mt19937 rng(17);
    using Vec = typename Shape<TypeParam>::Vec;
    for (int trial = 0; trial < 20; ++trial) {
        const TypeParam a = randomMatrix<TypeParam>(rng, 0);
        const TypeParam b = randomMatrix<TypeParam>(rng, 0);
        const Vec v = randomVector<Vec>(rng);
        // The two sides group the sums differently and round differently, hence the tolerance. The
        // test also fixes the order of composition: in a * b, b acts on the vector first.
        expectNear((a * b) * v, a * (b * v), 1e-4f, Shape<TypeParam>::n);
        TypeParam inPlace = a;
        inPlace *= b;
        // Unlike the check above, this one is exact: *= has to multiply on the right and give the
        // same bits as the binary product, up to the sign of zero.
        EXPECT_EQ(inPlace, a * b);
    }
}

TYPED_TEST(MatrixAlgebra, RowVectorTimesMatrixEqualsTransposeTimesColumnVector) {
    std::mt19937 rng(19);
    using Vec = typename Shape<TypeParam>::Vec;
    for (int trial = 0; trial < 20; ++trial) {
        const TypeParam m = randomMatrix<TypeParam>(rng, 0);
        const Vec v = randomVector<Vec>(rng);
        EXPECT_EQ(v * m, transposed(m) * v);  // the same products summed in the same order
    }
}

TYPED_TEST(MatrixAlgebra, SelfProductInPlaceUsesTheOldValues) {
    std::mt19937 rng(23);
    TypeParam a = randomMatrix<TypeParam>(rng, 0);
    // Taken before the in-place product, because a is overwritten by the next statement. If *=
    // wrote elements while still reading its right operand, later elements would be built from new
    // values and differ from this copy.
    const TypeParam square = a * a;
    EXPECT_EQ(&(a *= a), &a);
    EXPECT_EQ(a, square);
}

TYPED_TEST(MatrixAlgebra, IdentityAndTranspose) {
    std::mt19937 rng(29);
    const TypeParam m = randomMatrix<TypeParam>(rng, 0);
    // Starts from random contents so that setIdentity() has to write the off-diagonal zeros as
    // well as the ones.
    TypeParam id = m;
    EXPECT_EQ(&id.setIdentity(), &id);
    TypeParam t = m;
    EXPECT_EQ(&t.transpose(), &t);
    const TypeParam copy = transposed(m);
    for (int r = 0; r < Shape<TypeParam>::n; ++r) {
        for (int c = 0; c < Shape<TypeParam>::n; ++c) {
            EXPECT_EQ(at(id, r, c), r == c ? 1.0f : 0.0f);
            EXPECT_EQ(at(t, r, c), at(m, c, r));
        }
    }
    EXPECT_EQ(copy, t);
    // Transposing twice only moves elements about and computes nothing, so the original must come
    // back exactly.
    EXPECT_EQ(transposed(copy), m);
    EXPECT_EQ(id * m, m);
    EXPECT_EQ(m * id, m);
}

TYPED_TEST(MatrixAlgebra, WellConditionedMatrixTimesItsInverseIsIdentity) {
    std::mt19937 rng(31);
    TypeParam id;
    id.setIdentity();
    for (int trial = 0; trial < 50; ++trial) {
        // The boost puts the diagonal at 3 or more, while the three other elements in a row of a
        // matrix44 add up to at most 3 in magnitude. This keeps the trials away from singular
        // input, for which inverse() gives the identity and the products below would not match.
        const TypeParam m = randomMatrix<TypeParam>(rng, 4.0f);
        const TypeParam original = m;
        const TypeParam inv = inverse(m);
        EXPECT_EQ(m, original);  // inverse() works on a copy
        expectNear(m * inv, id, 1e-5f);
        // Both orders are checked, since in floating point a good right inverse does not by itself
        // guarantee an equally good left one.
        expectNear(inv * m, id, 1e-5f);
    }
}

// ---------------------------------------------------------------- inversion tables

struct Invert33Row {
    const char* name;
    // Both arrays are in paper order and pass through fromRows. For singular input the second one
    // holds the identity, the defined fallback result.
    float m[3][3];
    float inverse[3][3];
};

// The entries are small integers and powers of two so that elimination stays exact and results can
// be compared with ==. In the upper triangular row, element (0, 2) of the inverse is 2 * 4 - 3 =
// 5. In the last row the second line is twice the first, which leaves a zero pivot.
const Invert33Row kInvert33[] = {
    {"diagonal", {{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}, {{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.125f}}},
    {"zero is singular", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    // Columns (0,1,0), (0,0,1), (1,0,0): column 0 has its only non-zero in row 1, so a row
    // exchange is needed; every pivot is 1 and the inverse is the transpose.
    {"permutation", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    {"upper triangular", {{1, 2, 3}, {0, 1, 4}, {0, 0, 1}}, {{1, -2, 5}, {0, 1, -4}, {0, 0, 1}}},
    {"rank two is singular", {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
};

struct Invert44Row {
    const char* name;
    float m[4][4];
    float inverse[4][4];
};

const Invert44Row kInvert44[] = {
    {"diagonal",
     {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 16}},
     {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {0, 0, 0, 0.0625f}}},
    {"zero is singular",
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    {"cyclic permutation",
     {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
     {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}}},
    {"translation",
     {{1, 0, 0, 5}, {0, 1, 0, -2}, {0, 0, 1, 3}, {0, 0, 0, 1}},
     {{1, 0, 0, -5}, {0, 1, 0, 2}, {0, 0, 1, -3}, {0, 0, 0, 1}}},
    {"repeated row is singular",
     {{1, 2, 3, 4}, {0, 1, 0, 1}, {1, 2, 3, 4}, {5, 0, 2, 1}},
     {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
};

// Runs one table through both the free inverse() and the member invert(). M is named by the
// caller, while Row is deduced, so the two table types need no common base.
template <class M, class Row>
void checkInvertRows(const Row* begin, const Row* end) {
    for (const Row* row = begin; row != end; ++row) {
        // Adds the row's name to failures raised inside this iteration, since the comparisons
        // themselves do not say which table entry they belong to.
        SCOPED_TRACE(row->name);
        const M original = fromRows<M>(row->m);
        const M expected = fromRows<M>(row->inverse);
        EXPECT_EQ(inverse(original), expected);
        EXPECT_EQ(original, fromRows<M>(row->m));  // inverse() leaves its argument alone
        M inPlace = original;
        EXPECT_EQ(&inPlace.invert(), &inPlace);
        EXPECT_EQ(inPlace, expected);  // a singular matrix is overwritten with the identity
    }
}

TEST(MatrixInvert, KnownInverses33) {
    checkInvertRows<matrix33>(std::begin(kInvert33), std::end(kInvert33));
}

TEST(MatrixInvert, KnownInverses44) {
    checkInvertRows<matrix44>(std::begin(kInvert44), std::end(kInvert44));
}

TEST(MatrixInvert, PartialPivotingKeepsATinyLeadingElementHarmless) {
    // Eliminating with 1e-8 as pivot would swamp the second row in single precision and give
    // element (0, 0) as 0 instead of about -1; choosing the larger pivot keeps it accurate.
    const float rows[3][3] = {{1e-8f, 1, 0}, {1, 1, 0}, {0, 0, 1}};
    const matrix33 m = fromRows<matrix33>(rows);
    const matrix33 inv = inverse(m);
    // The determinant is 1e-8 - 1, about -1, so the upper left block of the inverse is close to
    // {{-1, 1}, {1, -1e-8}}.
    EXPECT_NEAR(at(inv, 0, 0), -1.0f, 1e-6f);
    EXPECT_NEAR(at(inv, 0, 1), 1.0f, 1e-6f);
    expectNear(m * inv, identity33(), 1e-6f);
}

// ---------------------------------------------------------------- matrix33 only

TEST(Matrix33, ScalarOnEitherSideGivesTheSameMatrix) {
    std::mt19937 rng(37);
    const matrix33 m = randomMatrix<matrix33>(rng, 0);
    EXPECT_EQ(m * 1.75f, 1.75f * m);
}

TEST(Matrix33, ProductFollowsRowTimesColumn) {
    const float a[3][3] = {{1, 2, 0}, {0, 1, 3}, {4, 0, 1}};
    const float b[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 2}};
    const float ab[3][3] = {{4, 6, 1}, {1, 6, 6}, {8, 1, 6}};
    // The factors do not commute, so swapped operands are caught: element (0, 0) is 1*2 + 2*1 +
    // 0*0 = 4 here, but would be 2*1 + 0*0 + 1*4 = 6 for b * a.
    EXPECT_EQ(fromRows<matrix33>(a) * fromRows<matrix33>(b), fromRows<matrix33>(ab));
}

TEST(Matrix33Builders, RotationMatchesSineAndCosine) {
    for (float angle : {0.0f, 0.3f, kPi / 2, -2.0f, 5.0f}) {
        const float s = std::sin(angle), c = std::cos(angle);
        const float expected[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
        // Exact equality requires the builder to use the float sine and cosine of the unmodified
        // angle; going through double or reducing the angle first could change the last bit.
        EXPECT_EQ(rotation33(angle), fromRows<matrix33>(expected)) << angle;
    }
    // The float nearest to half of pi is not exact, so its cosine is about -4.4e-8 and not 0. The
    // tolerance of 1e-7 just covers that.
    expectNear(rotation33(kPi / 2) * vector3(1, 0, 0), vector3(0, 1, 0), 1e-7f, 3);
}

TEST(Matrix33Builders, TranslationMovesPointsAndLeavesDirections) {
    const matrix33 t = translation33(1.5f, -2);
    // The third component switches the offset on: with 1 the x result is 3 + 1.5 * 1 = 4.5, and
    // with 0 in the next check the vector passes unchanged.
    EXPECT_EQ(t * vector3(3, 4, 1), vector3(4.5f, 2, 1));
    EXPECT_EQ(t * vector3(3, 4, 0), vector3(3, 4, 0));
    EXPECT_EQ(t, fromRows<matrix33>({{1, 0, 1.5f}, {0, 1, -2}, {0, 0, 1}}));
}

TEST(Matrix33Builders, ScalingIsDiagonalAndComposesAfterTranslationInOrder) {
    EXPECT_EQ(scaling33(2, 3, 4), fromRows<matrix33>({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}));
    // translate * scale scales first; scale * translate scales the translation too.
    EXPECT_EQ(translation33(1, 2) * scaling33(2, 3, 1),
              fromRows<matrix33>({{2, 0, 1}, {0, 3, 2}, {0, 0, 1}}));
    // The last column becomes (2 * 1, 3 * 2, 1), whereas the order above leaves the offset at (1,
    // 2).
    EXPECT_EQ(scaling33(2, 3, 1) * translation33(1, 2),
              fromRows<matrix33>({{2, 0, 2}, {0, 3, 6}, {0, 0, 1}}));
}

// ---------------------------------------------------------------- matrix44 only

TEST(Matrix44, WideningA33PutsItInTheUpperLeftWithIdentityBorder) {
    const matrix33 small = fromRows<matrix33>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const matrix44 expected =
        fromRows<matrix44>({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(matrix44(small), expected);
    // Filled with nines so that an assignment which copied only the 3x3 block would leave a
    // visible stale border.
    matrix44 assigned =
        fromRows<matrix44>({{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
    EXPECT_EQ(&(assigned = small), &assigned);
    EXPECT_EQ(assigned, expected);
}

TEST(Matrix44Builders, TranslationMovesTheOriginAndComposesInOrder) {
    EXPECT_EQ(translation44(1, 2, 3) * vector4(0, 0, 0, 1), vector4(1, 2, 3, 1));
    EXPECT_EQ(translation44(1, 2, 3) * vector4(1, 1, 1, 0), vector4(1, 1, 1, 0));
    EXPECT_EQ(scaling44(2, 3, 4, 5),
              fromRows<matrix44>({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}));
    // Index 3 picks the last column, where the offset sits. It stays (1, 2, 3) when scaling comes
    // first, and becomes (2*1, 3*2, 4*3) in the next check, where the offset is scaled too.
    EXPECT_EQ((translation44(1, 2, 3) * scaling44(2, 3, 4, 1))[3], vector4(1, 2, 3, 1));
    EXPECT_EQ((scaling44(2, 3, 4, 1) * translation44(1, 2, 3))[3], vector4(2, 6, 12, 1));
}

TEST(Matrix44Builders, AxisRotationIgnoresCaseAndTurnsCounterclockwise) {
    struct Row {
        char upper, lower;
        vector4 from, to;  // a quarter turn about the axis carries from to to
    };
    // The rows follow the cycle y to z, z to x, x to y, which is what a counterclockwise turn
    // about X, Y and Z does in a right-handed system. A sign error would send the vector to the
    // negative axis.
    const Row rows[] = {
        {'X', 'x', {0, 1, 0, 1}, {0, 0, 1, 1}},
        {'Y', 'y', {0, 0, 1, 1}, {1, 0, 0, 1}},
        {'Z', 'z', {1, 0, 0, 1}, {0, 1, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.upper);
        for (float angle : {0.4f, -1.0f, 3.0f})
            EXPECT_EQ(axisRotation44(row.upper, angle), axisRotation44(row.lower, angle));
        const matrix44 m = axisRotation44(row.upper, kPi / 2);
        expectNear(m * row.from, row.to, 1e-7f, 4);
        for (int i = 0; i < 3; ++i) {
            // The last row and column must be exact, not merely near: they carry no sine or
            // cosine, and a rotation has no offset or projective part.
            EXPECT_EQ(at(m, 3, i), 0.0f);
            EXPECT_EQ(at(m, i, 3), 0.0f);
        }
        EXPECT_EQ(at(m, 3, 3), 1.0f);
    }
    // Spells out the Y case because its sines sit the other way round: the positive one is above
    // the diagonal, while for Z it is below.
    const float s = std::sin(0.7f), c = std::cos(0.7f);
    EXPECT_EQ(axisRotation44('Y', 0.7f),
              fromRows<matrix44>({{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}));
}

TEST(Matrix44Builders, AxisRotationAboutAnUnknownAxisIsIdentity) {
    // Covers a letter that names a component but no rotation axis, in both cases, as well as
    // non-letters. The failure message prints the character code so that the null character is
    // readable.
    for (char axis : {'?', 'w', 'W', '\0', '1'})
        EXPECT_EQ(axisRotation44(axis, 1.0f), identity44()) << int(axis);
}

TEST(Matrix44Builders, RotationAboutAnyAxisNormalisesTheAxis) {
    struct Row {
        vector3 axis;
        char named;
    };
    // The axis lengths are 2, 5 and 0.5. Without normalising, the terms that depend on the axis
    // would grow or shrink and no longer match the named rotation.
    const Row rows[] = {{{0, 0, 2}, 'Z'}, {{5, 0, 0}, 'X'}, {{0, 0.5f, 0}, 'Y'}};
    for (const Row& row : rows) {
        for (float angle : {0.25f, kPi / 2, -2.0f})
            expectNear(rotation44(row.axis, angle), axisRotation44(row.named, angle), 1e-6f);
    }
}

TEST(Matrix44Builders, RotationKeepsItsAxisAndIsOrthonormal) {
    const vector3 axis(1, 2, 3);
    const matrix44 m = rotation44(axis, 0.9f);
    // Widening the axis sets w to 0, so it is treated as a direction. A rotation leaves its own
    // axis unchanged whatever the angle.
    expectNear(m * vector4(axis), vector4(axis), 1e-5f, 4);
    // A matrix times its transpose gives the identity only if its rows have unit length and are
    // mutually perpendicular.
    expectNear(m * transposed(m), identity44(), 1e-6f);
}

TEST(Matrix44Builders, RotationAboutZeroAxisScalesByCosine) {
    const float c = std::cos(0.6f);
    // With a zero axis the terms built from it vanish, leaving only the cosine on the diagonal,
    // about 0.825 for 0.6 radians. The result is neither the identity nor NaN, and callers have to
    // expect that.
    EXPECT_EQ(rotation44(vector3(0, 0, 0), 0.6f), scaling44(c, c, c, 1));
}

TEST(Matrix44Builders, LookAtOrientsTheViewWithoutTranslation) {
    struct Row {
        const char* name;
        vector3 eye, up, target;
        float rows[4][4];
    };
    // In each expected matrix the rows are side, up and the reversed view direction. For the last
    // entry, direction (1, 0, 0) crossed with up (0, 0, 1) gives side (0, -1, 0), and row 2 is
    // (-1, 0, 0). The second entry has a direction of length 15 and an up of length 3, yet unit
    // rows come out.
    const Row rows[] = {
        {"down minus z",
         {0, 0, 0},
         {0, 1, 0},
         {0, 0, -1},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"eye enters only through the direction",
         {5, 5, 5},
         {0, 3, 0},
         {5, 5, -10},
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
        {"along x with z up",
         {0, 0, 0},
         {0, 0, 1},
         {1, 0, 0},
         {{0, -1, 0, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lookAt44(row.eye, row.up, row.target), fromRows<matrix44>(row.rows));
    }
}

TEST(Matrix44Builders, LookAtMapsViewDirectionToMinusZAndUpToY) {
    // The target minus the eye is (3, 4, 0), of length 5, so the unit view direction is (0.6, 0.8,
    // 0). The up vector is already perpendicular to it and therefore lands exactly on y.
    const matrix44 m = lookAt44(vector3(1, 2, 3), vector3(0, 0, 1), vector3(4, 6, 3));
    expectNear(m * vector4(0.6f, 0.8f, 0, 0), vector4(0, 0, -1, 0), 1e-6f, 4);
    expectNear(m * vector4(0, 0, 1, 0), vector4(0, 1, 0, 0), 1e-6f, 4);
}

TEST(Matrix44Builders, LookAtSideRowIsNotNormalised) {
    // Up at 45 degrees to the view direction: the side row has the sine's length.
    const matrix44 m = lookAt44(vector3(0, 0, 0), vector3(0, 1, 1), vector3(0, 0, -1));
    // The side vector is row 0 of the matrix, so it is gathered across three columns; m[0] would
    // give a column instead.
    const vector3 side(at(m, 0, 0), at(m, 0, 1), at(m, 0, 2));
    EXPECT_NEAR(side.length(), std::sqrt(0.5f), 1e-6f);
}

TEST(Matrix44Builders, OrthographicMapsTheBoxOntoTheUnitCube) {
    EXPECT_EQ(orthographic44(-1, 1, -1, 1, -1, 1), scaling44(1, 1, -1, 1));
    // No extent starts at 0, so sums and differences of the bounds cannot stand in for each other.
    const matrix44 m = orthographic44(1, 5, -1, 3, 1, 5);
    // For x the scale is 2 / (5 - 1) = 0.5 and the offset -(5 + 1) / (5 - 1) = -1.5. The y offset
    // is -(3 - 1) / 4 = -0.5. Depth is negated because near and far are distances along minus z.
    EXPECT_EQ(m,
              fromRows<matrix44>(
                  {{0.5f, 0, 0, -1.5f}, {0, 0.5f, 0, -0.5f}, {0, 0, -0.5f, -1.5f}, {0, 0, 0, 1}}));
    EXPECT_EQ(m * vector4(1, -1, -1, 1), vector4(-1, -1, -1, 1));  // left, bottom, near
    EXPECT_EQ(m * vector4(5, 3, -5, 1), vector4(1, 1, 1, 1));      // right, top, far
}

TEST(Matrix44Builders, FrustumMapsNearAndFarCornersOntoTheUnitCube) {
    // An off-centre frustum whose extents do not start at 0.
    const matrix44 m = frustum44(1, 3, -1, 3, 1, 3);
    // With near 1 and x from 1 to 3, element (0, 0) is 2 * 1 / 2 = 1 and the off-centre term (0,
    // 2) is (3 + 1) / 2 = 2. The depth terms are -(3 + 1) / 2 = -2 and -2 * 3 * 1 / 2 = -3.
    EXPECT_EQ(
        m, fromRows<matrix44>({{1, 0, 2, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}}));
    EXPECT_EQ(m * vector4(1, -1, -1, 1), vector4(-1, -1, -1, 1));  // left bottom near, w = near
    // At three times the near distance the corner (3, 3) has spread to (9, 9). Dividing the result
    // by its w of 3 gives (1, 1, 1).
    EXPECT_EQ(m * vector4(9, 9, -3, 1), vector4(3, 3, 3, 3));      // right top far, w = far
}

TEST(Matrix44Builders, PerspectiveOfNinetyDegrees) {
    const matrix44 m = perspective44(90, 1, 1, 3);
    // The half angle is 45 degrees, whose cotangent is 1, so both scale elements are 1 up to
    // rounding.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}};
    expectNear(m, fromRows<matrix44>(expected), 1e-6f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Only the two cotangent elements may round; the rest are exact.
            if (r >= 2 || r != c) {
                EXPECT_EQ(at(m, r, c), expected[r][c]) << r << "," << c;
            }
        }
    }
    // At near distance 1 the half extent is tan(45 degrees) = 1, so the symmetric frustum from -1
    // to 1 describes the same projection.
    expectNear(frustum44(-1, 1, -1, 1, 1, 3), m, 1e-6f);
    const matrix44 wide = perspective44(90, 2, 1, 3);
    // An aspect ratio of 2 halves only the horizontal scale. Dividing by 2 is exact in binary, so
    // equality can be demanded.
    EXPECT_EQ(at(wide, 0, 0), at(wide, 1, 1) / 2);
}

TEST(DegreesToRadians, HalfTurnIsPiRoundedToFloat) {
    EXPECT_EQ(degreesToRadians(180), kPi);
    EXPECT_EQ(degreesToRadians(0), 0.0f);
    // Neighbouring floats near 6.28 are about 4.8e-7 apart, so this tolerance allows a difference
    // of two steps.
    EXPECT_NEAR(degreesToRadians(-360), -2 * kPi, 1e-6f);
}

// ---------------------------------------------------------------- printing

TEST(MatrixPrint, Matrix33WritesHeaderThenOneTabbedLinePerColumn) {
    // The constructor takes columns, and printing goes column by column too, so the lines show the
    // transpose of the paper layout. The prefix appears on the header only; the following lines
    // start with a tab.
    const matrix33 m(vector3(1, 2, 3), vector3(4, 5, 6), vector3(7, 8, 9.5f));
    EXPECT_EQ(capturePrint([&](std::FILE* f) { m.print(f, "m "); }),
              "m matrix33:\n"
              "\tvector3: <1.000000, 2.000000, 3.000000>\n"
              "\tvector3: <4.000000, 5.000000, 6.000000>\n"
              "\tvector3: <7.000000, 8.000000, 9.500000>\n");
}

TEST(MatrixPrint, Matrix44WritesFiveLines) {
    // The offset makes the orientation visible: it is the last column of the matrix and so appears
    // as the last printed line.
    const matrix44 m = translation44(1, -2, 3.25f);
    EXPECT_EQ(capturePrint([&](std::FILE* f) { m.print(f, ">>"); }),
              ">>matrix44:\n"
              "\tvector4: <1.000000, 0.000000, 0.000000, 0.000000>\n"
              "\tvector4: <0.000000, 1.000000, 0.000000, 0.000000>\n"
              "\tvector4: <0.000000, 0.000000, 1.000000, 0.000000>\n"
              "\tvector4: <1.000000, -2.000000, 3.250000, 1.000000>\n");
}

}  // namespace

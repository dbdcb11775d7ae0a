// vector2, vector3 and vector4: layout, exact comparison, normalisation by the reciprocal,
// componentwise arithmetic, distance tests, conversions and printing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "tests/math/capture_print.h"

namespace {

// The layout is part of the contract: the components and nothing else, copyable as bytes.
static_assert(sizeof(vector2) == 2 * sizeof(float) && std::is_standard_layout<vector2>::value);
static_assert(sizeof(vector3) == 3 * sizeof(float) && std::is_standard_layout<vector3>::value);
static_assert(sizeof(vector4) == 4 * sizeof(float) && std::is_standard_layout<vector4>::value);
static_assert(std::is_trivially_copyable<vector2>::value &&
              std::is_trivially_copyable<vector3>::value &&
              std::is_trivially_copyable<vector4>::value);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Number of components, taken from the size. The assertions above make this valid by ruling out
// padding and extra members.
template <class V>
constexpr int kDims = static_cast<int>(sizeof(V) / sizeof(float));

/// The first kDims<V> of the four values as a V.
template <class V>
V make(float a, float b, float c = 0.0f, float d = 0.0f) {
    const float values[4] = {a, b, c, d};
    V v;
    // Values beyond the dimension are dropped, so a test can write four numbers once and use them
    // for all three types.
    for (int i = 0; i < kDims<V>; ++i) v[i] = values[i];
    return v;
}

// Gives the representation of a float so that comparisons can tell apart values which == treats as
// equal, such as 0 and -0. Copying the bytes avoids the undefined behaviour of reading a float
// through an integer pointer.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

template <class V>
class VectorOps : public ::testing::Test {};
using VectorTypes = ::testing::Types<vector2, vector3, vector4>;
// Runs each typed test for the three vector types. Tests therefore use indexing and kDims, and
// name z or w only behind a compile-time check.
TYPED_TEST_SUITE(VectorOps, VectorTypes);

TYPED_TEST(VectorOps, IndexZeroUpNamesTheComponentsInOrder) {
    TypeParam v = make<TypeParam>(1, 2, 3, 4);
    const float* fields[4] = {&v.x, &v.y, nullptr, nullptr};
    // The condition has to be if constexpr: the discarded branch is not instantiated, and vector2
    // has no z to take the address of.
    if constexpr (kDims<TypeParam> >= 3) fields[2] = &v.z;
    if constexpr (kDims<TypeParam> >= 4) fields[3] = &v.w;
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        // Comparing addresses shows that indexing reaches the member itself, so writes through
        // v[i] change the named component.
        EXPECT_EQ(&v[i], fields[i]) << i;
        EXPECT_EQ(*fields[i], static_cast<float>(i + 1)) << i;
    }
}

TYPED_TEST(VectorOps, NormalizeLeavesZeroVectorZeroAndReturnsItself) {
    // Both signs of zero are tried. Without a special case the length of 0 would give an infinite
    // reciprocal, and 0 times infinity is NaN.
    for (float zero : {0.0f, -0.0f}) {
        TypeParam v = make<TypeParam>(zero, zero, zero, zero);
        EXPECT_EQ(&v.normalize(), &v);
        EXPECT_TRUE(v.isZero());
        for (int i = 0; i < kDims<TypeParam>; ++i) EXPECT_FALSE(std::isnan(v[i]));
    }
}

TYPED_TEST(VectorOps, NormalizeMultipliesByFloatReciprocalOfLength) {
    // (1, 6, 1, 4) is chosen so that in every dimension some component of x * (1/len) differs
    // from x / len: only a multiplication by the reciprocal gives these bits.
    const float rows[][4] = {
        {1, 6, 1, 4}, {3, 4, 0, 0}, {-2.5f, 0.125f, 7, -1e-3f}, {1e-20f, 0, 0, 0}};
    bool sawDivisionDiffer = false;
    for (const auto& row : rows) {
        TypeParam v = make<TypeParam>(row[0], row[1], row[2], row[3]);
        float sum = 0.0f;
        // Adds the squares in float from x upwards. Another order or a wider type could round
        // differently and break the bit comparison below. The row with 1e-20 has a square near
        // 1e-40, in the subnormal range, so even its coarse rounding has to be reproduced.
        for (int i = 0; i < kDims<TypeParam>; ++i) sum = sum + row[i] * row[i];
        const float len = std::sqrt(sum);
        const float reciprocal = 1.0f / len;
        EXPECT_EQ(&v.normalize(), &v);
        for (int i = 0; i < kDims<TypeParam>; ++i) {
            EXPECT_EQ(bits(v[i]), bits(reciprocal * row[i])) << "row " << row[0] << " comp " << i;
            // Records whether the table still contains a case where the two methods disagree.
            // Without one, the bit comparison would also pass for a plain division.
            if (reciprocal * row[i] != row[i] / len) sawDivisionDiffer = true;
        }
    }
    EXPECT_TRUE(sawDivisionDiffer) << "the table no longer tells multiplication from division";
}

TYPED_TEST(VectorOps, NormalizeOfThreeFourGivesSixTenthsEightTenths) {
    // The components left out default to 0, so the length is 5 in each dimension.
    TypeParam v = make<TypeParam>(3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_FLOAT_EQ(v.length(), 1.0f);
}

TYPED_TEST(VectorOps, NormalizeWithNaNComponentKeepsNaNThereAndZeroesTheRest) {
    TypeParam v = make<TypeParam>(2, kNaN, 3, 4);
    // The expected outcome is that of a scale factor of 0: 0 * 2 is 0, while 0 * NaN stays NaN. A
    // NaN factor would instead spread to all components.
    v.normalize();
    EXPECT_TRUE(std::isnan(v.y));
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        if (i != 1) {
            EXPECT_EQ(v[i], 0.0f) << i;
        }
    }
}

TYPED_TEST(VectorOps, LengthIsRootOfFloatSumOfSquares) {
    // Pythagorean chain: 3,4 -> 5; 5,12 -> 13; 13,84 -> 85.
    const float expected[] = {5.0f, 13.0f, 85.0f};
    const TypeParam v = make<TypeParam>(3, 4, 12, 84);
    // Index 0 belongs to vector2, hence the subtraction. For vector4 the sum is 9 + 16 + 144 +
    // 7056 = 7225, which is 85 squared; these integers are exact in float, so == is safe to use.
    const float want = expected[kDims<TypeParam> - 2];
    EXPECT_EQ(v.length(), want);
    EXPECT_EQ(length(v), want);
    EXPECT_EQ(v.lengthSquared(), want * want);
    EXPECT_EQ(lengthSquared(v), want * want);
}

TYPED_TEST(VectorOps, EqualityIsExactInEveryComponent) {
    const TypeParam base = make<TypeParam>(1, 2, 3, 4);
    EXPECT_TRUE(base == make<TypeParam>(1, 2, 3, 4));
    EXPECT_FALSE(base != make<TypeParam>(1, 2, 3, 4));
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        TypeParam other = base;
        // Changes one component at a time, so a comparison that skipped a component would be
        // caught at that index.
        other[i] = std::nextafter(other[i], 100.0f);  // the next float up: no tolerance
        EXPECT_FALSE(base == other) << i;
        EXPECT_TRUE(base != other) << i;
    }
}

TYPED_TEST(VectorOps, NaNIsUnequalEvenToItselfAndMinusZeroEqualsZero) {
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        TypeParam nan = make<TypeParam>(1, 2, 3, 4);
        nan[i] = kNaN;
        EXPECT_FALSE(nan == nan) << i;
        EXPECT_TRUE(nan != nan) << i;
        TypeParam negZero = make<TypeParam>(1, 2, 3, 4);
        TypeParam posZero = negZero;
        // The two vectors differ in the sign bit of one component only, so a bytewise comparison
        // would wrongly call them unequal.
        negZero[i] = -0.0f;
        posZero[i] = 0.0f;
        EXPECT_TRUE(negZero == posZero) << i;
        EXPECT_FALSE(negZero != posZero) << i;
    }
}

TYPED_TEST(VectorOps, IsZeroAcceptsMinusZeroButNotTinyValues) {
    EXPECT_TRUE(make<TypeParam>(-0.0f, 0.0f, -0.0f, 0.0f).isZero());
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        TypeParam v = make<TypeParam>(0, 0, 0, 0);
        // The square of 1e-30 underflows to 0 in float, so a test based on the squared length
        // would take this vector for zero. The components themselves have to be examined.
        v[i] = 1e-30f;
        EXPECT_FALSE(v.isZero()) << i;
    }
}

TYPED_TEST(VectorOps, WithinDistanceIsStrictAndIgnoresTheSignOfR) {
    struct Row {
        float r;
        bool within;
    };
    // The points are exactly 5 apart.
    const Row rows[] = {{5.0f, false}, {5.5f, true}, {-6.0f, true}, {-5.0f, false}, {4.9f, false}};
    const TypeParam a = make<TypeParam>(0, 0, 0, 0);
    const TypeParam b = make<TypeParam>(3, 4, 0, 0);
    for (const Row& row : rows) {
        // The expectations match a comparison of squares: 25 < 25 is false for r = 5 and r = -5,
        // 25 < 36 is true for r = -6, and 25 < 24.01 is false for r = 4.9.
        EXPECT_EQ(withinDistance(a, b, row.r), row.within) << row.r;
        // Swapping the points must not change the answer, as distance is symmetric.
        EXPECT_EQ(withinDistance(b, a, row.r), row.within) << row.r;
    }
}

TYPED_TEST(VectorOps, ArithmeticIsComponentwise) {
    const TypeParam a = make<TypeParam>(1.5f, -2, 3.25f, 8);
    const TypeParam b = make<TypeParam>(0.5f, 4, -1, 2);
    const float s = 3.0f;
    const TypeParam sum = a + b, diff = a - b, neg = -a;
    const TypeParam right = a * s, left = s * a, quot = a / s;
    TypeParam plusEq = a, minusEq = a, timesEq = a, divEq = a;
    // The address check shows that each compound operator returns its left operand and not a
    // temporary copy.
    EXPECT_EQ(&(plusEq += b), &plusEq);
    EXPECT_EQ(&(minusEq -= b), &minusEq);
    EXPECT_EQ(&(timesEq *= s), &timesEq);
    EXPECT_EQ(&(divEq /= s), &divEq);
    float expectedDot = 0.0f;
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        EXPECT_EQ(sum[i], a[i] + b[i]) << i;
        EXPECT_EQ(plusEq[i], a[i] + b[i]) << i;
        EXPECT_EQ(diff[i], a[i] - b[i]) << i;
        EXPECT_EQ(minusEq[i], a[i] - b[i]) << i;
        EXPECT_EQ(neg[i], -a[i]) << i;
        EXPECT_EQ(right[i], a[i] * s) << i;
        EXPECT_EQ(left[i], a[i] * s) << i;
        EXPECT_EQ(timesEq[i], a[i] * s) << i;
        EXPECT_EQ(quot[i], a[i] / s) << i;
        EXPECT_EQ(divEq[i], a[i] / s) << i;
        // Accumulates from the first component upwards in float, so that dot() can be compared
        // exactly with the same sequence of operations.
        expectedDot = expectedDot + a[i] * b[i];
    }
    EXPECT_EQ(dot(a, b), expectedDot);
}

TYPED_TEST(VectorOps, DivisionDividesRatherThanMultiplyingByReciprocal) {
    // 5 / 3 and 5 * (1/3) round to different floats, so the two ways are told apart.
    ASSERT_NE(5.0f / 3.0f, 5.0f * (1.0f / 3.0f));
    TypeParam v = make<TypeParam>(5, 5, 5, 5);
    const TypeParam quotient = v / 3.0f;
    v /= 3.0f;
    for (int i = 0; i < kDims<TypeParam>; ++i) {
        EXPECT_EQ(v[i], 5.0f / 3.0f) << i;
        EXPECT_EQ(quotient[i], 5.0f / 3.0f) << i;
    }
}

TYPED_TEST(VectorOps, SwapExchangesValues) {
    TypeParam a = make<TypeParam>(1, 2, 3, 4);
    TypeParam b = make<TypeParam>(5, 6, 7, 8);
    swap(a, b);
    EXPECT_EQ(a, make<TypeParam>(5, 6, 7, 8));
    EXPECT_EQ(b, make<TypeParam>(1, 2, 3, 4));
}

TEST(Vector3Cross, FollowsTheRightHandRule) {
    struct Row {
        vector3 a, b, expected;
    };
    // The first three rows are the cyclic axis products and the fourth reverses one of them. In
    // the fifth, x is 3*7 - 4*6 = -3, y is 4*5 - 2*7 = 6 and z is 2*6 - 3*5 = -3. The last has
    // parallel operands, whose product is zero.
    const Row rows[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{2, 3, 4}, {5, 6, 7}, {-3, 6, -3}}, {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cross(row.a, row.b), row.expected);
        // Exchanging the operands flips the sign. For zero components the negation yields -0,
        // which still compares equal to 0.
        EXPECT_EQ(cross(row.b, row.a), -row.expected);
    }
}

TEST(VectorConversion, WideningFillsTheNewComponentsWithZero) {
    const vector2 p(5, 6);
    EXPECT_EQ(vector3(p), vector3(5, 6, 0));
    // Starts from nines so that an assignment which left the extra component untouched would show.
    // Constructor and assignment are separate paths and are both checked.
    vector3 v3(9, 9, 9);
    v3 = p;
    EXPECT_EQ(v3, vector3(5, 6, 0));

    // The new w is 0 and not 1, so a widened vector acts as a direction: a translation matrix does
    // not move it. Code that needs a point has to set w itself.
    EXPECT_EQ(vector4(vector3(1, 2, 3)), vector4(1, 2, 3, 0));
    EXPECT_EQ(vector4(p), vector4(5, 6, 0, 0));
    vector4 v4(9, 9, 9, 9);
    v4 = vector3(1, 2, 3);
    EXPECT_EQ(v4, vector4(1, 2, 3, 0));
    v4 = vector4(9, 9, 9, 9);
    v4 = p;
    EXPECT_EQ(v4, vector4(5, 6, 0, 0));
}

TEST(VectorPrint, WritesOneLineWithPrefixAndFixedDecimals) {
    // The prefix is written as given, with no separator added, and the line ends in a newline.
    // Values have six decimals and no exponent, so 1e6 prints as 1000000.000000, and negative zero
    // keeps its sign.
    EXPECT_EQ(capturePrint([](std::FILE* f) { vector2(1, 2).print(f, "  "); }),
              "  vector2: <1.000000, 2.000000>\n");
    EXPECT_EQ(capturePrint([](std::FILE* f) { vector3(-1.5f, 0, 1e6f).print(f, "p:"); }),
              "p:vector3: <-1.500000, 0.000000, 1000000.000000>\n");
    EXPECT_EQ(capturePrint([](std::FILE* f) { vector4(0.25f, -0.0f, 3, 4).print(f, ""); }),
              "vector4: <0.250000, -0.000000, 3.000000, 4.000000>\n");
}

}  // namespace

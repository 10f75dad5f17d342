/*
 * Checks matrix arithmetic against results worked by hand. Inverse, Mul, Minor, Transpose and
 * Scale change the object they are called on, so a test that needs the original keeps a copy or
 * the source rows. A singular matrix is an expected outcome, reported by false with the contents
 * kept, whereas a wrong shape or index throws. Make and ExpectEq translate between matrices and
 * nested lists, and ThrownText turns an exception into its text for comparison.
 */
#include "bpstats/TMatrix.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<double>>;

// The first row sets the column count, so there must be at least one row and the others must be as
// long as it.
TMatrix Make(const Rows &rows)
{
    TMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j)
            m.Set(static_cast<int>(i), static_cast<int>(j), rows[i][j]);
    return m;
}

// The row count is asserted first, and a mismatch leaves the helper before any element is read out
// of range; the calling test still goes on. ASSERT macros need a function that returns void.
void ExpectEq(const TMatrix &m, const Rows &expected, double tol = 1e-12)
{
    ASSERT_EQ(m.RowCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(m.ColCount(), static_cast<int>(expected[i].size()));
        for (size_t j = 0; j < expected[i].size(); ++j)
            EXPECT_NEAR(m.Get(static_cast<int>(i), static_cast<int>(j)), expected[i][j], tol)
                << "element " << i << "," << j;
    }
}

// E is named by the caller and F deduced. Only E is caught, so an exception of an unrelated type
// passes through and fails the test.
template <class E, class F>
std::string ThrownText(F f)
{
    try {
        f();
    } catch (const E &e) {
        return e.what();
    }
    return "<nothing thrown>";
}

} // namespace

TEST(Matrix, SingularZeroMatrixStaysUnchanged)
{
    TMatrix m(3, 3);
    // A new matrix starts out filled with zeros.
    ExpectEq(m, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(m.Det(), 0.0);
    EXPECT_FALSE(m.Inverse());
    ExpectEq(m, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

    // Rank 2 with exact small integers: the determinant is exactly 0.
    TMatrix r = Make({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}});
    EXPECT_FALSE(r.Inverse());
    ExpectEq(r, {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}});
}

TEST(Matrix, DeterminantsWorkedByHand)
{
    struct Case {
        Rows m;
        double det;
    };
    // The third case expands to 0 - 1 x (8 - 12) + 2 x (-3 - 0) = -2, so the terms after the zero
    // must keep their own signs.
    const std::vector<Case> cases = {
        {{{7.5}}, 7.5},
        {{{1, 2}, {3, 4}}, -2},
        // a zero in the expansion column must not be skipped wrongly
        {{{0, 1, 2}, {1, 0, 3}, {4, -3, 8}}, -2},
        {{{2, -3, 1}, {2, 0, -1}, {1, 4, 5}}, 49},
        // rows swapped from the identity: sign of the permutation
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, -1},
        // upper triangular 5 x 5: product of the diagonal
        {{{2, 1, 3, 4, 5}, {0, 3, 1, 2, 7}, {0, 0, -1, 9, 1}, {0, 0, 0, 4, 2}, {0, 0, 0, 0, 0.5}},
         2 * 3 * -1 * 4 * 0.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Make(c.m).Det(), c.det);
}

TEST(Matrix, InverseOfKnownMatrices)
{
    TMatrix a = Make({{2, 0}, {0, 4}});
    ASSERT_TRUE(a.Inverse());
    ExpectEq(a, {{0.5, 0}, {0, 0.25}});

    TMatrix b = Make({{1, 2}, {3, 4}});
    // The determinant is -2: swapping the diagonal, negating the rest and dividing by -2 gives the
    // rows below.
    ASSERT_TRUE(b.Inverse());
    ExpectEq(b, {{-2, 1}, {1.5, -0.5}});

    // 3 x 3: A times its inverse, multiplied out here, is the identity.
    const Rows src = {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}};
    TMatrix c = Make(src);
    ASSERT_TRUE(c.Inverse());
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            double s = 0;
            // The inverse has overwritten c, so the product takes its left factor from src.
            for (int j = 0; j < 3; ++j)
                s += src[static_cast<size_t>(i)][static_cast<size_t>(j)] * c.Get(j, k);
            EXPECT_NEAR(s, i == k ? 1.0 : 0.0, 1e-12);
        }
    // Cofactor (0,0) of src is 0*5 - (-1)*4 = 4, det 49.
    EXPECT_NEAR(c.Get(0, 0), 4.0 / 49.0, 1e-15);
}

TEST(Matrix, MulLeavesArgumentTimesThis)
{
    TMatrix m = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
    TMatrix row = Make({{1, -1, 2}});
    // The argument is the left factor, so its column count must equal this matrix's row count: 1 x
    // 3 times 3 x 3 leaves a 1 x 3 result in m.
    m.Mul(row);
    // [1 -1 2] x M = [1-4+14, 2-5+16, 3-6+20]
    ExpectEq(m, {{11, 13, 17}});

    TMatrix wide = Make({{1, 2, 3}, {4, 5, 6}});      // 2 x 3
    TMatrix left = Make({{1, 0}, {0, 2}, {1, 1}});   // 3 x 2
    wide.Mul(left);                                  // 3 x 3
    ExpectEq(wide, {{1, 2, 3}, {8, 10, 12}, {5, 7, 9}});

    TMatrix small = Make({{1, 2}, {3, 4}});
    // The left factor has 3 columns against 2 rows here. The check comes before any change, so the
    // matrix keeps its contents.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { small.Mul(row); }), "Mul: Wrong matrix size");
    ExpectEq(small, {{1, 2}, {3, 4}});
}

TEST(Matrix, ShapeOperations)
{
    TMatrix m = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    TMatrix copy(m);
    // Indices count from 0: the middle row and the last column are removed.
    m.Minor(1, 2);
    ExpectEq(m, {{1, 2}, {7, 8}});
    ExpectEq(copy, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}); // deep copy untouched

    TMatrix t = Make({{1, 2, 3}, {4, 5, 6}});
    t.Transpose();
    ExpectEq(t, {{1, 4}, {2, 5}, {3, 6}});
    t.Scale(-2);
    ExpectEq(t, {{-2, -8}, {-4, -10}, {-6, -12}});

    // Assignment also takes over the new shape, 3 x 2 instead of 3 x 3, and shares no storage with
    // its source.
    copy = t;
    copy.Set(0, 0, 99);
    EXPECT_EQ(t.Get(0, 0), -2);
}

TEST(Matrix, RangeAndSizeErrors)
{
    TMatrix m(2, 3);
    using R = std::out_of_range;
    // Negative and too large indices on either axis give the same exception type and text.
    EXPECT_EQ(ThrownText<R>([&] { m.Get(2, 0); }), "vector");
    EXPECT_EQ(ThrownText<R>([&] { m.Get(0, 3); }), "vector");
    EXPECT_EQ(ThrownText<R>([&] { m.Get(-1, 0); }), "vector");
    EXPECT_EQ(ThrownText<R>([&] { m.Set(0, -1, 1.0); }), "vector");
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { (void)m.Det(); }), "Det: Wrong matrix size");
    // The text names Det because the determinant is worked out first, and its check for a square
    // shape stops the inversion.
    EXPECT_EQ(ThrownText<std::runtime_error>([&] { m.Inverse(); }), "Det: Wrong matrix size");

    TMatrix empty(0, 0);
    EXPECT_EQ(empty.RowCount(), 0);
    // An empty matrix has no first row to take a width from, so asking for its column count throws
    // instead of giving 0.
    EXPECT_EQ(ThrownText<R>([&] { (void)empty.ColCount(); }), "vector");
    EXPECT_EQ(ThrownText<R>([&] { (void)empty.Det(); }), "vector");
    // Negative sizes don't throw; they give an empty matrix.
    TMatrix negative(-3, -1);
    EXPECT_EQ(negative.RowCount(), 0);

    // The minors of a 1 x 1 matrix are empty.
    TMatrix one = Make({{5}});
    EXPECT_EQ(ThrownText<R>([&] { one.Inverse(); }), "vector");
}

/*
 * Checks the numerical routines through their unit-offset interface, in which element 1 is the
 * first used. Matrix, UnitOffset and ThrownValue adapt that interface to C++: they own the
 * storage, shift the data by one and turn a thrown int into a return value. The decomposition
 * tests follow one chain: svdcmp replaces the matrix by u and fills w and v, which svbksb then
 * uses to solve a system, while svdfit leaves the v and w that svdvar turns into a covariance.
 * Sorting and selection are compared with the standard library.
 */
#include "toolbox/numerics/NumericalRecipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace VEXA::QUOR::NUMREC;

namespace {

// A unit-offset matrix released at scope end.
struct Matrix {
    // Zeroes the elements, so a test needs to set only the entries that differ from 0. Inside the
    // constructor, rows and columns mean the parameters, not the members of the same name.
    Matrix(int rows, int columns) : rows(rows), columns(columns), m(dmatrix(1, rows, 1, columns)) {
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= columns; ++j)
                m[i][j] = 0.0;
    }
    // The matrix must be released with the same bounds it was allocated with, which is why rows
    // and columns are kept. A copy would release the block twice, so copying is deleted.
    ~Matrix() { free_dmatrix(m, 1, rows, 1, columns); }
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    double*& operator[](int i) { return m[i]; }
    int rows, columns;
    double** m;
};

// A unit-offset vector over a std::vector: index 0 unused.
std::vector<double> UnitOffset(std::vector<double> values) {
    // {5, 1} becomes {0, 5, 1}, so data() can be passed directly and index 1 finds the first
    // value. An empty input still yields one element, and data() stays usable.
    values.insert(values.begin(), 0.0);
    return values;
}

// Returns the int that the action threw, or 0 if it finished normally, so a thrown 0 would look
// like success. Exceptions of other types pass through to the test framework.
int ThrownValue(const std::function<void()>& action) {
    try {
        action();
    } catch (int value) {
        return value;
    }
    return 0;
}

// Fills afunc[1] to afunc[ma], each power from the one before: for x = 2 and ma = 4 this gives 1,
// 2, 4, 8.
void PolynomialBasis(double x, double afunc[], int ma) {
    afunc[1] = 1.0;
    for (int j = 2; j <= ma; ++j)
        afunc[j] = afunc[j - 1] * x;
}

// 1, x, 2x: the third column is a multiple of the second.
void DependentBasis(double x, double afunc[], int ma) {
    afunc[1] = 1.0;
    // Written without a check, so ma must be at least 2.
    afunc[2] = x;
    if (ma >= 3)
        afunc[3] = 2.0 * x;
}

// Checks a = u diag(w) v^T, u^T u = I, v^T v = I and w >= 0 for a decomposed copy.
void ExpectValidDecomposition(const std::vector<std::vector<double>>& original, int m, int n) {
    Matrix u(m, n), v(n, n);
    std::vector<double> w(n + 1, 0.0);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j)
            u[i][j] = original[i - 1][j - 1];
    // u is overwritten by the decomposition, so the checks below compare with original. They do
    // not rely on any order of the singular values.
    svdcmp(u.m, m, n, w.data(), v.m);
    for (int j = 1; j <= n; ++j)
        EXPECT_GE(w[j], 0.0);
    for (int i = 1; i <= m; ++i) {
        for (int j = 1; j <= n; ++j) {
            double sum = 0.0;
            // v comes back as v and not as its transpose, hence the index order v[j][k].
            for (int k = 1; k <= n; ++k)
                sum += u[i][k] * w[k] * v[j][k];
            EXPECT_NEAR(sum, original[i - 1][j - 1], 1e-12) << i << "," << j;
        }
    }
    for (int p = 1; p <= n; ++p) {
        for (int q = 1; q <= n; ++q) {
            double vv = 0.0;
            for (int k = 1; k <= n; ++k)
                vv += v[k][p] * v[k][q];
            EXPECT_NEAR(vv, p == q ? 1.0 : 0.0, 1e-12);
            // Columns of u belonging to nonzero singular values are orthonormal.
            if (m >= n && w[p] > 1e-12 && w[q] > 1e-12) {
                // Both conditions are needed: n columns of length m cannot all be orthonormal if m
                // < n, and a column that belongs to a zero singular value is not determined by the
                // matrix.
                double uu = 0.0;
                for (int k = 1; k <= m; ++k)
                    uu += u[k][p] * u[k][q];
                EXPECT_NEAR(uu, p == q ? 1.0 : 0.0, 1e-12);
            }
        }
    }
}

} // namespace

TEST(NumericalRecipes, ScalarHelpers) {
    EXPECT_EQ(SIGN(3.0, 0.0), -3.0); // zero counts as negative
    EXPECT_EQ(SIGN(-3.0, 2.0), 3.0);
    EXPECT_EQ(SIGN(3.0, -1.0), -3.0);
    EXPECT_EQ(DSQR(-1.5), 2.25);
    EXPECT_EQ(DMAX(1.0, 2.0), 2.0);
    EXPECT_EQ(IMIN(-1, 4), -1);
    EXPECT_EQ(pythag(3.0, 4.0), 5.0);
    EXPECT_EQ(pythag(-4.0, 3.0), 5.0);
    EXPECT_EQ(pythag(0.0, 0.0), 0.0);
    // Squaring 1e200 directly would overflow to infinity, and squaring 1e-200 below would
    // underflow to 0. Both results are divided by the scale again and compared with the root of 2.
    const double big = pythag(1e200, 1e200);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(big / 1e200, std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(pythag(1e-200, 1e-200) / 1e-200, std::sqrt(2.0), 1e-15);
}

TEST(NumericalRecipes, VectorsAndMatricesCoverTheirIndexRanges) {
    // The lower bound may be negative: the indices -2 to 3 make six elements. Releasing needs the
    // same two bounds, because they locate the start of the block.
    double* v = dvector(-2, 3);
    for (int i = -2; i <= 3; ++i)
        v[i] = i;
    EXPECT_EQ(v[-2] + v[3], 1.0);
    free_dvector(v, -2, 3);

    int* iv = ivector(1, 4);
    unsigned int* lv = lvector(1, 4);
    unsigned char* cv = cvector(1, 4);
    for (int i = 1; i <= 4; ++i) {
        iv[i] = -i;
        lv[i] = static_cast<unsigned int>(i);
        cv[i] = static_cast<unsigned char>(i);
    }
    EXPECT_EQ(iv[4] + static_cast<int>(lv[4]) + cv[4], 4);
    free_ivector(iv, 1, 4);
    free_lvector(lv, 1, 4);
    free_cvector(cv, 1, 4);

    // Rows follow each other in one block.
    double** m = dmatrix(1, 3, 0, 4);
    // The columns run from 0 to 4, so neighbouring row pointers lie five elements apart. Code that
    // walks through the matrix as one block depends on this.
    EXPECT_EQ(m[2], m[1] + 5);
    EXPECT_EQ(m[3], m[2] + 5);
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= 4; ++j)
            m[i][j] = 10 * i + j;
    EXPECT_EQ(m[3][4], 34.0);
    EXPECT_EQ(m[2][0], 20.0);
    free_dmatrix(m, 1, 3, 0, 4);

    int** im = imatrix(0, 1, 1, 2);
    im[0][1] = 1;
    im[1][2] = 4;
    EXPECT_EQ(im[1] - im[0], 2);
    free_imatrix(im, 0, 1, 1, 2);
}

TEST(NumericalRecipes, ImpossibleAllocationsThrowOne) {
    // The upper bound is below the lower one, which would mean 1 - 5 + 1 = -3 elements. The matrix
    // cases do the same once for the rows and once for the columns.
    EXPECT_EQ(ThrownValue([] { dvector(5, 1); }), 1);
    EXPECT_EQ(ThrownValue([] { ivector(5, 1); }), 1);
    EXPECT_EQ(ThrownValue([] { dmatrix(3, 1, 1, 2); }), 1);
    EXPECT_EQ(ThrownValue([] { dmatrix(1, 2, 3, 1); }), 1);
    EXPECT_EQ(ThrownValue([] { nrerror("any text"); }), 1);
}

TEST(NumericalRecipes, SvdDecomposesTallWideAndRankDeficientMatrices) {
    // The seed is fixed, so each run decomposes the same matrices and a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-5.0, 5.0);
    for (const auto& [m, n] :
         std::vector<std::pair<int, int>>{{6, 4}, {4, 4}, {1, 1}, {3, 5}, {10, 3}}) {
        std::vector<std::vector<double>> a(m, std::vector<double>(n));
        for (auto& row : a)
            for (double& value : row)
                value = uniform(random);
        SCOPED_TRACE(::testing::Message() << m << "x" << n);
        ExpectValidDecomposition(a, m, n);
    }
    // Rank 1: every row a multiple of (1, 2, 3).
    ExpectValidDecomposition({{1, 2, 3}, {2, 4, 6}, {-1, -2, -3}, {0.5, 1, 1.5}}, 4, 3);
    // A zero matrix and a matrix with a zero column.
    ExpectValidDecomposition({{0, 0}, {0, 0}, {0, 0}}, 3, 2);
    ExpectValidDecomposition({{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}, 3, 3);
}

TEST(NumericalRecipes, SvdFindsKnownSingularValues) {
    // Rows of a permuted, sign-flipped diagonal: singular values 3, 2, 0.5.
    Matrix a(3, 3), v(3, 3);
    // Each row and column has a single entry, so the singular values are the magnitudes of the
    // entries. The sign of -2 must go into u or v, since w is not negative.
    a[1][2] = -2.0;
    a[2][3] = 0.5;
    a[3][1] = 3.0;
    std::vector<double> w(4);
    svdcmp(a.m, 3, 3, w.data(), v.m);
    std::vector<double> values(w.begin() + 1, w.end());
    // Sorted first, because the test does not assume an order in w.
    std::sort(values.begin(), values.end());
    EXPECT_NEAR(values[0], 0.5, 1e-15);
    EXPECT_NEAR(values[1], 2.0, 1e-15);
    EXPECT_NEAR(values[2], 3.0, 1e-15);
}

TEST(NumericalRecipes, SvdThrowsOneWhenItCannotConverge) {
    Matrix a(2, 2), v(2, 2);
    a[1][1] = 1.0;
    // NaN fails each comparison, so a convergence test cannot succeed. The call must still come to
    // an end, by throwing the int 1.
    a[1][2] = std::numeric_limits<double>::quiet_NaN();
    a[2][1] = 2.0;
    a[2][2] = 1.0;
    std::vector<double> w(3);
    EXPECT_EQ(ThrownValue([&] { svdcmp(a.m, 2, 2, w.data(), v.m); }), 1);
}

TEST(NumericalRecipes, BackSubstitutionSolvesASquareSystem) {
    // [2 1 0; 1 3 1; 0 1 4] x = b with x = (1, -2, 3).
    const double A[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
    const double x[3] = {1, -2, 3};
    Matrix u(3, 3), v(3, 3);
    std::vector<double> b(4, 0.0), w(4), solution(4);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            u[i][j] = A[i - 1][j - 1];
            // b is computed from A and not from u, which svdcmp is about to overwrite. Here it
            // becomes (0, -2, 10).
            b[i] += A[i - 1][j - 1] * x[j - 1];
        }
    svdcmp(u.m, 3, 3, w.data(), v.m);
    svbksb(u.m, w.data(), v.m, 3, 3, b.data(), solution.data());
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(solution[j], x[j - 1], 1e-14);
}

TEST(NumericalRecipes, SvdFitReproducesAnExactCubic) {
    std::vector<double> xs, ys, sig;
    for (int i = 0; i < 10; ++i) {
        const double x = -2.0 + 0.45 * i;
        xs.push_back(x);
        ys.push_back(1.0 - 2.0 * x + 0.5 * x * x + 0.25 * x * x * x);
        sig.push_back(0.1 + 0.05 * i); // weights do not matter for an exact fit
    }
    auto x = UnitOffset(xs), y = UnitOffset(ys), s = UnitOffset(sig);
    Matrix u(10, 4), v(4, 4);
    std::vector<double> a(5), w(5);
    // A chi-square cannot be negative, so -1 reveals a fit that never sets it.
    double chisq = -1.0;
    svdfit(x.data(), y.data(), s.data(), 10, a.data(), 4, u.m, v.m, w.data(), &chisq,
           PolynomialBasis, 1e-8);
    EXPECT_NEAR(a[1], 1.0, 1e-12);
    EXPECT_NEAR(a[2], -2.0, 1e-12);
    EXPECT_NEAR(a[3], 0.5, 1e-12);
    EXPECT_NEAR(a[4], 0.25, 1e-12);
    EXPECT_NEAR(chisq, 0.0, 1e-20);
}

TEST(NumericalRecipes, SvdFitGivesTheLeastSquaresLineAndItsCovariance) {
    // Line through (0,0), (1,1), (2,1), (3,3): b = Sxy/Sxx = 4.5/5, a = 1.25 - 0.9*1.5,
    // residuals 0.1, 0.2, -0.7, 0.4; covariance (A^T A)^-1 = [14 -6; -6 4]/20.
    auto x = UnitOffset({0, 1, 2, 3}), y = UnitOffset({0, 1, 1, 3}), s = UnitOffset({1, 1, 1, 1});
    Matrix u(4, 2), v(2, 2), cvm(2, 2);
    std::vector<double> a(3), w(3);
    double chisq = 0.0;
    svdfit(x.data(), y.data(), s.data(), 4, a.data(), 2, u.m, v.m, w.data(), &chisq,
           PolynomialBasis, 1e-8);
    EXPECT_NEAR(a[1], -0.1, 1e-14);
    EXPECT_NEAR(a[2], 0.9, 1e-14);
    EXPECT_NEAR(chisq, 0.7, 1e-14);
    // Uses the v and w left by the fit above, so it has to run before the second svdfit overwrites
    // them.
    svdvar(v.m, 2, w.data(), cvm.m);
    EXPECT_NEAR(cvm[1][1], 0.7, 1e-14);
    EXPECT_NEAR(cvm[1][2], -0.3, 1e-14);
    EXPECT_NEAR(cvm[2][1], -0.3, 1e-14);
    EXPECT_NEAR(cvm[2][2], 0.2, 1e-14);

    // Doubling every sigma keeps the coefficients and quarters the chi-square.
    auto s2 = UnitOffset({2, 2, 2, 2});
    // Each residual now counts half, its square a quarter: 0.7 / 4 = 0.175.
    svdfit(x.data(), y.data(), s2.data(), 4, a.data(), 2, u.m, v.m, w.data(), &chisq,
           PolynomialBasis, 1e-8);
    EXPECT_NEAR(a[2], 0.9, 1e-14);
    EXPECT_NEAR(chisq, 0.175, 1e-14);
}

TEST(NumericalRecipes, SvdFitCutsADependentColumnToTheMinimumNormSolution) {
    // y = 1 + 3x in the basis (1, x, 2x): a2 + 2 a3 = 3 with the least a2^2 + a3^2.
    auto x = UnitOffset({0, 1, 2, 3, 4}), y = UnitOffset({1, 4, 7, 10, 13}),
         s = UnitOffset({1, 1, 1, 1, 1});
    Matrix u(5, 3), v(3, 3);
    std::vector<double> a(4), w(4);
    double chisq = 0.0;
    svdfit(x.data(), y.data(), s.data(), 5, a.data(), 3, u.m, v.m, w.data(), &chisq, DependentBasis,
           1e-5);
    // The dependent column gives a singular value of about rounding size. The fit must set it to
    // exactly 0, as dividing by it would blow up the coefficients.
    EXPECT_EQ(std::count(w.begin() + 1, w.end(), 0.0), 1);
    EXPECT_NEAR(a[1], 1.0, 1e-12);
    // The shortest solution of a2 + 2 a3 = 3 is a multiple of (1, 2): 3 / 5 * (1, 2) = (0.6, 1.2).
    EXPECT_NEAR(a[2], 0.6, 1e-12);
    EXPECT_NEAR(a[3], 1.2, 1e-12);
    EXPECT_NEAR(chisq, 0.0, 1e-20);
}

TEST(NumericalRecipes, HeapSortAgreesWithStdSort) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> small(-5, 5);
    std::normal_distribution<double> normal;
    // Sizes 0 and 1 leave nothing to sort; 2 and 3 are the smallest heaps with one and two
    // children.
    for (unsigned int n : {0u, 1u, 2u, 3u, 7u, 64u, 1001u}) {
        for (bool duplicates : {false, true}) {
            std::vector<double> values(n);
            for (double& value : values)
                value = duplicates ? small(random) : normal(random);
            auto ra = UnitOffset(values);
            hpsort(n, ra.data());
            std::sort(values.begin(), values.end());
            EXPECT_EQ(std::vector<double>(ra.begin() + 1, ra.end()), values) << n;
        }
    }
}

TEST(NumericalRecipes, HeapSelectAgreesWithNthElement) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> small(0, 9);
    std::normal_distribution<double> normal;
    for (unsigned int n : {1u, 2u, 7u, 40u, 500u}) {
        for (unsigned int m : {1u, 2u, 3u, n / 4, n / 2, n}) {
            // n / 4 and n / 2 can be 0 for small n, and the fixed 2 and 3 can exceed n. Such
            // combinations are skipped.
            if (m == 0 || m > n)
                continue;
            for (bool duplicates : {false, true}) {
                std::vector<double> values(n);
                for (double& value : values)
                    value = duplicates ? small(random) : normal(random);
                auto arr = UnitOffset(values);
                const auto before = arr;
                std::vector<double> heap(m + 1, 0.0);
                hpsel(m, n, arr.data(), heap.data());
                // The selection must leave its input as it was; only heap, with m + 1 elements for
                // the unit offset, is written.
                EXPECT_EQ(arr, before);

                std::vector<double> expected = values;
                std::nth_element(expected.begin(), expected.begin() + (m - 1), expected.end(),
                                 std::greater<>());
                // With std::greater the element at m - 1 is the m-th largest, which the heap keeps
                // at its top. Duplicates count separately: for 9, 9, 5 and m = 2 it is 9.
                EXPECT_EQ(heap[1], expected[m - 1]) << n << " " << m;
                // The heap holds exactly the m largest values, heap[1] the least of them.
                std::sort(expected.begin(), expected.end(), std::greater<>());
                std::vector<double> selected(heap.begin() + 1, heap.end());
                EXPECT_EQ(*std::min_element(selected.begin(), selected.end()), heap[1]);
                std::sort(selected.begin(), selected.end(), std::greater<>());
                EXPECT_EQ(selected, std::vector<double>(expected.begin(), expected.begin() + m));
            }
        }
    }
}

TEST(NumericalRecipes, HeapSelectOnTheDocumentedExample) {
    auto arr = UnitOffset({5, 1, 4, 2, 3, 9, 0});
    std::vector<double> heap(4, -1.0);
    hpsel(3, 7, arr.data(), heap.data());
    // The three largest values are 9, 5 and 4, and the least of them stands in heap[1]. The order
    // of the other two is left open, so they are sorted before the comparison.
    EXPECT_EQ(heap[1], 4.0);
    std::vector<double> selected(heap.begin() + 1, heap.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<double>{4, 5, 9}));

    // More than half of the values: only a warning, the result is still right.
    std::vector<double> four(5, -1.0);
    hpsel(4, 7, arr.data(), four.data());
    EXPECT_EQ(four[1], 3.0);

    // m = 0 selects nothing.
    std::vector<double> none(2, -1.0);
    // The heap must not be touched, so both marker values have to survive.
    hpsel(0, 7, arr.data(), none.data());
    EXPECT_EQ(none, (std::vector<double>{-1.0, -1.0}));
}

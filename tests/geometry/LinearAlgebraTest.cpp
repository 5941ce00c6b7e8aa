/*
 * Checks the dense linear-algebra routines on row-major n-by-n arrays held in std::vector<double>:
 * LU decomposition with back substitution, inversion, least squares and symmetric eigen
 * decomposition. Matrices come from seeded generators, so every run sees the same values. Results
 * are verified by multiplying them back against the input rather than by comparing with stored
 * answers. The tests also pin the return codes: 0 for success, 2 for a singular system, -1 for
 * null pointers or empty sizes, and 1 when eigen does not converge.
 */
#include "ZorLinearAlgebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<double>;

// Fills an n-by-n row-major matrix with values uniform in [-1, 1). With symmetric set, each
// lower-triangle entry is overwritten by its mirror from the upper triangle. The rng is taken by
// reference, so successive calls draw different matrices from one seeded stream.
Matrix randomMatrix(int n, std::mt19937& rng, bool symmetric)
{
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  // The element count is computed in size_t, so n * n is not formed in int.
  Matrix a(static_cast<size_t>(n) * n);
  for (double& x : a)
    x = value(rng);
  if (symmetric)
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j)
        a[i * n + j] = a[j * n + i];
  return a;
}

}  // namespace

// Sizes below and above the 16 rows that ludcmp keeps on the stack.
TEST(LinearAlgebra, InverseTimesMatrixIsIdentity)
{
  std::mt19937 rng(7);
  for (int n : {1, 2, 3, 8, 16, 17, 25}) {
    const Matrix a = randomMatrix(n, rng, false);
    Matrix inverse(a.size());
    // The size is streamed into the failure message so a failing size can be identified.
    ASSERT_EQ(matrixInverse(a.data(), n, inverse.data()), 0) << n;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Forms entry (i, j) of a times its inverse, which must be within 1e-9 of the identity.
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
          sum += a[i * n + k] * inverse[k * n + j];
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9) << n << " " << i << " " << j;
      }
  }
}

TEST(LinearAlgebra, DecompositionSolvesAndKnowsItsParity)
{
  // Rows must swap once: the first pivot comes from row 1.
  double a[] = {0.0, 2.0, 1.0, 1.0};
  int index[2], parity = 0;
  // ludcmp overwrites a in place with its factors and records the row order in index; both are
  // needed by lubksb below.
  ASSERT_EQ(ludcmp(a, 2, index, &parity), 0);
  EXPECT_EQ(parity, -1);
  // |1| beats |0|, so rows swap and the decomposed diagonal holds the pivots 1 and 2. Parity -1
  // then gives -2, matching 0*1 - 2*1.
  EXPECT_NEAR(parity * a[0] * a[3], -2.0, 1e-15);  // determinant
  double b[] = {4.0, 3.0};                         // 2y = 4, x + y = 3
  // lubksb reuses the factors and index and overwrites b with the solution: y = 2 from 2y = 4,
  // then x = 3 - 2 = 1.
  ASSERT_EQ(lubksb(a, 2, index, b), 0);
  EXPECT_NEAR(b[0], 1.0, 1e-15);
  EXPECT_NEAR(b[1], 2.0, 1e-15);
}

TEST(LinearAlgebra, SingularMatricesAreReportedNotInverted)
{
  struct Case {
    const char* name;
    Matrix a;
  };
  const Case cases[] = {
      {"zero row", {1, 2, 3, 0, 0, 0, 4, 5, 6}},
      {"dependent rows", {1, 2, 3, 2, 4, 6, 1, 0, 1}},
      {"rank one", {1, 2, 2, 4}},
      {"zero", {0}},
  };
  for (const Case& c : cases) {
    // n is recovered from the element count, so each case must hold a perfect square; 9 entries
    // give n = 3. lround absorbs a sqrt result landing just below the integer.
    const int n = static_cast<int>(std::lround(std::sqrt(c.a.size())));
    // Pre-filled with -7 so the loop below can tell whether matrixInverse wrote anything before
    // reporting the singular matrix.
    Matrix inverse(c.a.size(), -7.0);
    EXPECT_EQ(matrixInverse(c.a.data(), n, inverse.data()), 2) << c.name;
    for (double v : inverse)
      EXPECT_EQ(v, -7.0) << c.name;
  }
  double zeroRow[] = {1, 2, 0, 0};
  int index[2], parity;
  // ludcmp on its own also reports a zero row with 2.
  EXPECT_EQ(ludcmp(zeroRow, 2, index, &parity), 2);
}

TEST(LinearAlgebra, NullArgumentsAndEmptySizesAreRejected)
{
  double a[4] = {1, 0, 0, 1}, b[2] = {1, 1}, x[2];
  int index[2], parity;
  EXPECT_EQ(ludcmp(nullptr, 2, index, &parity), -1);
  EXPECT_EQ(ludcmp(a, 0, index, &parity), -1);
  EXPECT_EQ(lubksb(a, 2, nullptr, b), -1);
  EXPECT_EQ(matrixInverse(a, 2, nullptr), -1);
  EXPECT_EQ(leastSquares(a, b, x, 0, 2), -1);
  // eigen accepts a null rotation count elsewhere in these tests, so the -1 here comes from the
  // null values array.
  EXPECT_EQ(eigen(a, 2, nullptr, nullptr, x, 1e-7), -1);
}

TEST(LinearAlgebra, LeastSquaresFitsOverdeterminedSystems)
{
  // y = 2 + 3t sampled exactly: the residual is zero, so x is exact.
  std::vector<double> A, b;
  for (int t = 0; t < 10; ++t) {
    // Each row is [1, t], so x[0] is the intercept and x[1] the slope of b = 2 + 3t for t = 0..9.
    A.insert(A.end(), {1.0, double(t)});
    b.push_back(2.0 + 3.0 * t);
  }
  double x[2];
  ASSERT_EQ(leastSquares(A.data(), b.data(), x, 10, 2), 0);
  EXPECT_NEAR(x[0], 2.0, 1e-12);
  EXPECT_NEAR(x[1], 3.0, 1e-12);

  // A consistent system with 12 columns (beyond the fixed work storage).
  std::mt19937 rng(3);
  const int cols = 12, rows = 40;
  // randomMatrix(40) yields 1600 values; resizing to 40 * 12 = 480 keeps the first 480 as a
  // 40-by-12 row-major matrix.
  Matrix wide = randomMatrix(rows, rng, false);
  wide.resize(static_cast<size_t>(rows) * cols);
  std::vector<double> truth(cols), rhs(rows, 0.0), solved(cols);
  for (int j = 0; j < cols; ++j)
    truth[j] = j - 5.5;
  // rhs = wide * truth exactly, with truth running from -5.5 to 5.5, so the system is consistent
  // and the fit must return truth.
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < cols; ++j)
      rhs[r] += wide[r * cols + j] * truth[j];
  ASSERT_EQ(leastSquares(wide.data(), rhs.data(), solved.data(), rows, cols), 0);
  for (int j = 0; j < cols; ++j)
    EXPECT_NEAR(solved[j], truth[j], 1e-9);

  // Two identical columns: the normal equations are singular.
  const double dependent[] = {1, 1, 2, 2, 3, 3};
  const double rhs3[] = {1, 2, 3};
  // AᵀA is [[14, 14], [14, 14]] (1 + 4 + 9 = 14), rank one, and the same code 2 as a singular
  // inverse is expected.
  EXPECT_EQ(leastSquares(dependent, rhs3, x, 3, 2), 2);
}

TEST(LinearAlgebra, EigenOfKnownMatrix)
{
  // Block diagonal: [[2, 1], [1, 2]] has eigenvalues 1 and 3, and the isolated 5 is its own
  // eigenvalue.
  const double a[] = {2, 1, 0, 1, 2, 0, 0, 0, 5};
  double values[3], vectors[9];
  // Starts at -1 so the check below proves eigen wrote a count; clearing the off-diagonal 1 takes
  // at least one rotation.
  int rotations = -1;
  ASSERT_EQ(eigen(a, 3, values, &rotations, vectors, 1e-12), 0);
  EXPECT_GE(rotations, 1);
  std::vector<double> sorted(values, values + 3);
  // Sorted first because the test does not depend on the order eigen returns its values in.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_NEAR(sorted[0], 1.0, 1e-12);
  EXPECT_NEAR(sorted[1], 3.0, 1e-12);
  EXPECT_NEAR(sorted[2], 5.0, 1e-12);
  EXPECT_EQ(a[1], 1.0);  // the input is left as it was
}

TEST(LinearAlgebra, EigenVectorsSatisfyTheDefinitionAndAreOrthonormal)
{
  std::mt19937 rng(11);
  for (int n : {1, 2, 3, 6, 20}) {
    // Symmetric input, because the checks below expect real eigenvalues and orthonormal
    // eigenvectors.
    const Matrix a = randomMatrix(n, rng, true);
    Matrix vectors(a.size());
    std::vector<double> values(n);
    ASSERT_EQ(eigen(a.data(), n, values.data(), nullptr, vectors.data(), 1e-12), 0) << n;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        double av = 0.0;
        for (int k = 0; k < n; ++k)
          av += a[i * n + k] * vectors[k * n + j];
        EXPECT_NEAR(av, values[j] * vectors[i * n + j], 1e-10) << n << " " << j;
      }
      // Every pair of columns must have dot product 1 with itself and 0 with any other column.
      for (int m = 0; m < n; ++m) {
        double dot = 0.0;
        for (int k = 0; k < n; ++k)
          dot += vectors[k * n + j] * vectors[k * n + m];
        EXPECT_NEAR(dot, j == m ? 1.0 : 0.0, 1e-12);
      }
    }
  }
}

TEST(LinearAlgebra, EigenStopsOnMatricesThatNeverConverge)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN off-diagonal entries never fall below the threshold, and the test expects eigen to
  // stop with 1 instead of running on.
  const double a[] = {1, nan, nan, 1};
  double values[2], vectors[4];
  EXPECT_EQ(eigen(a, 2, values, nullptr, vectors, 1e-7), 1);
}

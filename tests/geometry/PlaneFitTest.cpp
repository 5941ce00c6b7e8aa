/*
 * Fits planes to a synthetic point cloud with the three ZorPlane fitting routines and checks the
 * coefficients against the known plane. Inliers lie along a fixed unit normal with Gaussian
 * jitter, and outliers are pushed 1 to 4 units off the plane on alternating sides. The fits make
 * repeated passes that discard points beyond a factor times sigma. A second test feeds degenerate
 * clouds, zero passes and non-positive factors, and requires every routine to fail while leaving
 * the plane at its default coefficients.
 */
#include "ZorPlane.h"
#include "ZorPointCloud3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Points of the plane 0.36x - 0.48y + 0.8z + 2 = 0 with Gaussian noise along
// the normal, plus outliers 1 to 4 units off the plane.
void fillNoisyPlane(ZorPointCloud3d& cloud, int points, int outliers, double noise)
{
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0), off(1.0, 4.0);
  std::normal_distribution<double> jitter(0.0, noise);
  // The normal has length 1 because 0.1296 + 0.2304 + 0.64 = 1, so along is a true distance from
  // the plane.
  const double n[3] = {0.36, -0.48, 0.8};
  for (int i = 0; i < points + outliers; ++i) {
    const double x = coordinate(rng), y = coordinate(rng);
    // z is solved from the plane equation, so (x, y, z) lies exactly on the plane before the
    // offset is added.
    const double z = (-2.0 - n[0] * x - n[1] * y) / n[2];
    // The first points are jittered inliers. The remaining outliers alternate sign by index
    // parity, so they fall on both sides of the plane.
    const double along = i < points ? jitter(rng) : (i % 2 ? 1 : -1) * off(rng);
    cloud.insertPoint(new ZorPoint3d(x + along * n[0], y + along * n[1], z + along * n[2]));
  }
}

void expectKnownPlane(const ZorPlane& plane, double tolerance)
{
  double a, b, c, d;
  plane.getControlValues(a, b, c, d);
  const double sign = c > 0 ? 1.0 : -1.0;  // the fitted normal may point either way
  EXPECT_NEAR(sign * a, 0.36, tolerance);
  EXPECT_NEAR(sign * b, -0.48, tolerance);
  EXPECT_NEAR(sign * c, 0.8, tolerance);
  EXPECT_NEAR(sign * d, 2.0, 10 * tolerance);
}

}  // namespace

TEST(ZorPlaneFit, RecoversAPlaneFromNoisyPointsWithOutliers)
{
  ZorPointCloud3d cloud;
  fillNoisyPlane(cloud, 400, 40, 0.01);

  ZorPlane eigenPlane;
  double sigma;
  int fits, rejected;
  // Ten passes with a 2.5 sigma cut; sigma, fits and rejected are outputs giving the final spread,
  // the fits made and the points discarded.
  ASSERT_TRUE(eigenPlane.eigenFitToPoints(cloud, 10, 2.5, sigma, fits, rejected));
  EXPECT_GE(fits, 2);
  EXPECT_GE(rejected, 40);
  // At least the 40 outliers must be rejected, with up to 20 inliers beyond the cut.
  EXPECT_LE(rejected, 60);  // the outliers, and few inliers beyond 2.5 sigma
  EXPECT_LT(sigma, 0.012);
  expectKnownPlane(eigenPlane, 2e-3);

  // One pass cannot reject anything, and the outliers pull the plane away.
  ZorPlane onePass;
  ASSERT_TRUE(onePass.eigenFitToPoints(cloud, 1, 2.5, sigma, fits, rejected));
  EXPECT_EQ(rejected, 0);
  // With nothing rejected, sigma includes the outliers' 1 to 4 unit offsets and stays above 0.3.
  EXPECT_GT(sigma, 0.3);

  ZorPlane leastSquaresPlane;
  ASSERT_TRUE(leastSquaresPlane.leastSquaresFitToPoints(cloud, 10, 2.5, sigma, fits, rejected));
  EXPECT_GE(rejected, 40);
  expectKnownPlane(leastSquaresPlane, 2e-3);

  ZorPlane plain;
  // fitToPoints runs the same passes but reports no sigma or counts.
  ASSERT_TRUE(plain.fitToPoints(cloud, 10, 2.5));
  expectKnownPlane(plain, 2e-3);
}

TEST(ZorPlaneFit, BadArgumentsAndDegenerateCloudsAreRefused)
{
  ZorPointCloud3d two, line, coincident, good;
  two.insertPoint(new ZorPoint3d(0, 0, 0));
  two.insertPoint(new ZorPoint3d(1, 0, 0));
  for (int i = 0; i < 10; ++i) {
    line.insertPoint(new ZorPoint3d(i, 2 * i, -i));
    coincident.insertPoint(new ZorPoint3d(3, 3, 3));
  }
  // Twenty points exactly on the plane: zero noise and no outliers.
  fillNoisyPlane(good, 20, 0, 0.0);

  struct Case {
    const char* name;
    const ZorPointCloud3d& cloud;
    int iterations;
    double factor;
  };
  const Case cases[] = {
      {"two points", two, 5, 2.0},     {"collinear", line, 5, 2.0},   {"coincident", coincident, 5, 2.0},
      {"no iterations", good, 0, 2.0}, {"zero factor", good, 5, 0.0}, {"negative factor", good, 5, -1.0},
  };
  for (const Case& c : cases) {
    ZorPlane plane;
    double sigma, a, b, cc, d;
    int fits, rejected;
    // All three routines are tried on the same plane object. a = 1 and d = 0 afterwards show that
    // none of them changed it.
    EXPECT_FALSE(plane.fitToPoints(c.cloud, c.iterations, c.factor)) << c.name;
    EXPECT_FALSE(plane.eigenFitToPoints(c.cloud, c.iterations, c.factor, sigma, fits, rejected)) << c.name;
    EXPECT_FALSE(plane.leastSquaresFitToPoints(c.cloud, c.iterations, c.factor, sigma, fits, rejected)) << c.name;
    plane.getControlValues(a, b, cc, d);
    EXPECT_EQ(a, 1.0) << c.name;  // still the default plane
    EXPECT_EQ(d, 0.0) << c.name;
  }

  // Exact points: one fit, sigma 0 ends the passes.
  ZorPlane exact;
  double sigma;
  int fits, rejected;
  ASSERT_TRUE(exact.eigenFitToPoints(good, 5, 2.0, sigma, fits, rejected));
  EXPECT_LT(sigma, 1e-12);
  expectKnownPlane(exact, 1e-12);
}

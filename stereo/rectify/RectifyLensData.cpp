/*
 * Decides whether a parsed warp spline has a shape that can be used.
 */
#include "rectify/RectifyLensData.h"

#include "rectify/WarpSpline.h"

bool warpDataUsable(const std::shared_ptr<const WarpData>& warp)
{
  if (!warp || warp->getParseResult() != ParseErrorOk)
    return false;
  const int n = warp->getNumCoefs(0);
  // The coefficient grid must be square: the same count n in both axes, with n at least 1.
  if (n < 1 || warp->getNumCoefs(1) != n)
    return false;
  const auto holds = [](const WarpData::Values& values, std::size_t count) {
    return values && values->size() >= count;
  };
  // For example, n = 10 needs 10 + WarpSpline::order knots per axis and 100 coefficients.
  const std::size_t knots = static_cast<std::size_t>(n) + WarpSpline::order;
  return holds(warp->getXKnots(), knots) && holds(warp->getYKnots(), knots) &&
         holds(warp->getCoefs(), static_cast<std::size_t>(n) * n);
}

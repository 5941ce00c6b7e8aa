// Scalar reference of the clipped horizontal gradient.
#include "filter/gradient/GradientFilter.h"

#include <algorithm>

namespace Stelox {
namespace Scalar {

void gradientColumns(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                     unsigned char* dst, int first, int end)
{
  for (int c = first; c < end; ++c) {
    const int right = above[c + 1] + 2 * centre[c + 1] + below[c + 1];
    const int left = above[c - 1] + 2 * centre[c - 1] + below[c - 1];
    dst[c] = static_cast<unsigned char>(kGradientZero + std::clamp(right - left, -kGradientClip, kGradientClip));
  }
}

void gradientRow(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                 unsigned char* dst, int cols)
{
  if (cols <= 0)
    return;
  // Mirrored columns make both end columns' neighbours equal: no gradient.
  dst[0] = kGradientZero;
  dst[cols - 1] = kGradientZero;
  gradientColumns(above, centre, below, dst, 1, cols - 1);
}

}  // namespace Scalar
}  // namespace Stelox

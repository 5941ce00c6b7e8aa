// The minimum search's forms against its scalar reference, bit for bit.
#include "image/PixelTypes.h"
#include "match/mincorr/MinCorr.h"
#include "simd/SimdDetector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every table the processor can run whose form differs from the scalar one.
std::vector<std::pair<cpu_extension_t, MinCorrRowFunction>> vectorForms()
{
  std::vector<std::pair<cpu_extension_t, MinCorrRowFunction>> forms;
  for (const cpu_extension_t level : {CPU_EXTENSION_SSE2, CPU_EXTENSION_SSE4_1, CPU_EXTENSION_AVX2}) {
    const MinCorrRowFunction row = minCorrKernelsFor(level).row;
    if (level <= SimdDetector::processLevel() && row != minCorrKernelsFor(CPU_EXTENSION_NONE).row)
      forms.emplace_back(level, row);
  }
  return forms;
}

// Slot counts around the 8- and 16-slot blocks and past the AVX2 form's
// 128-slot pass, searched ranges that end inside, at and beyond the pixel's
// slots, odd pixel counts and starts one group off the allocation. Scores are
// drawn from a few values, half of them above 0x7FFF, so that ties and the
// unsigned order decide most pixels.
TEST(MinCorr, EveryFormFindsTheScalarMinimum)
{
  std::mt19937 random(31);
  const unsigned short values[] = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
  for (const int stride : {2, 4, 6, 18, 34, 66}) {
    const int slots = 4 * stride;
    for (const int n : {0, 1, 7, 8, 15, 16, slots / 2 + 3, slots - 2, slots - 1, slots, slots + 40}) {
      for (const int count : {1, 7, 33}) {
        // One spare group in front (the unaligned start) and 16 spare slots
        // behind, which the AVX2 form may read.
        std::vector<unsigned short> buffer(4 + static_cast<size_t>(count) * slots + 16);
        for (unsigned short& s : buffer)
          s = values[random() % 8];
        const Pixel16x4* scores = reinterpret_cast<const Pixel16x4*>(buffer.data()) + 1;
        // Entry 0 stays untouched: the forms write count entries, no more.
        std::vector<unsigned short> expected(count + 2, 0xABCD), actual(count + 2);
        minCorrRowScalar(expected.data() + 1, scores, count, stride, n);
        for (const auto& [level, row] : vectorForms()) {
          SCOPED_TRACE(std::string(cpuExtensionName(level)) + " stride " + std::to_string(stride) + " n " +
                       std::to_string(n) + " count " + std::to_string(count));
          std::fill(actual.begin(), actual.end(), 0xABCD);
          row(actual.data() + 1, scores, count, stride, n);
          EXPECT_EQ(actual, expected);
        }
      }
    }
  }
}

}  // namespace

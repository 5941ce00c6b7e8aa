// The inverse search's forms against its scalar reference, bit for bit.
#include "match/inversesearch/InverseSearch.h"
#include "simd/SimdDetector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every table the processor can run whose form differs from the scalar one.
std::vector<std::pair<cpu_extension_t, InverseSearchFunction>> vectorForms()
{
  std::vector<std::pair<cpu_extension_t, InverseSearchFunction>> forms;
  for (const cpu_extension_t level : {CPU_EXTENSION_AVX2, CPU_EXTENSION_AVX512BW}) {
    const InverseSearchFunction search = inverseSearchKernelsFor(level).search;
    if (level <= SimdDetector::processLevel() && search != inverseSearchKernelsFor(CPU_EXTENSION_NONE).search)
      forms.emplace_back(level, search);
  }
  return forms;
}

// Both layouts over slot counts of whole and odd groups, searched ranges
// around the 16- and 32-slot steps and beyond the pixel's slots, position
// counts past the score row (as the core asks), equal to it and short of it,
// and score rows starting one slot off the allocation. Scores come from a
// few values, half of them above 0x7FFF, so ties and the unsigned order
// decide most positions; the slots behind the row, which the vector forms
// may read, hold values that would win if they were taken.
TEST(InverseSearch, EveryFormFindsTheScalarInverse)
{
  std::mt19937 random(43);
  const unsigned short values[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, 5};
  for (const int stride : {1, 2, 5, 16, 17}) {
    const int slots = 4 * stride;
    for (const int n : {1, 2, 15, 16, 17, 33, 65}) {
      for (const int pixels : {1, 6, 37}) {
        for (const int positions : {pixels + n, pixels, pixels > 3 ? pixels - 3 : 1}) {
          for (const int firstSlot : {0, 1}) {
            std::vector<unsigned short> buffer(1 + static_cast<size_t>(pixels) * slots + 64);
            for (unsigned short& s : buffer)
              s = values[random() % 8];
            std::fill(buffer.begin() + 1 + static_cast<size_t>(pixels) * slots, buffer.end(), 0);
            const unsigned short* scores = buffer.data() + 1;
            // Entry 0 and the entries past `positions` stay untouched.
            std::vector<unsigned short> expected(positions + 2, 0xABCD), actual(positions + 2);
            std::vector<unsigned short> best(positions + 16);
            inverseSearchScalar(expected.data() + 1, best.data(), scores, positions, pixels, n, stride, firstSlot);
            for (const auto& [level, search] : vectorForms()) {
              SCOPED_TRACE(std::string(cpuExtensionName(level)) + " stride " + std::to_string(stride) + " n " +
                           std::to_string(n) + " pixels " + std::to_string(pixels) + " positions " +
                           std::to_string(positions) + " first slot " + std::to_string(firstSlot));
              std::fill(actual.begin(), actual.end(), 0xABCD);
              search(actual.data() + 1, best.data(), scores, positions, pixels, n, stride, firstSlot);
              EXPECT_EQ(actual, expected);
            }
          }
        }
      }
    }
  }
}

}  // namespace

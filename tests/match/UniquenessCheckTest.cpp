// The scalar uniqueness decision: which offsets count as rivals, the limit's
// rounding, and the marks of unmatched slots.
#include "match/uniqueness/UniquenessCheck.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct UniquenessCase {
  const char* name;
  std::vector<uint16_t> scores;
  int best;
  double threshold;
  uint16_t runnerUp;
  bool rejected;
};

TEST(UniquenessCheck, RunnerUpOutsideTheBestsNeighboursDecides)
{
  const UniquenessCase cases[] = {
      // The neighbours of the best are never rivals, however close.
      {"neighbours ignored", {90, 50, 10, 11, 80}, 2, 0.1, 80, false},
      {"rival within 10 %", {90, 50, 10, 11, 80, 11}, 2, 0.1, 11, true},
      // 100 + floor(100 x 26 / 256) = 110: 110 rejects, 111 passes.
      {"at the limit", {100, 300, 300, 110}, 0, 0.1, 110, true},
      {"one above the limit", {100, 300, 300, 111}, 0, 0.1, 111, false},
      {"tie at threshold 0", {40, 200, 40}, 0, 0.0, 40, true},
      {"worse at threshold 0", {40, 200, 41}, 0, 0.0, 41, false},
      // Threshold 1: anything up to twice the best is a rival.
      {"threshold 1", {200, 100, 999, 200}, 1, 1.0, 200, true},
      {"best at the last offset", {8, 300, 12, 7}, 3, 0.25, 8, true},
      {"no offset outside the neighbours", {5, 3, 4}, 1, 1.0, 0xFFFF, false},
      {"one offset only", {5}, 0, 1.0, 0xFFFF, false},
      // Unmatched slots (0xFFFF) never reject, even against a large best.
      {"unmatched slots", {0xFFF0, 0xFFFF, 0xFFFF, 0xFFFF}, 0, 1.0, 0xFFFF, false},
      {"zero best", {0, 1, 0, 5}, 0, 0.5, 0, true},
  };
  for (const UniquenessCase& test : cases) {
    SCOPED_TRACE(test.name);
    const int count = static_cast<int>(test.scores.size());
    const uint16_t runnerUp = uniquenessRunnerUp(test.scores.data(), count, test.best);
    EXPECT_EQ(runnerUp, test.runnerUp);
    EXPECT_EQ(uniquenessRejects(runnerUp, test.scores[test.best], uniquenessThresholdQ8(test.threshold)),
              test.rejected);
  }
}

TEST(UniquenessCheck, ThresholdToFixedPointAndLimitWithoutOverflow)
{
  EXPECT_EQ(uniquenessThresholdQ8(0.0), 0u);
  EXPECT_EQ(uniquenessThresholdQ8(0.1), 26u);
  EXPECT_EQ(uniquenessThresholdQ8(1.0), 256u);
  EXPECT_EQ(uniquenessThresholdQ8(-3.0), 0u);
  EXPECT_EQ(uniquenessThresholdQ8(7.0), 256u);
  EXPECT_EQ(uniquenessLimit(0xFFFF, 256), 2u * 0xFFFF);
  EXPECT_EQ(uniquenessLimit(1000, 13), 1050u);
}

// Every row form the processor runs gives the scalar runner-ups, over offset
// counts around the vector widths, both layouts (first slot 0 or 1), best
// slots at the ends and in the middle, and scores near and at 0xFFFF.
TEST(UniquenessCheck, RowFormsMatchTheScalarRow)
{
  struct Form {
    const char* name;
    cpu_extension_t level;
    void (*run)(const RunnerUpRow&);
  };
  const Form forms[] = {{"SSE2", CPU_EXTENSION_SSE2, uniquenessRunnerUpRowSse2},
                        {"SSE4.1", CPU_EXTENSION_SSE4_1, uniquenessRunnerUpRowSse41},
                        {"AVX2", CPU_EXTENSION_AVX2, uniquenessRunnerUpRowAvx2}};
  std::mt19937 random(17);
  for (const int slots : {4, 8, 12, 16, 24, 36, 68, 132}) {
    for (const int firstSlot : {0, 1}) {
      for (const int lastSlot : {firstSlot, slots / 2, slots - 2, slots - 1}) {
        if (lastSlot < firstSlot)
          continue;
        const int count = 37;
        // 16 spare slots: the vector forms read past the last pixel.
        std::vector<uint16_t> scores(static_cast<size_t>(count) * slots + 16);
        for (uint16_t& s : scores)
          s = random() % 3 == 0 ? static_cast<uint16_t>(0xFFF0 + random() % 16) : static_cast<uint16_t>(random() % 300);
        std::vector<uint16_t> forward(count);
        for (int x = 0; x < count; ++x)
          // Slot 0 of the texture layout may win the forward search too.
          forward[x] = static_cast<uint16_t>(x % 4 == 0   ? 0
                                             : x % 4 == 1 ? firstSlot
                                             : x % 4 == 2 ? lastSlot
                                                          : firstSlot + random() % (lastSlot - firstSlot + 1));
        std::vector<uint16_t> expected(count), actual(count);
        RunnerUpRow row{expected.data(), scores.data(), forward.data(), count, slots, firstSlot, lastSlot};
        uniquenessRunnerUpRowScalar(row);
        for (const Form& form : forms) {
          if (SimdDetector::processLevel() < form.level)
            continue;
          SCOPED_TRACE(std::string(form.name) + " slots " + std::to_string(slots) + " first " +
                       std::to_string(firstSlot) + " last " + std::to_string(lastSlot));
          std::fill(actual.begin(), actual.end(), 0x1234);
          row.runnerUp = actual.data();
          form.run(row);
          EXPECT_EQ(actual, expected);
        }
      }
    }
  }
}

}  // namespace

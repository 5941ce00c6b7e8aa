/*
 * Finds, for each pixel, the lowest score outside the best offset and its two neighbours, and
 * turns a fractional uniqueness threshold into 8-bit fixed point. The row entry picks the widest
 * vector form the CPU level allows, or else the scalar row loop, which runs the per-pixel search.
 */
#include "match/UniquenessCheck.h"

#include <algorithm>
#include <cmath>

unsigned uniquenessThresholdQ8(double threshold)
{
  // Zero, negative and NaN thresholds all give 0.
  if (!(threshold > 0.0))
    return 0;
  // Capped at 1 and scaled by 256, so 0.5 gives 128 and 3.0 gives 256.
  return static_cast<unsigned>(std::lround(std::min(threshold, 1.0) * 256.0));
}

uint16_t uniquenessRunnerUp(const uint16_t* scores, int count, int best)
{
  // Stays 0xFFFF when every offset lies within one of best, as for count 3 and best 1.
  uint16_t runnerUp = 0xFFFF;
  for (int o = 0; o < count; ++o)
    if (o < best - 1 || o > best + 1)
      runnerUp = std::min(runnerUp, scores[o]);
  return runnerUp;
}

void uniquenessRunnerUpRow(const RunnerUpRow& row, cpu_extension_t cpu)
{
  if (cpu >= CPU_EXTENSION_AVX2)
    uniquenessRunnerUpRowAvx2(row);
  else if (cpu >= CPU_EXTENSION_SSE4_1)
    uniquenessRunnerUpRowSse41(row);
  else if (cpu >= CPU_EXTENSION_SSE2)
    uniquenessRunnerUpRowSse2(row);
  else
    uniquenessRunnerUpRowScalar(row);
}

void uniquenessRunnerUpRowScalar(const RunnerUpRow& row)
{
  // Scores are rebased to firstSlot: firstSlot 2 and lastSlot 9 give 8 offsets, and forward 5
  // becomes best 3.
  const int offsets = row.lastSlot - row.firstSlot + 1;
  for (int x = 0; x < row.count; ++x)
    row.runnerUp[x] = uniquenessRunnerUp(row.scores + static_cast<long>(x) * row.slots + row.firstSlot, offsets,
                                         row.forward[x] - row.firstSlot);
}

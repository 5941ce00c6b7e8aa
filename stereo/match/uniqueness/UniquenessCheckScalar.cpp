// Scalar definition of the runner-up search: for each pixel a plain walk over
// its offsets, skipping the best one and the two beside it, keeping the
// smallest unsigned score (0xFFFF when none is left).
#include "match/uniqueness/UniquenessCheck.h"

#include <algorithm>

uint16_t uniquenessRunnerUp(const uint16_t* scores, int count, int best)
{
  uint16_t runnerUp = 0xFFFF;
  for (int o = 0; o < count; ++o)
    if (o < best - 1 || o > best + 1)
      runnerUp = std::min(runnerUp, scores[o]);
  return runnerUp;
}

void uniquenessRunnerUpRowScalar(const RunnerUpRow& row)
{
  const int offsets = row.lastSlot - row.firstSlot + 1;
  for (int x = 0; x < row.count; ++x)
    row.runnerUp[x] = uniquenessRunnerUp(row.scores + static_cast<long>(x) * row.slots + row.firstSlot, offsets,
                                         row.forward[x] - row.firstSlot);
}

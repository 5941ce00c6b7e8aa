// Uniqueness decision of the correlation core, the scalar definition every
// vector form of the row pass reproduces bit for bit.
//
// For one output pixel with scores S[0 .. count-1] (16-bit window sums per
// offset of its forward search) and best offset b, the runner-up is
//   R = min { S[o] : 0 <= o < count, |o - b| > 1 }
// (0xFFFF when no such offset exists; 0xFFFF also marks slots that were never
// matched, so it never counts as a rival). With q = round(256 x threshold),
// 0 .. 256, the pixel is rejected when
//   R < 0xFFFF  and  R <= S[b] + floor(S[b] x q / 256)   (32-bit arithmetic),
// that is when the runner-up is not worse than the best by the relative
// threshold.
#ifndef STELOX_MATCH_UNIQUENESS_UNIQUENESSCHECK_H
#define STELOX_MATCH_UNIQUENESS_UNIQUENESSCHECK_H

#include "simd/SimdDetector.h"

#include <cstdint>

// q of a relative threshold in 0 .. 1 (values outside are clamped).
unsigned uniquenessThresholdQ8(double threshold);

// The largest runner-up score that rejects a best score.
inline uint32_t uniquenessLimit(uint32_t bestScore, unsigned q8)
{
  return bestScore + ((bestScore * q8) >> 8);
}

inline bool uniquenessRejects(uint32_t runnerUp, uint32_t bestScore, unsigned q8)
{
  return runnerUp < 0xFFFF && runnerUp <= uniquenessLimit(bestScore, q8);
}

// R of the definition above.
uint16_t uniquenessRunnerUp(const uint16_t* scores, int count, int best);

// R of every pixel of a stored score row. Pixel x's score slots start at
// scores + x * slots; its offsets are slots firstSlot .. lastSlot (firstSlot 1
// in the texture layout, whose slot 0 is no offset) and forward[x] is its best
// slot, so that
//   runnerUp[x] = uniquenessRunnerUp(scores + x * slots + firstSlot,
//                                    lastSlot - firstSlot + 1, forward[x] - firstSlot).
// The vector forms read up to 15 slots past the last pixel's lastSlot.
struct RunnerUpRow {
  uint16_t* runnerUp;
  const uint16_t* scores;
  const uint16_t* forward;
  int count;
  int slots;
  int firstSlot;
  int lastSlot;
};
using RunnerUpRowFunction = void (*)(const RunnerUpRow& row);

struct UniquenessKernels {
  RunnerUpRowFunction runnerUpRow;
};

// The entry points of the highest form at or below `level`: AVX2, SSE4.1,
// SSE2, else the scalar reference.
const UniquenessKernels& uniquenessKernelsFor(cpu_extension_t level);

void uniquenessRunnerUpRowScalar(const RunnerUpRow& row);
void uniquenessRunnerUpRowSse2(const RunnerUpRow& row);
void uniquenessRunnerUpRowSse41(const RunnerUpRow& row);
void uniquenessRunnerUpRowAvx2(const RunnerUpRow& row);

#endif

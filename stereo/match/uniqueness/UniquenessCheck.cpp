// Threshold of the uniqueness validation and the runner-up search's entry
// points per instruction-set level; compiled for the baseline.
#include "match/uniqueness/UniquenessCheck.h"

#include <algorithm>
#include <cmath>

unsigned uniquenessThresholdQ8(double threshold)
{
  if (!(threshold > 0.0))
    return 0;
  return static_cast<unsigned>(std::lround(std::min(threshold, 1.0) * 256.0));
}

namespace {

constexpr UniquenessKernels kScalar{&uniquenessRunnerUpRowScalar};
constexpr UniquenessKernels kSse2{&uniquenessRunnerUpRowSse2};
constexpr UniquenessKernels kSse41{&uniquenessRunnerUpRowSse41};
constexpr UniquenessKernels kAvx2{&uniquenessRunnerUpRowAvx2};

}  // namespace

const UniquenessKernels& uniquenessKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE4_1)
    return kSse41;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

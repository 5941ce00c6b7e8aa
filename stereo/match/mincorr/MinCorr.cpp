// The minimum search's entry points per instruction-set level; compiled for
// the baseline.
#include "match/mincorr/MinCorr.h"

namespace {

constexpr MinCorrKernels kScalar{&minCorrRowScalar};
constexpr MinCorrKernels kSse2{&minCorrRowSse2};
constexpr MinCorrKernels kSse41{&minCorrRowSse41};
constexpr MinCorrKernels kAvx2{&minCorrRowAvx2};

}  // namespace

const MinCorrKernels& minCorrKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE4_1)
    return kSse41;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

// The row finisher's entry points per instruction-set level; compiled for the
// baseline.
#include "match/rowfinisher/RowFinisher.h"

namespace {

constexpr RowFinisherKernels kScalar{&finishRowScalar};
constexpr RowFinisherKernels kSse41{&finishRowSse41};
constexpr RowFinisherKernels kAvx2{&finishRowAvx2};
constexpr RowFinisherKernels kAvx512{&finishRowAvx512};

}  // namespace

const RowFinisherKernels& rowFinisherKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX512BW)
    return kAvx512;
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE4_1)
    return kSse41;
  return kScalar;
}

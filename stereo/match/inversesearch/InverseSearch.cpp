// The inverse search's entry points per instruction-set level; compiled for
// the baseline.
#include "match/inversesearch/InverseSearch.h"

namespace {

constexpr InverseSearchKernels kScalar{&inverseSearchScalar};
constexpr InverseSearchKernels kAvx2{&inverseSearchAvx2};
constexpr InverseSearchKernels kAvx512{&inverseSearchAvx512};

}  // namespace

const InverseSearchKernels& inverseSearchKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX512BW)
    return kAvx512;
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  return kScalar;
}

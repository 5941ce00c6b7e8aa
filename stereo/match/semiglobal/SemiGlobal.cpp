// Choice of the semi-global kernel table (compiled for the baseline).
#include "match/semiglobal/SemiGlobal.h"

#include <algorithm>

const SemiGlobalKernels& semiGlobalKernelsFor(cpu_extension_t level)
{
  // The request is clamped to the level this process may run, so a higher request falls to the
  // best supported table; for example, AVX2 asked for on an SSE4.1-only process returns
  // kSemiGlobalSse41.
  const cpu_extension_t usable = std::min(level, SimdDetector::processLevel());
  if (usable >= CPU_EXTENSION_AVX512BW)
    return kSemiGlobalAvx512;
  if (usable >= CPU_EXTENSION_AVX2)
    return kSemiGlobalAvx2;
  if (usable >= CPU_EXTENSION_SSE4_1)
    return kSemiGlobalSse41;
  if (usable >= CPU_EXTENSION_SSE2)
    return kSemiGlobalSse2;
  return kSemiGlobalScalar;
}

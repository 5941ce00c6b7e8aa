// The surface row bits' entry points per instruction-set level; compiled for
// the baseline.
#include "match/surfacerowbits/SurfaceRowBits.h"

namespace {

constexpr SurfaceRowBitsKernels kScalar{&surfaceRowBitsScalar};
constexpr SurfaceRowBitsKernels kSse2{&surfaceRowBitsSse2};
constexpr SurfaceRowBitsKernels kAvx2{&surfaceRowBitsAvx2};
constexpr SurfaceRowBitsKernels kAvx512{&surfaceRowBitsAvx512};

}  // namespace

const SurfaceRowBitsKernels& surfaceRowBitsKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX512BW)
    return kAvx512;
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

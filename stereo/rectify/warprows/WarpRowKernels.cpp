// The bilinear warp's row kernels per instruction-set level; compiled for the
// baseline.
#include "rectify/warprows/WarpRowKernels.h"

namespace Stelox {

namespace {

constexpr WarpRowKernels kScalar{&Scalar::bilinear_row8, &Scalar::bilinear_row8x4};
constexpr WarpRowKernels kSse2{&Sse2::bilinear_row8, &Sse2::bilinear_row8x4};
constexpr WarpRowKernels kAvx2{&Avx2::bilinear_row8, &Avx2::bilinear_row8x4};

}  // namespace

const WarpRowKernels& warpRowKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

}  // namespace Stelox

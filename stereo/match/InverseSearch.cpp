/*
 * Routes both public inverse searches through one dispatcher that differs only in firstSlot: 0 for
 * the plain layout, 1 for the texture layout. The Pixel16x4 score row is read as flat 16-bit
 * slots.
 */
#include "match/InverseSearch.h"

#include "image/PixelTypes.h"

namespace {

void inverseSearch(unsigned short* dst, unsigned short* best, const Pixel16x4* scores, int positions, int pixels, int n,
                   int stride, cpu_extension_t cpu, bool avx512, int firstSlot)
{
  const unsigned short* slots = reinterpret_cast<const unsigned short*>(scores);
  // The AVX-512BW form runs only at level AVX2 with avx512 set; every other level gets the scalar
  // form, which takes no best scratch.
  if (cpu == CPU_EXTENSION_AVX2 && avx512) {
    inverseSearchAvx512(dst, best, slots, positions, pixels, n, stride, firstSlot);
  } else if (cpu == CPU_EXTENSION_AVX2) {
    inverseSearchAvx2(dst, best, slots, positions, pixels, n, stride, firstSlot);
  } else {
    inverseSearchScalar(dst, slots, positions, pixels, n, stride, firstSlot);
  }
}

}  // namespace

void mongo_inverse(unsigned short* dst, unsigned short* best, const Pixel16x4* scores, int positions, int pixels, int n,
                   int stride, cpu_extension_t cpu, bool avx512)
{
  inverseSearch(dst, best, scores, positions, pixels, n, stride, cpu, avx512, 0);
}

void mongo_val_inverse(unsigned short* dst, unsigned short* best, const Pixel16x4* scores, int positions, int pixels,
                       int n, int stride, cpu_extension_t cpu, bool avx512)
{
  inverseSearch(dst, best, scores, positions, pixels, n, stride, cpu, avx512, 1);
}

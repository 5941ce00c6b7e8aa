// The grey conversion over an image and its row forms' entry points per
// instruction-set level; compiled for the baseline.
#include "filter/monoconversion/MonoConversion.h"

#include <algorithm>
#include <cstddef>

namespace Stelox {

namespace {

constexpr MonoConversionKernels kScalar{&Scalar::greyRow};
constexpr MonoConversionKernels kSse2{&Sse2::greyRow};
constexpr MonoConversionKernels kAvx2{&Avx2::greyRow};

}  // namespace

const MonoConversionKernels& monoConversionKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

}  // namespace Stelox

int ippiRGBToGray_8u_AC4C1R(const unsigned char* src, int srcStep, unsigned char* dst, int dstStep, GreySize size)
{
  if (src == nullptr || dst == nullptr)
    return GreyStatusNullPointer;
  if (size.width <= 0 || size.height <= 0)
    return GreyStatusSizeError;
  const Stelox::GreyRowFunction greyRow = Stelox::monoConversionKernelsFor(SimdDetector::processLevel()).greyRow;
  for (int r = 0; r < size.height; ++r) {
    greyRow(src + static_cast<std::ptrdiff_t>(r) * srcStep, dst + static_cast<std::ptrdiff_t>(r) * dstStep, size.width);
  }
  return GreyStatusOk;
}

void convertToMono(Image<unsigned char>& mono, const Image<Pixel8x4>& colour)
{
  const GreySize size{std::min(mono.nCols(), colour.nCols()), std::min(mono.nRows(), colour.nRows())};
  ippiRGBToGray_8u_AC4C1R(reinterpret_cast<const unsigned char*>(colour.bufferconstptr()), rowInc(colour),
                          mono.bufferptr(), rowInc(mono), size);
}

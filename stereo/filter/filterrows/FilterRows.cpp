// The filter row operations' entry points per instruction-set level and the
// exported functions, which look up the table of the process level on each
// call (a C function keeps no choice between calls). Compiled for the
// baseline.
#include "filter/filterrows/FilterRows.h"

namespace Stelox {

namespace {

constexpr FilterRowsKernels kScalar{&Scalar::row_pack_op, &Scalar::row_scale_op, &Scalar::row_bandpass_op};
constexpr FilterRowsKernels kSse2{&Sse2::row_pack_op, &Sse2::row_scale_op, &Sse2::row_bandpass_op};
constexpr FilterRowsKernels kAvx2{&Sse2::row_pack_op, &Sse2::row_scale_op, &Avx2::row_bandpass_op};

}  // namespace

const FilterRowsKernels& filterRowsKernelsFor(cpu_extension_t level)
{
  if (level >= CPU_EXTENSION_AVX2)
    return kAvx2;
  if (level >= CPU_EXTENSION_SSE2)
    return kSse2;
  return kScalar;
}

}  // namespace Stelox

namespace {

bool fitsWord(int v)
{
  return v >= -32768 && v <= 32767;
}

}  // namespace

using namespace Stelox;

extern "C" {

void row_pack_op(unsigned char* dst, int n, const short* src, int scale)
{
  filterRowsKernelsFor(SimdDetector::processLevel()).pack(dst, n, src, scale);
}

void row_scale_op(short* dst, int n, const short* src, int scale)
{
  filterRowsKernelsFor(SimdDetector::processLevel()).scale(dst, n, src, scale);
}

void row_bandpass_op(unsigned char* dst, int n, const unsigned char* centre, int centreWeight, const short* sums,
                     int sumWeight)
{
  // The vector forms multiply by 16-bit weights; wider weights take the exact
  // scalar path instead of silently losing their high bits.
  const cpu_extension_t level =
      fitsWord(centreWeight) && fitsWord(sumWeight) ? SimdDetector::processLevel() : CPU_EXTENSION_NONE;
  filterRowsKernelsFor(level).bandPass(dst, n, centre, centreWeight, sums, sumWeight);
}

}  // extern "C"

// The row kernels' entry points per instruction-set level and the exported
// functions, which look up the table of the process level on each call (a C
// function keeps no choice between calls). Compiled for the baseline
// instruction set.
#include "image/rowkernels/RowKernels.h"

namespace Stelox {

namespace {

// Scalar table. Both the wide and the narrow entries point at one scalar function, so at this
// level the `sse2` flag of the exported functions makes no difference. The initialisers must
// follow the field order of ImageRowKernels.
constexpr ImageRowKernels kScalar{&Scalar::box_add_sub16,    &Scalar::box_add_sub16,      &Scalar::box_add_sub8ptr,
                                  &Scalar::box_add_sub16ptr, &Scalar::box8x4_hfilter,     &Scalar::abs_diff,
                                  &Scalar::acc_abs_diff,     &Scalar::acc_abs_diff_over2, &Scalar::stereo_min,
                                  &Scalar::stereo_min,       &Scalar::stereo_min_subpix,  &Scalar::stereo_min_subpix};
// SSE2 table. The 8-lane functions fill the wide slots and the 4-lane ones named after MMX fill
// the narrow slots. The per-element Sse2 forms have a single width and fill one slot each.
constexpr ImageRowKernels kSse2{&box_add_sub16_sse2,     &box_add_sub16_mmx,        &Sse2::box_add_sub8ptr,
                                &Sse2::box_add_sub16ptr, &Sse2::box8x4_hfilter,     &Sse2::abs_diff,
                                &Sse2::acc_abs_diff,     &Sse2::acc_abs_diff_over2, &stereo_min_sse2,
                                &stereo_min_mmx,         &stereo_min_sse2_subpix,   &stereo_min_mmx_subpix};

}  // namespace

const ImageRowKernels& imageRowKernelsFor(cpu_extension_t level)
{
  // Every level that compares at or above CPU_EXTENSION_SSE2 gets the SSE2 table, and any lower
  // level gets the scalar table. Both tables are namespace-scope constants, so the returned
  // reference stays valid for the whole process.
  return level >= CPU_EXTENSION_SSE2 ? kSse2 : kScalar;
}

}  // namespace Stelox

namespace {

const Stelox::ImageRowKernels& processKernels()
{
  // Looked up again on each exported call; no choice is cached here.
  return Stelox::imageRowKernelsFor(SimdDetector::processLevel());
}

}  // namespace

using namespace Stelox;

extern "C" {

// row_add, row_sub and the two copies have no vector form, so they always run the scalar loop
// whatever the level.
void row_add(unsigned short* dst, const unsigned short* a, const unsigned short* b, int n)
{
  Scalar::row_add(dst, a, b, n);
}

void row_sub(unsigned short* dst, const unsigned short* a, const unsigned short* b, int n)
{
  Scalar::row_sub(dst, a, b, n);
}

void row_copy8(unsigned char* dst, const unsigned char* src, int n)
{
  Scalar::row_copy8(dst, src, n);
}

void row_copy16(unsigned short* dst, const unsigned short* src, int n)
{
  Scalar::row_copy16(dst, src, n);
}

void box_add_sub16(unsigned short* out, unsigned sum, const unsigned char* add, const unsigned char* sub, int n,
                   bool sse2)
{
  // The flag picks the 8-lane or the 4-lane entry of the level's table. In the scalar table both
  // are the same function, so the flag is ignored there.
  const ImageRowKernels& kernels = processKernels();
  (sse2 ? kernels.boxAddSub16Wide : kernels.boxAddSub16Narrow)(out, sum, add, sub, n);
}

void box_add_sub8ptr(unsigned short* dst, const unsigned short* src, const unsigned char* add, const unsigned char* sub,
                     int n)
{
  processKernels().boxAddSub8ptr(dst, src, add, sub, n);
}

void box_add_sub16ptr(unsigned short* dst, const unsigned short* src, const unsigned short* add,
                      const unsigned short* sub, int n)
{
  processKernels().boxAddSub16ptr(dst, src, add, sub, n);
}

void box8x4_hfilter(unsigned short* out, const unsigned char* in, int n, int k)
{
  processKernels().box8x4HFilter(out, in, n, k);
}

void abs_diff(unsigned char* dst, const unsigned char* a, const unsigned char* b, int n)
{
  processKernels().absDiff(dst, a, b, n);
}

void acc_abs_diff(unsigned char* acc, const unsigned char* a, const unsigned char* b, int n)
{
  processKernels().accAbsDiff(acc, a, b, n);
}

void acc_abs_diff_over2(unsigned char* acc, const unsigned char* a, const unsigned char* b, int n)
{
  processKernels().accAbsDiffOver2(acc, a, b, n);
}

void stereo_min(unsigned short* minScore, unsigned char* minDisp, const unsigned short* score, unsigned char d, int n,
                bool sse2)
{
  // Same choice as box_add_sub16: the flag selects the wide or the narrow entry, and both update
  // minScore and minDisp alike.
  const ImageRowKernels& kernels = processKernels();
  (sse2 ? kernels.stereoMinWide : kernels.stereoMinNarrow)(minScore, minDisp, score, d, n);
}

void stereo_min_subpix(unsigned short* minScore, unsigned char* minDisp, unsigned short* scoreBefore,
                       unsigned short* scoreAfter, const unsigned short* previous, const unsigned short* score,
                       unsigned char d, int n, bool sse2)
{
  // The flag selects the wide or the narrow entry; either one updates all four output rows the
  // same way.
  const ImageRowKernels& kernels = processKernels();
  (sse2 ? kernels.stereoMinSubpixWide : kernels.stereoMinSubpixNarrow)(minScore, minDisp, scoreBefore, scoreAfter,
                                                                       previous, score, d, n);
}

}  // extern "C"

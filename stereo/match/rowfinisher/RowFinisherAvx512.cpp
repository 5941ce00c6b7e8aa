// AVX-512BW form of the row finisher: 16 pixels per step in 32-bit lanes.
#include "match/rowfinisher/RowFinisher.h"

// GCC 12 reports the deliberately undefined start value inside many AVX-512
// intrinsics as possibly uninitialised once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>

namespace {

// T[k] = floor(2^23 / k) for k = 1 .. 4096 and 0 otherwise, as the reciprocal
// table holds it. The single-precision quotient is exact enough: for k in
// (2^e, 2^(e+1)] half its last place is 2^-(e+2), less than the distance 1/k
// of a non-integral 2^23 / k from the next integer, so truncating the
// rounded quotient gives the floor.
inline __m512i reciprocal(__m512i k)
{
  const __mmask16 inTable =
      _mm512_cmple_epu32_mask(k, _mm512_set1_epi32(4096)) & _mm512_cmpgt_epi32_mask(k, _mm512_setzero_si512());
  const __m512 quotient = _mm512_div_ps(_mm512_set1_ps(8388608.0f), _mm512_cvtepi32_ps(k));
  return _mm512_maskz_cvttps_epi32(inTable, quotient);
}

}  // namespace

void finishRowAvx512(const RowFinish& row, bool textureLayout)
{
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i largestBackForth = _mm512_set1_epi32(kMaxBackForthOffset);
  const __m512i unmatched = _mm512_set1_epi32(0xFFFF);
  const __m512i lastSlot = _mm512_set1_epi32(row.lastSlot);
  const __m512i base = _mm512_set1_epi32(static_cast<int>(16u * row.d0));
  const __m512i laneIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i textureCode = _mm512_set1_epi32(row.textureCode);
  const __m512i backForthCode = _mm512_set1_epi32(row.backForthCode);
  const __m512i subpixelCode = _mm512_set1_epi32(row.subpixelCode);
  // 16 x0 < 16 t is x0 < t; counts beyond 16 bits reject every window.
  const __m512i textureUnits = _mm512_set1_epi32(static_cast<int>(std::min<long long>(row.textureValue / 16, 65536)));
  const bool zeroDisparity = row.d0 == 0;

  for (int i = 0; i < row.count; i += 16) {
    const __mmask16 lanes =
        row.count - i >= 16 ? __mmask16(0xFFFF) : static_cast<__mmask16>((1u << (row.count - i)) - 1);
    auto load = [&](const unsigned short* array) {
      return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(array + i)));
    };
    const __m512i v = load(row.forward), c = load(row.best);
    const __m512i p = load(row.before), q = load(row.after);

    __m512i out;
    if (textureLayout) {
      const __m512i k = _mm512_sub_epi32(_mm512_max_epi32(p, q), c);
      const __m512i t = reciprocal(k);
      const __m512i delta = _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(p, q), t), 20);
      out = _mm512_add_epi32(_mm512_add_epi32(base, _mm512_slli_epi32(_mm512_sub_epi32(v, one), 4)), delta);
    } else {
      const __mmask16 pGreater = _mm512_cmpgt_epi32_mask(p, q);
      const __m512i k = _mm512_mask_blend_epi32(pGreater, _mm512_sub_epi32(q, c), _mm512_sub_epi32(p, c));
      const __m512i difference = _mm512_abs_epi32(_mm512_sub_epi32(p, q));
      const __m512i t = reciprocal(k);
      const __m512i delta = _mm512_srli_epi32(_mm512_mullo_epi32(difference, t), 20);
      const __m512i centre = _mm512_add_epi32(base, _mm512_slli_epi32(v, 4));
      out = _mm512_mask_blend_epi32(pGreater, _mm512_sub_epi32(centre, delta), _mm512_add_epi32(centre, delta));
    }

    // The validations, from the last to the first, each overriding the later.
    const __mmask16 notProper =
        _mm512_cmpeq_epi32_mask(q, unmatched) | _mm512_cmplt_epi32_mask(p, c) | _mm512_cmpgt_epi32_mask(c, q);
    out = _mm512_mask_mov_epi32(out, notProper, subpixelCode);
    const __m512i zeroSlot = textureLayout ? one : zero;
    const __mmask16 low = textureLayout ? _mm512_cmple_epi32_mask(v, one) : _mm512_cmpeq_epi32_mask(v, zero);
    out = _mm512_mask_mov_epi32(out, low, subpixelCode);
    if (zeroDisparity)
      out = _mm512_mask_mov_epi32(out, _mm512_cmpeq_epi32_mask(v, zeroSlot), zero);
    out = _mm512_mask_mov_epi32(out, _mm512_cmpge_epi32_mask(v, lastSlot), subpixelCode);
    if (row.inverse) {
      __mmask16 tested = lanes & _mm512_cmple_epi32_mask(v, largestBackForth);
      if (textureLayout)
        tested &= _mm512_cmpge_epi32_mask(v, one);
      const __m512i position =
          _mm512_add_epi32(_mm512_add_epi32(_mm512_set1_epi32(i), laneIndex), _mm512_sub_epi32(v, zeroSlot));
      const __m512i w =
          _mm512_and_si512(_mm512_mask_i32gather_epi32(zero, tested, position, row.inverse, 2), unmatched);
      const __mmask16 fails = tested & _mm512_cmpgt_epi32_mask(_mm512_abs_epi32(_mm512_sub_epi32(v, w)), one);
      out = _mm512_mask_mov_epi32(out, fails, backForthCode);
    }
    if (row.runnerUp) {
      // Rejected when runner-up < 0xFFFF and runner-up <= c + floor(c q / 256).
      const __m512i runnerUp = load(row.runnerUp);
      const __m512i limit = _mm512_add_epi32(
          c, _mm512_srli_epi32(_mm512_mullo_epi32(c, _mm512_set1_epi32(static_cast<int>(row.uniqueQ8))), 8));
      __mmask16 rejects = _mm512_cmplt_epi32_mask(runnerUp, unmatched) & _mm512_cmple_epi32_mask(runnerUp, limit);
      if (textureLayout)
        rejects &= _mm512_cmpge_epi32_mask(v, one);
      out = _mm512_mask_mov_epi32(out, rejects, _mm512_set1_epi32(row.uniqueCode));
    }
    if (textureLayout) {
      const __m512i x0 = load(row.texture);
      const __mmask16 untextured =
          _mm512_cmplt_epi32_mask(x0, textureUnits) | _mm512_cmpgt_epi32_mask(c, _mm512_slli_epi32(x0, 4));
      out = _mm512_mask_mov_epi32(out, untextured, textureCode);
    }
    _mm512_mask_cvtepi32_storeu_epi16(row.out + i, lanes, out);
  }
}

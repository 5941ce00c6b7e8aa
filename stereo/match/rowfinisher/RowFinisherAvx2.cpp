// AVX2 form of the row finisher: 8 pixels per step in 32-bit lanes.
#include "match/rowfinisher/RowFinisher.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// T[k] = floor(2^23 / k) for k = 1 .. 4096 and 0 otherwise, as the reciprocal
// table holds it. The single-precision quotient is exact enough: for k in
// (2^e, 2^(e+1)] half its last place is 2^-(e+2), less than the distance 1/k
// of a non-integral 2^23 / k from the next integer, so truncating the
// rounded quotient gives the floor.
inline __m256i reciprocal(__m256i k)
{
  // Lanes with k in 1 .. 4096 keep the quotient; k = 0 (p = q = c) and k above the table give 0,
  // so delta is 0 there.
  const __m256i inTable =
      _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(4097), k), _mm256_cmpgt_epi32(k, _mm256_setzero_si256()));
  const __m256 quotient = _mm256_div_ps(_mm256_set1_ps(8388608.0f), _mm256_cvtepi32_ps(k));
  return _mm256_and_si256(inTable, _mm256_cvttps_epi32(quotient));
}

inline __m256i select(__m256i mask, __m256i yes, __m256i no)
{
  return _mm256_blendv_epi8(no, yes, mask);
}

}  // namespace

void finishRowAvx2(const RowFinish& row, bool textureLayout)
{
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i largestBackForth = _mm256_set1_epi32(kMaxBackForthOffset);
  const __m256i unmatched = _mm256_set1_epi32(0xFFFF);
  const __m256i lastSlot = _mm256_set1_epi32(row.lastSlot);
  const __m256i base = _mm256_set1_epi32(static_cast<int>(16u * row.d0));
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i textureCode = _mm256_set1_epi32(row.textureCode);
  const __m256i backForthCode = _mm256_set1_epi32(row.backForthCode);
  const __m256i subpixelCode = _mm256_set1_epi32(row.subpixelCode);
  // 16 x0 < 16 t is x0 < t; counts beyond 16 bits reject every window.
  const __m256i textureUnits = _mm256_set1_epi32(static_cast<int>(std::min<long long>(row.textureValue / 16, 65536)));
  const bool zeroDisparity = row.d0 == 0;
  // Slot of the zero offset: slot 0 in the plain layout, slot 1 in the texture layout, whose slot
  // 0 is the texture record.
  const __m256i zeroSlot = textureLayout ? one : zero;
  // Low halves of the eight 32-bit lanes, packed into the low 128 bits.
  const __m256i lowHalves = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                             12, 13, -1, -1, -1, -1, -1, -1, -1, -1);

  for (int i = 0; i < row.count; i += 8) {
    const int left = row.count - i;
    // Lanes past count load spare record entries, and the store drops them; this mask keeps them
    // out of the gather.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), laneIndex);
    auto load = [&](const unsigned short* array) {
      return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(array + i)));
    };
    const __m256i v = load(row.forward), c = load(row.best);
    const __m256i p = load(row.before), q = load(row.after);

    __m256i out;
    if (textureLayout) {
      // Here t = floor(2^23 / k), so (p - q) t >> 20 is about 8 (p - q) / k in sixteenths. For
      // example, p = 30, q = 10, c = 0 gives k = 30, t = 279620 and delta 5; the arithmetic shift
      // floors, so p - q = -20 gives -6.
      const __m256i k = _mm256_sub_epi32(_mm256_max_epi32(p, q), c);
      const __m256i t = reciprocal(k);
      const __m256i delta = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p, q), t), 20);
      // Texture slot v is offset v - 1.
      out = _mm256_add_epi32(_mm256_add_epi32(base, _mm256_slli_epi32(_mm256_sub_epi32(v, one), 4)), delta);
    } else {
      const __m256i pGreater = _mm256_cmpgt_epi32(p, q);
      const __m256i k = select(pGreater, _mm256_sub_epi32(p, c), _mm256_sub_epi32(q, c));
      const __m256i difference = _mm256_abs_epi32(_mm256_sub_epi32(p, q));
      const __m256i t = reciprocal(k);
      // With c at most p and q, the difference is at most k, so the product stays within 2^23;
      // other lanes get the subpixel code below. The magnitude is floored before the blend sets
      // its sign, so p - q = -20 gives -5.
      const __m256i delta = _mm256_srli_epi32(_mm256_mullo_epi32(difference, t), 20);
      const __m256i centre = _mm256_add_epi32(base, _mm256_slli_epi32(v, 4));
      out = select(pGreater, _mm256_add_epi32(centre, delta), _mm256_sub_epi32(centre, delta));
    }

    // The validations, from the last to the first, each overriding the later.
    const __m256i notProper = _mm256_or_si256(_mm256_cmpeq_epi32(q, unmatched),
                                              _mm256_or_si256(_mm256_cmpgt_epi32(c, p), _mm256_cmpgt_epi32(c, q)));
    out = select(notProper, subpixelCode, out);
    // Here there is no usable slot v - 1: plain slot 0, or texture slots 0 and 1.
    const __m256i low = textureLayout ? _mm256_cmpgt_epi32(_mm256_set1_epi32(2), v) : _mm256_cmpeq_epi32(v, zero);
    out = select(low, subpixelCode, out);
    // With d0 = 0, the zero offset outputs 0 instead of the subpixel code set just above.
    if (zeroDisparity)
      out = select(_mm256_cmpeq_epi32(v, zeroSlot), zero, out);
    // Lanes with v at or past L have no slot v + 1, so they get the subpixel code over everything
    // above.
    out = select(_mm256_cmpgt_epi32(lastSlot, v), out, subpixelCode);
    if (row.inverse) {
      __m256i tested = _mm256_andnot_si256(_mm256_cmpgt_epi32(v, largestBackForth), lanes);
      if (textureLayout)
        tested = _mm256_and_si256(tested, _mm256_cmpgt_epi32(v, zero));
      // For example, plain lane 3 of i = 0 with v = 5 reads inverse[8], and a 7 there fails
      // because |5 - 7| > 1.
      const __m256i position =
          _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(i), laneIndex), _mm256_sub_epi32(v, zeroSlot));
      // Scale 2 reads 32 bits starting at the entry, and the mask drops the next entry. Untested
      // lanes read nothing and give 0.
      const __m256i w = _mm256_and_si256(
          _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(row.inverse), position, tested, 2), unmatched);
      const __m256i fails = _mm256_and_si256(tested, _mm256_cmpgt_epi32(_mm256_abs_epi32(_mm256_sub_epi32(v, w)), one));
      out = select(fails, backForthCode, out);
    }
    if (row.runnerUp) {
      // Rejected when runner-up < 0xFFFF and runner-up <= c + floor(c q / 256).
      const __m256i runnerUp = load(row.runnerUp);
      // For example, c = 1000 with uniqueQ8 = 32 gives limit 1125, so a runner-up of 1100 rejects.
      const __m256i limit = _mm256_add_epi32(
          c, _mm256_srli_epi32(_mm256_mullo_epi32(c, _mm256_set1_epi32(static_cast<int>(row.uniqueQ8))), 8));
      __m256i rejects =
          _mm256_andnot_si256(_mm256_cmpgt_epi32(runnerUp, limit), _mm256_cmpgt_epi32(unmatched, runnerUp));
      if (textureLayout)
        rejects = _mm256_and_si256(rejects, _mm256_cmpgt_epi32(v, zero));
      out = select(rejects, _mm256_set1_epi32(row.uniqueCode), out);
    }
    if (textureLayout) {
      const __m256i x0 = load(row.texture);
      // This check comes last, so it overrides all others: either x0 is below the texture units,
      // or the best score exceeds 16 x0.
      const __m256i untextured =
          _mm256_or_si256(_mm256_cmpgt_epi32(textureUnits, x0), _mm256_cmpgt_epi32(c, _mm256_slli_epi32(x0, 4)));
      out = select(untextured, textureCode, out);
    }
    // The shuffle packs each 128-bit half's four low halves into its low 8 bytes, and permute 0x08
    // joins quadwords 0 and 2, leaving the eight results in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(out, lowHalves), 0x08);
    const __m128i values = _mm256_castsi256_si128(packed);
    if (left >= 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row.out + i), values);
    } else {
      // A short tail goes through this buffer so that no entry past count is written.
      alignas(16) unsigned short tail[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail), values);
      std::memcpy(row.out + i, tail, static_cast<size_t>(left) * sizeof(unsigned short));
    }
  }
}

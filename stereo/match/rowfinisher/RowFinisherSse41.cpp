// SSE4.1 form of the row finisher: 4 pixels per step in 32-bit lanes.
#include "match/rowfinisher/RowFinisher.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// T[k] = floor(2^23 / k) for k = 1 .. 4096 and 0 otherwise, as the reciprocal
// table holds it; the single-precision quotient truncates to the floor (see
// the AVX2 form).
inline __m128i reciprocal(__m128i k)
{
  // Lanes with 0 < k < 4097 keep their quotient; the rest give 0, like the scalar form's delta of
  // 0. At k = 0 the division yields infinity, and its converted lane is cleared here.
  const __m128i inTable =
      _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(4097), k), _mm_cmpgt_epi32(k, _mm_setzero_si128()));
  const __m128 quotient = _mm_div_ps(_mm_set1_ps(8388608.0f), _mm_cvtepi32_ps(k));
  return _mm_and_si128(inTable, _mm_cvttps_epi32(quotient));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
  return _mm_blendv_epi8(no, yes, mask);
}

}  // namespace

// Gives the same 16-bit codes as finishRowScalar, 4 pixels per step. Every lane's fit is formed
// whatever its checks say, and masks then choose the code. Loads always read 4 entries, so the
// arrays must hold entries up to the next multiple of 4 past count.
void finishRowSse41(const RowFinish& row, bool textureLayout)
{
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi32(1);
  const __m128i largestBackForth = _mm_set1_epi32(kMaxBackForthOffset);
  const __m128i unmatched = _mm_set1_epi32(0xFFFF);
  const __m128i lastSlot = _mm_set1_epi32(row.lastSlot);
  const __m128i base = _mm_set1_epi32(static_cast<int>(16u * row.d0));
  const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i textureCode = _mm_set1_epi32(row.textureCode);
  const __m128i backForthCode = _mm_set1_epi32(row.backForthCode);
  const __m128i subpixelCode = _mm_set1_epi32(row.subpixelCode);
  const __m128i uniqueCode = _mm_set1_epi32(row.uniqueCode);
  const __m128i uniqueQ8 = _mm_set1_epi32(static_cast<int>(row.uniqueQ8));
  // 16 x0 < 16 t is x0 < t; counts beyond 16 bits reject every window.
  const __m128i textureUnits = _mm_set1_epi32(static_cast<int>(std::min<long long>(row.textureValue / 16, 65536)));
  const bool zeroDisparity = row.d0 == 0;
  // Position 0 lies in slot 1 of the texture layout, whose slot 0 is the texture slot; the inverse
  // index subtracts the same 1.
  const __m128i zeroSlot = textureLayout ? one : zero;
  const int slotOfPosition = textureLayout ? 1 : 0;
  // Bytes 0 and 1 of each 32-bit lane go to the low 8 bytes; -1 zeroes the rest.
  const __m128i lowHalves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);

  for (int i = 0; i < row.count; i += 4) {
    const int left = row.count - i;
    // All ones in lanes l < left: with count 10, the step at i = 8 has left = 2 and so lanes 0 and
    // 1.
    const __m128i lanes = _mm_cmpgt_epi32(_mm_set1_epi32(left), laneIndex);
    auto load = [&](const unsigned short* array) {
      return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(array + i)));
    };
    const __m128i v = load(row.forward), c = load(row.best);
    const __m128i p = load(row.before), q = load(row.after);

    __m128i out;
    if (textureLayout) {
      // The arithmetic shift floors negative products, as floorShift20 does. For example, p = 10,
      // q = 4, c = 2 gives k = 8 and T = 2^20, so (6 * 2^20) >> 20 = 6 sixteenths past 16 (d0 + v
      // - 1).
      const __m128i k = _mm_sub_epi32(_mm_max_epi32(p, q), c);
      const __m128i t = reciprocal(k);
      const __m128i delta = _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(p, q), t), 20);
      out = _mm_add_epi32(_mm_add_epi32(base, _mm_slli_epi32(_mm_sub_epi32(v, one), 4)), delta);
    } else {
      // Where p equals q the lane takes the subtraction, and its delta is 0 because |p - q| is 0.
      const __m128i pGreater = _mm_cmpgt_epi32(p, q);
      const __m128i k = select(pGreater, _mm_sub_epi32(p, c), _mm_sub_epi32(q, c));
      const __m128i difference = _mm_abs_epi32(_mm_sub_epi32(p, q));
      const __m128i t = reciprocal(k);
      // The logical shift of |p - q| then a sign makes the result truncate toward zero, as the
      // scalar form does.
      const __m128i delta = _mm_srli_epi32(_mm_mullo_epi32(difference, t), 20);
      const __m128i centre = _mm_add_epi32(base, _mm_slli_epi32(v, 4));
      out = select(pGreater, _mm_add_epi32(centre, delta), _mm_sub_epi32(centre, delta));
    }

    // The validations, from the last to the first, each overriding the later.
    const __m128i notProper =
        _mm_or_si128(_mm_cmpeq_epi32(q, unmatched), _mm_or_si128(_mm_cmpgt_epi32(c, p), _mm_cmpgt_epi32(c, q)));
    out = select(notProper, subpixelCode, out);
    const __m128i low = textureLayout ? _mm_cmpgt_epi32(_mm_set1_epi32(2), v) : _mm_cmpeq_epi32(v, zero);
    out = select(low, subpixelCode, out);
    // At d0 = 0 the position-0 slot gives 0, overriding the low-slot code just set.
    if (zeroDisparity)
      out = select(_mm_cmpeq_epi32(v, zeroSlot), zero, out);
    // Lanes with v >= lastSlot take the subpixel code.
    out = select(_mm_cmpgt_epi32(lastSlot, v), out, subpixelCode);
    if (row.inverse) {
      // The lane mask keeps the gather below from reading inverse entries for lanes past count.
      __m128i tested = _mm_andnot_si128(_mm_cmpgt_epi32(v, largestBackForth), lanes);
      if (textureLayout)
        tested = _mm_and_si128(tested, _mm_cmpgt_epi32(v, zero));
      // The inverse result at i + v (i + v - 1 in the texture layout), read
      // only for the tested lanes.
      alignas(16) int offsets[4], inverse[4] = {};
      _mm_store_si128(reinterpret_cast<__m128i*>(offsets), v);
      // One bit per 32-bit lane, from its sign bit.
      const int testedLanes = _mm_movemask_ps(_mm_castsi128_ps(tested));
      for (int l = 0; l < 4; ++l)
        if (testedLanes & (1 << l))
          inverse[l] = row.inverse[i + l + offsets[l] - slotOfPosition];
      const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(inverse));
      const __m128i fails = _mm_and_si128(tested, _mm_cmpgt_epi32(_mm_abs_epi32(_mm_sub_epi32(v, w)), one));
      out = select(fails, backForthCode, out);
    }
    if (row.runnerUp) {
      // Rejected when runner-up < 0xFFFF and runner-up <= c + floor(c q / 256).
      const __m128i runnerUp = load(row.runnerUp);
      const __m128i limit = _mm_add_epi32(c, _mm_srli_epi32(_mm_mullo_epi32(c, uniqueQ8), 8));
      // The runner-up must not exceed the limit and must be below 0xFFFF.
      __m128i rejects = _mm_andnot_si128(_mm_cmpgt_epi32(runnerUp, limit), _mm_cmpgt_epi32(unmatched, runnerUp));
      if (textureLayout)
        rejects = _mm_and_si128(rejects, _mm_cmpgt_epi32(v, zero));
      out = select(rejects, uniqueCode, out);
    }
    if (textureLayout) {
      const __m128i x0 = load(row.texture);
      // These are the scalar form's tests 16 x0 < textureValue and c > 16 x0.
      const __m128i untextured =
          _mm_or_si128(_mm_cmpgt_epi32(textureUnits, x0), _mm_cmpgt_epi32(c, _mm_slli_epi32(x0, 4)));
      out = select(untextured, textureCode, out);
    }
    // The low halves of the four lanes, as the scalar form's 16-bit values.
    const __m128i values = _mm_shuffle_epi8(out, lowHalves);
    // A partial step copies only `left` values, so nothing is written past row.out[count - 1].
    if (left >= 4) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(row.out + i), values);
    } else {
      alignas(16) unsigned short tail[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail), values);
      std::memcpy(row.out + i, tail, static_cast<size_t>(left) * sizeof(unsigned short));
    }
  }
}

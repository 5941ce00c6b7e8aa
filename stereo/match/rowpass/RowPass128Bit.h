// Row pass of the correlation core in 128-bit registers, for the levels
// below AVX2: the same pass as the AVX2 one (column sums over the window's
// rows, the horizontal window slid over them, both searches on the window
// sums), 8 offsets per register, up to 32 registers. Same results as the
// stored-row path.
//
// Included by RowPassSse2.cpp, RowPassSse41.cpp and RowPassAvx.cpp only, each
// compiled for its instruction set: kSse41 picks the SSE4.1 (and SSSE3)
// instructions, and the other branch is never instantiated there. Without
// SSE4.1 there is no unsigned 16-bit minimum, so the searches compare sums
// with their top bit flipped (x ^ 0x8000 orders as signed exactly as x does
// unsigned).
#ifndef STELOX_MATCH_ROWPASS_ROWPASS128BIT_H
#define STELOX_MATCH_ROWPASS_ROWPASS128BIT_H

#include "match/rowpass/RowPass.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int kLanes = 8;

inline __m128i allOnes()
{
  return _mm_set1_epi32(-1);
}

inline __m128i laneIndex()
{
  return _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
}

// |a - b| of 16 bytes.
inline __m128i absoluteDifference(__m128i a, __m128i b)
{
  return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Lanes 1 .. 7 of `low` followed by lane 0 of `high`.
template <bool kSse41>
inline __m128i shiftDown(__m128i low, __m128i high)
{
  if constexpr (kSse41)
    return _mm_alignr_epi8(high, low, 2);
  else
    return _mm_or_si128(_mm_srli_si128(low, 2), _mm_slli_si128(high, 14));
}

// Sums as the searches compare them, and their minimum.
template <bool kSse41>
inline __m128i searchForm(__m128i sums)
{
  if constexpr (kSse41)
    return sums;
  else
    return _mm_xor_si128(sums, _mm_set1_epi16(static_cast<short>(0x8000)));
}

template <bool kSse41>
inline __m128i searchMin(__m128i a, __m128i b)
{
  if constexpr (kSse41)
    return _mm_min_epu16(a, b);
  else
    return _mm_min_epi16(a, b);
}

// 0xFFFF in search form.
template <bool kSse41>
inline __m128i searchOnes()
{
  return searchForm<kSse41>(_mm_set1_epi32(-1));
}

// The smallest of the 8 lanes (search form in) as a sum.
template <bool kSse41>
inline int smallestSum(__m128i v)
{
  if constexpr (kSse41) {
    return _mm_cvtsi128_si32(_mm_minpos_epu16(v)) & 0xFFFF;
  } else {
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_epi16(v, _mm_shufflelo_epi16(_mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
    return (_mm_cvtsi128_si32(v) ^ 0x8000) & 0xFFFF;
  }
}

// Lanes of `taken` where the mask is set, of `kept` elsewhere.
template <bool kSse41>
inline __m128i select(__m128i mask, __m128i taken, __m128i kept)
{
  if constexpr (kSse41)
    return _mm_blendv_epi8(kept, taken, mask);
  else
    return _mm_or_si128(_mm_and_si128(mask, taken), _mm_andnot_si128(mask, kept));
}

// All ones in lanes l < n.
inline __m128i lanesBelow(int n)
{
  return _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(std::max(std::min(n, kLanes), 0))), laneIndex());
}

inline __m128i load(const void* at)
{
  return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// Texture measure of row r, as in the AVX2 pass.
void textureRow(const RowPassBand& band, const uint8_t* newA, const uint8_t* oldA, bool leaving, bool windowComplete,
                unsigned short* texture)
{
  const BandSetup& setup = band.setup;
  uint16_t* columns = band.textureColumns;
  const __m128i level = _mm_set1_epi8(static_cast<char>(128));
  const __m128i zero = _mm_setzero_si128();
  int j = 0;
  for (; j + 16 <= setup.ca; j += 16) {
    const __m128i entering = absoluteDifference(load(newA + j), level);
    const __m128i leavingBytes = leaving ? absoluteDifference(load(oldA + j), level) : zero;
    __m128i* at = reinterpret_cast<__m128i*>(columns + j);
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(entering, zero), _mm_unpacklo_epi8(leavingBytes, zero));
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(entering, zero), _mm_unpackhi_epi8(leavingBytes, zero));
    _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), low));
    _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), high));
  }
  for (; j < setup.ca; ++j) {
    int change = std::abs(newA[j] - 128);
    if (leaving)
      change -= std::abs(oldA[j] - 128);
    columns[j] = static_cast<uint16_t>(columns[j] + change);
  }
  if (!windowComplete)
    return;
  const int m = setup.m;
  for (int x = 0; x < setup.count; x += kLanes) {
    __m128i sum = _mm_set1_epi16(1);
    for (int t = 0; t < m; ++t)
      sum = _mm_add_epi16(sum, load(columns + x + t));
    const __m128i computed = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(band.textureLimit - x)), laneIndex());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(texture + x), _mm_or_si128(sum, _mm_andnot_si128(computed, allOnes())));
  }
}

// GCC unrolls a loop completely only up to 16 iterations; the register
// arrays of a pass with more registers (up to 32 here) then live in memory,
// which made 18 registers slower than 16 by half. Every loop over the
// registers is therefore unrolled whole.
#define STELOX_EACH_REGISTER _Pragma("GCC unroll 32")

// NV registers of offsets 0 .. 8 NV - 1; with kExtra one offset more, 8 NV,
// kept in scalar registers beside them (a range of 8 NV + 1 offsets, such as
// 0 .. 64, then needs no further pair of registers mostly empty).
template <bool kSse41, int NV, bool kExtra>
void runBand(const RowPassBand& band)
{
  // Registers come in pairs: one 16-byte load of B feeds two of them.
  static_assert(NV % 2 == 0, "pairs of registers");
  const BandSetup& setup = band.setup;
  const Image<unsigned char>& A = *setup.a;
  const Image<unsigned char>& B = *setup.b;
  const int m = setup.m;
  const int rows = setup.rows, cb = setup.cb;
  const int count = setup.count;
  const bool textureLayout = setup.texture;
  const RowPassStart start = rowPassStart(band);
  const bool backForth = start.backForth;
  const int shift = setup.shift;
  const int inverseOffsets = band.inverseOffsets;
  const unsigned short firstSlot = static_cast<unsigned short>(shift);

  uint16_t* columns = band.columns;
  // The extra offset's column sums follow the registers' (the driver's
  // column memory holds a whole pair of registers more).
  constexpr int extra = kLanes * NV;
  ExtraOffsetSums extraSums = extraOffsetSums(band, extra, kExtra);
  const bool extraInverse = kExtra && extra < inverseOffsets;
  const size_t rowLength = static_cast<size_t>(band.rowLength);
  unsigned short* inverse = band.inverse;
  const size_t positions = start.positions;
  RowFinish finish = start.finish;

  // Per register k: the pixel count of each offset, the slot of each lane
  // (8 k + lane + shift) and which lanes stay out of the inverse search.
  __m128i limits[NV], slotIndex[NV], inverseOutside[NV];
  STELOX_EACH_REGISTER
  for (int k = 0; k < NV; ++k) {
    limits[k] = load(band.offsetLimit + kLanes * k);
    slotIndex[k] = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(kLanes * k + shift)), laneIndex());
    inverseOutside[k] = _mm_andnot_si128(lanesBelow(inverseOffsets - kLanes * k), allOnes());
  }
  const int fullPixels = start.fullPixels;
  // Lanes past the last offset, per register. Only the last two registers
  // have any: the pass runs with the fewest even number of registers that
  // hold the offsets, and the inverse search covers every offset but the
  // forward search's last.
  __m128i forwardOutside[NV];
  STELOX_EACH_REGISTER
  for (int k = 0; k < NV; ++k)
    forwardOutside[k] = _mm_andnot_si128(lanesBelow(band.offsets - kLanes * k), allOnes());
  auto forwardLanes = [&](int k, __m128i sums) { return k >= NV - 2 ? _mm_or_si128(sums, forwardOutside[k]) : sums; };
  const __m128i ones = allOnes();
  const __m128i flippedOnes = searchOnes<kSse41>();

  // The window sums of the last two pixels, kept as in the AVX2 pass (twice
  // in a row with uniqueness validation), in search form: the runner-up then
  // takes them as they are.
  const uint16_t flip = kSse41 ? 0 : 0x8000;
  constexpr int keptLength = kLanes * (NV + 1);
  alignas(16) uint16_t kept[2][kLanes + 2 * keptLength];
  std::fill_n(&kept[0][0], 2 * (kLanes + 2 * keptLength), static_cast<uint16_t>(0xFFFF ^ flip));
  const bool keepTwice = finish.runnerUp != nullptr;
  const __m128i neighbourLanes = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
  auto recordForward = [&](int x, int smallest) {
    const uint16_t* score = kept[x & 1] + kLanes;
    // The lowest offset holding the smallest sum.
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(smallest ^ flip));
    int offset = kExtra ? extra : 0;  // the extra offset when no register holds it
    STELOX_EACH_REGISTER
    for (int k = 0; k < NV; ++k) {
      const int equal = _mm_movemask_epi8(_mm_cmpeq_epi16(load(score + kLanes * k), wanted));
      if (equal) {
        offset = kLanes * k + __builtin_ctz(static_cast<unsigned>(equal)) / 2;
        break;
      }
    }
    recordForwardWinner(finish, x, textureLayout, static_cast<unsigned>(smallest), offset, shift);
    finish.before[x] = static_cast<unsigned short>(score[offset - 1] ^ flip);
    finish.after[x] = static_cast<unsigned short>(score[offset + 1] ^ flip);
    if (finish.runnerUp) {
      // The smallest sum outside the best offset and its neighbours.
      const uint16_t* from = score + offset - 1;
      __m128i least = searchForm<kSse41>(_mm_or_si128(searchForm<kSse41>(load(from)), neighbourLanes));
      STELOX_EACH_REGISTER
      for (int k = 1; k <= NV; ++k)
        least = searchMin<kSse41>(least, load(from + kLanes * k));
      finish.runnerUp[x] = static_cast<unsigned short>(smallestSum<kSse41>(least));
    }
  };

  for (int r = 0; r < rows; ++r) {
    uint8_t* newB = band.copiesB + rowLength * (r % (m + 1));
    std::memcpy(newB, B[r].data(), static_cast<size_t>(cb));
    const bool leaving = r >= m;
    const uint8_t* oldB = leaving ? band.copiesB + rowLength * ((r - m) % (m + 1)) : band.zeroRow;
    const uint8_t* newA = A[r].data();
    const uint8_t* oldA = leaving ? A[r - m].data() : band.zeroRow;

    // Adds the entering row's differences of column j to its sums, minus the
    // leaving row's; `sum` receives the new column sums.
    auto updateColumn = [&](int j, __m128i* sum) {
      if (kExtra)
        extraSums.updateColumn(j, newB + extra, newA, oldB + extra, oldA);
      const __m128i a = _mm_set1_epi8(static_cast<char>(newA[j]));
      const __m128i aOld = _mm_set1_epi8(static_cast<char>(oldA[j]));
      const __m128i zero = _mm_setzero_si128();
      __m128i* column = reinterpret_cast<__m128i*>(columns + static_cast<size_t>(j) * NV * kLanes);
      STELOX_EACH_REGISTER
      for (int k = 0; k < NV; k += 2) {
        const __m128i entering = absoluteDifference(load(newB + j + kLanes * k), a);
        const __m128i leavingBytes = absoluteDifference(load(oldB + j + kLanes * k), aOld);
        const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(entering, zero), _mm_unpacklo_epi8(leavingBytes, zero));
        const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(entering, zero), _mm_unpackhi_epi8(leavingBytes, zero));
        sum[k] = _mm_add_epi16(_mm_load_si128(column + k), low);
        sum[k + 1] = _mm_add_epi16(_mm_load_si128(column + k + 1), high);
        _mm_store_si128(column + k, sum[k]);
        _mm_store_si128(column + k + 1, sum[k + 1]);
      }
    };

    if (textureLayout)
      textureRow(band, newA, oldA, leaving, r >= m - 1, finish.texture);

    if (r < m - 1) {
      __m128i sum[NV];
      for (int j = 0; j < setup.ca; ++j)
        updateColumn(j, sum);
      continue;
    }

    // The inverse search keeps its sums in search form.
    __m128i window[NV], sum[NV], best[NV], bestSlot[NV];
    STELOX_EACH_REGISTER
    for (int k = 0; k < NV; ++k) {
      window[k] = _mm_set1_epi16(1);
      best[k] = flippedOnes;
      bestSlot[k] = _mm_setzero_si128();
    }
    extraSums.startRow();
    for (int j = 0; j < m - 1; ++j) {
      updateColumn(j, sum);
      STELOX_EACH_REGISTER
      for (int k = 0; k < NV; ++k)
        window[k] = _mm_add_epi16(window[k], sum[k]);
      extraSums.addColumn();
    }
    // The extra offset's inverse candidate of the previous pixel (in search
    // form): the position it reaches enters the last register's top lane
    // next.
    const int unmatched = _mm_cvtsi128_si32(flippedOnes) & 0xFFFF;
    int extraBest = unmatched, extraSlot = 0xFFFF;

    int pendingSmallest = 0;
    for (int x = 0; x < count; ++x) {
      updateColumn(x + m - 1, sum);
      const uint16_t extraScore = kExtra ? extraSums.score(x) : 0;
      __m128i score[NV];
      const __m128i* leavingColumn = reinterpret_cast<const __m128i*>(columns + static_cast<size_t>(x) * NV * kLanes);
      STELOX_EACH_REGISTER
      for (int k = 0; k < NV; ++k) {
        window[k] = _mm_add_epi16(window[k], sum[k]);
        score[k] = window[k];
        window[k] = _mm_sub_epi16(window[k], _mm_load_si128(leavingColumn + k));
      }
      if (x >= fullPixels) {
        // Offsets whose windows would leave B read as 0xFFFF from here on.
        const __m128i pixel = _mm_set1_epi16(static_cast<short>(x));
        STELOX_EACH_REGISTER
        for (int k = 0; k < NV; ++k)
          score[k] = _mm_or_si128(score[k], _mm_andnot_si128(_mm_cmpgt_epi16(limits[k], pixel), ones));
      }
      // Forward minimum over the offsets; which offset holds it is found one
      // pixel late, when the minimum is long known.
      __m128i* keptRow = reinterpret_cast<__m128i*>(kept[x & 1] + kLanes);
      __m128i least = flippedOnes;
      STELOX_EACH_REGISTER
      for (int k = 0; k < NV; ++k) {
        const __m128i forward = searchForm<kSse41>(forwardLanes(k, score[k]));
        _mm_store_si128(keptRow + k, forward);
        if (keepTwice)
          _mm_store_si128(keptRow + (NV + 1) + k, forward);
        least = searchMin<kSse41>(least, forward);
      }
      if (kExtra) {
        kept[x & 1][kLanes + extra] = static_cast<uint16_t>(extraScore ^ flip);
        kept[x & 1][kLanes + keptLength + extra] = static_cast<uint16_t>(extraScore ^ flip);
      }
      if (x > 0)
        recordForward(x - 1, pendingSmallest);
      pendingSmallest = smallestSum<kSse41>(least);
      if (kExtra)
        pendingSmallest = std::min<int>(pendingSmallest, extraScore);

      if (backForth) {
        // Inverse search: lane l of best holds B position x + l. Candidates
        // arrive with falling offsets, so "not greater replaces" keeps the
        // smaller offset on ties; position x is complete after pixel x.
        // Lanes out of the search offer 0xFFFF: whatever slot they keep is
        // replaced by the first lane in the search the position reaches
        // (offset 0 at the latest), or ends as 0xFFFF on the first slot.
        const __m128i aboveBest = kExtra ? _mm_cvtsi32_si128(extraBest) : flippedOnes;
        const __m128i aboveSlot = kExtra ? _mm_cvtsi32_si128(extraSlot) : ones;
        STELOX_EACH_REGISTER
        for (int k = 0; k < NV; ++k) {
          const __m128i shifted = shiftDown<kSse41>(best[k], k + 1 < NV ? best[k + 1] : aboveBest);
          const __m128i shiftedSlot = shiftDown<kSse41>(bestSlot[k], k + 1 < NV ? bestSlot[k + 1] : aboveSlot);
          const __m128i candidate =
              searchForm<kSse41>(k >= NV - 2 ? _mm_or_si128(score[k], inverseOutside[k]) : score[k]);
          best[k] = searchMin<kSse41>(shifted, candidate);
          bestSlot[k] = select<kSse41>(_mm_cmpeq_epi16(best[k], candidate), slotIndex[k], shiftedSlot);
        }
        inverse[x] = static_cast<unsigned short>(_mm_cvtsi128_si32(bestSlot[0]) & 0xFFFF);
        if (kExtra) {
          extraBest = extraInverse ? (kSse41 ? extraScore : extraScore ^ 0x8000) : unmatched;
          extraSlot = extraInverse ? extra + shift : 0xFFFF;
        }
      }
    }
    recordForward(count - 1, pendingSmallest);

    if (backForth) {
      // Positions past the last pixel: a position still at 0xFFFF ends on
      // the first slot.
      // (The extra offset's position there never had a candidate.)
      alignas(16) uint16_t values[kLanes * (NV + 1)], slots[kLanes * (NV + 1)];
      const __m128i aboveBest = kExtra ? _mm_cvtsi32_si128(extraBest) : flippedOnes;
      const __m128i aboveSlot = kExtra ? _mm_cvtsi32_si128(extraSlot) : ones;
      STELOX_EACH_REGISTER
      for (int k = 0; k < NV; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(values + kLanes * k),
                        shiftDown<kSse41>(best[k], k + 1 < NV ? best[k + 1] : aboveBest));
        _mm_store_si128(reinterpret_cast<__m128i*>(slots + kLanes * k),
                        shiftDown<kSse41>(bestSlot[k], k + 1 < NV ? bestSlot[k + 1] : aboveSlot));
      }
      values[kLanes * NV] = static_cast<uint16_t>(unmatched);
      for (int l = 0; l < inverseOffsets; ++l)
        inverse[count + l] = values[l] == unmatched ? firstSlot : slots[l];
      std::fill(inverse + count + inverseOffsets, inverse + positions, firstSlot);
    }

    finish.out = (*setup.d)[r - (m - 1)].data();
    if constexpr (kSse41)
      finishRowSse41(finish, textureLayout);
    else
      finishRowScalar(finish, textureLayout);
  }
}

template <bool kSse41, bool kExtra, int... Pairs>
void runPairs(const RowPassBand& band, int pairs, std::integer_sequence<int, Pairs...>)
{
  // One instantiation per even register count.
  static_cast<void>(((pairs == Pairs + 1 ? (runBand<kSse41, 2 * (Pairs + 1), kExtra>(band), true) : false) || ...));
}

template <bool kSse41>
void runRowPass128Bit(const RowPassBand& band)
{
  constexpr int kMostPairs = kRowPassMaxOffsets / (2 * kLanes);
  // A range one offset past whole pairs of registers keeps that offset apart.
  const int pairLanes = 2 * kLanes;
  if (band.offsets > pairLanes && band.offsets % pairLanes == 1)
    runPairs<kSse41, true>(band, band.offsets / pairLanes, std::make_integer_sequence<int, kMostPairs>{});
  else
    runPairs<kSse41, false>(band, std::min((band.offsets + pairLanes - 1) / pairLanes, kMostPairs),
                            std::make_integer_sequence<int, kMostPairs>{});
}

#undef STELOX_EACH_REGISTER

}  // namespace

#endif

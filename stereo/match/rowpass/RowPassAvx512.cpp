// AVX-512BW row pass of the correlation core. Same results as the stored-row
// path with the AVX2-level searches.
//
// Per band the pass keeps, for every column j and offset o, the 16-bit sum of
// |A[y][j] - B[y][j + o]| over the window's rows y; moving down one row adds
// the entering row's difference and subtracts the leaving row's, both formed
// again from the image rows. All sums wrap modulo 65536, as the stored scores
// do. Sliding the horizontal window over those column sums gives each pixel's
// 1 + window SAD in registers (32 offsets per register), where the forward
// minimum and the inverse search read them without storing a score row.
#include "match/rowpass/RowPass.h"

// GCC 12 reports the deliberately undefined start value inside many AVX-512
// intrinsics as possibly uninitialised once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLanes = 32;

struct alignas(64) Lanes32 {
  uint16_t lane[kLanes];
};

// The lanes of a pair of registers outside three neighbouring offsets, whose
// first offset lies `lane` lanes from the pair's lane 0 (-2 .. 63 touch the
// pair; the offsets of up to eight registers give lanes from -1 - 192 to 254).
struct OutsideNeighbourLanes {
  static constexpr int kBias = kRowPassMaxOffsets - 2 * kLanes + 4;
  uint64_t masks[kBias + kRowPassMaxOffsets] = {};
  constexpr OutsideNeighbourLanes()
  {
    for (int i = 0; i < kBias + kRowPassMaxOffsets; ++i) {
      masks[i] = ~uint64_t{0};
      for (int lane = i - kBias; lane < i - kBias + 3; ++lane)
        if (lane >= 0 && lane < 2 * kLanes)
          masks[i] &= ~(uint64_t{1} << lane);
    }
  }
  uint64_t of(int lane) const { return masks[lane + kBias]; }
};
constexpr OutsideNeighbourLanes kOutsideNeighbourLanes;

inline __m512i allOnes()
{
  return _mm512_set1_epi32(-1);
}

// Index vector of the one-lane shift towards lane 0 across two registers.
inline __m512i shiftDownIndex()
{
  alignas(64) uint16_t index[kLanes];
  for (int i = 0; i < kLanes; ++i)
    index[i] = static_cast<uint16_t>(i + 1);
  return _mm512_load_si512(index);
}

inline __mmask32 lanesBelow(int n)
{
  if (n <= 0)
    return 0;
  return n >= kLanes ? ~__mmask32(0) : (__mmask32(1) << n) - 1;
}

// Unsigned 32-bit minimum of the 16 lanes, in every lane of the result.
inline __m128i smallestKey(__m512i v)
{
  const __m256i half = _mm256_min_epu32(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
  __m128i quarter = _mm_min_epu32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  quarter = _mm_min_epu32(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_min_epu32(quarter, _mm_shuffle_epi32(quarter, _MM_SHUFFLE(2, 3, 0, 1)));
}

// NV registers of offsets 0 .. 32 NV - 1; with kExtra one offset more,
// 32 NV, kept in scalar registers beside them (a range of 32 NV + 1 offsets,
// such as 0 .. 64, then needs no further register mostly empty).
template <int NV, bool kExtra>
void runBand(const RowPassBand& band)
{
  const BandSetup& setup = band.setup;
  const Image<unsigned char>& A = *setup.a;
  const Image<unsigned char>& B = *setup.b;
  const int m = setup.m;
  const int rows = setup.rows, ca = setup.ca, cb = setup.cb;
  const int count = setup.count;
  const bool textureLayout = setup.texture;
  const bool backForth = setup.backForth;
  const int shift = setup.shift;
  const int inverseOffsets = band.inverseOffsets;
  const unsigned short firstSlot = static_cast<unsigned short>(shift);

  // Column sums, and the rows of B whose differences enter and leave them:
  // row y lives in copy y mod (M + 1), padded with zeros so that the last
  // register of a column reads inside the copy. Rows above the band are zero
  // in A and B, so they add nothing.
  Lanes32* columns = reinterpret_cast<Lanes32*>(band.columns);
  // The extra offset's column sums follow the registers' (the driver's
  // column memory holds a whole register more).
  constexpr int extra = kLanes * NV;
  ExtraOffsetSums extraSums{band.columns + static_cast<size_t>(ca) * NV * kLanes,
                            kExtra ? band.offsetLimit[extra] : 0u};
  const bool extraInverse = kExtra && extra < inverseOffsets;
  uint8_t* copiesB = band.copiesB;
  const size_t rowLength = static_cast<size_t>(band.rowLength);
  uint16_t* textureColumns = band.textureColumns;

  // Records of the row (padded for whole-register access) and the inverse
  // result over every B position the finisher can ask for.
  unsigned short* inverse = band.inverse;
  const size_t positions = static_cast<size_t>(count) + setup.n + 2 * kLanes;
  RowFinish finish = setup.finish;
  finish.useRecords(band.records, static_cast<size_t>(band.recordLength));
  finish.inverse = backForth ? inverse : nullptr;
  finish.runnerUp = band.runnerUp;
  finish.scores = nullptr;

  __m512i limits[NV], slotIndex[NV], offsetIndex[NV];
  __mmask32 inverseLanes[NV];
  int fullPixels = count;
  // Per register k: the pixel count of each offset, the slot of each lane
  // (32 k + lane + shift) and its offset (32 k + lane).
  for (int k = 0; k < NV; ++k) {
    limits[k] = _mm512_loadu_si512(band.offsetLimit + kLanes * k);
    slotIndex[k] = _mm512_add_epi16(
        _mm512_set1_epi16(static_cast<short>(kLanes * k + shift)),
        _mm512_setr_epi32(0x10000, 0x30002, 0x50004, 0x70006, 0x90008, 0xB000A, 0xD000C, 0xF000E, 0x110010, 0x130012,
                          0x150014, 0x170016, 0x190018, 0x1B001A, 0x1D001C, 0x1F001E));
    inverseLanes[k] = lanesBelow(inverseOffsets - kLanes * k);
    offsetIndex[k] = _mm512_sub_epi16(slotIndex[k], _mm512_set1_epi16(static_cast<short>(shift)));
  }
  for (int o = 0; o < band.offsets; ++o)
    fullPixels = std::min<int>(fullPixels, band.offsetLimit[o]);
  const __mmask32 lastForwardLanes = lanesBelow(band.offsets - kLanes * (NV - 1));
  const __m512i shiftDown = shiftDownIndex();
  const __m512i ones = allOnes();

  // The rest of the forward search of pixel x from its smallest key: the
  // texture slot's turn, the sums beside the minimum and the runner-up. From
  // two registers of sums on, or with the runner-up, it runs one pixel late,
  // when the key is long known, so that its chain does not hold up the next
  // pixels (BM_CorrelationVsStereoBMOneThread/480/640/64, two registers: 6 %
  // faster late on an AMD EPYC with AVX-512).
  const bool lateRecords = NV >= 2 || band.runnerUp != nullptr;
  const __m128i uniqueQ8 = _mm_set1_epi32(static_cast<int>(finish.uniqueQ8));
  auto recordForward = [&](int x, __m128i keys, const __m512i* score, unsigned extraScore) {
    const unsigned key = static_cast<unsigned>(_mm_cvtsi128_si32(keys));
    const int smallest = static_cast<int>(key >> 16);
    const int offset = static_cast<int>(key & 0xFFFF);
    recordForwardWinner(finish, x, textureLayout, static_cast<unsigned>(smallest), offset, shift);
    // The sums beside the minimum: lane 0 takes offset - 1, lane 1 offset +
    // 1, each from the pair of registers holding it (the permutes read the
    // low index bits; offset - 1 = -1 gives a value the finisher never uses).
    const __m512i around = _mm512_set1_epi32(
        static_cast<int>((static_cast<unsigned>(offset + 1) << 16) | (static_cast<unsigned>(offset - 1) & 0xFFFF)));
    __m512i neighbours = NV == 1 ? _mm512_permutexvar_epi16(around, score[0])
                                 : _mm512_permutex2var_epi16(score[0], around, score[NV > 1]);
    for (int p = 1; 2 * p < NV; ++p) {
      // Pair p of registers holds offsets from 64 p on (an odd last register
      // pairs with itself); a lane whose offset lies there takes it.
      const __m512i upper = _mm512_permutex2var_epi16(score[2 * p], around, score[std::min(2 * p + 1, NV - 1)]);
      const int pairStart = 2 * kLanes * p;
      const __mmask32 fromUpper = (offset - 1 >= pairStart ? 1u : 0u) | (offset + 1 >= pairStart ? 2u : 0u);
      neighbours = _mm512_mask_blend_epi16(fromUpper, neighbours, upper);
    }
    const unsigned pair = static_cast<unsigned>(_mm_cvtsi128_si32(_mm512_castsi512_si128(neighbours)));
    finish.before[x] = static_cast<unsigned short>(pair & 0xFFFF);
    finish.after[x] = static_cast<unsigned short>(kExtra && offset + 1 == extra ? extraScore : pair >> 16);
    if (finish.runnerUp) {
      // The finisher only asks whether the runner-up is below 0xFFFF and at
      // most the limit c + floor(c q / 256): whether some sum outside the best
      // offset, its neighbours and the lanes past the last offset is below
      // min(limit + 1, 0xFFFF). 0 stands for such a runner-up, 0xFFFF for
      // none. (Where the texture slot wins, the finisher skips the test.)
      // The bound comes from the key's vector, not through a scalar
      // register and a broadcast, which took up to 12 % of the core on an
      // AMD EPYC.
      const __m128i best = _mm_srli_epi32(keys, 16);
      const __m128i limit = _mm_add_epi32(best, _mm_srli_epi64(_mm_mul_epu32(best, uniqueQ8), 8));
      const __m128i below = _mm_min_epu32(_mm_add_epi32(limit, _mm_set1_epi32(1)), _mm_set1_epi32(0xFFFF));
      const __m512i bound = _mm512_broadcastw_epi16(below);
      uint64_t rivals = 0;
      for (int p = 0; 2 * p < NV; ++p) {
        // The pair's lanes below the bound, with the best offset and its
        // neighbours taken out by a table rather than branches (the offset
        // changes from pixel to pixel).
        const auto below32 = [&](int k) {
          return k == NV - 1 ? _mm512_mask_cmplt_epu16_mask(lastForwardLanes, score[k], bound)
                             : _mm512_cmplt_epu16_mask(score[k], bound);
        };
        uint64_t lanes = below32(2 * p);
        if (2 * p + 1 < NV)
          lanes |= uint64_t{below32(2 * p + 1)} << kLanes;
        rivals |= lanes & kOutsideNeighbourLanes.of(offset - 1 - 2 * kLanes * p);
      }
      const unsigned extraRival =
          kExtra ? unsigned(offset + 1 < extra) & unsigned(extraScore < static_cast<unsigned>(_mm_cvtsi128_si32(below)))
                 : 0u;
      // Branch-free: whether a rival exists is as good as random.
      finish.runnerUp[x] = static_cast<unsigned short>(0u - (unsigned(rivals == 0) & (extraRival ^ 1u)));
    }
  };

  for (int r = 0; r < rows; ++r) {
    uint8_t* newB = copiesB + rowLength * (r % (m + 1));
    std::memcpy(newB, B[r].data(), static_cast<size_t>(cb));
    const bool leaving = r >= m;
    const uint8_t* oldB = leaving ? copiesB + rowLength * ((r - m) % (m + 1)) : band.zeroRow;
    const uint8_t* newA = A[r].data();
    const uint8_t* oldA = leaving ? A[r - m].data() : band.zeroRow;

    // Adds the entering row's differences of column j to its sums, minus the
    // leaving row's; `sum` receives the new column sums.
    auto updateColumn = [&](int j, __m512i* sum) {
      if (kExtra)
        extraSums.updateColumn(j, newB + extra, newA, oldB + extra, oldA);
      const __m512i a = _mm512_set1_epi16(newA[j]);
      const __m512i aOld = _mm512_set1_epi16(oldA[j]);
      Lanes32* column = columns + static_cast<size_t>(j) * NV;
      for (int k = 0; k < NV; ++k) {
        const __m512i b =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(newB + j + kLanes * k)));
        const __m512i bOld =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(oldB + j + kLanes * k)));
        const __m512i change =
            _mm512_sub_epi16(_mm512_abs_epi16(_mm512_sub_epi16(b, a)), _mm512_abs_epi16(_mm512_sub_epi16(bOld, aOld)));
        sum[k] = _mm512_add_epi16(_mm512_load_si512(column + k), change);
        _mm512_store_si512(column + k, sum[k]);
      }
    };

    if (textureLayout) {
      // Texture measure: column sums of |A - 128|, the same sliding window.
      const __m512i level = _mm512_set1_epi16(128);
      for (int j = 0; j < ca; j += kLanes) {
        const __mmask64 bytes = ca - j >= kLanes ? 0xFFFFFFFFull : (1ull << (ca - j)) - 1;
        uint16_t* at = textureColumns + j;
        __m512i sum = _mm512_loadu_si512(at);
        const __m512i a = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_loadu_epi8(bytes, newA + j)));
        sum = _mm512_add_epi16(sum, _mm512_abs_epi16(_mm512_sub_epi16(a, level)));
        if (leaving) {
          const __m512i aOld = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_loadu_epi8(bytes, oldA + j)));
          sum = _mm512_sub_epi16(sum, _mm512_abs_epi16(_mm512_sub_epi16(aOld, level)));
        }
        _mm512_mask_storeu_epi16(at, static_cast<__mmask32>(bytes), sum);
      }
    }

    if (r < m - 1) {
      __m512i sum[NV];
      for (int j = 0; j < ca; ++j)
        updateColumn(j, sum);
      continue;
    }

    if (textureLayout) {
      const __m512i textureLimit = _mm512_set1_epi16(static_cast<short>(band.textureLimit));
      const __m512i slotOfLane = slotIndex[0];  // lane + 1 in the texture layout
      for (int x = 0; x < count; x += kLanes) {
        __m512i sum = _mm512_set1_epi16(1);
        for (int t = 0; t < m; ++t)
          sum = _mm512_add_epi16(sum, _mm512_loadu_si512(textureColumns + x + t));
        // Pixel x + lane computes its texture slot while x + lane < limit,
        // i.e. lane + 1 <= limit - x.
        const __mmask32 computed = _mm512_cmple_epi16_mask(
            slotOfLane, _mm512_sub_epi16(textureLimit, _mm512_set1_epi16(static_cast<short>(x))));
        _mm512_storeu_si512(finish.texture + x, _mm512_mask_mov_epi16(ones, computed, sum));
      }
    }

    __m512i window[NV], sum[NV], best[NV], bestSlot[NV];
    for (int k = 0; k < NV; ++k) {
      window[k] = _mm512_set1_epi16(1);
      best[k] = ones;
      bestSlot[k] = _mm512_setzero_si512();
    }
    extraSums.startRow();
    for (int j = 0; j < m - 1; ++j) {
      updateColumn(j, sum);
      for (int k = 0; k < NV; ++k)
        window[k] = _mm512_add_epi16(window[k], sum[k]);
      extraSums.addColumn();
    }
    // The extra offset's inverse candidate of the previous pixel: the
    // position it reaches enters the last register's top lane next.
    uint16_t extraBest = 0xFFFF, extraSlot = 0xFFFF;

    __m512i pendingScore[NV];
    __m128i pendingKey = _mm_setzero_si128();
    unsigned pendingExtra = 0;
    for (int x = 0; x < count; ++x) {
      updateColumn(x + m - 1, sum);
      const uint16_t extraScore = kExtra ? extraSums.score(x) : 0;
      __m512i score[NV];
      const Lanes32* leavingColumn = columns + static_cast<size_t>(x) * NV;
      for (int k = 0; k < NV; ++k) {
        window[k] = _mm512_add_epi16(window[k], sum[k]);
        score[k] = window[k];
        window[k] = _mm512_sub_epi16(window[k], _mm512_load_si512(leavingColumn + k));
      }
      if (x >= fullPixels) {
        // Offsets whose windows would leave B read as 0xFFFF from here on.
        const __m512i pixel = _mm512_set1_epi16(static_cast<short>(x));
        for (int k = 0; k < NV; ++k)
          score[k] = _mm512_mask_mov_epi16(ones, _mm512_cmpgt_epu16_mask(limits[k], pixel), score[k]);
      }

      // Forward minimum: each sum joined with its offset as (sum << 16) |
      // offset, so that the smallest key is the lowest offset holding the
      // smallest sum.
      __m512i keys = _mm512_set1_epi32(-1);
      for (int k = 0; k < NV; ++k) {
        const __m512i sums = k == NV - 1 ? _mm512_mask_mov_epi16(ones, lastForwardLanes, score[k]) : score[k];
        keys = _mm512_min_epu32(keys, _mm512_unpacklo_epi16(offsetIndex[k], sums));
        keys = _mm512_min_epu32(keys, _mm512_unpackhi_epi16(offsetIndex[k], sums));
      }
      __m128i key = smallestKey(keys);
      if (kExtra)
        key = _mm_min_epu32(key, _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(extraScore) << 16) | extra)));
      if (lateRecords) {
        if (x > 0)
          recordForward(x - 1, pendingKey, pendingScore, pendingExtra);
        pendingKey = key;
        pendingExtra = extraScore;
        for (int k = 0; k < NV; ++k)
          pendingScore[k] = score[k];
      } else {
        recordForward(x, key, score, extraScore);
      }

      if (backForth && inverseOffsets > 0) {
        // Inverse search: lane l of best holds B position x + l. Candidates
        // arrive with falling offsets, so "not greater replaces" keeps the
        // smaller offset on ties; position x is complete after pixel x.
        const __m512i aboveBest = kExtra ? _mm512_castsi128_si512(_mm_cvtsi32_si128(extraBest)) : ones;
        const __m512i aboveSlot = kExtra ? _mm512_castsi128_si512(_mm_cvtsi32_si128(extraSlot)) : ones;
        for (int k = 0; k < NV; ++k) {
          const __m512i nextBest = k + 1 < NV ? best[k + 1] : aboveBest;
          const __m512i nextSlot = k + 1 < NV ? bestSlot[k + 1] : aboveSlot;
          const __m512i shifted = _mm512_permutex2var_epi16(best[k], shiftDown, nextBest);
          bestSlot[k] = _mm512_permutex2var_epi16(bestSlot[k], shiftDown, nextSlot);
          const __mmask32 take = _mm512_mask_cmple_epu16_mask(inverseLanes[k], score[k], shifted);
          best[k] = _mm512_mask_min_epu16(shifted, inverseLanes[k], shifted, score[k]);
          bestSlot[k] = _mm512_mask_mov_epi16(bestSlot[k], take, slotIndex[k]);
        }
        inverse[x] = static_cast<unsigned short>(_mm_cvtsi128_si32(_mm512_castsi512_si128(bestSlot[0])) & 0xFFFF);
        if (kExtra) {
          extraBest = extraInverse ? extraScore : 0xFFFF;
          extraSlot = extraInverse ? static_cast<uint16_t>(extra + shift) : 0xFFFF;
        }
      }
    }

    if (lateRecords)
      recordForward(count - 1, pendingKey, pendingScore, pendingExtra);

    if (backForth) {
      // Positions past the last pixel: the pixels there read 0xFFFF on every
      // slot and arrive last with the smaller slots, so a position still at
      // 0xFFFF ends on the first slot.
      // (The extra offset's position there never had a candidate.)
      alignas(64) uint16_t values[kLanes * (NV + 1)], slots[kLanes * (NV + 1)];
      const __m512i aboveBest = kExtra ? _mm512_castsi128_si512(_mm_cvtsi32_si128(extraBest)) : ones;
      const __m512i aboveSlot = kExtra ? _mm512_castsi128_si512(_mm_cvtsi32_si128(extraSlot)) : ones;
      for (int k = 0; k < NV; ++k) {
        const __m512i nextBest = k + 1 < NV ? best[k + 1] : aboveBest;
        _mm512_store_si512(values + kLanes * k, _mm512_permutex2var_epi16(best[k], shiftDown, nextBest));
        const __m512i nextSlot = k + 1 < NV ? bestSlot[k + 1] : aboveSlot;
        _mm512_store_si512(slots + kLanes * k, _mm512_permutex2var_epi16(bestSlot[k], shiftDown, nextSlot));
      }
      values[kLanes * NV] = 0xFFFF;
      for (int l = 0; l < inverseOffsets; ++l)
        inverse[count + l] = values[l] == 0xFFFF ? firstSlot : slots[l];
      std::fill(inverse + count + inverseOffsets, inverse + positions, firstSlot);
    }

    finish.out = (*setup.d)[r - (m - 1)].data();
    finishRowAvx512(finish, textureLayout);
  }
}

}  // namespace

void matchBandRowPassAvx512(const RowPassBand& band)
{
  runWithRegisterCount<kLanes>(band.offsets, [&](auto registers, auto extra) {
    runBand<decltype(registers)::value, decltype(extra)::value>(band);
  });
}

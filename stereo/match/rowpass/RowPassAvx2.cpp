// AVX2 row pass of the correlation core. Same results as the stored-row path
// with the AVX2-level searches.
//
// Per band the pass keeps, for every column j and offset o, the 16-bit sum of
// |A[y][j] - B[y][j + o]| over the window's rows y; moving down one row adds
// the entering row's difference and subtracts the leaving row's, both formed
// again from the image rows. All sums wrap modulo 65536, as the stored scores
// do. Sliding the horizontal window over those column sums gives each pixel's
// 1 + window SAD in registers (16 offsets per register, up to 16 registers),
// where the forward minimum and the inverse search read them without storing
// a score row.
#include "match/rowpass/RowPass.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLanes = 16;

inline __m256i allOnes()
{
  return _mm256_set1_epi32(-1);
}

inline __m256i laneIndex()
{
  return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Lanes 1 .. 15 of `low` followed by lane 0 of `high`: the one-lane shift
// towards lane 0 across two registers.
inline __m256i shiftDown(__m256i low, __m256i high)
{
  return _mm256_alignr_epi8(_mm256_permute2x128_si256(low, high, 0x21), low, 2);
}

// All ones in lanes l < n (16-bit lanes).
inline __m256i lanesBelow(int n)
{
  return _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(std::max(std::min(n, kLanes), 0))), laneIndex());
}

inline __m256i widen(const uint8_t* bytes)
{
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Texture measure of row r: column sums of |A - 128| over the window's rows,
// then the window sums 1 + sum of M columns per pixel, 0xFFFF where the
// texture slot is not computed.
void textureRow(const RowPassBand& band, const uint8_t* newA, const uint8_t* oldA, bool leaving, bool windowComplete,
                unsigned short* texture)
{
  const BandSetup& setup = band.setup;
  uint16_t* columns = band.textureColumns;
  const __m256i level = _mm256_set1_epi16(128);
  int j = 0;
  for (; j + kLanes <= setup.ca; j += kLanes) {
    __m256i* at = reinterpret_cast<__m256i*>(columns + j);
    __m256i sum = _mm256_add_epi16(_mm256_loadu_si256(at), _mm256_abs_epi16(_mm256_sub_epi16(widen(newA + j), level)));
    if (leaving)
      sum = _mm256_sub_epi16(sum, _mm256_abs_epi16(_mm256_sub_epi16(widen(oldA + j), level)));
    _mm256_storeu_si256(at, sum);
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
    __m256i sum = _mm256_set1_epi16(1);
    for (int t = 0; t < m; ++t)
      sum = _mm256_add_epi16(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x + t)));
    // Pixel x + lane computes its texture slot while x + lane < limit.
    const __m256i computed =
        _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(band.textureLimit - x)), laneIndex());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texture + x),
                        _mm256_or_si256(sum, _mm256_andnot_si256(computed, allOnes())));
  }
}

// NV registers of offsets 0 .. 16 NV - 1; with kExtra one offset more,
// 16 NV, kept in scalar registers beside them (a range of 16 NV + 1 offsets,
// such as 0 .. 64, then needs no further register mostly empty).
template <int NV, bool kExtra>
void runBand(const RowPassBand& band)
{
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

  // Column sums (register k of column j at columns[(j NV + k) 16]) and the
  // rows of B whose differences enter and leave them: row y lives in copy
  // y mod (M + 1), padded with zeros so that the last register of a column
  // reads inside the copy. Rows above the band are zero in A and B, so they
  // add nothing.
  uint16_t* columns = band.columns;
  // The extra offset's column sums follow the registers' (the driver's
  // column memory holds a whole register more).
  constexpr int extra = kLanes * NV;
  ExtraOffsetSums extraSums = extraOffsetSums(band, extra, kExtra);
  const bool extraInverse = kExtra && extra < inverseOffsets;
  const size_t rowLength = static_cast<size_t>(band.rowLength);
  unsigned short* inverse = band.inverse;
  const size_t positions = start.positions;
  RowFinish finish = start.finish;

  // Per register k: the pixel count of each offset, the slot of each lane
  // (16 k + lane + shift) and which lanes take part in the inverse search;
  // lanes past the last offset are left out of the forward search.
  alignas(32) uint16_t constants[3][NV][kLanes];
  __m256i* limits = reinterpret_cast<__m256i*>(constants[0]);
  __m256i* slotIndex = reinterpret_cast<__m256i*>(constants[1]);
  __m256i* inverseOutside = reinterpret_cast<__m256i*>(constants[2]);
  for (int k = 0; k < NV; ++k) {
    limits[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(band.offsetLimit + kLanes * k));
    slotIndex[k] = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(kLanes * k + shift)), laneIndex());
    inverseOutside[k] = _mm256_andnot_si256(lanesBelow(inverseOffsets - kLanes * k), allOnes());
  }
  const int fullPixels = start.fullPixels;
  // Lanes past the last offset in the last register (none with the extra offset).
  const __m256i lastForwardOutside = _mm256_andnot_si256(lanesBelow(band.offsets - kLanes * (NV - 1)), allOnes());
  constexpr int lastPartial = kExtra ? -1 : NV - 1;
  const __m256i ones = allOnes();

  // The window sums of the last two pixels, kept for the sums beside each
  // minimum and for the runner-up: NV + 1 registers (the last holds the
  // extra offset in lane 0), 0xFFFF past the last offset, with a spare
  // register before them (offset - 1 = -1 reads a value the finisher never
  // uses). With uniqueness validation the row is kept twice in a row, so that
  // the NV + 1 registers read from offset - 1 on take every offset once, the
  // best offset and its neighbours in lanes 0 .. 2 of the first: the
  // runner-up then needs a constant mask instead of one per register chosen
  // by the offset (BM_UniquenessCost 640x128: +16 % to +10 % on an Intel
  // Xeon).
  constexpr int keptLength = kLanes * (NV + 1);
  alignas(32) uint16_t kept[2][kLanes + 2 * keptLength];
  std::fill_n(&kept[0][0], 2 * (kLanes + 2 * keptLength), uint16_t{0xFFFF});
  const bool keepTwice = finish.runnerUp != nullptr;
  const __m256i neighbourLanes = _mm256_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  auto recordForward = [&](int x, int smallest) {
    const uint16_t* score = kept[x & 1] + kLanes;
    // The lowest offset holding the smallest sum (the best offset moves
    // little from pixel to pixel, so the branch is mostly foreseen).
    const __m256i wanted = _mm256_set1_epi16(static_cast<short>(smallest));
    int offset = 0;
    int k = 0;
    for (; k < NV; ++k) {
      const __m256i sums = _mm256_load_si256(reinterpret_cast<const __m256i*>(score) + k);
      const unsigned equal = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(sums, wanted)));
      if (equal) {
        offset = kLanes * k + __builtin_ctz(equal) / 2;
        break;
      }
    }
    if (kExtra && k == NV)
      offset = extra;
    recordForwardWinner(finish, x, textureLayout, static_cast<unsigned>(smallest), offset, shift);
    finish.before[x] = score[offset - 1];
    finish.after[x] = score[offset + 1];
    if (finish.runnerUp) {
      // The smallest sum outside the best offset and its neighbours.
      const uint16_t* from = score + offset - 1;
      __m256i smallest = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), neighbourLanes);
      for (int k = 1; k <= NV; ++k)
        smallest = _mm256_min_epu16(smallest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + kLanes * k)));
      const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(smallest), _mm256_extracti128_si256(smallest, 1));
      finish.runnerUp[x] = static_cast<unsigned short>(_mm_extract_epi16(_mm_minpos_epu16(half), 0));
    }
  };

  for (int r = 0; r < rows; ++r) {
    // Row r of B widened to 16 bits once, so that the column updates load
    // their lanes as they are.
    uint16_t* const copies = reinterpret_cast<uint16_t*>(band.copiesB);
    uint16_t* newB = copies + rowLength * (r % (m + 1));
    const uint8_t* rowB = B[r].data();
    int j = 0;
    for (; j + kLanes <= cb; j += kLanes)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(newB + j), widen(rowB + j));
    for (; j < cb; ++j)
      newB[j] = rowB[j];
    const bool leaving = r >= m;
    const uint16_t* oldB =
        leaving ? copies + rowLength * ((r - m) % (m + 1)) : reinterpret_cast<const uint16_t*>(band.zeroRow);
    const uint8_t* newA = A[r].data();
    const uint8_t* oldA = leaving ? A[r - m].data() : band.zeroRow;

    // Adds the entering row's differences of column j to its sums, minus the
    // leaving row's; `sum` receives the new column sums.
    auto updateColumn = [&](int j, __m256i* sum) {
      if (kExtra)
        extraSums.updateColumn(j, newB + extra, newA, oldB + extra, oldA);
      const __m256i a = _mm256_set1_epi16(newA[j]);
      const __m256i aOld = _mm256_set1_epi16(oldA[j]);
      __m256i* column = reinterpret_cast<__m256i*>(columns + static_cast<size_t>(j) * NV * kLanes);
      for (int k = 0; k < NV; ++k) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(newB + j + kLanes * k));
        const __m256i bOld = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(oldB + j + kLanes * k));
        const __m256i change =
            _mm256_sub_epi16(_mm256_abs_epi16(_mm256_sub_epi16(b, a)), _mm256_abs_epi16(_mm256_sub_epi16(bOld, aOld)));
        sum[k] = _mm256_add_epi16(_mm256_load_si256(column + k), change);
        _mm256_store_si256(column + k, sum[k]);
      }
    };

    if (textureLayout)
      textureRow(band, newA, oldA, leaving, r >= m - 1, finish.texture);

    if (r < m - 1) {
      __m256i sum[NV];
      for (int j = 0; j < setup.ca; ++j)
        updateColumn(j, sum);
      continue;
    }

    __m256i window[NV], sum[NV], best[NV], bestSlot[NV];
    for (int k = 0; k < NV; ++k) {
      window[k] = _mm256_set1_epi16(1);
      best[k] = ones;
      bestSlot[k] = _mm256_setzero_si256();
    }
    extraSums.startRow();
    for (int j = 0; j < m - 1; ++j) {
      updateColumn(j, sum);
      for (int k = 0; k < NV; ++k)
        window[k] = _mm256_add_epi16(window[k], sum[k]);
      extraSums.addColumn();
    }
    // The extra offset's inverse candidate of the previous pixel: the
    // position it reaches enters the last register's top lane next.
    uint16_t extraBest = 0xFFFF, extraSlot = 0xFFFF;

    int pendingSmallest = 0;
    for (int x = 0; x < count; ++x) {
      updateColumn(x + m - 1, sum);
      const uint16_t extraScore = kExtra ? extraSums.score(x) : 0;
      __m256i score[NV];
      const __m256i* leavingColumn = reinterpret_cast<const __m256i*>(columns + static_cast<size_t>(x) * NV * kLanes);
      for (int k = 0; k < NV; ++k) {
        window[k] = _mm256_add_epi16(window[k], sum[k]);
        score[k] = window[k];
        window[k] = _mm256_sub_epi16(window[k], _mm256_load_si256(leavingColumn + k));
      }
      if (x >= fullPixels) {
        // Offsets whose windows would leave B read as 0xFFFF from here on.
        const __m256i pixel = _mm256_set1_epi16(static_cast<short>(x));
        for (int k = 0; k < NV; ++k)
          score[k] = _mm256_or_si256(score[k], _mm256_andnot_si256(_mm256_cmpgt_epi16(limits[k], pixel), ones));
      }
      // Forward minimum over the offsets; which offset holds it, and the rest
      // of the forward search, one pixel late, when the minimum is long
      // known, so that its chain does not hold up the next pixels.
      __m256i* keptRow = reinterpret_cast<__m256i*>(kept[x & 1] + kLanes);
      __m256i least = ones;
      for (int k = 0; k < NV; ++k) {
        const __m256i forward = k == lastPartial ? _mm256_or_si256(score[k], lastForwardOutside) : score[k];
        _mm256_store_si256(keptRow + k, forward);
        if (keepTwice)
          _mm256_store_si256(keptRow + (NV + 1) + k, forward);
        least = _mm256_min_epu16(least, forward);
      }
      if (kExtra) {
        kept[x & 1][kLanes + extra] = extraScore;
        kept[x & 1][kLanes + keptLength + extra] = extraScore;
      }
      if (x > 0)
        recordForward(x - 1, pendingSmallest);
      const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
      pendingSmallest = _mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFFFF;
      if (kExtra)
        pendingSmallest = std::min<int>(pendingSmallest, extraScore);

      if (backForth) {
        // Inverse search: lane l of best holds B position x + l. Candidates
        // arrive with falling offsets, so "not greater replaces" keeps the
        // smaller offset on ties; position x is complete after pixel x.
        const __m256i aboveBest = kExtra ? _mm256_castsi128_si256(_mm_cvtsi32_si128(extraBest)) : ones;
        const __m256i aboveSlot = kExtra ? _mm256_castsi128_si256(_mm_cvtsi32_si128(extraSlot)) : ones;
        // The inverse search covers at least every offset but the forward
        // search's last, so only the last register (and not with the extra
        // offset) can hold lanes outside it.
        for (int k = 0; k < NV; ++k) {
          const bool partial = k == lastPartial;
          const __m256i shifted = shiftDown(best[k], k + 1 < NV ? best[k + 1] : aboveBest);
          const __m256i shiftedSlot = shiftDown(bestSlot[k], k + 1 < NV ? bestSlot[k + 1] : aboveSlot);
          const __m256i candidate = partial ? _mm256_or_si256(score[k], inverseOutside[k]) : score[k];
          const __m256i smaller = _mm256_min_epu16(shifted, candidate);
          __m256i take = _mm256_cmpeq_epi16(smaller, candidate);
          if (partial)
            take = _mm256_andnot_si256(inverseOutside[k], take);
          best[k] = smaller;
          bestSlot[k] = _mm256_blendv_epi8(shiftedSlot, slotIndex[k], take);
        }
        inverse[x] = static_cast<unsigned short>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bestSlot[0])) & 0xFFFF);
        if (kExtra) {
          extraBest = extraInverse ? extraScore : 0xFFFF;
          extraSlot = extraInverse ? static_cast<uint16_t>(extra + shift) : 0xFFFF;
        }
      }
    }
    recordForward(count - 1, pendingSmallest);

    if (backForth) {
      // Positions past the last pixel: the pixels there read 0xFFFF on every
      // slot and arrive last with the smaller slots, so a position still at
      // 0xFFFF ends on the first slot.
      // (The extra offset's position there never had a candidate.)
      alignas(32) uint16_t values[kLanes * (NV + 1)], slots[kLanes * (NV + 1)];
      const __m256i aboveBest = kExtra ? _mm256_castsi128_si256(_mm_cvtsi32_si128(extraBest)) : ones;
      const __m256i aboveSlot = kExtra ? _mm256_castsi128_si256(_mm_cvtsi32_si128(extraSlot)) : ones;
      for (int k = 0; k < NV; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(values + kLanes * k),
                           shiftDown(best[k], k + 1 < NV ? best[k + 1] : aboveBest));
        _mm256_store_si256(reinterpret_cast<__m256i*>(slots + kLanes * k),
                           shiftDown(bestSlot[k], k + 1 < NV ? bestSlot[k + 1] : aboveSlot));
      }
      values[kLanes * NV] = 0xFFFF;
      for (int l = 0; l < inverseOffsets; ++l)
        inverse[count + l] = values[l] == 0xFFFF ? firstSlot : slots[l];
      std::fill(inverse + count + inverseOffsets, inverse + positions, firstSlot);
    }

    finish.out = (*setup.d)[r - (m - 1)].data();
    finishRowAvx2(finish, textureLayout);
  }
}

}  // namespace

void matchBandRowPassAvx2(const RowPassBand& band)
{
  runWithRegisterCount<kLanes>(band.offsets, [&](auto registers, auto extra) {
    runBand<decltype(registers)::value, decltype(extra)::value>(band);
  });
}

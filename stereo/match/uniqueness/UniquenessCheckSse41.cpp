// SSE4.1 form of the runner-up search: eight slots per step with the
// unsigned minimum, one horizontal minimum per pixel.
#include "match/uniqueness/UniquenessCheck.h"

#include <smmintrin.h>

void uniquenessRunnerUpRowSse41(const RunnerUpRow& row)
{
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i last = _mm_set1_epi16(static_cast<short>(row.lastSlot));
  const __m128i minusTwo = _mm_set1_epi16(-2), two = _mm_set1_epi16(2);
  for (int x = 0; x < row.count; ++x) {
    const uint16_t* pixel = row.scores + static_cast<long>(x) * row.slots;
    const __m128i best = _mm_set1_epi16(static_cast<short>(row.forward[x]));
    // Every lane starts at 0xFFFF, so a pixel with no offset left gets 0xFFFF, as the scalar walk
    // does.
    __m128i smallest = _mm_set1_epi16(-1);
    // Each step loads eight slots from `slot` on, so the last load can reach seven slots past
    // lastSlot. The index test masks those lanes.
    for (int slot = row.firstSlot; slot <= row.lastSlot; slot += 8) {
      const __m128i index = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(slot)), lanes);
      const __m128i distance = _mm_sub_epi16(index, best);
      // Distances -1, 0 and 1 pass both compares and are skipped, keeping only |slot - best| > 1.
      const __m128i skipped =
          _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(distance, minusTwo), _mm_cmplt_epi16(distance, two)),
                       _mm_cmpgt_epi16(index, last));
      smallest = _mm_min_epu16(smallest,
                               _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + slot)), skipped));
    }
    // minpos puts the smallest unsigned value in the low 16 bits and its lane index above them,
    // which the mask drops.
    row.runnerUp[x] = static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(smallest)) & 0xFFFF);
  }
}

// AVX2 form of the runner-up search: sixteen slots per step.
#include "match/uniqueness/UniquenessCheck.h"

#include <immintrin.h>

void uniquenessRunnerUpRowAvx2(const RunnerUpRow& row)
{
  // Lane i stands for slot `slot + i`. The masks below need each lane's own slot index, held in
  // signed 16 bits.
  const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i last = _mm256_set1_epi16(static_cast<short>(row.lastSlot));
  const __m256i minusTwo = _mm256_set1_epi16(-2), two = _mm256_set1_epi16(2);
  for (int x = 0; x < row.count; ++x) {
    const uint16_t* pixel = row.scores + static_cast<long>(x) * row.slots;
    const __m256i best = _mm256_set1_epi16(static_cast<short>(row.forward[x]));
    // All-ones lanes read as 0xFFFF, the value R takes when no offset survives. A pixel whose
    // every slot is skipped ends at 0xFFFF.
    __m256i smallest = _mm256_set1_epi16(-1);
    for (int slot = row.firstSlot; slot <= row.lastSlot; slot += 16) {
      const __m256i index = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(slot)), lanes);
      const __m256i distance = _mm256_sub_epi16(index, best);
      // A lane is skipped when its distance to the best slot is -1, 0 or 1, or when it lies past
      // lastSlot. With best 5, slots 4, 5 and 6 drop out and slot 3 stays.
      const __m256i skipped =
          _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi16(distance, minusTwo), _mm256_cmpgt_epi16(two, distance)),
                          _mm256_cmpgt_epi16(index, last));
      // ORing the all-ones mask into a skipped score makes it 0xFFFF, which the unsigned minimum
      // never prefers.
      smallest = _mm256_min_epu16(
          smallest, _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel + slot)), skipped));
    }
    const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(smallest), _mm256_extracti128_si256(smallest, 1));
    // minpos leaves the smallest of the eight folded lanes in the low 16 bits; the lane index
    // above it is masked off.
    row.runnerUp[x] = static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFFFF);
  }
}

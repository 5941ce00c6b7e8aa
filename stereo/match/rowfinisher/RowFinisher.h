// Row finisher of the correlation core: turns the per-pixel records of one
// output row (forward result and the scores around it, texture, inverse
// result) into output values: the validations in their order, then the
// equiangular sub-pixel fit.
#ifndef STELOX_MATCH_ROWFINISHER_ROWFINISHER_H
#define STELOX_MATCH_ROWFINISHER_ROWFINISHER_H

#include "simd/SimdDetector.h"

#include <cstddef>
#include <cstdint>

// The back-and-forth test reads the inverse result at i + v only while the
// forward offset v is at most this.
constexpr int kMaxBackForthOffset = 4077;

// One output row of each layout. The searches leave per-pixel records (the
// forward result v and the slots v, v-1, v+1 and 0) and, with back-and-forth
// on, the inverse result per B position; the finisher turns them into output.
struct RowFinish {
  unsigned short* out;           // output row, count pixels
  const unsigned short* scores;  // score row, 4 * groups slots per pixel
  int count;                     // output pixels of the row
  int pixels;                    // pixels of the score row (CA)
  int groups;                    // G
  int slotsSearched;             // N: the minimum search covers slots 0 .. N
  int lastSlot;                  // L
  unsigned d0;
  long long textureValue;  // 16 * texture count (texture layout)
  unsigned short textureCode, backForthCode, subpixelCode, uniqueCode;
  unsigned uniqueQ8;        // uniqueness threshold in 1/256 (see UniquenessCheck.h)
  unsigned short* forward;  // work: count entries, v per pixel
  unsigned short* best;     // work: count entries, slot v
  unsigned short* before;   // work: count entries, slot v-1 (read when v >= 1)
  unsigned short* after;    // work: count entries, slot v+1 (read when v < L)
  unsigned short* texture;  // work: count entries, slot 0
  unsigned short* inverse;  // work: pixels + N + 32 entries, null when off
  // work: count entries (16 spare), the runner-up score of each pixel outside
  // its best offset and the two beside it, or any value that the uniqueness
  // test judges alike (the AVX-512BW row pass stores 0 for a rejecting
  // runner-up, 0xFFFF otherwise); null with uniqueness off.
  unsigned short* runnerUp;
  // Level whose searches and finisher the stored-row pass runs (their forms
  // at or below it): none, SSE2, SSE4.1, AVX2, or AVX-512BW where that pass
  // runs the AVX-512BW kernels.
  cpu_extension_t cpu;

  // Points the five record arrays (forward, best, before, after, texture) at
  // consecutive pieces of `length` entries of one block of 5 * length.
  void useRecords(unsigned short* block, size_t length)
  {
    forward = block;
    best = forward + length;
    before = best + length;
    after = before + length;
    texture = after + length;
  }
};

// Entries 1 .. 4096: floor(2^23 / k); entry 0 is 0. Filled on first use.
const uint32_t* reciprocalTable();

// Validations and interpolation from the records, in the order texture,
// uniqueness (only where an offset won the forward search), back-and-forth,
// sub-pixel: the scalar definition and
// vector forms with the same results. The record arrays hold 16 spare entries
// past count, the inverse result 2 spare bytes past its last position.
using FinishRowFunction = void (*)(const RowFinish& row, bool textureLayout);

struct RowFinisherKernels {
  FinishRowFunction finish;
};

// The entry points of the highest form at or below `level`: AVX-512BW, AVX2,
// SSE4.1, else the scalar reference.
const RowFinisherKernels& rowFinisherKernelsFor(cpu_extension_t level);

void finishRowScalar(const RowFinish& row, bool textureLayout);
void finishRowSse41(const RowFinish& row, bool textureLayout);
void finishRowAvx2(const RowFinish& row, bool textureLayout);
void finishRowAvx512(const RowFinish& row, bool textureLayout);

#endif

// The semi-global kernels over whole registers, written once for every
// vector level: SemiGlobalSse2.cpp, SemiGlobalSse41.cpp, SemiGlobalAvx2.cpp
// and SemiGlobalAvx512.cpp each include it with their own register
// operations `V` and are compiled for their instruction set only. The
// arithmetic is the scalar definition's (SemiGlobalScalar.cpp): unsigned
// saturating byte adds give min(255, ...), and the saturating subtraction of
// m never saturates, since m is the minimum of P and the shifted-in bytes are
// 255.
//
// V provides: type R (a register of V::kBytes bytes), loadu, storeu, set1,
// adds, subs, min, bitXor, bitOr, cmpeq, popcount (per byte), lessMask(n, c,
// bit) (bit where n < c, unsigned), before(cur, prev) (lane d holds cur[d-1],
// prev's last byte in lane 0), after(cur, next) (lane d holds cur[d+1],
// next's first byte in the last lane), minByte (horizontal minimum), and on
// 16-bit words: evenWords(bytes) and oddWords(bytes) (the even and the odd
// bytes zero-extended), interleaveWords(even, odd, half) (the words of
// bytes 0 .. kBytes/2-1 or kBytes/2 .. kBytes-1 in order), addWords,
// orMask(words, mask, half) (words | the sign-extended half of a byte mask),
// loadWords, storeWords.
#ifndef STELOX_MATCH_SEMIGLOBAL_SEMIGLOBALVECTOR_H
#define STELOX_MATCH_SEMIGLOBAL_SEMIGLOBALVECTOR_H

#include "match/semiglobal/SemiGlobal.h"

#include <algorithm>
#include <cstring>

namespace {

// Census of the kBytes pixels from x.
template <class V>
void censusRegister(const CensusRow& row, int x)
{
  using R = typename V::R;
  const unsigned char* centrePixel = row.centre + x;
  const R centre = V::loadu(centrePixel);
  R planes[kCensusPlanes];
  for (R& plane : planes)
    plane = V::set1(0);
  int k = 0;
  for (int dy = -kCensusRadius; dy <= kCensusRadius; ++dy)
    for (int dx = -kCensusRadius; dx <= kCensusRadius; ++dx) {
      if (dy == 0 && dx == 0)
        continue;
      const R neighbour = V::loadu(centrePixel + dy * row.stride + dx);
      const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
      planes[k / 8] = V::bitOr(planes[k / 8], V::lessMask(neighbour, centre, bit));
      R& brighter = planes[kCensusNeighbourBytes + k / 8];
      brighter = V::bitOr(brighter, V::lessMask(centre, neighbour, bit));
      ++k;
    }
  for (int p = 0; p < kCensusPlanes; ++p)
    V::storeu(row.planes[p] + x, planes[p]);
}

// Whole registers, the last one ending at the row's last pixel (it repeats
// pixels of the one before); rows shorter than a register are scalar.
template <class V>
void censusVector(const CensusRow& row)
{
  if (row.count < V::kBytes) {
    kSemiGlobalScalar.census(row);
    return;
  }
  for (int x = 0; x + V::kBytes <= row.count; x += V::kBytes)
    censusRegister<V>(row, x);
  if (row.count % V::kBytes != 0)
    censusRegister<V>(row, row.count - V::kBytes);
}

template <class V>
void costVector(const CostRow& row)
{
  using R = typename V::R;
  for (int x = 0; x < row.count; ++x) {
    R a[kCensusPlanes];
    for (int p = 0; p < kCensusPlanes; ++p)
      a[p] = V::set1(row.a[p][x]);
    uint8_t* cost = row.cost + static_cast<size_t>(x) * row.lanes;
    for (int d = 0; d < row.lanes; d += V::kBytes) {
      R bits = V::popcount(V::bitXor(a[0], V::loadu(row.b[0] + x + d)));
      for (int p = 1; p < kCensusPlanes; ++p)
        bits = V::adds(bits, V::popcount(V::bitXor(a[p], V::loadu(row.b[p] + x + d))));
      bits = V::adds(bits, V::loadu(row.bInvalid + x + d));
      V::storeu(cost + d, V::adds(bits, V::loadu(row.laneInvalid + d)));
    }
  }
}

// The minimum of the absent block: 0 (a block has at least one lane below D).
inline uint8_t blockMin(const uint8_t* block, int lanes)
{
  return *std::min_element(block, block + lanes);
}

// P path steps of one pixel (see PathRow), register by register: path p
// reads its predecessor's block previous[p] (minimum previousMin[p]), writes
// out[p] (which may be previous[p]: each register is read before it is
// written) and returns its minimum in outMin[p]. Their bytes are added into
// the pixel's sum, to the sum already there when `accumulate`, and with
// `complete` the unmatchable slots become 0xFFFF.
//
// The first `fromMemory` paths read a block that was stored long ago (the
// row above): their neighbour lanes inside the block come from unaligned
// loads, which spare the shuffle port; the lanes at the block's ends, and
// every lane of the others (whose block was stored by the step before, where
// an unaligned load would wait for the store), come from register shifts.
// The bytes are summed as even and odd words and put in order once.
template <class V, int P, int fromMemory>
void stepPaths(const uint8_t* cost, const uint8_t* const* previous, const uint8_t* previousMin, uint8_t* const* out,
               uint8_t* outMin, uint16_t* sum, bool accumulate, bool complete, const PathRow& row)
{
  using R = typename V::R;
  const R p1 = V::set1(static_cast<uint8_t>(row.p1));
  const R p2 = V::set1(static_cast<uint8_t>(row.p2));
  const R wall = V::set1(kUnmatchable);
  R m[P], before[P], current[P], lowest[P];
  for (int p = 0; p < P; ++p) {
    m[p] = V::set1(previousMin[p]);
    before[p] = wall;
    current[p] = V::loadu(previous[p]);
    lowest[p] = wall;
  }
  for (int d = 0; d < row.lanes; d += V::kBytes) {
    const R c = V::loadu(cost + d);
    const bool first = d == 0, more = d + V::kBytes < row.lanes;
    R even = V::set1(0), odd = V::set1(0);
    for (int p = 0; p < P; ++p) {
      const R next = more ? V::loadu(previous[p] + d + V::kBytes) : wall;
      const bool loads = p < fromMemory;
      const R left = loads && !first ? V::loadu(previous[p] + d - 1) : V::before(current[p], before[p]);
      const R right = loads && more ? V::loadu(previous[p] + d + 1) : V::after(current[p], next);
      const R smallest = V::min(current[p], V::min(V::adds(left, p1), V::adds(right, p1)));
      const R value = V::adds(c, V::min(V::subs(smallest, m[p]), p2));
      V::storeu(out[p] + d, value);
      lowest[p] = V::min(lowest[p], value);
      even = V::addWords(even, V::evenWords(value));
      odd = V::addWords(odd, V::oddWords(value));
      before[p] = current[p];
      current[p] = next;
    }
    const R unmatchable = V::cmpeq(c, wall);
    for (int half = 0; half < 2; ++half) {
      uint16_t* words = sum + d + half * (V::kBytes / 2);
      R total = V::interleaveWords(even, odd, half);
      if (accumulate)
        total = V::addWords(total, V::loadWords(words));
      V::storeWords(words, complete ? V::orMask(total, unmatchable, half) : total);
    }
  }
  for (int p = 0; p < P; ++p)
    outMin[p] = V::minByte(lowest[p]);
}

// The two horizontal paths run in one loop, left to right from the first
// pixel and right to left from the last, so that their chains of dependent
// steps (each step waits for the previous pixel's minimum) overlap; the
// vertical paths, independent from pixel to pixel, fill the gaps. A pixel's
// sum is started by the first of its two visits and completed (unmatchable
// slots marked) by the second; the sums are exact, so the order of the
// additions does not matter.
template <class V>
void aggregateVector(const PathRow& row)
{
  const size_t lanes = static_cast<size_t>(row.lanes);
  const size_t stride = static_cast<size_t>(row.sumStride);
  uint8_t* leftToRight = row.horizontal;
  uint8_t* rightToLeft = row.horizontal + lanes;
  uint8_t leftMin = blockMin(row.absent, row.lanes), rightMin = leftMin;
  const int last = row.count - 1;
  for (int x = 0; x <= last; ++x) {
    const int mirrored = last - x;
    const uint8_t* cost = row.cost + x * lanes;
    if (row.diagonals) {
      const uint8_t* previous[4] = {row.previous[0] + x * lanes, row.previous[1] + (x + 1) * lanes,
                                    row.previous[2] + (x + 2) * lanes, x == 0 ? row.absent : leftToRight};
      const uint8_t previousMin[4] = {row.previousMin[0][x], row.previousMin[1][x + 1], row.previousMin[2][x + 2],
                                      leftMin};
      uint8_t* out[4] = {row.current[0] + (x + 1) * lanes, row.current[1] + (x + 1) * lanes,
                         row.current[2] + (x + 1) * lanes, leftToRight};
      uint8_t outMin[4];
      stepPaths<V, 4, 3>(cost, previous, previousMin, out, outMin, row.sum + x * stride, mirrored < x, mirrored < x,
                         row);
      for (int r = 0; r < 3; ++r)
        row.currentMin[r][x + 1] = outMin[r];
      leftMin = outMin[3];
    } else {
      const uint8_t* previous[2] = {row.previous[1] + (x + 1) * lanes, x == 0 ? row.absent : leftToRight};
      const uint8_t previousMin[2] = {row.previousMin[1][x + 1], leftMin};
      uint8_t* out[2] = {row.current[1] + (x + 1) * lanes, leftToRight};
      uint8_t outMin[2];
      stepPaths<V, 2, 1>(cost, previous, previousMin, out, outMin, row.sum + x * stride, mirrored < x, mirrored < x,
                         row);
      row.currentMin[1][x + 1] = outMin[0];
      leftMin = outMin[1];
    }

    const uint8_t* fromRight = x == 0 ? row.absent : rightToLeft;
    stepPaths<V, 1, 0>(row.cost + mirrored * lanes, &fromRight, &rightMin, &rightToLeft, &rightMin,
                       row.sum + mirrored * stride, mirrored <= x, mirrored <= x, row);
  }
}

}  // namespace

#endif

// Semi-global aggregation of the built-in correlation: census signatures,
// their Hamming matching costs and the path costs summed over five image
// paths, one image row at a time. SemiGlobalScalar.cpp holds the definition
// with its exact arithmetic; every instruction-set level computes the same
// bytes and words.
//
// Layout. A row's disparities live in "blocks" of `lanes` bytes per pixel
// (lanes >= the disparity count D, a multiple of the level's register width;
// lanes d >= D are padding). Costs and path costs are unsigned bytes; 255
// means "cannot be matched" and never wins.
#ifndef STELOX_MATCH_SEMIGLOBAL_SEMIGLOBAL_H
#define STELOX_MATCH_SEMIGLOBAL_SEMIGLOBAL_H

#include "image/simd/SimdDetector.h"

#include <cstddef>
#include <cstdint>

// The census window is 5 x 5 and each of the 24 neighbours gives two bits,
// darker and brighter than the centre: a flat pixel next to an edge then
// differs from one inside a flat region whichever side is the brighter.
// Costs 0 .. 48.
constexpr int kCensusRadius = 2;
constexpr int kCensusNeighbourBytes = 3;
constexpr int kCensusPlanes = 2 * kCensusNeighbourBytes;
constexpr int kMaxCensusCost = 48;
// The byte that marks a disparity that cannot be matched.
constexpr uint8_t kUnmatchable = 255;
// The word of a summed cost that cannot be matched, as the window sums mark it.
constexpr uint16_t kUnmatchableSum = 0xFFFF;

// Census of `count` pixels of one row. centre points at the first pixel; the
// kernel reads rows -2 .. +2 (stride in bytes apart) and columns -2 .. count+1
// around it. Neighbour k (raster order over the 5 x 5 window without the
// centre, k = 0 .. 23) sets bit k % 8 of planes[k / 8][x] when it is darker
// than the centre and bit k % 8 of planes[3 + k / 8][x] when it is brighter
// (unsigned compares).
struct CensusRow {
  const unsigned char* centre;
  ptrdiff_t stride;
  int count;
  uint8_t* planes[kCensusPlanes];
};

// Matching costs of one row: for pixel x = 0 .. count-1 and lane d = 0 ..
// lanes-1,
//   cost[x * lanes + d] = min(255, popcount(a[p][x] ^ b[p][x + d], p = 0..5)
//                                  + bInvalid[x + d] + laneInvalid[d])
// where bInvalid is 0 for a column of B that can be matched and 255 for one
// that cannot, and laneInvalid is 0 for d < D and 255 for padding lanes.
// b and bInvalid are read up to index count + lanes - 2.
struct CostRow {
  const uint8_t* a[kCensusPlanes];
  const uint8_t* b[kCensusPlanes];
  const uint8_t* bInvalid;
  const uint8_t* laneInvalid;
  int count;
  int lanes;
  uint8_t* cost;
};

// Path costs of one row along five paths r: top-left (0), top (1), top-right
// (2), left-to-right (3), right-to-left (4). For pixel p with predecessor
// q = p - r and its path costs P[d] = L_r(q, d), m = min over all lanes of P:
//   L_r(p, d) = min(255, C(p, d) + min(min(P[d],
//                                          min(255, P[d-1] + p1),
//                                          min(255, P[d+1] + p1)) - m,
//                                      p2))
// with P[-1] = P[lanes] = 255. A pixel without predecessor (the band's first
// row, the row's ends) reads P = the absent block (0 for d < D, 255 for
// padding lanes), so that L = C. With C <= 48 + 255 marks and
// p1 <= p2 <= 200, every cost that can be matched stays at most 248 and
// never reaches 255. The sum handed to the searches is
//   sum[x * sumStride + d] = C(x, d) == 255 ? 0xFFFF : sum over r of L_r(x, d)
// for d = 0 .. lanes-1 (at most 5 x 248, so 16 bits never wrap).
//
// The vertical paths read the previous row's blocks and minimums and write
// the current row's: their arrays hold count + 2 blocks, block j for pixel
// j - 1, so that blocks 0 and count + 1 are absent blocks (and minimums 0)
// that the caller sets once. horizontal is scratch of 3 blocks.
struct PathRow {
  const uint8_t* cost;
  int count;
  int lanes;
  int p1, p2;
  bool diagonals;         // false: only the top, left-to-right and right-to-left paths
  const uint8_t* absent;  // one absent block
  const uint8_t* previous[3];
  const uint8_t* previousMin[3];
  uint8_t* current[3];
  uint8_t* currentMin[3];
  uint8_t* horizontal;
  uint16_t* sum;
  int sumStride;
};

// The kernels of one instruction-set level; lanes of a block are a multiple
// of laneMultiple.
struct SemiGlobalKernels {
  cpu_extension_t level;
  int laneMultiple;
  void (*census)(const CensusRow& row);
  void (*cost)(const CostRow& row);
  void (*aggregate)(const PathRow& row);
};

// The tables of every level (the scalar definition first).
extern const SemiGlobalKernels kSemiGlobalScalar;
extern const SemiGlobalKernels kSemiGlobalSse2;
extern const SemiGlobalKernels kSemiGlobalSse41;
extern const SemiGlobalKernels kSemiGlobalAvx2;
extern const SemiGlobalKernels kSemiGlobalAvx512;

// The table of the highest level at or below `level` that this process may
// run (AVX-512BW, AVX2, SSE4.1, SSE2, scalar).
const SemiGlobalKernels& semiGlobalKernelsFor(cpu_extension_t level);

// lanes of a block for D disparities at this table's level.
inline int semiGlobalLanes(const SemiGlobalKernels& kernels, int disparities)
{
  return (disparities + kernels.laneMultiple - 1) / kernels.laneMultiple * kernels.laneMultiple;
}

#endif

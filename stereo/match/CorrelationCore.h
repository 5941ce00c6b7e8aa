// Correlation core: SAD block matching of one band of a rectified (or
// edge-filtered) pair, with texture, uniqueness, back-and-forth and sub-pixel
// validation.
//
// The window of output pixel (y, x) is A rows y .. y+M-1, columns x .. x+M-1;
// at offset o (disparity d0 + o) it is compared with the same rows of B,
// columns x+o .. x+o+M-1. Output values: 16 * disparity + a sub-pixel step in
// -8 .. 8 (modulo 65536), 0 for disparity 0 when d0 = 0, or 0xFF00 + the
// mapping of the validation that rejected the pixel.
//
// Re-entrant: every call works in its thread's own scratch memory; the
// reciprocal table is filled once and then only read.
#ifndef STELOX_MATCH_CORRELATIONCORE_H
#define STELOX_MATCH_CORRELATIONCORE_H

#include "image/Image.h"
#include "image/simd/SimdDetector.h"

// Which form of the difference kernels runs. The tile width and the minimum
// search follow the level alone (the row passes compute exactly what the AVX2
// level's searches compute); the kernels only change speed.
enum class DiffKernelSet {
  Scalar,      // plain C definition
  Mmx,         // 64-bit registers (two halves for a pair of groups)
  Sse2,        // 128-bit registers
  Avx2,        // 16 slots per step
  Avx512,      // 32 slots per step
  Avx2Rows,    // one AVX2 pass per row: column sums, both searches and the
               // finisher without a stored score row, 16 offsets per register
               // (Avx2 where the search range is too wide for it)
  Avx512Rows,  // the same with AVX-512BW, 32 offsets per register (Avx512
               // beyond its range)
  Sse2Rows,    // the same with SSE2, 8 offsets per register (Sse2 beyond its
               // range): SSE2 through SSSE3
  Sse41Rows,   // the same with SSE4.1: SSE4.1 and SSE4.2
  AvxRows,     // the same in the AVX encoding (128-bit registers): AVX
};

// Uniqueness validation of a band (off by default): see UniquenessCheck.h.
struct UniquenessSettings {
  bool on = false;
  double threshold = 0.1;  // relative, 0 .. 1
  unsigned short mapping = 254;
};

// The kernels a level runs: the AVX-512BW row pass from the AVX-512BW level
// on (when the process may use it), the AVX2 row pass at AVX2, and below it
// the 128-bit row pass built for AVX, SSE4.1 or SSE2.
DiffKernelSet diffKernelsForLevel(cpu_extension_t cpu);
// The level of the minimum search and finisher over a stored score row: the
// highest level with a search of its own at or below `cpu` (none, SSE2,
// SSE4.1 or AVX2); every search gives the same result.
cpu_extension_t rowSearchLevel(cpu_extension_t cpu);
bool diffKernelsSupported(DiffKernelSet set);

// Matches the whole band: writes rows 0 .. RA-M and columns 0 .. CA-M of D.
// Returns the number of score slots evaluated (no caller needs it); rejected
// inputs return 0 and leave D untouched.
int twofast_subpix_stereo(Image<unsigned short>& D, const Image<unsigned char>& A, const Image<unsigned char>& B,
                          unsigned d0, unsigned N, unsigned M, cpu_extension_t cpu, double textureThreshold,
                          unsigned short textureMapping, bool backForth, unsigned short backForthMapping,
                          unsigned short subpixelMapping, const UniquenessSettings& uniqueness = {});

// The same with the kernel form chosen by the caller (tests run every form the
// processor offers).
int twofastSubpixStereoWith(Image<unsigned short>& D, const Image<unsigned char>& A, const Image<unsigned char>& B,
                            unsigned d0, unsigned N, unsigned M, cpu_extension_t cpu, DiffKernelSet kernels,
                            double textureThreshold, unsigned short textureMapping, bool backForth,
                            unsigned short backForthMapping, unsigned short subpixelMapping,
                            const UniquenessSettings& uniqueness = {});

#endif

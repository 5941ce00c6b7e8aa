// Register-resident row pass of the correlation core, one form per
// instruction set. Per row it keeps one 16-bit sum per column and offset over
// the window's rows (the difference of the entering and the leaving row
// recomputed from A and B), slides the horizontal window sum in registers and
// runs the forward minimum and the inverse search on the window sums while
// they are in registers, then the row finisher. The results are those of the
// stored-row path, bit for bit.
#ifndef STELOX_MATCH_ROWPASS_ROWPASS_H
#define STELOX_MATCH_ROWPASS_ROWPASS_H

#include "match/CorrelationBand.h"
#include "match/CorrelationCore.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

// Widest search range the row passes hold in registers; wider bands take the
// stored-row path.
constexpr int kRowPassMaxOffsets = 256;

struct RowPassBand {
  BandSetup setup;
  int offsets;                  // O: offsets 0 .. O-1 take part in the forward search
  int inverseOffsets;           // K: offsets 0 .. K-1 take part in the inverse search
  const uint16_t* offsetLimit;  // per offset (padded to kRowPassMaxOffsets), the pixels it computes
  int textureLimit;             // pixels whose texture slot is computed

  // Work memory, handed out by the driver (sizes in entries):
  uint16_t* columns;         // CA * O rounded up to 32, 64-byte aligned: column sums, all zero
  uint8_t* copiesB;          // 2 (M + 1) rowLength bytes, all zero: rows of B
                             // (bytes, or 16-bit entries in the AVX2 pass)
  const uint8_t* zeroRow;    // 2 rowLength zero bytes
  int rowLength;             // max(CA, CB) + kRowPassMaxOffsets + 64
  uint16_t* textureColumns;  // CA + 64 + M, all zero
  uint16_t* records;         // 5 * recordLength
  int recordLength;          // count + 32
  uint16_t* inverse;         // count + N + 64, all shift; null without back-and-forth
  uint16_t* runnerUp;        // recordLength, 0xFFFF; null without uniqueness
};

// The offset one past whole registers of a range such as 0 .. 64 (Extra
// below), kept in scalar registers beside the vector ones: its column sums
// follow the registers' in the column memory, and its window sum slides over
// them as the registers' do.
struct ExtraOffsetSums {
  uint16_t* columns;  // CA column sums
  unsigned limit;     // the pixels it computes
  uint16_t sum = 0;   // the column sum last updated
  uint16_t window = 1;

  // Column j takes the entering row's |B - A| at the offset (newB and oldB
  // point there) and gives up the leaving row's.
  template <typename Value>
  void updateColumn(int j, const Value* newB, const uint8_t* newA, const Value* oldB, const uint8_t* oldA)
  {
    const int change = std::abs(newB[j] - newA[j]) - std::abs(oldB[j] - oldA[j]);
    sum = columns[j] = static_cast<uint16_t>(columns[j] + change);
  }
  // The window sum of a row starts at 1, as the registers' do.
  void startRow() { window = 1; }
  void addColumn() { window = static_cast<uint16_t>(window + sum); }
  // Pixel x's window sum, 0xFFFF where the offset's window would leave B;
  // then column x leaves the window.
  uint16_t score(int x)
  {
    addColumn();
    const uint16_t pixelScore = static_cast<unsigned>(x) < limit ? window : 0xFFFF;
    window = static_cast<uint16_t>(window - columns[x]);
    return pixelScore;
  }
};

// What the 128-bit and the AVX2 pass derive from their band before the first
// row.
struct RowPassStart {
  bool backForth;    // back-and-forth on and some offset in the inverse search
  size_t positions;  // inverse entries a row writes: count + N + 64
  int fullPixels;    // pixels 0 .. fullPixels-1 are computed at every offset
  RowFinish finish;  // the band's finisher on its records, inverse and runner-up arrays
};
RowPassStart rowPassStart(const RowPassBand& band);

// The sums of offset `extra`, whose column sums follow those of the `extra`
// offsets held in registers; without `used` it computes no pixel.
ExtraOffsetSums extraOffsetSums(const RowPassBand& band, int extra, bool used);

// Pixel x's forward result from its smallest sum and that sum's offset: in
// the texture layout the texture slot wins where it is not above the sum.
// Branch-free, since on real scenes where the slot wins is as good as random.
inline void recordForwardWinner(RowFinish& finish, int x, bool textureLayout, unsigned smallest, int offset, int shift)
{
  // Without the texture layout the slot reads 0xFFFF, never below a sum.
  const unsigned textureSlot = textureLayout ? finish.texture[x] : 0xFFFFu;
  const unsigned textureWins = static_cast<unsigned>(textureLayout) & static_cast<unsigned>(textureSlot <= smallest);
  finish.forward[x] = static_cast<unsigned short>(static_cast<unsigned>(offset + shift) & (textureWins - 1u));
  finish.best[x] = static_cast<unsigned short>(textureSlot < smallest ? textureSlot : smallest);
}

// Calls run(std::integral_constant<int, R>{}, std::bool_constant<Extra>{})
// with the register count R a band of `offsets` offsets needs at `Lanes`
// offsets per register, one instantiation per count: a range one offset past
// a whole number of registers (0..64, 0..128) keeps that offset apart (Extra)
// instead of taking a mostly empty register.
template <int Lanes, typename Run, int... Counts>
void runWithRegisterCount(int offsets, Run&& run, std::integer_sequence<int, Counts...>)
{
  const bool extra = offsets > Lanes && offsets % Lanes == 1;
  const int registers = extra ? offsets / Lanes : (offsets + Lanes - 1) / Lanes;
  const auto call = [&](auto count) {
    if (extra)
      run(count, std::true_type{});
    else
      run(count, std::false_type{});
    return true;
  };
  ((registers == Counts + 1 && call(std::integral_constant<int, Counts + 1>{})) || ...);
}

template <int Lanes, typename Run>
void runWithRegisterCount(int offsets, Run&& run)
{
  runWithRegisterCount<Lanes>(offsets, run, std::make_integer_sequence<int, kRowPassMaxOffsets / Lanes>{});
}

// One band through one form of the row pass.
using RowPassFunction = void (*)(const RowPassBand& band);

// The row pass of a kernel set (the register sets Sse2Rows .. Avx512Rows);
// null for the sets that have none and take the stored-row pass.
RowPassFunction rowPassOf(DiffKernelSet kernels);

void matchBandRowPassAvx(const RowPassBand& band);
void matchBandRowPassAvx2(const RowPassBand& band);
void matchBandRowPassAvx512(const RowPassBand& band);
void matchBandRowPassSse2(const RowPassBand& band);
void matchBandRowPassSse41(const RowPassBand& band);

#endif

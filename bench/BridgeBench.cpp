// The bridge's image functions on 640 x 480 camera frames beside plain loops
// that compute the same pixels, the 16-to-8-bit scaling row primitive in each
// form this processor runs, and the ratio of the 16-bit unpack to its plain
// loop (counter "ratio" of BridgeUnpack16Ratio: plain time / bridge time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include "ImagePrimitives.h"
#include "Vx2Stelox.h"

namespace {

// Every benchmark below counts one item per pixel of a frame of this size, so items per second
// read as pixels per second.
constexpr unsigned kRows = 480;
constexpr unsigned kCols = 640;

Vantix2::Image randomFrame(Vantix2::PixelFormat format)
{
  Vantix2::Image frame;
  // Row length in bytes with no padding; for a format of 16 bits per pixel that is 640 × 16 / 8 =
  // 1280 bytes.
  const unsigned stride = kCols * Vantix2::BitsPerPixel(format) / 8;
  frame.SetDimensions(kRows, kCols, stride, format, Vantix2::BayerTileFormat::None);
  // A fixed seed gives every benchmark and every run the same bytes, so the plain loops and the
  // bridge work on identical frames.
  std::mt19937 random(7);
  for (unsigned i = 0; i < frame.GetDataSize(); ++i)
    frame.GetData()[i] = static_cast<unsigned char>(random());
  return frame;
}

// The 16-bit unpack as one would first write it: both lenses per pixel.
void plainUnpack16(const Vantix2::Image& frame, std::vector<unsigned char>& even, std::vector<unsigned char>& odd)
{
  const unsigned char* data = frame.GetData();
  for (unsigned r = 0; r < kRows; ++r) {
    for (unsigned c = 0; c < kCols; ++c) {
      const std::size_t a = std::size_t(r) * frame.GetStride() + 2 * c;
      // The byte just before the pixel, which for c = 0 is the last byte of the row above; only
      // the frame's very first pixel has none and uses 0.
      const unsigned before = a == 0 ? 0 : data[a - 1];
      // Scales by 255/256 with the neighbouring byte and rounding added: 200 with 100 before gives
      // (51000 + 100 + 128) >> 8 = 200; the largest case, 255 with 255, gives 65408 >> 8 = 255, so
      // the result always fits a byte.
      even[std::size_t(r) * kCols + c] = static_cast<unsigned char>((255 * data[a] + before + 128) >> 8);
      odd[std::size_t(r) * kCols + c] = static_cast<unsigned char>((255 * data[a + 1] + data[a] + 128) >> 8);
    }
  }
}

void BridgeUnpack16PlainLoop(benchmark::State& state)
{
  const Vantix2::Image frame = randomFrame(Vantix2::PixelFormatMono16);
  std::vector<unsigned char> even(kRows * kCols), odd(kRows * kCols);
  for (auto _ : state) {
    plainUnpack16(frame, even, odd);
    // Keeps the compiler from dropping the stores to even and odd, whose values are never read.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BridgeUnpack16(benchmark::State& state)
{
  const Vantix2::Image frame = randomFrame(Vantix2::PixelFormatMono16);
  Vantix2::Image right, left;
  for (auto _ : state) {
    Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, true, right, left);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  // Names the primitive set the bridge runs on, so runs under different instruction-set caps can
  // be told apart.
  state.SetLabel(Vx2SteloxPrimitives::primitives().name);
}

// This thread's processor time in microseconds: on a shared machine wall
// time would mostly measure the other processes.
double threadMicros()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  // Seconds and nanoseconds to microseconds: 2 s and 500000 ns give 2000500.
  return now.tv_sec * 1e6 + now.tv_nsec * 1e-3;
}

// Median processor time of a few batches of each, and their ratio.
void BridgeUnpack16Ratio(benchmark::State& state)
{
  const Vantix2::Image frame = randomFrame(Vantix2::PixelFormatMono16);
  std::vector<unsigned char> even(kRows * kCols), odd(kRows * kCols);
  Vantix2::Image right, left;
  // Nine batches of 20 runs each; a batch's time divided by 20 is one sample, and nth_element puts
  // the fifth smallest of the nine, their median, at index 4 without a full sort.
  auto median = [](auto&& work) {
    std::vector<double> times;
    for (int batch = 0; batch < 9; ++batch) {
      const double start = threadMicros();
      for (int i = 0; i < 20; ++i)
        work();
      times.push_back((threadMicros() - start) / 20);
    }
    std::nth_element(times.begin(), times.begin() + 4, times.end());
    return times[4];
  };
  double plain = 0.0, bridge = 0.0;
  // Registered with Iterations(1), so this body runs once and the counters hold that one
  // measurement.
  for (auto _ : state) {
    plain = median([&] {
      plainUnpack16(frame, even, odd);
      benchmark::ClobberMemory();
    });
    bridge = median([&] {
      Vx2Stelox::unpackUnprocessedRawOrMono16Image(frame, true, right, left);
      benchmark::ClobberMemory();
    });
  }
  state.counters["plain_us"] = plain;
  state.counters["bridge_us"] = bridge;
  // Plain 800 µs against bridge 200 µs gives 4; a bridge time of zero reports 0 instead of
  // dividing by it.
  state.counters["ratio"] = bridge > 0.0 ? plain / bridge : 0.0;
  state.SetLabel(Vx2SteloxPrimitives::primitives().name);
}

void BridgeUnpackRgbPlainLoop(benchmark::State& state)
{
  const Vantix2::Image frame = randomFrame(Vantix2::PixelFormatRgb8);
  std::vector<unsigned char> out[3] = {std::vector<unsigned char>(kRows * kCols),
                                       std::vector<unsigned char>(kRows * kCols),
                                       std::vector<unsigned char>(kRows * kCols)};
  for (auto _ : state) {
    // Splits interleaved pixels into planes: byte k of pixel c goes to plane k.
    for (unsigned r = 0; r < kRows; ++r)
      for (unsigned c = 0; c < kCols; ++c)
        for (unsigned k = 0; k < 3; ++k)
          out[k][std::size_t(r) * kCols + c] = frame.GetData()[std::size_t(r) * frame.GetStride() + 3 * c + k];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BridgeUnpackRgb(benchmark::State& state)
{
  const Vantix2::Image frame = randomFrame(Vantix2::PixelFormatRgb8);
  Vantix2::Image right, centre, left;
  for (auto _ : state) {
    Vx2Stelox::unpackUnprocessedRgbImage(frame, right, centre, left);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BridgePackTwoFourByte(benchmark::State& state)
{
  const Vantix2::Image right = randomFrame(Vantix2::PixelFormatBgru8);
  const Vantix2::Image left = randomFrame(Vantix2::PixelFormatBgru8);
  Vantix2::Image packed;
  for (auto _ : state) {
    Vx2Stelox::packTwoSideBySideRgbImage(right, left, packed);
    benchmark::ClobberMemory();
  }
  // Two input frames per iteration, so twice the pixels.
  state.SetItemsProcessed(state.iterations() * kRows * kCols * 2);
}

// The scaling primitive on one 640-pixel row, per form.
void BridgeScaleWordsRow(benchmark::State& state)
{
  const std::vector<Vx2SteloxPrimitives::PrimitiveSet> sets = Vx2SteloxPrimitives::availablePrimitives();
  // range(0) indexes availablePrimitives(); DenseRange(0, 2) registers 0 to 2, and an index past
  // what this processor offers is skipped with an error rather than read out of range.
  if (std::size_t(state.range(0)) >= sets.size()) {
    state.SkipWithError("form not available on this processor");
    return;
  }
  const Vx2SteloxPrimitives::PrimitiveSet& set = sets[std::size_t(state.range(0))];
  // The row is passed from one byte into words, leaving one readable byte before it and 2 × 640
  // after.
  std::vector<unsigned char> words(2 * kCols + 1), out(kCols);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<unsigned char>(i * 37);
  for (auto _ : state) {
    set.scaleWords(words.data() + 1, out.data(), kCols);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCols);
  state.SetLabel(set.name);
}

}  // namespace

BENCHMARK(BridgeUnpack16PlainLoop);
BENCHMARK(BridgeUnpack16);
BENCHMARK(BridgeUnpack16Ratio)->Iterations(1);
BENCHMARK(BridgeUnpackRgbPlainLoop);
BENCHMARK(BridgeUnpackRgb);
BENCHMARK(BridgePackTwoFourByte);
BENCHMARK(BridgeScaleWordsRow)->DenseRange(0, 2);

// Every vector form of the bridge's row primitives against the scalar
// reference, bit for bit, over odd widths, widths under one vector and
// unaligned starts.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ImagePrimitives.h"

namespace {

using namespace Vx2SteloxPrimitives;

// Widths on each side of 16, 32, 64 and 640, plus 0 and 1. These exercise both the empty row and
// the tails left after whole vectors.
const std::size_t kWidths[] = {0, 1, 2, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 639, 640, 641};

// Produces the same bytes for the same seed, so a failing case can be repeated. The first eight
// bytes alternate 0 and 255.
std::vector<unsigned char> randomBytes(std::size_t n, unsigned seed)
{
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(n);
  for (unsigned char& b : bytes)
    b = static_cast<unsigned char>(random());
  // Extremes where rounding and saturation bite.
  for (std::size_t i = 0; i < n && i < 8; ++i)
    bytes[i] = i % 2 ? 255 : 0;
  return bytes;
}

// Each of the 65536 words is laid out low byte first. For v = 0x0080: a = 0, b = 128, so (0 + 128
// + 128) / 256 = 1, one above a. For v = 0xFFFF: (65025 + 255 + 128) / 256 = 255.
TEST(ImagePrimitives, ScalarScalingFollowsItsDefinition)
{
  // Every pair of bytes: floor((255 a + b + 128) / 256), within one of a.
  std::vector<unsigned char> words(2 * 65536), out(65536);
  for (unsigned v = 0; v < 65536; ++v) {
    words[2 * v] = static_cast<unsigned char>(v & 0xFF);
    words[2 * v + 1] = static_cast<unsigned char>(v >> 8);
  }
  scalarPrimitives().scaleWords(words.data(), out.data(), 65536);
  for (unsigned v = 0; v < 65536; ++v) {
    const unsigned a = v >> 8, b = v & 0xFF;
    ASSERT_EQ(out[v], (255 * a + b + 128) / 256) << v;
    ASSERT_LE(out[v] > a ? out[v] - a : a - out[v], 1u);
  }
}

TEST(ImagePrimitives, VectorFormsMatchTheScalarReference)
{
  const std::vector<PrimitiveSet> sets = availablePrimitives();
  ASSERT_GE(sets.size(), 1u);
  const PrimitiveSet& reference = scalarPrimitives();
  for (const PrimitiveSet& set : sets) {
    SCOPED_TRACE(set.name);
    for (std::size_t width : kWidths) {
      for (std::size_t offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " offset " << offset);
        // Four bytes per pixel plus eight spare bytes cover the widest read at any start offset up
        // to 3. The seed mixes width and offset, so each case has its own input.
        const std::vector<unsigned char> in = randomBytes(4 * width + 8, unsigned(width * 7 + offset));
        // The output is one byte longer than the row and prefilled with 0xAA. Because the whole
        // vectors are compared, a write past the row's width shows up as a mismatch.
        std::vector<unsigned char> expected(width + 1, 0xAA), actual(width + 1, 0xAA);
        reference.scaleWords(in.data() + offset, expected.data(), width);
        set.scaleWords(in.data() + offset, actual.data(), width);
        EXPECT_EQ(actual, expected) << "scaling";
        for (unsigned step : {3u, 4u}) {
          for (unsigned channel = 0; channel < step; ++channel) {
            // Both buffers are refilled with a new pattern before each channel. That way a byte
            // left over from the previous call cannot match by chance.
            std::fill(expected.begin(), expected.end(), 0x55);
            std::fill(actual.begin(), actual.end(), 0x55);
            reference.extractChannel(in.data() + offset, step, channel, expected.data(), width);
            set.extractChannel(in.data() + offset, step, channel, actual.data(), width);
            EXPECT_EQ(actual, expected) << "channel " << channel << " of " << step;
          }
        }
        // The destination starts offset % 3 bytes in and has three spare bytes. Source and
        // destination are misaligned together, and guard bytes on both sides of the row are
        // compared.
        std::vector<unsigned char> copied(width + 3, 0x11), wanted(width + 3, 0x11);
        reference.copyRow(in.data() + offset, wanted.data() + offset % 3, width);
        set.copyRow(in.data() + offset, copied.data() + offset % 3, width);
        EXPECT_EQ(copied, wanted) << "copy";
      }
    }
  }
}

}  // namespace

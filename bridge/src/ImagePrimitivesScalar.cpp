// Scalar reference of the bridge's row primitives; the vector forms must
// match it bit for bit.

#include "ImagePrimitives.h"

namespace Vx2SteloxPrimitives {
namespace Scalar {

void scaleWords(const unsigned char* words, unsigned char* out, std::size_t count)
{
  for (std::size_t j = 0; j < count; ++j) {
    const unsigned high = words[2 * j + 1], low = words[2 * j];
    // At most 255 * 255 + 255 + 128 = 65408: no overflow in 16 bits either.
    out[j] = static_cast<unsigned char>((255 * high + low + 128) >> 8);
  }
}

void extractChannel(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out, std::size_t count)
{
  for (std::size_t j = 0; j < count; ++j)
    out[j] = pixels[j * step + channel];
}

void copyRow(const unsigned char* in, unsigned char* out, std::size_t bytes)
{
  for (std::size_t i = 0; i < bytes; ++i)
    out[i] = in[i];
}

}  // namespace Scalar
}  // namespace Vx2SteloxPrimitives

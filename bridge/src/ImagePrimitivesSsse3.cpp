// SSSE3 channel extraction: byte shuffles gather one channel of 16 pixels
// from three (3-byte pixels) or four (4-byte pixels) 16-byte loads.

#include "ImagePrimitives.h"

#include <tmmintrin.h>

namespace Vx2SteloxPrimitives {
namespace Ssse3 {

void extractChannel(const unsigned char* pixels, unsigned step, unsigned channel, unsigned char* out, std::size_t count)
{
  if ((step != 3 && step != 4) || channel >= step) {
    Scalar::extractChannel(pixels, step, channel, out, count);
    return;
  }
  // Load l covers bytes 16 l ... 16 l + 15 of a block of 16 pixels; output
  // byte i takes source byte i * step + channel when it lies in that load
  // (index 0x80 writes a zero, which the OR of the loads fills in).
  alignas(16) unsigned char masks[4][16];
  for (unsigned l = 0; l < step; ++l) {
    for (unsigned i = 0; i < 16; ++i) {
      const int at = int(i * step + channel) - int(16 * l);
      masks[l][i] = (at >= 0 && at < 16) ? static_cast<unsigned char>(at) : 0x80;
    }
  }
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const unsigned char* block = pixels + j * step;
    __m128i gathered = _mm_setzero_si128();
    for (unsigned l = 0; l < step; ++l) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * l));
      gathered =
          _mm_or_si128(gathered, _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(masks[l]))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), gathered);
  }
  Scalar::extractChannel(pixels + j * step, step, channel, out + j, count - j);
}

}  // namespace Ssse3
}  // namespace Vx2SteloxPrimitives

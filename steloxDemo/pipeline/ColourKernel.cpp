/*
 * Colours one row of disparity codes by table lookup, writing three tightly packed bytes per
 * pixel.
 */
#include "ColourKernel.h"

namespace SteloxDemo {

void ColourDisparityRowScalar(const std::uint16_t* disparity, const std::uint32_t* table, std::uint8_t* rgb,
                              std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i) {
    // Any 16-bit code is a valid index into a DISPLAY_TABLE_SIZE table; the alpha byte is dropped.
    const std::uint32_t colour = table[disparity[i]];
    rgb[3 * i] = static_cast<std::uint8_t>(colour);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(colour >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(colour >> 16);
  }
}

}  // namespace SteloxDemo

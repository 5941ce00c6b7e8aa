// The per-pixel step of the disparity colouring: one table lookup per 16-bit
// disparity code, written as three bytes (red, green, blue).
#ifndef STELOXDEMO_COLOURKERNEL_H
#define STELOXDEMO_COLOURKERNEL_H

#include <cstddef>
#include <cstdint>

namespace SteloxDemo {

// Entries of a full display table: one packed colour (red in the lowest byte)
// for every 16-bit code.
constexpr std::size_t DISPLAY_TABLE_SIZE = 65536;

// Reference definition: for each i < count, rgb[3i], rgb[3i+1], rgb[3i+2] are
// bytes 0, 1 and 2 of table[disparity[i]]. No alignment needed.
void ColourDisparityRowScalar(const std::uint16_t* disparity, const std::uint32_t* table, std::uint8_t* rgb,
                              std::size_t count);

}  // namespace SteloxDemo

#endif

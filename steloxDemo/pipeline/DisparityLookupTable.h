// One 32-bit colour per possible 16-bit disparity code, for the three display
// scales: disparity colour scale, grey scale and depth colour scale.
//
// A code d counts sixteenths of a pixel. Every table holds max x 16 + 16
// entries (codes 0 to max x 16 + 15); entries below min x 16 are FILL_COLOUR.
// A colour is packed with red in the lowest byte, then green, blue, alpha.
//
// Threads: owned by a DisparityProcessor; the frame manager's display lock
// guards it (read while colouring, write for every change).
#ifndef STELOXDEMO_DISPARITYLOOKUPTABLE_H
#define STELOXDEMO_DISPARITYLOOKUPTABLE_H

#include "SteloxDemoTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SteloxDemo {

class StereoData;

// Red in the lowest byte, then green, blue and alpha.
constexpr std::uint32_t PackColour(RGBAColour_t colour)
{
  return std::uint32_t(colour.red) | (std::uint32_t(colour.green) << 8) | (std::uint32_t(colour.blue) << 16) |
         (std::uint32_t(colour.alpha) << 24);
}

class DisparityLookupTable {
public:
  // min and max in whole pixels, min <= max. Reads baseline and focal length.
  DisparityLookupTable(unsigned min, unsigned max, const StereoData& data);

  void SetMinDisparity(unsigned newMin);
  void SetMaxDisparity(unsigned newMax);
  void SetDisparityRange(unsigned newMin, unsigned newMax);
  // After a resolution change: re-reads the focal length, rebuilds the depth table.
  void RefreshFocalLength(const StereoData& data);
  void SetColourScheme(const ColourScheme_t& scheme, bool nearToFar);

  // The entry of code d; d must be below Size().
  std::uint32_t ColourAt(std::size_t d) const;
  std::uint32_t GreyAt(std::size_t d) const;
  std::uint32_t DepthColourAt(std::size_t d) const;

  std::size_t Size() const { return m_colourTable.size(); }
  unsigned MinDisparity() const { return m_minDisparity; }
  unsigned MaxDisparity() const { return m_maxDisparity; }
  float FocalLength() const { return m_focalLength; }
  float Baseline() const { return m_baseline; }
  const ColourScheme_t& ColourScheme() const { return m_scheme; }
  bool NearToFar() const { return m_nearToFar; }
  // Changes whenever a table is rebuilt, so that users of the tables can tell
  // that what they derived from them is stale.
  unsigned Generation() const { return m_generation; }

private:
  void BuildColourAndGreyTables();
  void BuildDepthTable();

  unsigned m_minDisparity;
  unsigned m_maxDisparity;
  float m_focalLength = 0.0f;  // pixels
  float m_baseline = 0.0f;     // unit of the calibration
  // Blending weights of the two halves of the colour scale; equal weights put
  // the middle colour halfway.
  float m_weightFirst = 1.0f;
  float m_weightSecond = 1.0f;
  ColourScheme_t m_scheme = DEFAULT_COLOUR_SCHEME;
  bool m_nearToFar = true;
  std::vector<std::uint32_t> m_colourTable;
  std::vector<std::uint32_t> m_greyTable;
  std::vector<std::uint32_t> m_depthTable;
  unsigned m_generation = 0;
};

}  // namespace SteloxDemo

#endif

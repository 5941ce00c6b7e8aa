/*
 * Fills the colour, grey and depth tables from the disparity range, the colour scheme and the
 * context's focal length and baseline. A setter returns early when nothing changed; otherwise it
 * rebuilds the tables it affects. Each build bumps the generation that display-table users key
 * their caches on. Colours blend linearly between the scheme's first, middle and last colours,
 * with first and last swapped when nearToFar is false.
 */
#include "DisparityLookupTable.h"

#include "DemoLogging.h"
#include "Precondition.h"
#include "StereoData.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace SteloxDemo {

namespace {

double Clamp01(double value)
{
  // A NaN or infinite blend factor becomes 0, so the blend falls back to its first colour.
  if (!std::isfinite(value))
    return 0.0;
  return std::min(1.0, std::max(0.0, value));
}

std::uint8_t Channel(double value)
{
  return static_cast<std::uint8_t>(std::lround(std::min(255.0, std::max(0.0, value))));
}

// (1 - u) a + u b per channel, each rounded to the nearest integer.
std::uint32_t Blend(const RGBAColour_t& a, const RGBAColour_t& b, double u)
{
  const double v = 1.0 - u;
  return PackColour({Channel(v * a.red + u * b.red), Channel(v * a.green + u * b.green),
                     Channel(v * a.blue + u * b.blue), Channel(v * a.alpha + u * b.alpha)});
}

}  // namespace

DisparityLookupTable::DisparityLookupTable(unsigned min, unsigned max, const StereoData& data)
    : m_minDisparity(min), m_maxDisparity(max)
{
  STELOX_DEMO_REQUIRE(min <= max);
  m_baseline = data.ContextBaseline();
  m_focalLength = data.ContextFocalLength();
  BuildColourAndGreyTables();
  BuildDepthTable();
}

void DisparityLookupTable::SetMinDisparity(unsigned newMin)
{
  const unsigned maxDisparity = m_maxDisparity;
  STELOX_DEMO_REQUIRE(newMin <= maxDisparity);
  // An unchanged value returns without a rebuild, so the generation, and any cache keyed on it,
  // stays valid.
  if (newMin == m_minDisparity)
    return;
  m_minDisparity = newMin;
  BuildColourAndGreyTables();
}

void DisparityLookupTable::SetMaxDisparity(unsigned newMax)
{
  const unsigned minDisparity = m_minDisparity;
  STELOX_DEMO_REQUIRE(minDisparity <= newMax);
  if (newMax == m_maxDisparity)
    return;
  m_maxDisparity = newMax;
  BuildColourAndGreyTables();
}

void DisparityLookupTable::SetDisparityRange(unsigned newMin, unsigned newMax)
{
  STELOX_DEMO_REQUIRE(newMin <= newMax);
  if (newMin == m_minDisparity && newMax == m_maxDisparity)
    return;
  m_minDisparity = newMin;
  m_maxDisparity = newMax;
  BuildColourAndGreyTables();
  BuildDepthTable();
}

void DisparityLookupTable::RefreshFocalLength(const StereoData& data)
{
  m_focalLength = data.ContextFocalLength();
  BuildDepthTable();
}

void DisparityLookupTable::SetColourScheme(const ColourScheme_t& scheme, bool nearToFar)
{
  if (scheme == m_scheme && nearToFar == m_nearToFar)
    return;
  m_scheme = scheme;
  m_nearToFar = nearToFar;
  BuildColourAndGreyTables();
  BuildDepthTable();
}

std::uint32_t DisparityLookupTable::ColourAt(std::size_t d) const
{
  // at() throws std::out_of_range for d at or beyond the table's size.
  return m_colourTable.at(d);
}
std::uint32_t DisparityLookupTable::GreyAt(std::size_t d) const
{
  return m_greyTable.at(d);
}
std::uint32_t DisparityLookupTable::DepthColourAt(std::size_t d) const
{
  return m_depthTable.at(d);
}

void DisparityLookupTable::BuildColourAndGreyTables()
{
  // Example: min 0, max 4 gives N = 79 and 80 entries (codes 0 to 79). Min 2, max 4 gives N = 47
  // after 32 fill entries, which is again 80 entries.
  const unsigned count = m_maxDisparity * 16 + 15 - m_minDisparity * 16;  // N
  qCDebug(logPipeline) << "Starting generating colour lookup table for " << count << " disparities";
  QElapsedTimer timer;
  timer.start();

  const std::uint32_t fill = PackColour(FILL_COLOUR);
  m_colourTable.assign(m_minDisparity * 16, fill);
  m_greyTable.assign(m_minDisparity * 16, fill);
  m_colourTable.reserve(m_colourTable.size() + count + 1);
  m_greyTable.reserve(m_greyTable.size() + count + 1);

  // With equal weights S = N / 2. For N = 79, S = 39.5, so k = 39 is almost the middle colour and
  // k = 40 starts the second half at u = 0.5 / 39.5.
  const double split = count * m_weightFirst / (m_weightFirst + m_weightSecond);  // S
  const RGBAColour_t& first = m_nearToFar ? m_scheme.first : m_scheme.last;
  const RGBAColour_t& last = m_nearToFar ? m_scheme.last : m_scheme.first;
  const RGBAColour_t& middle = m_scheme.middle;
  for (unsigned k = 0; k <= count; ++k) {
    if (k <= split)
      m_colourTable.push_back(Blend(first, middle, Clamp01(k / split)));
    else
      m_colourTable.push_back(Blend(middle, last, Clamp01((k - split) / (count - split))));
    // White at the minimum disparity, black at the maximum.
    const auto grey = static_cast<std::uint8_t>(static_cast<int>(double(count - k) / count * 255.0));
    // For N = 79, k = 0 gives 255 and k = 79 gives 0; the cast truncates, so k = 1 gives 251.
    m_greyTable.push_back(PackColour({grey, grey, grey, 255}));
  }
  ++m_generation;
  qCDebug(logPipeline) << "Generation took " << timer.elapsed() << " ms.";
}

void DisparityLookupTable::BuildDepthTable()
{
  // U is the highest code, and the depth table always ends up with U + 1 entries, the same size as
  // the colour table.
  const unsigned last = m_maxDisparity * 16 + 15;  // U
  const unsigned count = last - m_minDisparity * 16;
  qCDebug(logPipeline) << "Starting generating zDepth lookup table for " << count << " disparities";
  QElapsedTimer timer;
  timer.start();

  const RGBAColour_t& firstColour = m_nearToFar ? m_scheme.first : m_scheme.last;
  const RGBAColour_t& lastColour = m_nearToFar ? m_scheme.last : m_scheme.first;
  const RGBAColour_t& middleColour = m_scheme.middle;
  const double fB = double(m_focalLength) * m_baseline;

  m_depthTable.clear();
  m_depthTable.reserve(last + 1);
  unsigned start;
  // Code 0 would divide by zero, so with min 0 it takes the first colour directly and the loop
  // starts at 1.
  if (m_minDisparity == 0) {
    m_depthTable.push_back(PackColour(firstColour));  // d = 0: infinitely far
    start = 1;
  } else {
    m_depthTable.assign(m_minDisparity * 16, PackColour(FILL_COLOUR));
    start = m_minDisparity * 16;
  }
  // far and middle are the depths fB / (d / 16) at the first computed code and at half = U / 2.
  // Example: min 0, max 4, fB 1000 gives far 16000, half 39 and middle about 410.3; d = 20 then
  // gives z 800 and g about 0.975.
  const double far = fB / (start / 16.0);
  const double near = fB / (m_maxDisparity + 0.999755859375);
  const unsigned half = last / 2;
  const double middle = fB / (half / 16.0);
  for (unsigned d = start; d <= last; ++d) {
    const double z = fB / (d / 16.0);
    // When min x 16 exceeds half (for example min 10, max 12: start 160, half 103), every code
    // takes the else branch.
    if (d <= half) {
      const double g = Clamp01(1.0 - (z - middle) / (far - middle));
      m_depthTable.push_back(Blend(firstColour, middleColour, g));
    } else {
      const double a = Clamp01((z - near) / (middle - near));
      m_depthTable.push_back(Blend(lastColour, middleColour, a));
    }
  }
  ++m_generation;
  qCDebug(logPipeline) << "Generation took " << timer.elapsed() << " ms.";
}

}  // namespace SteloxDemo

// Smoothed frames-per-second figure of the grabbing loop: an exponential
// average (weight 0.05 for the newest sample, starting from 0) over a window
// that keeps the last 200 samples.
#ifndef STELOXDEMO_FRAMERATEFILTER_H
#define STELOXDEMO_FRAMERATEFILTER_H

#include <cstddef>
#include <deque>

namespace SteloxDemo {

class FrameRateFilter {
public:
  static constexpr std::size_t WINDOW = 200;
  static constexpr float WEIGHT = 0.05f;

  // Adds one sample (frames per second) and returns the new average.
  float Add(float sample);
  float Average() const { return m_average; }
  std::size_t SampleCount() const { return m_samples.size(); }

private:
  std::deque<float> m_samples;
  float m_average = 0.0f;
};

}  // namespace SteloxDemo

#endif

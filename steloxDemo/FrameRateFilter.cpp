/*
 * Stores the sample, dropping the oldest beyond 200, and blends it into the running average.
 */
#include "FrameRateFilter.h"

namespace SteloxDemo {

float FrameRateFilter::Add(float sample)
{
  if (m_samples.size() == WINDOW)
    m_samples.pop_front();
  m_samples.push_back(sample);
  m_average = WEIGHT * sample + (1.0f - WEIGHT) * m_average;
  return m_average;
}

}  // namespace SteloxDemo

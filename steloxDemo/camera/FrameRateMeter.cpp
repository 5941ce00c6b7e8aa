/*
 * Turns a running frame count, sampled by a timer, into frames per second over roughly the last
 * second of samples.
 */
#include "FrameRateMeter.h"

namespace SteloxDemo {

float FrameRateMeter::Sample(quint64 frames, qint64 nowMs)
{
  // A count or clock that went backwards starts the window afresh.
  if (!m_samples.empty() && (frames < m_samples.back().second || nowMs < m_samples.back().first))
    m_samples.clear();
  m_samples.emplace_back(nowMs, frames);
  // Keep the oldest sample that still starts the window.
  while (m_samples.size() > 2 && m_samples[1].first <= nowMs - WINDOW_MS)
    m_samples.pop_front();
  const qint64 spanMs = nowMs - m_samples.front().first;
  if (spanMs <= 0)
    return 0.0f;
  // For example, samples (0 ms, 0) and (1000 ms, 30) give 30.
  return static_cast<float>(static_cast<double>(frames - m_samples.front().second) * 1000.0 / spanMs);
}

}  // namespace SteloxDemo

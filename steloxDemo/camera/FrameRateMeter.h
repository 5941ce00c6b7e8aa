// The frame rate a user sees: frames that really arrived over the last
// second, from a running count sampled by a timer. 0 when nothing arrives
// (a removed camera), instead of the last rate the pipeline managed.
#ifndef STELOXDEMO_FRAMERATEMETER_H
#define STELOXDEMO_FRAMERATEMETER_H

#include <QtGlobal>

#include <deque>
#include <utility>

namespace SteloxDemo {

class FrameRateMeter {
public:
  static constexpr qint64 WINDOW_MS = 1000;

  // `frames`: frames delivered since the start (never decreasing; a smaller
  // value restarts the meter); `nowMs`: a monotonic clock. Returns frames
  // per second over the samples of the last WINDOW_MS, 0 until two samples
  // lie apart in time.
  float Sample(quint64 frames, qint64 nowMs);

private:
  std::deque<std::pair<qint64, quint64>> m_samples;  // (time in ms, frames)
};

}  // namespace SteloxDemo

#endif

// What a camera is doing, from the results of its frame retrievals: it
// streams, drops frames, has left the bus, or fails otherwise. The grabbing
// loop feeds every result; a change of state gives one log line with the
// counts so far (not one per failed call) and a status line for the screen.
//
// Not thread-safe: owned by the grabbing loop; the screen gets copies.
#ifndef STELOXDEMO_CAMERAHEALTH_H
#define STELOXDEMO_CAMERAHEALTH_H

#include "Vantix2.h"

#include <QString>
#include <QtGlobal>

namespace SteloxDemo {

enum class CameraState {
  Streaming,
  DroppingFrames,
  Removed,
  Failing
};

class CameraHealth {
public:
  // A camera that dropped a frame counts as dropping frames until it has
  // delivered for this long without a drop.
  static constexpr qint64 CALM_AFTER_MS = 2000;

  explicit CameraHealth(unsigned serialNumber = 0) : m_serialNumber(serialNumber) {}

  // One retrieval's result at `nowMs` (a monotonic clock). Returns true when
  // the status line changed (a new state, or one more dropped frame while
  // dropping); LogLine() then tells whether the state itself changed.
  // CaptureStopped (the loop is being stopped) changes nothing.
  bool Record(const Vantix2::Error& result, qint64 nowMs);

  CameraState State() const { return m_state; }
  quint64 Received() const { return m_received; }
  quint64 Dropped() const { return m_dropped; }
  // The line over the feed and in the status bar; empty while streaming.
  QString StatusLine() const;
  // The log line of the last change of state; empty when the last Record
  // changed no state.
  const QString& LogLine() const { return m_logLine; }

private:
  void Enter(CameraState state, const QString& what);

  unsigned m_serialNumber;
  CameraState m_state = CameraState::Streaming;
  quint64 m_received = 0;
  quint64 m_dropped = 0;
  qint64 m_lastDropMs = 0;
  QString m_failure;  // the SDK's description of the failure while Failing
  QString m_logLine;
};

}  // namespace SteloxDemo

#endif

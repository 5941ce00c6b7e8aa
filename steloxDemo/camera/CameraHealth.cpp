/*
 * Folds each retrieval result into a four-state machine, counting the frames received and dropped,
 * and builds a log line only when the state changes. Record's return value tells the grabbing loop
 * when the status line needs sending again.
 */
#include "CameraHealth.h"

namespace SteloxDemo {

bool CameraHealth::Record(const Vantix2::Error& result, qint64 nowMs)
{
  m_logLine.clear();
  switch (result.GetType()) {
  case Vantix2::ErrorCode::Ok:
    ++m_received;
    // Example: after a drop at 10000 ms, an Ok at 11500 ms stays in DroppingFrames; the first Ok
    // at 12000 ms or later returns to Streaming.
    if (m_state == CameraState::DroppingFrames && nowMs - m_lastDropMs < CALM_AFTER_MS)
      return false;
    if (m_state == CameraState::Streaming)
      return false;
    Enter(CameraState::Streaming, QStringLiteral("streams again"));
    return true;
  case Vantix2::ErrorCode::FrameDropped:
    ++m_dropped;
    m_lastDropMs = nowMs;
    // Every drop returns true because the drop count in the status line changed, but only the
    // first drop writes a log line.
    if (m_state != CameraState::DroppingFrames)
      Enter(CameraState::DroppingFrames, QStringLiteral("drops frames"));
    return true;
  case Vantix2::ErrorCode::CaptureStopped:
    return false;
  case Vantix2::ErrorCode::CameraRemoved:
  case Vantix2::ErrorCode::NotConnected:
    if (m_state == CameraState::Removed)
      return false;
    Enter(CameraState::Removed, QStringLiteral("left the bus"));
    return true;
  default: {
    const QString failure = QString::fromLocal8Bit(result.GetDescription());
    // The same failure text again is silent; a different description while Failing counts as a new
    // change and is logged.
    if (m_state == CameraState::Failing && failure == m_failure)
      return false;
    m_failure = failure;
    Enter(CameraState::Failing, QStringLiteral("fails: ") + failure);
    return true;
  }
  }
}

void CameraHealth::Enter(CameraState state, const QString& what)
{
  m_state = state;
  m_logLine = QStringLiteral("Camera %1 %2 (%3 frames received, %4 dropped)")
                  .arg(m_serialNumber)
                  .arg(what)
                  .arg(m_received)
                  .arg(m_dropped);
}

QString CameraHealth::StatusLine() const
{
  switch (m_state) {
  case CameraState::Streaming:
    return QString();
  case CameraState::DroppingFrames:
    // For example, 3 dropped and 97 received give "Dropped frames: 3 of 100".
    return QStringLiteral("Dropped frames: %1 of %2").arg(m_dropped).arg(m_dropped + m_received);
  case CameraState::Removed:
    return QStringLiteral(
               "Camera removed from the bus after %1 frames (%2 dropped). "
               "Reconnect it with File > Reconnect Camera when it is back.")
        .arg(m_received)
        .arg(m_dropped);
  case CameraState::Failing:
    return QStringLiteral("Camera fails: %1 (%2 frames received). Reconnect possible: File > Reconnect Camera.")
        .arg(m_failure)
        .arg(m_received);
  }
  return QString();
}

}  // namespace SteloxDemo

// The frame loop of a camera context. Lives on the context's processing
// thread: MainLoop pulls frames with the SDK's blocking RetrieveBuffer, has
// the FrameManager turn each into display bitmaps (and the recorder keep it
// while recording), then announces it with newFrameAvailable (queued to the
// GUI thread). What the camera does (streaming, dropping frames, gone,
// failing) goes out as cameraStatusChanged, one log line per change of state.
//
// Every slot except MainLoop is called directly from the GUI thread. The
// values the GUI thread hands over (hovered and clicked location, click
// request, stereo-needed and 3D flags, save request, requested bitmaps) are
// exchanged under m_exchangeMutex; the loop copies them at the start of each
// frame. Settings go to the frame manager, which takes its own locks.
#ifndef STELOXDEMO_FRAMEGRABBER_H
#define STELOXDEMO_FRAMEGRABBER_H

#include "CameraHealth.h"
#include "FrameProcessor.h"
#include "Recorder.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>

namespace SteloxDemo {

class StereoCamera;

class FrameGrabber : public FrameProcessor {
  Q_OBJECT

public:
  FrameGrabber(StereoCamera& camera, StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud,
               QObject* parent = nullptr);

  Qt::ConnectionType PixelRequestConnection() const override { return Qt::DirectConnection; }
  // The loop is asked to run (false after Stop).
  bool IsRunning() const { return m_running; }
  // MainLoop has not returned yet.
  bool IsLooping() const { return m_looping; }
  // A Stop that came before lets the next MainLoop run again (reconnection).
  void Rearm() { m_stopped = false; }
  // Frames delivered to the feeds since the grabber was made (any thread).
  quint64 FramesDelivered() const { return m_framesDelivered; }
  Recorder& Recording() { return m_recorder; }

signals:
  // The camera's status line (CameraHealth::StatusLine): empty while it streams.
  void cameraStatusChanged(QString status);
  // The recording stopped by itself; the reason, for the user.
  void recordingFailed(QString message);

public slots:
  void MainLoop();
  // Any thread: ends the loop after the frame in progress and cuts short its
  // wait after a failure.
  void Stop();
  void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps) override;
  void on_Switch3D(bool on) override;
  void on_SaveFrame(SteloxDemo::FileDefinition_t file) override;
  void on_hoveringOverFeed(QPoint location) override;
  void on_pixelClicked(QPoint location) override;

private:
  // Sleeps up to `ms` unless Stop comes first.
  void PauseUnlessStopped(unsigned long ms);

  StereoCamera& m_camera;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopped{false};  // Stop() was called; a later MainLoop does not run
  std::atomic<bool> m_looping{false};
  std::atomic<quint64> m_framesDelivered{0};
  CameraHealth m_health;  // processing thread
  Recorder m_recorder;
  QImage m_lensPicture;  // the frame a recording keeps; reused
  QMutex m_pauseMutex;
  QWaitCondition m_pauseEnd;

  // Guarded by m_exchangeMutex.
  QMutex m_exchangeMutex;
  QPoint m_hoveredLocation{-1, -1};
  QPoint m_clickedLocation;
  bool m_clickRequest = false;
  bool m_stereoNeeded = false;
  bool m_threeD = false;
  bool m_save = false;
  FileDefinition_t m_saveRequest;
  QSet<BitmapIdentificator_t> m_requested;
};

}  // namespace SteloxDemo

#endif

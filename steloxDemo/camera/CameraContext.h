// The live-camera view context: a stereo camera, and the frame grabber that
// runs on the context's processing thread.
//
// Start-up (GUI thread): Initialise, then SetUpProcessing, then StartCapture.
// Destruction stops capture and the grabber, ends the processing thread and
// waits for it; the grabber is deleted on that thread when it finishes.
// A timer on the GUI thread turns the frames that arrive into the frame rate
// shown (0 when none arrive) and refreshes the recording's status.
#ifndef STELOXDEMO_CAMERACONTEXT_H
#define STELOXDEMO_CAMERACONTEXT_H

#include "FrameGrabber.h"
#include "StereoCamera.h"
#include "ViewContext.h"

#include "FrameRateMeter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace SteloxDemo {

class CameraContext : public ViewContext {
  Q_OBJECT

public:
  explicit CameraContext(QObject* parent = nullptr);
  ~CameraContext() override;

  // Camera selection, connection, default configuration and stereo context;
  // false (after telling the user where it matters) leaves no usable context.
  bool Initialise() override;
  bool IsColour() override;
  // The serial number and the UTC time of the first request; never changes.
  QString Tag() override;
  Resolution_t CameraResolution() override;
  void LinkTo3DWindow(const PointCloudWindow* window) override;
  FrameProcessor* FrameSource() override { return m_grabber; }
  QReadWriteLock* ContextLock() override;

  // Creates the grabber on the processing thread, wires it and starts the thread.
  void SetUpProcessing();
  bool StartCapture();
  void StopCapture();
  // Connects the camera again by its serial number (after it left the bus
  // and came back, or failed) and resumes grabbing with the same stereo
  // context and settings. False, after telling the user, when the camera is
  // not on the bus or cannot be set up.
  bool Reconnect();

  // Records every frame into `folder` (see Recorder); an empty string when
  // the recording started, else the message for the user.
  QString StartRecording(const QString& folder);
  void StopRecording();
  bool IsRecording() const;

  StereoCamera& Camera() { return m_camera; }
  FrameGrabber* Grabber() { return m_grabber; }

signals:
  void StartFrameGrabbing();
  void StopFrameGrabbing();
  void UpdateFPSCount(float fps);
  // The camera's status line, empty while it streams (queued from the grabber).
  void cameraStatusChanged(QString status);
  // "Recording: ..." while recording, else empty; with every frame-rate update.
  void recordingStatus(QString status);
  // The recording stopped by itself (full disk, folder gone); the reason.
  void recordingFailed(QString message);

public slots:
  void on_PointCloudWindowClosing();

private:
  // Samples the frames delivered: frame rate and recording status.
  void SampleFrameRate();

  StereoCamera m_camera;
  QPointer<FrameGrabber> m_grabber;
  QTimer m_rateTimer;
  QElapsedTimer m_rateClock;
  FrameRateMeter m_rateMeter;
};

}  // namespace SteloxDemo

#endif

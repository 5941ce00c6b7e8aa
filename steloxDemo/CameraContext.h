// The live-camera view context: a stereo camera, and the frame grabber that
// runs on the context's processing thread.
//
// Start-up (GUI thread): Initialise, then SetUpProcessing, then StartCapture.
// Destruction stops capture and the grabber, ends the processing thread and
// waits for it; the grabber is deleted on that thread when it finishes.
#ifndef STELOXDEMO_CAMERACONTEXT_H
#define STELOXDEMO_CAMERACONTEXT_H

#include "FrameGrabber.h"
#include "StereoCamera.h"
#include "ViewContext.h"

#include <QPointer>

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
  QObject* FrameSource() override { return m_grabber; }
  QReadWriteLock* ContextLock() override;

  // Creates the grabber on the processing thread, wires it and starts the thread.
  void SetUpProcessing();
  bool StartCapture();
  void StopCapture();

  StereoCamera& Camera() { return m_camera; }
  FrameGrabber* Grabber() { return m_grabber; }

signals:
  void StartFrameGrabbing();
  void StopFrameGrabbing();
  void UpdateFPSCount(float fps);

public slots:
  void FPSCountRetrieve(float fps);
  void on_PointCloudWindowClosing();

private:
  StereoCamera m_camera;
  QPointer<FrameGrabber> m_grabber;
};

}  // namespace SteloxDemo

#endif

/*
 * Owns one camera and the worker that processes its frames for the demo's views. Initialise
 * selects and configures the camera and loads its stereo data. SetUpProcessing creates the
 * FrameGrabber, moves it to frameProcessingThread, wires the view signals to it and starts the
 * thread. StartCapture then starts the camera and queues the grabber's main loop. LinkTo3DWindow
 * needs that thread running, and StopCapture and the destructor tell the grabber to stop before
 * the camera and thread are shut down.
 */
#include "CameraContext.h"

#include "CameraManager.h"
#include "PointCloudWindow.h"
#include "Precondition.h"
#include "StereoManager.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>

namespace SteloxDemo {

CameraContext::CameraContext(QObject* parent) : ViewContext(parent) {}

CameraContext::~CameraContext()
{
  // Capture and the grabber's loop are stopped first, so the thread's event loop is free to handle
  // quit and wait can return.
  if (m_camera.capturing)
    StopCapture();
  if (m_grabber)
    m_grabber->Stop();
  frameProcessingThread.quit();
  frameProcessingThread.wait();
  // A grabber whose thread never ran is not deleted by the thread's end.
  delete m_grabber.data();
}

bool CameraContext::Initialise()
{
  if (!CameraManager::SelectCamera(m_camera))
    return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer timer;
  timer.start();
  // Short-circuits, so a failing step skips the rest. Parameters are read from preferences only
  // when every step succeeds.
  const bool initialised =
      CameraManager::InitialiseCamera(m_camera) && CameraManager::DefaultCameraConfiguration(m_camera) &&
      StereoManager::InitialiseStereoData(stereoData, m_camera.cameraInfo.serialNumber, m_camera.cameraResolution,
                                          m_camera.model);
  if (initialised) {
    stereoData.ReadParameters(preferences);
    qDebug() << QStringLiteral("Time elapsed: %1 ms").arg(timer.elapsed());
  }
  // Restores the wait cursor on success and on failure alike.
  QApplication::restoreOverrideCursor();
  return initialised;
}

bool CameraContext::IsColour() { return m_camera.cameraInfo.isColorCamera; }

QString CameraContext::Tag()
{
  // Built once from the serial number and the UTC time of the first call; later calls return the
  // same tag.
  if (tag.isEmpty())
    tag = QString::number(m_camera.cameraInfo.serialNumber) +
          QDateTime::currentDateTimeUtc().toString(QStringLiteral("_yyyy-MM-dd_hh:mm:ss.zzz"));
  return tag;
}

Resolution_t CameraContext::CameraResolution() { return m_camera.cameraResolution; }

void CameraContext::LinkTo3DWindow(const PointCloudWindow* window)
{
  // Must follow SetUpProcessing, because it connects to the grabber that SetUpProcessing created.
  STELOX_DEMO_REQUIRE(frameProcessingThread.isRunning());
  connect(m_grabber.data(), &FrameGrabber::newFrameAvailable, window, &PointCloudWindow::on_NewFrameAvailable);
  connect(window, &PointCloudWindow::Closing, this, &CameraContext::on_PointCloudWindowClosing);
  emit Switch3D(true);
}

// Null until SetUpProcessing has created the grabber.
QReadWriteLock* CameraContext::ContextLock() { return m_grabber ? &m_grabber->Frames().ContextLock() : nullptr; }

void CameraContext::SetUpProcessing()
{
  qDebug() << "Generating thread";
  m_grabber = new FrameGrabber(m_camera, stereoData, bitmaps, pointCloudData);
  // Moved before any signal is emitted, so the queued connections below run their slots on the
  // processing thread.
  m_grabber->moveToThread(&frameProcessingThread);
  qDebug() << "Linking Signals to slots";
  FrameGrabber* grabber = m_grabber;
  // Once the thread finishes, the grabber is deleted through its own event queue.
  connect(&frameProcessingThread, &QThread::finished, grabber, &QObject::deleteLater);
  // Queued, so MainLoop runs on the processing thread and this emit returns immediately.
  connect(this, &CameraContext::StartFrameGrabbing, grabber, &FrameGrabber::MainLoop, Qt::QueuedConnection);
  // Direct, so Stop runs on the emitting thread while the queued MainLoop still occupies the
  // processing thread.
  connect(this, &CameraContext::StopFrameGrabbing, grabber, &FrameGrabber::Stop, Qt::DirectConnection);
  // The grabber's settings slots run on the GUI thread (its loop never
  // returns to the processing thread's event loop while it runs).
  connect(this, &ViewContext::zDepthSelect, grabber, &FrameGrabber::ZDepthSwitch, Qt::DirectConnection);
  connect(this, &ViewContext::ChangeFeed, grabber, &FrameGrabber::BitmapSwitch, Qt::DirectConnection);
  connect(this, &ViewContext::ChangeResolution, grabber, &FrameGrabber::UpdateResolution, Qt::DirectConnection);
  connect(this, &ViewContext::ChangeDisparityRange, grabber, &FrameGrabber::UpdateDisparityRange, Qt::DirectConnection);
  connect(this, &ViewContext::ColorSchemeChanged, grabber, &FrameGrabber::on_ColorSchemeChanged, Qt::DirectConnection);
  connect(this, &ViewContext::ValidationColorChanged, grabber, &FrameGrabber::on_ValidationColorChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::MasksChanged, grabber, &FrameGrabber::on_MasksChanged, Qt::DirectConnection);
  connect(this, &ViewContext::TextureValidationChanged, grabber, &FrameGrabber::on_TextureValidationChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::SurfaceValidationChanged, grabber, &FrameGrabber::on_SurfaceValidationChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::StereoAlgorithmChanged, grabber, &FrameGrabber::on_StereoAlgorithmChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::BackForthValidationChanged, grabber, &FrameGrabber::on_BackForthValidationChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::StereoParametersChanged, grabber, &FrameGrabber::on_StereoParametersChanged,
          Qt::DirectConnection);
  connect(this, &ViewContext::BitmapListChange, grabber, &FrameGrabber::on_BitmapListChange, Qt::DirectConnection);
  connect(this, &ViewContext::Switch3D, grabber, &FrameGrabber::on_Switch3D, Qt::DirectConnection);
  connect(this, &ViewContext::SaveFrame, grabber, &FrameGrabber::on_SaveFrame, Qt::DirectConnection);
  connect(this, &ViewContext::hoveringOverFeed, grabber, &FrameGrabber::on_hoveringOverFeed, Qt::DirectConnection);
  connect(this, &ViewContext::pixelClicked, grabber, &FrameGrabber::on_pixelClicked, Qt::DirectConnection);
  // Signals from the grabber are queued, so their slots run on this object's thread rather than
  // inside the grabber's loop.
  connect(grabber, &FrameGrabber::FPSCountUpdate, this, &CameraContext::FPSCountRetrieve, Qt::QueuedConnection);
  connect(grabber, &FrameGrabber::hoveringOverDisparity, this, &ViewContext::hoveringOverDisparity,
          Qt::QueuedConnection);
  connect(grabber, &FrameGrabber::centreOfRotationChanged, this, &ViewContext::on_centreOfRotationChanged,
          Qt::QueuedConnection);
  qDebug() << "Starting Thread";
  frameProcessingThread.start(QThread::InheritPriority);
}

bool CameraContext::StartCapture()
{
  qDebug() << "Start Capturing";
  // A second call while already capturing does nothing and reports success.
  if (m_camera.capturing) {
    qDebug() << "Camera is already capturing. Done.";
    return true;
  }
  const Vantix2::Error error = m_camera.StartCapture();
  if (error != Vantix2::ErrorCode::Ok) {
    QMessageBox::critical(nullptr, QStringLiteral("Stelox Demo"), QString::fromLocal8Bit(error.GetDescription()));
    return false;
  }
  // The grabber's loop is queued only after the camera has started without error.
  emit StartFrameGrabbing();
  return true;
}

void CameraContext::StopCapture()
{
  qDebug() << "Stop Capturing";
  // The grabber is told to stop before the camera's capture is stopped.
  emit StopFrameGrabbing();
  m_camera.StopCapture();
}

void CameraContext::FPSCountRetrieve(float fps) { emit UpdateFPSCount(fps); }

// Closing the 3D window turns 3D processing off through the same Switch3D signal that
// LinkTo3DWindow used to turn it on.
void CameraContext::on_PointCloudWindowClosing() { emit Switch3D(false); }

}  // namespace SteloxDemo

/*
 * Drives one live stereo camera. Initialise selects and configures it and builds the stereo
 * context; SetUpProcessing moves a FrameGrabber onto the processing thread and wires its signals;
 * StartCapture starts the camera and queues the grabber's loop. StopFrameGrabbing is connected
 * directly, so Stop runs at once on the caller's thread while the loop keeps the other thread
 * busy. A GUI-thread timer samples the grabber's delivered-frame count for the frame rate and the
 * recording status. Reconnect and the destructor both stop capture before they touch the camera
 * again or end the thread.
 */
#include "CameraContext.h"

#include "CameraManager.h"
#include "DemoLogging.h"
#include "PointCloudWindow.h"
#include "Precondition.h"
#include "StereoManager.h"
#include "Vx2Stelox.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

namespace SteloxDemo {

namespace {

// The frame rate is the count of frames over the last second, sampled this often.
constexpr int RATE_SAMPLE_MS = 250;
// How long a reconnection waits for the grabbing loop to let go of the camera.
constexpr int LOOP_END_WAIT_MS = 3000;

}  // namespace

CameraContext::CameraContext(QObject* parent) : ViewContext(parent)
{}

CameraContext::~CameraContext()
{
  // The order matters: sampling stops first, then the recording closes, capture stops so the loop
  // can end, and only then is the thread asked to quit and waited for, since quit cannot end the
  // thread while MainLoop still runs on it.
  m_rateTimer.stop();
  if (m_grabber)
    m_grabber->Recording().Stop();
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
  // The wait cursor covers the whole chain and is restored on success and on failure alike.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer timer;
  timer.start();
  // The && chain stops at the first step that fails, so the stereo context is built only for a
  // connected and configured camera.
  const bool initialised = CameraManager::InitialiseCamera(m_camera) &&
                           CameraManager::DefaultCameraConfiguration(m_camera) &&
                           StereoManager::InitialiseStereoData(stereoData, m_camera.cameraInfo.serialNumber,
                                                               m_camera.cameraResolution, m_camera.model);
  if (initialised) {
    stereoData.ReadParameters(preferences);
    qCDebug(logCamera) << QStringLiteral("Time elapsed: %1 ms").arg(timer.elapsed());
  }
  QApplication::restoreOverrideCursor();
  return initialised;
}

bool CameraContext::IsColour()
{
  return m_camera.cameraInfo.isColorCamera;
}

QString CameraContext::Tag()
{
  // Built once, on the first call; for example, serial 12345 gives 12345 followed by _ and the UTC
  // date and time to the millisecond.
  if (tag.isEmpty())
    tag = QString::number(m_camera.cameraInfo.serialNumber) +
          QDateTime::currentDateTimeUtc().toString(QStringLiteral("_yyyy-MM-dd_hh:mm:ss.zzz"));
  return tag;
}

Resolution_t CameraContext::CameraResolution()
{
  return m_camera.cameraResolution;
}

void CameraContext::LinkTo3DWindow(const PointCloudWindow* window)
{
  // A running thread means SetUpProcessing has run, so m_grabber exists to be used as the sender.
  STELOX_DEMO_REQUIRE(frameProcessingThread.isRunning());
  connect(m_grabber.data(), &FrameGrabber::newFrameAvailable, window, &PointCloudWindow::on_NewFrameAvailable);
  connect(window, &PointCloudWindow::Closing, this, &CameraContext::on_PointCloudWindowClosing);
  // Turns 3D processing on; the window's Closing signal turns it off again through
  // on_PointCloudWindowClosing.
  emit Switch3D(true);
}

QReadWriteLock* CameraContext::ContextLock()
{
  // Null until SetUpProcessing has created the grabber, and again once the QPointer has lost it.
  return m_grabber ? &m_grabber->Frames().ContextLock() : nullptr;
}

void CameraContext::SetUpProcessing()
{
  m_grabber = new FrameGrabber(m_camera, stereoData, bitmaps, pointCloudData);
  // The grabber is created without a parent, which lets it be moved to the thread; queued calls to
  // its slots then run there.
  m_grabber->moveToThread(&frameProcessingThread);
  FrameGrabber* grabber = m_grabber;
  ConnectProcessor(grabber);
  // Queued: MainLoop runs on the processing thread and keeps that thread's event loop busy until
  // Stop.
  connect(this, &CameraContext::StartFrameGrabbing, grabber, &FrameGrabber::MainLoop, Qt::QueuedConnection);
  // Direct: Stop runs on the emitting thread, because the processing thread sits inside MainLoop
  // and would not reach a queued call; Stop takes its own mutex for the flags.
  connect(this, &CameraContext::StopFrameGrabbing, grabber, &FrameGrabber::Stop, Qt::DirectConnection);
  connect(grabber, &FrameGrabber::cameraStatusChanged, this, &CameraContext::cameraStatusChanged);
  connect(grabber, &FrameGrabber::recordingFailed, this, &CameraContext::recordingFailed);
  connect(&m_rateTimer, &QTimer::timeout, this, &CameraContext::SampleFrameRate);
  // The clock starts together with the timer, so every sample pairs the delivered count with an
  // elapsed time from the same origin.
  m_rateClock.start();
  m_rateTimer.start(RATE_SAMPLE_MS);
  // The thread starts last, after every connection exists.
  frameProcessingThread.start(QThread::InheritPriority);
}

void CameraContext::SampleFrameRate()
{
  // There is nothing to sample before set-up or after the grabber is gone.
  if (!m_grabber)
    return;
  emit UpdateFPSCount(m_rateMeter.Sample(m_grabber->FramesDelivered(), m_rateClock.elapsed()));
  emit recordingStatus(m_grabber->Recording().StatusLine());
}

bool CameraContext::StartCapture()
{
  // Already capturing counts as success, so a second call does not queue the loop twice.
  if (m_camera.capturing)
    return true;
  const Vantix2::Error error = m_camera.StartCapture();
  if (error != Vantix2::ErrorCode::Ok) {
    QMessageBox::critical(nullptr, QStringLiteral("Stelox Demo"), QString::fromLocal8Bit(error.GetDescription()));
    return false;
  }
  // The loop is queued only once the camera has started.
  emit StartFrameGrabbing();
  return true;
}

void CameraContext::StopCapture()
{
  // The grabber is told to stop, directly on this thread, before the camera stops.
  emit StopFrameGrabbing();
  m_camera.StopCapture();
}

bool CameraContext::Reconnect()
{
  STELOX_DEMO_REQUIRE(m_grabber);
  const unsigned serialNumber = m_camera.cameraInfo.serialNumber;
  StopCapture();
  // The loop lets go of the camera before it is connected again; a stopped
  // capture ends its wait at once.
  QElapsedTimer waited;
  waited.start();
  // Polls every 5 ms for at most 3 s; the calling thread is blocked during the wait.
  while (m_grabber->IsLooping() && waited.elapsed() < LOOP_END_WAIT_MS)
    QThread::msleep(5);
  if (m_grabber->IsLooping()) {
    QMessageBox::warning(nullptr, QStringLiteral("Stelox Demo"),
                         QStringLiteral("Camera %1: the grabbing loop does not stop.").arg(serialNumber));
    return false;
  }
  // The camera is looked up on the bus again by its serial number, and the GUID found replaces the
  // stored one.
  Vantix2::BusManager bus;
  Vantix2::ZorGuid guid;
  if (bus.GetCameraFromSerialNumber(serialNumber, &guid) != Vantix2::ErrorCode::Ok) {
    QMessageBox::warning(
        nullptr, QStringLiteral("Stelox Demo"),
        QStringLiteral("Camera %1 is not on the bus. Reconnect it when it is back.").arg(serialNumber));
    return false;
  }
  m_camera.guid = guid;
  // Both steps show their own message box and disconnect the camera on failure.
  if (!CameraManager::InitialiseCamera(m_camera) || !CameraManager::DefaultCameraConfiguration(m_camera))
    return false;
  qCInfo(logCamera) << "Camera" << serialNumber << "reconnected";
  // MainLoop returns at once while the stop flag set by StopCapture stands, so the grabber is
  // rearmed before capture restarts.
  m_grabber->Rearm();
  return StartCapture();
}

QString CameraContext::StartRecording(const QString& folder)
{
  if (!m_grabber)
    return QStringLiteral("The camera is not grabbing.");
  const unsigned serialNumber = m_camera.cameraInfo.serialNumber;
  std::string calibration;
  // The camera's calibration text is read through the bridge before the recording starts; if it
  // cannot be read, a message is returned instead.
  if (Vx2Stelox::getCalibrationText(serialNumber, calibration) != Vx2Stelox::ERRORTYPE_OK)
    return QStringLiteral("The calibration of camera %1 cannot be read: is it on the bus?").arg(serialNumber);
  Vantix2::Property frameRate;
  frameRate.type = Vantix2::PropertyType::FrameRate;
  // Uses the camera's frame-rate property, or 30 fps when it cannot be read.
  const double fps = m_camera.GetProperty(&frameRate) == Vantix2::ErrorCode::Ok ? frameRate.absValue : 30.0;
  return m_grabber->Recording().Start(folder, calibration, serialNumber, fps);
}

void CameraContext::StopRecording()
{
  if (m_grabber)
    m_grabber->Recording().Stop();
}

bool CameraContext::IsRecording() const
{
  return m_grabber && m_grabber->Recording().IsRecording();
}

void CameraContext::on_PointCloudWindowClosing()
{
  emit Switch3D(false);
}

}  // namespace SteloxDemo

/*
 * Runs the camera's grabbing loop on the processing thread. Each pass retrieves a frame, updates
 * the camera health, writes the recording, then processes the raw frame and runs stereo only when
 * something needs it. The slots write requests (bitmaps, save, 3D, hover, click) into fields under
 * the exchange mutex, and the loop copies them once per frame, so a request never changes halfway
 * through a frame. Stop and the failure pause share a separate mutex and wait condition, so Stop
 * can cut a pause short.
 */
#include "FrameGrabber.h"

#include "DemoLogging.h"
#include "StereoCamera.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace SteloxDemo {

namespace {

bool NeedsStereo(BitmapIdentificator_t bitmap)
{
  // These are the bitmaps that come out of stereo processing; any other requested bitmap does not
  // by itself start stereo.
  return bitmap == RECTIFIED_RIGHT || bitmap == RECTIFIED_LEFT || bitmap == EDGE_RIGHT || bitmap == EDGE_LEFT ||
         bitmap == DISPARITY || bitmap == DISTANCE;
}

// A camera that is gone or fails answers at once: the loop asks again after
// this pause, not in a spin (Stop cuts the pause short). A dropped frame
// needs no pause: the next retrieval waits for the next frame's time.
constexpr unsigned long FAILURE_PAUSE_MS = 200;

}  // namespace

FrameGrabber::FrameGrabber(StereoCamera& camera, StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud,
                           QObject* parent)
    : FrameProcessor(data, bitmaps, pointCloud, parent), m_camera(camera)
{}

void FrameGrabber::Stop()
{
  QMutexLocker pause(&m_pauseMutex);
  // m_stopped stays set, so a start queued later also returns at once; clearing m_running ends the
  // current loop at its next check, and wakeAll ends any pause immediately.
  m_stopped = true;
  m_running = false;
  m_pauseEnd.wakeAll();
}

void FrameGrabber::PauseUnlessStopped(unsigned long ms)
{
  QMutexLocker pause(&m_pauseMutex);
  // Checked under the same mutex that Stop takes, so a Stop cannot fall between the check and the
  // wait.
  if (m_running)
    m_pauseEnd.wait(&m_pauseMutex, ms);
}

void FrameGrabber::MainLoop()
{
  // A Stop that came before the queued start wins.
  m_running = !m_stopped;
  if (!m_running)
    return;
  m_looping = true;
  qCDebug(logCamera) << "Frame grabbing started for camera" << m_camera.cameraInfo.serialNumber;
  m_hovered.disparity = m_hovered.distance = QStringLiteral("Not Available");
  m_second.disparity = m_second.distance = QStringLiteral("Not Available");
  // Each start gets a fresh health record, so the counts and the state begin again, for example
  // after a reconnect.
  m_health = CameraHealth(m_camera.cameraInfo.serialNumber);
  emit cameraStatusChanged(QString());

  QElapsedTimer clock;
  clock.start();
  while (m_running) {
    Vantix2::Error retrieval;
    const bool ready = m_frameManager.RetrieveFrame(m_camera, retrieval);
    if (m_health.Record(retrieval, clock.elapsed())) {
      // An empty log line means only the drop count changed: the status line is sent, but nothing
      // is logged.
      if (!m_health.LogLine().isEmpty()) {
        if (m_health.State() == CameraState::Streaming)
          qCInfo(logCamera).noquote() << m_health.LogLine();
        else
          qCWarning(logCamera).noquote() << m_health.LogLine();
      }
      emit cameraStatusChanged(m_health.StatusLine());
    }
    if (!ready) {
      // Ok without a frame, and dropped frames, retry at once; any other result waits 200 ms or
      // until Stop.
      if (retrieval != Vantix2::ErrorCode::Ok && retrieval != Vantix2::ErrorCode::FrameDropped)
        PauseUnlessStopped(FAILURE_PAUSE_MS);
      continue;
    }
    if (m_recorder.IsRecording()) {
      // Recording stops on the first frame that cannot be read or written; the recorder's own
      // message is used when it has one.
      if (!m_frameManager.LensSideBySide(m_lensPicture) || !m_recorder.Write(m_lensPicture)) {
        m_recorder.Stop();
        emit recordingFailed(m_recorder.LastError().isEmpty()
                                 ? QStringLiteral("The recording stopped: the frame could not be read.")
                                 : m_recorder.LastError());
      }
    }

    bool saves;
    bool stereoNeeded;
    bool threeD;
    FileDefinition_t request;
    QSet<BitmapIdentificator_t> requested;
    {
      // All requests are copied in one locked block, and the processing below works on the copies
      // without holding the mutex.
      QMutexLocker exchange(&m_exchangeMutex);
      saves = m_save;
      request = m_saveRequest;
      requested = m_requested;
      stereoNeeded = m_stereoNeeded;
      threeD = m_threeD;
      m_hovered.location = m_hoveredLocation;
      // A click is taken over only while it is requested, and it stays requested until its result
      // has been emitted.
      if (m_clickRequest) {
        m_clicked.location = m_clickedLocation;
        m_clicked.request = true;
      }
    }
    if (saves)
      m_frameManager.SetSaveRequest(request);
    m_frameManager.UpdateBitmapList(requested);
    // A raw frame that cannot be processed is skipped: it is not counted and nothing is emitted.
    if (!m_frameManager.ProcessRawFrame(false))
      continue;
    // Stereo runs only when a stereo bitmap is requested, the 3D view is on, or a save is pending.
    if (stereoNeeded || threeD || saves) {
      const bool processed = m_frameManager.ProcessStereo(false);
      if (saves)
        ReportFailedSaves();
      // When stereo fails, the save flag stays set, so the same request is tried again on the next
      // frame.
      if (!processed)
        continue;
      if (saves) {
        QMutexLocker exchange(&m_exchangeMutex);
        // A request that arrived during this frame waits for the next one.
        if (m_saveRequest.name == request.name && m_saveRequest.extension == request.extension)
          m_save = false;
      }
    }
    // Only frames that get this far are counted, and this is the count CameraContext samples for
    // the frame rate.
    ++m_framesDelivered;
    emit newFrameAvailable();
    emit hoveringOverDisparity(m_hovered.disparity, m_hovered.distance);
    if (m_clicked.request) {
      emit centreOfRotationChanged(QVector3D(m_clicked.x, m_clicked.y, m_clicked.z));
      m_clicked.request = false;
      QMutexLocker exchange(&m_exchangeMutex);
      // A click at a new location during this frame keeps the request set for the next frame.
      if (m_clickedLocation == m_clicked.location)
        m_clickRequest = false;
    }
  }
  m_looping = false;
}

void FrameGrabber::on_BitmapListChange(QSet<BitmapIdentificator_t> bitmaps)
{
  bool stereoNeeded = false;
  // Example: any set containing DISPARITY sets stereoNeeded; an empty set leaves it false.
  for (BitmapIdentificator_t bitmap : bitmaps)
    stereoNeeded = stereoNeeded || NeedsStereo(bitmap);
  QMutexLocker exchange(&m_exchangeMutex);
  m_requested = bitmaps;
  m_stereoNeeded = stereoNeeded;
}

void FrameGrabber::on_SaveFrame(FileDefinition_t file)
{
  qCDebug(logCamera) << "Save request:" << file.name << file.extension;
  QMutexLocker exchange(&m_exchangeMutex);
  m_saveRequest = file;
  m_save = true;
}

void FrameGrabber::on_Switch3D(bool on)
{
  {
    QMutexLocker exchange(&m_exchangeMutex);
    m_threeD = on;
  }
  m_frameManager.SetThreeD(on);
}

void FrameGrabber::on_hoveringOverFeed(QPoint location)
{
  QMutexLocker exchange(&m_exchangeMutex);
  m_hoveredLocation = location;
}

void FrameGrabber::on_pixelClicked(QPoint location)
{
  QMutexLocker exchange(&m_exchangeMutex);
  m_clickedLocation = location;
  // Each new click replaces any click whose result has not been emitted yet.
  m_clickRequest = true;
}

}  // namespace SteloxDemo

/*
 * Runs the live capture loop. Start enters MainLoop on the processing thread, which fetches a
 * camera frame, copies the GUI's requests under m_exchangeMutex, and drives the frame manager
 * through raw processing. It runs stereo processing as well when a stereo feed, 3D or a save needs
 * it. Each finished frame is announced, followed by a smoothed frame rate, the hovered pixel's
 * text and, after a click, the new centre of rotation. The GUI-side slots only write the exchanged
 * values under the mutex or pass settings to the frame manager, so the loop sees them from the
 * next frame on.
 */
#include "FrameGrabber.h"

#include "StereoCamera.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

namespace SteloxDemo {

namespace {

// The feeds for which the loop must run ProcessStereo; any other feed is shown after
// ProcessRawFrame alone.
bool NeedsStereo(BitmapIdentificator_t bitmap)
{
  return bitmap == RECTIFIED_RIGHT || bitmap == RECTIFIED_LEFT || bitmap == EDGE_RIGHT || bitmap == EDGE_LEFT ||
         bitmap == DISPARITY || bitmap == DISTANCE;
}

// After a failed retrieval the loop waits this long before asking again, so
// that an error that repeats at once (capture stopped, camera gone) does not
// spin the thread; a dropped frame costs nothing, the next frame is further
// away than this.
constexpr unsigned long RETRY_PAUSE_MS = 5;

}  // namespace

// m_hovered, m_second and m_clicked are declared before m_frameManager, so they already exist when
// the manager is given references to them; reordering the members would hand it unconstructed
// objects.
FrameGrabber::FrameGrabber(StereoCamera& camera, StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud,
                           QObject* parent)
    : QObject(parent),
      m_camera(camera),
      m_frameManager(data, bitmaps, pointCloud, m_hovered, m_second, m_clicked)
{
}

// Clears an earlier Stop so the grabber can start again, then runs the loop on the calling thread;
// it returns only after Stop has been called.
void FrameGrabber::Start()
{
  qDebug() << "Frame Grabbing started!";
  m_stopped = false;
  m_running = true;
  MainLoop();
}

// Called directly from the GUI thread, hence the atomic flags; the loop notices on its next check,
// after any blocking retrieval in progress returns.
void FrameGrabber::Stop()
{
  m_stopped = true;
  m_running = false;
}

void FrameGrabber::MainLoop()
{
  qDebug() << "Is the camera capturing?";
  qDebug() << "Frame Grabbing started!";
  // A Stop that came before the queued start wins.
  m_running = !m_stopped;
  // The hover readouts show this text until the colouring fills them.
  m_hovered.disparity = m_hovered.distance = QStringLiteral("Not Available");
  m_second.disparity = m_second.distance = QStringLiteral("Not Available");

  QElapsedTimer timer;
  while (m_running) {
    timer.start();
    // A failed retrieval ends this iteration; the pause is skipped when Stop came in meanwhile, so
    // shutdown is not delayed by it.
    if (!m_frameManager.RetrieveFrame(m_camera)) {
      if (m_running)
        QThread::msleep(RETRY_PAUSE_MS);
      continue;
    }

    bool saves;
    bool stereoNeeded;
    bool threeD;
    FileDefinition_t request;
    QSet<BitmapIdentificator_t> requested;
    {
      // One snapshot per frame, so each frame is processed with one consistent set of requests
      // even if the GUI changes them mid-frame; a pending click is copied into m_clicked so that
      // this frame's colouring computes its centre.
      QMutexLocker exchange(&m_exchangeMutex);
      saves = m_save;
      request = m_saveRequest;
      requested = m_requested;
      stereoNeeded = m_stereoNeeded;
      threeD = m_threeD;
      m_hovered.location = m_hoveredLocation;
      if (m_clickRequest) {
        m_clicked.location = m_clickedLocation;
        m_clicked.request = true;
      }
    }
    if (saves)
      m_frameManager.SetSaveRequest(request);
    m_frameManager.UpdateBitmapList(requested);
    // A failed raw step drops the frame without announcing it or updating the frame rate.
    if (!m_frameManager.ProcessRawFrame(false))
      continue;
    // Stereo is skipped when only raw feeds are requested and neither 3D nor a save is pending.
    if (stereoNeeded || threeD || saves) {
      if (!m_frameManager.ProcessStereo(false))
        continue;
      if (saves) {
        QMutexLocker exchange(&m_exchangeMutex);
        // A request that arrived during this frame waits for the next one.
        if (m_saveRequest.name == request.name && m_saveRequest.extension == request.extension)
          m_save = false;
      }
    }
    emit newFrameAvailable();

    // The time covers retrieval and processing. Example: a 20 ms frame gives a 50 fps sample, and
    // from a start of 0 the first average is 0.05 × 50 = 2.5. The check keeps a zero interval from
    // dividing by zero.
    const double elapsedMs = timer.nsecsElapsed() / 1e6;
    if (elapsedMs > 0.0)
      m_filter.Add(static_cast<float>(1000.0 / elapsedMs));
    emit FPSCountUpdate(m_filter.Average());
    emit hoveringOverDisparity(m_hovered.disparity, m_hovered.distance);
    // The local request is cleared once announced, but the shared one only if no newer click came
    // meanwhile; otherwise the next frame handles the newer location.
    if (m_clicked.request) {
      emit centreOfRotationChanged(QVector3D(m_clicked.x, m_clicked.y, m_clicked.z));
      m_clicked.request = false;
      QMutexLocker exchange(&m_exchangeMutex);
      if (m_clickedLocation == m_clicked.location)
        m_clickRequest = false;
    }
  }
}

void FrameGrabber::ZDepthSwitch(bool on) { m_frameManager.SetDepthDisplay(on); }

void FrameGrabber::BitmapSwitch(BitmapIdentificator_t bitmap)
{
  qDebug() << "New feed selected!";
  m_frameManager.SetCurrentBitmap(bitmap);
  QMutexLocker exchange(&m_exchangeMutex);
  // Looks only at the selected feed, replacing what the last bitmap list set until the list
  // changes again.
  m_stereoNeeded = NeedsStereo(bitmap);
}

void FrameGrabber::UpdateDisparityRange(uint min, uint max) { m_frameManager.UpdateDisparityRange(min, max); }

void FrameGrabber::UpdateResolution(Resolution_t resolution) { m_frameManager.UpdateResolution(resolution); }

void FrameGrabber::on_ColorSchemeChanged(bool active, ColourScheme_t scheme, bool nearToFar)
{
  m_frameManager.SetColourScheme(active, scheme, nearToFar);
}

void FrameGrabber::on_ValidationColorChanged(validationID_t id, RGBAColour_t colour)
{
  m_frameManager.SetValidationColour(id, colour);
}

void FrameGrabber::on_TextureValidationChanged(bool on, float threshold)
{
  m_frameManager.SetTextureValidation(on, threshold);
}

void FrameGrabber::on_SurfaceValidationChanged(bool on, float difference, int size)
{
  m_frameManager.SetSurfaceValidation(on, difference, size);
}

void FrameGrabber::on_BackForthValidationChanged(bool on) { m_frameManager.SetBackForthValidation(on); }

void FrameGrabber::on_StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm)
{
  m_frameManager.SetStereoAlgorithm(algorithm);
}

void FrameGrabber::on_MasksChanged(int stereo, int edge) { m_frameManager.SetMasks(stereo, edge); }

void FrameGrabber::on_StereoParametersChanged(UserPreferences preferences)
{
  m_frameManager.UpdateParameters(preferences);
}

void FrameGrabber::on_BitmapListChange(QSet<BitmapIdentificator_t> bitmaps)
{
  // An empty set leaves stereo off.
  bool stereoNeeded = false;
  for (BitmapIdentificator_t bitmap : bitmaps)
    stereoNeeded = stereoNeeded || NeedsStereo(bitmap);
  QMutexLocker exchange(&m_exchangeMutex);
  m_requested = bitmaps;
  m_stereoNeeded = stereoNeeded;
}

void FrameGrabber::on_SaveFrame(FileDefinition_t file)
{
  qDebug() << "Received file: " << file.name << file.extension;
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
  m_clickRequest = true;
}

}  // namespace SteloxDemo

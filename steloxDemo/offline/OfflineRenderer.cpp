/*
 * Runs the frame manager on a single loaded picture. The constructor runs the raw-frame and stereo
 * steps once, and each later request reruns only the stereo step and announces the frame again.
 * Pixel records are written under the frame manager's context lock, and every run updates the run
 * counter and the success flag. A burst of hover events collapses into one run through an atomic
 * flag.
 */
#include "OfflineRenderer.h"

#include "DemoLogging.h"

#include <QWriteLocker>

namespace SteloxDemo {

OfflineRenderer::OfflineRenderer(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud,
                                 const QString& imagePath, QObject* parent)
    : FrameProcessor(data, bitmaps, pointCloud, parent)
{
  m_imageResolution = m_frameManager.LoadFromFile(imagePath);
  // A width of 0 only produces a warning; processing still goes ahead.
  if (m_imageResolution.width == 0)
    qCWarning(logOffline) << "no stereo images in " << imagePath
                          << "(a picture of two or three 4:3 images side by side is needed)";
  m_frameManager.SetThreeD(true);
  bool processed;
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    // The raw step runs under the context write lock; because && short-circuits, the stereo step
    // below runs only when the raw step succeeded.
    processed = m_frameManager.ProcessRawFrame(true);
  }
  processed = processed && m_frameManager.ProcessStereo(true);
  ++m_runs;
  m_lastRunSucceeded = processed;
  if (processed)
    emit newFrameAvailable();
}

void OfflineRenderer::Reprocess()
{
  const bool processed = m_frameManager.ProcessStereo(true);
  ++m_runs;
  m_lastRunSucceeded = processed;
  // Emitted even when the run failed, unlike in the constructor.
  emit newFrameAvailable();
}

void OfflineRenderer::ReportHovered()
{
  QString disparity, distance;
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    disparity = m_hovered.disparity;
    distance = m_hovered.distance;
  }
  emit hoveringOverDisparity(disparity, distance);
}

void OfflineRenderer::on_BitmapListChange(QSet<BitmapIdentificator_t> bitmaps)
{
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    m_frameManager.UpdateBitmapList(bitmaps);
  }
  // Everything but the distance picture is made on every run anyway.
  if (bitmaps.contains(DISTANCE))
    Reprocess();
  else
    emit newFrameAvailable();
}

void OfflineRenderer::on_SaveFrame(FileDefinition_t file)
{
  qCDebug(logOffline) << "Received file: " << file.name << file.extension;
  bool processed;
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    m_frameManager.SetSaveRequest(file);
    processed = m_frameManager.ProcessRawFrame(true);
  }
  processed = processed && m_frameManager.ProcessStereo(true);
  // Called after the whole pipeline has run, so every save attempted in this run is reported.
  ReportFailedSaves();
  ++m_runs;
  m_lastRunSucceeded = processed;
  if (!processed)
    qCWarning(logOffline) << "The offline frame could not be saved.";
  emit newFrameAvailable();
}

void OfflineRenderer::on_hoveringOverFeed(QPoint location)
{
  m_pendingHover = location;
  // exchange returns the old flag, and when a run is already queued it will read this newer
  // location. With events A, B and C arriving before the queue drains, only C is processed.
  if (m_hoverPending.exchange(true))
    return;
  // Runs after the hover events queued so far: only the newest is processed.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before the run, so an event that arrives during the run queues a
        // fresh one.
        m_hoverPending = false;
        {
          QWriteLocker context(&m_frameManager.ContextLock());
          m_hovered.location = m_pendingHover;
        }
        Reprocess();
        ReportHovered();
      },
      Qt::QueuedConnection);
}

void OfflineRenderer::on_pixelClicked(QPoint location)
{
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    m_clicked.location = location;
    m_clicked.request = true;
  }
  // The colouring sees the request during this run and fills x, y and z. For a pixel outside the
  // image or with an invalid code, they keep the previous centre, which is then emitted again.
  Reprocess();
  QVector3D centre;
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    m_clicked.request = false;
    centre = QVector3D(m_clicked.x, m_clicked.y, m_clicked.z);
  }
  emit centreOfRotationChanged(centre);
}

}  // namespace SteloxDemo

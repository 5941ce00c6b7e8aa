/*
 * Implements the offline pipeline. The constructor loads the side-by-side picture and runs raw
 * plus stereo processing once; after that, most setting slots update the frame manager and call
 * Reprocess, which repeats only the stereo stage on the stored raw frame. Raw processing is
 * repeated for a save, whose request must be set before the images are made. Hovers are merged
 * into one queued run, and a click sets the request flag for one run and then reads the resulting
 * centre. Runs and the last result are counted.
 */
#include "OfflineRenderer.h"

#include <QDebug>
#include <QWriteLocker>

namespace SteloxDemo {

OfflineRenderer::OfflineRenderer(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud,
                                 const QString& imagePath, QObject* parent)
    : QObject(parent), m_frameManager(data, bitmaps, pointCloud, m_hovered, m_second, m_clicked)
{
  // A zero width means the picture could not be read or split; the runs below are still attempted.
  m_imageResolution = m_frameManager.LoadFromFile(imagePath);
  if (m_imageResolution.width == 0)
    qDebug() << "Warning: no stereo images in " << imagePath
             << "(a picture of two or three 4:3 images side by side is needed)";
  // 3D stays on for every run.
  m_frameManager.SetThreeD(true);
  bool processed;
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    processed = m_frameManager.ProcessRawFrame(true);
  }
  // Stereo is attempted only when the raw step worked.
  processed = processed && m_frameManager.ProcessStereo(true);
  ++m_runs;
  m_lastRunSucceeded = processed;
  if (processed)
    emit newFrameAvailable();
}

void OfflineRenderer::Reprocess()
{
  // Reuses the raw frame from the constructor or the last save, and announces the frame even when
  // the run failed.
  const bool processed = m_frameManager.ProcessStereo(true);
  ++m_runs;
  m_lastRunSucceeded = processed;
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

void OfflineRenderer::ZDepthSwitch(bool on)
{
  m_frameManager.SetDepthDisplay(on);
  Reprocess();
}

// Only selects which feed is shown, so no run happens.
void OfflineRenderer::BitmapSwitch(BitmapIdentificator_t bitmap)
{
  m_currentBitmap = bitmap;
  m_frameManager.SetCurrentBitmap(bitmap);
  emit newFrameAvailable();
}

void OfflineRenderer::UpdateDisparityRange(uint min, uint max)
{
  m_frameManager.UpdateDisparityRange(min, max);
  Reprocess();
}

void OfflineRenderer::UpdateResolution(Resolution_t resolution)
{
  m_frameManager.UpdateResolution(resolution);
  Reprocess();
}

void OfflineRenderer::on_ColorSchemeChanged(bool active, ColourScheme_t scheme, bool nearToFar)
{
  m_frameManager.SetColourScheme(active, scheme, nearToFar);
  Reprocess();
}

void OfflineRenderer::on_ValidationColorChanged(validationID_t id, RGBAColour_t colour)
{
  m_frameManager.SetValidationColour(id, colour);
  Reprocess();
}

void OfflineRenderer::on_TextureValidationChanged(bool on, float threshold)
{
  m_frameManager.SetTextureValidation(on, threshold);
  Reprocess();
}

void OfflineRenderer::on_SurfaceValidationChanged(bool on, float difference, int size)
{
  m_frameManager.SetSurfaceValidation(on, difference, size);
  Reprocess();
}

void OfflineRenderer::on_BackForthValidationChanged(bool on)
{
  m_frameManager.SetBackForthValidation(on);
  Reprocess();
}

void OfflineRenderer::on_StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm)
{
  m_frameManager.SetStereoAlgorithm(algorithm);
  Reprocess();
}

void OfflineRenderer::on_MasksChanged(int stereo, int edge)
{
  m_frameManager.SetMasks(stereo, edge);
  Reprocess();
}

void OfflineRenderer::on_StereoParametersChanged(UserPreferences preferences)
{
  m_frameManager.UpdateParameters(preferences);
  Reprocess();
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
  qDebug() << "Received file: " << file.name << file.extension;
  bool processed;
  {
    QWriteLocker context(&m_frameManager.ContextLock());
    m_frameManager.SetSaveRequest(file);
    processed = m_frameManager.ProcessRawFrame(true);
  }
  processed = processed && m_frameManager.ProcessStereo(true);
  ++m_runs;
  m_lastRunSucceeded = processed;
  if (!processed)
    qDebug() << "Warning: the offline frame could not be saved.";
  emit newFrameAvailable();
}

void OfflineRenderer::on_hoveringOverFeed(QPoint location)
{
  m_pendingHover = location;
  // exchange returns the old flag. When a run is already queued, only the location is updated and
  // that run picks it up. Example: hovers at A, B and C arriving before the queued run starts
  // produce one run, for C.
  if (m_hoverPending.exchange(true))
    return;
  // Runs after the hover events queued so far: only the newest is processed.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the location is read, so a hover arriving during this run queues another
        // run instead of being lost.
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
    // The request has the run below compute the centre for this pixel; it is cleared straight
    // after, since that run has already happened.
    m_clicked.request = true;
  }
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

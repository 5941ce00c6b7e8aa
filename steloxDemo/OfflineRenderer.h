// Runs the frame pipeline of an offline context on one side-by-side stereo
// picture: loads it once, processes it, and processes it again after every
// setting change instead of once per camera frame.
//
// Created and first run on the GUI thread, then moved to the context's
// processing thread. Slots reached through queued connections run there,
// those reached directly run on the GUI thread; both go through the frame
// manager's locks, and the pixel records are written under its context lock,
// which is also the lock the colouring holds while reading them.
#ifndef STELOXDEMO_OFFLINERENDERER_H
#define STELOXDEMO_OFFLINERENDERER_H

#include "DisplayBitmap.h"
#include "FrameManager.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QVector3D>

#include <atomic>

namespace SteloxDemo {

class PointCloudData;
class StereoData;

class OfflineRenderer : public QObject {
  Q_OBJECT

public:
  // Loads `imagePath` and processes it once (3D included); emits
  // newFrameAvailable when that worked.
  OfflineRenderer(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud, const QString& imagePath,
                  QObject* parent = nullptr);

  // The size of one camera image of the picture; (0, 0) when it could not be
  // read or split.
  Resolution_t ImageResolution() const { return m_imageResolution; }
  bool IsColour() const { return m_frameManager.IsColour(); }
  FrameManager& Frames() { return m_frameManager; }
  // For tests: how often the pipeline ran, and whether the last run worked.
  unsigned Runs() const { return m_runs; }
  bool LastRunSucceeded() const { return m_lastRunSucceeded; }

signals:
  void newFrameAvailable();
  void centreOfRotationChanged(QVector3D centre);
  void hoveringOverDisparity(QString disparity, QString distance);

public slots:
  void ZDepthSwitch(bool on);
  void BitmapSwitch(SteloxDemo::BitmapIdentificator_t bitmap);
  void UpdateDisparityRange(uint min, uint max);
  void UpdateResolution(SteloxDemo::Resolution_t resolution);
  void on_ColorSchemeChanged(bool active, SteloxDemo::ColourScheme_t scheme, bool nearToFar);
  void on_ValidationColorChanged(SteloxDemo::validationID_t id, SteloxDemo::RGBAColour_t colour);
  void on_TextureValidationChanged(bool on, float threshold);
  void on_SurfaceValidationChanged(bool on, float difference, int size);
  void on_BackForthValidationChanged(bool on);
  void on_StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm);
  void on_MasksChanged(int stereo, int edge);
  void on_StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  // Keeps the feeds' set, so that the distance picture is made when shown.
  void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  // Saves the pipeline's images at once (there is no next frame to wait for).
  void on_SaveFrame(SteloxDemo::FileDefinition_t file);
  void on_hoveringOverFeed(QPoint location);
  void on_pixelClicked(QPoint location);

private:
  // Recomputes rectification, edges, stereo, colouring and points, and
  // announces the frame.
  void Reprocess();
  // The colouring's view of the hovered pixel after the last run.
  void ReportHovered();

  PixelInfo_t m_hovered;
  PixelInfo_t m_second;
  CentreOfRotation_t m_clicked;
  FrameManager m_frameManager;
  Resolution_t m_imageResolution;
  BitmapIdentificator_t m_currentBitmap = RAW_SIDE_BY_SIDE;
  std::atomic<unsigned> m_runs{0};
  std::atomic<bool> m_lastRunSucceeded{false};
  // Hover events queue up faster than the pipeline runs: only the newest
  // location is processed.
  std::atomic<bool> m_hoverPending{false};
  QPoint m_pendingHover;
};

}  // namespace SteloxDemo

#endif

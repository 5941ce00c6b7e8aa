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

#include "FrameProcessor.h"

#include <QPoint>
#include <QString>

#include <atomic>

namespace SteloxDemo {

class OfflineRenderer : public FrameProcessor {
  Q_OBJECT

public:
  // Loads `imagePath` and processes it once (3D included); emits
  // newFrameAvailable when that worked.
  OfflineRenderer(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud, const QString& imagePath,
                  QObject* parent = nullptr);

  Qt::ConnectionType PixelRequestConnection() const override { return Qt::QueuedConnection; }
  // The size of one camera image of the picture; (0, 0) when it could not be
  // read or split.
  Resolution_t ImageResolution() const { return m_imageResolution; }
  bool IsColour() const { return m_frameManager.IsColour(); }
  // For tests: how often the pipeline ran, and whether the last run worked.
  unsigned Runs() const { return m_runs; }
  bool LastRunSucceeded() const { return m_lastRunSucceeded; }

public slots:
  // Keeps the feeds' set, so that the distance picture is made when shown.
  void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps) override;
  // The offline frame always makes its points: nothing to switch.
  void on_Switch3D(bool) override {}
  // Saves the pipeline's images at once (there is no next frame to wait for).
  void on_SaveFrame(SteloxDemo::FileDefinition_t file) override;
  void on_hoveringOverFeed(QPoint location) override;
  void on_pixelClicked(QPoint location) override;

private:
  // Every setting change recomputes the picture.
  void SettingsApplied() override { Reprocess(); }
  // Recomputes rectification, edges, stereo, colouring and points, and
  // announces the frame.
  void Reprocess();
  // The colouring's view of the hovered pixel after the last run.
  void ReportHovered();

  Resolution_t m_imageResolution;
  std::atomic<unsigned> m_runs{0};
  std::atomic<bool> m_lastRunSucceeded{false};
  // Hover events queue up faster than the pipeline runs: only the newest
  // location is processed.
  std::atomic<bool> m_hoverPending{false};
  QPoint m_pendingHover;
};

}  // namespace SteloxDemo

#endif

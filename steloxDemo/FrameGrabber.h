// The frame loop of a camera context. Lives on the context's processing
// thread: MainLoop pulls frames with the SDK's blocking RetrieveBuffer and
// has the FrameManager turn each into display bitmaps, then announces it with
// newFrameAvailable (queued to the GUI thread).
//
// Every slot except MainLoop is called directly from the GUI thread. The
// values the GUI thread hands over (hovered and clicked location, click
// request, stereo-needed and 3D flags, save request, requested bitmaps) are
// exchanged under m_exchangeMutex; the loop copies them at the start of each
// frame. Settings go to the frame manager, which takes its own locks.
#ifndef STELOXDEMO_FRAMEGRABBER_H
#define STELOXDEMO_FRAMEGRABBER_H

#include "FrameManager.h"
#include "FrameRateFilter.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include "Vantix2.h"

#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QVector3D>

#include <atomic>

namespace SteloxDemo {

class PointCloudData;
class StereoCamera;
class StereoData;

class FrameGrabber : public QObject {
  Q_OBJECT

public:
  FrameGrabber(StereoCamera& camera, StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud,
               QObject* parent = nullptr);

  FrameManager& Frames() { return m_frameManager; }
  bool IsRunning() const { return m_running; }

signals:
  void newFrameAvailable();
  void FPSCountUpdate(float fps);
  void frameGrabError(Vantix2::Error error);
  void hoveringOverDisparity(QString disparity, QString distance);
  void centreOfRotationChanged(QVector3D centre);

public slots:
  void MainLoop();
  void Start();
  void Stop();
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
  void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  void on_SaveFrame(SteloxDemo::FileDefinition_t file);
  void on_Switch3D(bool on);
  void on_hoveringOverFeed(QPoint location);
  void on_pixelClicked(QPoint location);

private:
  StereoCamera& m_camera;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopped{false};  // Stop() was called; a later MainLoop does not run
  // Processing-thread copies of the pixel records; the colouring fills them.
  PixelInfo_t m_hovered;
  PixelInfo_t m_second;
  CentreOfRotation_t m_clicked;
  FrameManager m_frameManager;
  FrameRateFilter m_filter;

  // Guarded by m_exchangeMutex.
  QMutex m_exchangeMutex;
  QPoint m_hoveredLocation{-1, -1};
  QPoint m_clickedLocation;
  bool m_clickRequest = false;
  bool m_stereoNeeded = false;
  bool m_threeD = false;
  bool m_save = false;
  FileDefinition_t m_saveRequest;
  QSet<BitmapIdentificator_t> m_requested;
};

}  // namespace SteloxDemo

#endif

// The model behind one sub-window: a stereo context, the user's settings for
// it, the display bitmaps the feed windows show and the point-cloud data.
// CameraContext is the live-camera kind, OfflineContext the file-based kind.
//
// GUI thread. Each on_X slot records its argument in the preferences and
// emits the matching signal, which the processing side (frame grabber or
// offline renderer) receives.
#ifndef STELOXDEMO_VIEWCONTEXT_H
#define STELOXDEMO_VIEWCONTEXT_H

#include "DisplayBitmap.h"
#include "PointCloudData.h"
#include "StereoData.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QThread>
#include <QVector3D>

namespace SteloxDemo {

class PointCloudWindow;

class ViewContext : public QObject {
  Q_OBJECT

public:
  explicit ViewContext(QObject* parent = nullptr);
  ~ViewContext() override;

  virtual bool Initialise() = 0;
  virtual bool IsColour() = 0;
  virtual QString Tag() = 0;
  // The largest resolution the source delivers.
  virtual Resolution_t CameraResolution() = 0;
  virtual void LinkTo3DWindow(const PointCloudWindow* window) = 0;
  // The object whose newFrameAvailable() announces new bitmaps (the frame
  // grabber or the offline renderer); null until processing is set up.
  virtual QObject* FrameSource() = 0;
  // The lock that guards the stereo context against the frame in progress;
  // null until processing is set up.
  virtual QReadWriteLock* ContextLock() = 0;

  StereoData& Data() { return stereoData; }
  DisplayBitmaps& Bitmaps() { return bitmaps; }
  PointCloudData& PointCloud() { return pointCloudData; }
  const UserPreferences& Preferences() const { return preferences; }
  // The largest maximum disparity the stereo context accepts at its current
  // resolution (read under the context lock when processing runs).
  unsigned MaxDisparity();
  QThread& ProcessingThread() { return frameProcessingThread; }

signals:
  void ChangeFeed(SteloxDemo::BitmapIdentificator_t bitmap);
  void zDepthSelect(bool on);
  void ChangeResolution(SteloxDemo::Resolution_t resolution);
  void ChangeDisparityRange(uint min, uint max);
  void ColorSchemeChanged(bool active, SteloxDemo::ColourScheme_t scheme, bool nearToFar);
  void ValidationColorChanged(SteloxDemo::validationID_t id, SteloxDemo::RGBAColour_t colour);
  void MasksChanged(int stereo, int edge);
  void TextureValidationChanged(bool on, float threshold);
  void SurfaceValidationChanged(bool on, float difference, int size);
  void BackForthValidationChanged(bool on);
  void StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm);
  void StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  void UpdateMaxDisparity(uint maxDisparity);
  void SaveFrame(SteloxDemo::FileDefinition_t file);
  void Switch3D(bool on);
  void hoveringOverFeed(QPoint location);
  void hoveringOverDisparity(QString disparity, QString distance);
  void pixelClicked(QPoint location);
  void centreOfRotationChanged(QVector3D centre);

public slots:
  void ZDepthSwitch(bool on);
  void BitmapSwitch(SteloxDemo::BitmapIdentificator_t bitmap);
  void UpdateResolution(SteloxDemo::Resolution_t resolution);
  void on_DisparityRangeChanged(uint min, uint max);
  void on_ColorSchemeChanged(bool active, SteloxDemo::ColourScheme_t scheme, bool nearToFar);
  void on_ValidationColorChanged(SteloxDemo::validationID_t id, SteloxDemo::RGBAColour_t colour);
  void on_MasksChanged(int stereo, int edge);
  void on_TextureValidationChanged(bool on, float threshold);
  void on_SurfaceValidationChanged(bool on, float difference, int size);
  void on_BackForthValidationChanged(bool on);
  void on_StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm);
  void on_StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  // Writes the current and the default context files at once, then hands the
  // request on for the images of the next frame.
  void on_SaveFrame(SteloxDemo::FileDefinition_t file);
  void on_hoveringOverFeed(QPoint location, QColor colour);
  void on_hoveringOverDisparity(QString disparity, QString distance);
  void on_pixelClicked(QPoint location);
  void on_centreOfRotationChanged(QVector3D centre);

protected:
  StereoData stereoData;
  DisplayBitmaps bitmaps;
  PointCloudData pointCloudData;
  QThread frameProcessingThread;
  UserPreferences preferences;
  QString tag;
};

}  // namespace SteloxDemo

#endif

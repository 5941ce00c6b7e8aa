// The model behind one sub-window: a stereo context, the user's settings for
// it, the display bitmaps the feed windows show and the point-cloud data.
// CameraContext is the live-camera kind, OfflineContext the file-based kind.
//
// GUI thread. Settings travel as whole records: on_StereoParametersChanged
// keeps the record and hands it on; the processing side (a FrameProcessor:
// frame grabber or offline renderer) receives it and the other requests
// through the connections ConnectProcessor makes.
#ifndef STELOXDEMO_VIEWCONTEXT_H
#define STELOXDEMO_VIEWCONTEXT_H

#include "DisplayBitmap.h"
#include "PointCloudData.h"
#include "SteloxDemoTypes.h"
#include "StereoData.h"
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

class FrameProcessor;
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
  // The processing side, whose newFrameAvailable() announces new bitmaps;
  // null until processing is set up.
  virtual FrameProcessor* FrameSource() = 0;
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
  void ChangeResolution(SteloxDemo::Resolution_t resolution);
  void StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  void UpdateMaxDisparity(uint maxDisparity);
  void SaveFrame(SteloxDemo::FileDefinition_t file);
  // A file of a save request could not be written; the message for the user.
  void saveFailed(QString message);
  void Switch3D(bool on);
  void hoveringOverFeed(QPoint location);
  void hoveringOverDisparity(QString disparity, QString distance);
  void pixelClicked(QPoint location);
  void centreOfRotationChanged(QVector3D centre);

public slots:
  void UpdateResolution(SteloxDemo::Resolution_t resolution);
  void on_StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  // Writes the current and the default context files at once, then hands the
  // request on for the images of the next frame. A context file that cannot
  // be written is reported with saveFailed.
  void on_SaveFrame(SteloxDemo::FileDefinition_t file);
  void on_hoveringOverFeed(QPoint location, QColor colour);
  void on_hoveringOverDisparity(QString disparity, QString distance);
  void on_pixelClicked(QPoint location);
  void on_centreOfRotationChanged(QVector3D centre);

protected:
  // Wires the requests of this context to `processor` and its answers back,
  // and has the processing thread delete it when the thread ends.
  void ConnectProcessor(FrameProcessor* processor);

  StereoData stereoData;
  DisplayBitmaps bitmaps;
  PointCloudData pointCloudData;
  QThread frameProcessingThread;
  UserPreferences preferences;
  QString tag;
};

}  // namespace SteloxDemo

#endif

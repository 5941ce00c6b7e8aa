// The processing side of a view context, one per sub-window: the live frame
// grabber (camera/FrameGrabber) and the offline renderer
// (offline/OfflineRenderer) are its two kinds. It owns the frame manager and
// the processing-thread copies of the pixel records the colouring fills, and
// takes the view context's requests through one set of slots, wired once by
// ViewContext::ConnectProcessor.
//
// Threads: moved to the view context's processing thread. The settings slots
// (resolution, parameter record, feeds, 3D) are called directly from the GUI
// thread and go through the frame manager's locks; how the pixel requests
// (hover, click, save) arrive is the kind's choice (PixelRequestConnection).
#ifndef STELOXDEMO_FRAMEPROCESSOR_H
#define STELOXDEMO_FRAMEPROCESSOR_H

#include "DisplayBitmap.h"
#include "FrameManager.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QObject>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QVector3D>

namespace SteloxDemo {

class PointCloudData;
class StereoData;

class FrameProcessor : public QObject {
  Q_OBJECT

public:
  FrameManager& Frames() { return m_frameManager; }
  // Direct for a kind whose slots only hand the request over (the grabber's
  // loop never returns to its event loop), queued for one that does the work
  // in the slot on its own thread (the offline renderer).
  virtual Qt::ConnectionType PixelRequestConnection() const = 0;

signals:
  void newFrameAvailable();
  void hoveringOverDisparity(QString disparity, QString distance);
  void centreOfRotationChanged(QVector3D centre);
  // Files of a save request that could not be written; the message for the user.
  void saveFailed(QString message);

public slots:
  void UpdateResolution(SteloxDemo::Resolution_t resolution);
  void on_StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  // The bitmaps the feed windows show.
  virtual void on_BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps) = 0;
  virtual void on_Switch3D(bool on) = 0;
  virtual void on_SaveFrame(SteloxDemo::FileDefinition_t file) = 0;
  virtual void on_hoveringOverFeed(QPoint location) = 0;
  virtual void on_pixelClicked(QPoint location) = 0;

protected:
  FrameProcessor(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud, QObject* parent);

  // After a setting reached the frame manager: the grabber's next frame shows
  // it anyway, the offline renderer runs the pipeline again.
  virtual void SettingsApplied() {}
  // After a saving frame: tells of the files it could not write.
  void ReportFailedSaves();

  // Processing-thread copies of the pixel records; the colouring fills them.
  PixelInfo_t m_hovered;
  PixelInfo_t m_second;
  CentreOfRotation_t m_clicked;
  FrameManager m_frameManager;
};

}  // namespace SteloxDemo

#endif

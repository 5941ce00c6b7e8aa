// One sub-window of the main window: owns a view context (a live camera, or
// offline data) and holds feed windows in its own document area. GUI thread.
#ifndef STELOXDEMO_SUBMDI_H
#define STELOXDEMO_SUBMDI_H

#include "SteloxCameraControlDlg.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

namespace Ui {
class SubMDI;
}

namespace SteloxDemo {

class CameraContext;
class RenderWindow;
class ViewContext;

class SubMDI : public QWidget {
  Q_OBJECT

public:
  enum class Source {
    Camera,
    Offline
  };

  // Creates and initialises the view context; when that fails the sub-window
  // closes itself (and is deleted later) and HasContext() is false.
  explicit SubMDI(Source source, QWidget* parent = nullptr);
  ~SubMDI() override;

  bool HasContext() const { return m_context != nullptr; }
  // The live camera's context; null for offline data.
  CameraContext* Camera() { return m_camera; }
  ViewContext* Context() { return m_context.get(); }
  const QString& ContextTag() const { return m_tag; }
  Ui::SubMDI& Form() { return *m_form; }
  QList<RenderWindow*> FeedWindows() const;
  // What the main window's status bar shows while this sub-window is
  // active: the camera's status line and the recording's, empty when there
  // is nothing to say.
  QString StatusText() const;
  // Lays the feed windows out side by side over the whole inner area.
  void TileFeeds();
  // Starts recording into `folder`; false (after telling the user) when it
  // did not start. The Record button shows the state.
  bool RecordInto(const QString& folder);
  void StopRecording();
  // Connects the camera again after it left the bus or failed.
  bool ReconnectCamera();

signals:
  void BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  void resolutionChange(SteloxDemo::Resolution_t resolution);
  void SaveFrame(SteloxDemo::FileDefinition_t file);
  void StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void HoveringOverFeed(QPoint location, QColor colour);
  void HoveringOverDisparity(QString disparity, QString distance);
  void StatusTextChanged();

public slots:
  void on_SubWindowFeedChange();
  void on_CameraControlButton_released();
  void on_ResolutionCombo_currentIndexChanged(int index);
  void on_PointCloudButton_released();
  // Opens one more feed window on the context.
  void NewSubWindow();
  void on_HoveringOverFeed(QPoint location, QColor colour);
  void on_HoveringOverDisparity(QString disparity, QString distance);
  void on_StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void on_SaveFrame(SteloxDemo::FileDefinition_t file);
  void on_UpdateFPSCount(float fps);
  void on_PointCloudClosed();
  // Asks for a folder and starts recording, or stops.
  void on_RecordButton_toggled(bool on);
  void on_CameraStatusChanged(QString status);
  void on_RecordingStatus(QString status);
  void on_RecordingFailed(QString message);
  void on_SaveFailed(QString message);

private:
  void FillResolutionSelector();
  void SetRecordButton(bool on);

  std::unique_ptr<Ui::SubMDI> m_form;
  std::unique_ptr<SteloxCameraControlDlg> m_cameraControl;
  std::unique_ptr<ViewContext> m_context;
  CameraContext* m_camera = nullptr;  // m_context, when it is a camera's
  QString m_tag;
  QString m_cameraStatus;
  QString m_recordingStatus;
  QPointer<QWidget> m_pointCloudWindow;
};

}  // namespace SteloxDemo

#endif

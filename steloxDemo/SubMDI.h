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

class RenderWindow;
class ViewContext;

class SubMDI : public QWidget {
  Q_OBJECT

public:
  enum class Source { Camera, Offline };

  // Creates and initialises the view context; when that fails the sub-window
  // closes itself (and is deleted later) and HasContext() is false.
  explicit SubMDI(Source source, QWidget* parent = nullptr);
  ~SubMDI() override;

  bool HasContext() const { return m_context != nullptr; }
  ViewContext* Context() { return m_context.get(); }
  const QString& ContextTag() const { return m_tag; }
  Ui::SubMDI& Form() { return *m_form; }
  QList<RenderWindow*> FeedWindows() const;

signals:
  void BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> bitmaps);
  void resolutionChange(SteloxDemo::Resolution_t resolution);
  void SaveFrame(SteloxDemo::FileDefinition_t file);
  void StereoParametersChanged(SteloxDemo::UserPreferences preferences);
  void HoveringOverFeed(QPoint location, QColor colour);
  void HoveringOverDisparity(QString disparity, QString distance);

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

private:
  void FillResolutionSelector();

  std::unique_ptr<Ui::SubMDI> m_form;
  std::unique_ptr<SteloxCameraControlDlg> m_cameraControl;
  std::unique_ptr<ViewContext> m_context;
  QString m_tag;
  QPointer<QWidget> m_pointCloudWindow;
};

}  // namespace SteloxDemo

#endif

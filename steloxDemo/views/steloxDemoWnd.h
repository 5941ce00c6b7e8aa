// The main window: the document area of sub-windows, the File, Window and
// Help menus, and the two docks (stereo tool box, pixel information) that it
// wires to whichever sub-window is active. GUI thread.
#ifndef STELOXDEMO_STELOXDEMOWND_H
#define STELOXDEMO_STELOXDEMOWND_H

#include "ActionEnabler.h"
#include "SteloxDemoTypes.h"
#include "SubMDI.h"

#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <memory>

class QAction;
class QMdiSubWindow;
class QSignalMapper;

namespace Ui {
class steloxDemoWnd;
}

namespace SteloxDemo {

class StereoInfoToolbox;
class StereoToolbox;

class steloxDemoWnd : public QMainWindow {
  Q_OBJECT

public:
  // Opens at the size and place it had when it last closed, or on first start
  // over most of the screen's work area.
  explicit steloxDemoWnd(QWidget* parent = nullptr);
  ~steloxDemoWnd() override;

  Ui::steloxDemoWnd& Form() { return *m_form; }
  StereoToolbox* Toolbox() { return m_toolbox; }
  StereoInfoToolbox* InfoToolbox() { return m_infoToolbox; }
  SubMDI* ControlledMDI() { return controlledMDI; }
  // Asks for a save name (modal dialog); an empty name when cancelled. Sets
  // the request's filter and extension from the chosen name filter.
  FileDefinition_t RetrieveFrameSaveName();

signals:
  void SaveFrame(SteloxDemo::FileDefinition_t file);
  void BitmapListChange(QSet<SteloxDemo::BitmapIdentificator_t> chosenFeeds);

public slots:
  void on_actionConnect_to_Camera_triggered();
  void on_actionOffline_Stereo_Data_Computation_triggered();
  void on_actionSave_Stereo_Pipeline_triggered();
  void on_actionClose_triggered();
  void on_actionClose_all_triggered();
  void on_actionQuit_triggered();
  void on_actionAbout_triggered();
  void on_renderingArea_subWindowActivated(QMdiSubWindow* window);
  void setActiveSubWindow(QWidget* window);
  void UpdateWindowsList();
  void on_SubWindowFeedChange(QString tag);
  void on_RenderWindowClosing();
  void on_actionRecord_triggered();
  void on_actionReconnect_Camera_triggered();
  // The active sub-window's status in the status bar.
  void ShowSubWindowStatus();

protected:
  // Keeps the window's size and place for the next start.
  void closeEvent(QCloseEvent* event) override;

private:
  void AddSubWindow(SubMDI* subWindow);
  // The tool box edits a sub-window's settings: disabled while none is active.
  void EnableToolbox(bool enabled);
  // Record and Reconnect apply to an active camera sub-window.
  void UpdateCameraActions();
  void Disconnect(SubMDI* subWindow);

  std::unique_ptr<Ui::steloxDemoWnd> m_form;
  StereoToolbox* m_toolbox;
  StereoInfoToolbox* m_infoToolbox;
  QString m_lastDirectory = QDir::homePath();
  QSignalMapper* m_windowMapper;
  QAction* m_tileAction;
  QAction* m_cascadeAction;
  ActionEnabler m_enabler;
  QPointer<SubMDI> controlledMDI;
};

}  // namespace SteloxDemo

#endif

/*
 * Builds the main window and keeps its two docks bound to whichever sub-window is active. New
 * sub-windows come from the File actions through AddSubWindow, which sizes and places them in the
 * document area. Activating one disconnects the previous one, connects the tool box, the info dock
 * and SaveFrame to the new one, and loads its settings into the tool box. controlledMDI is the
 * shared state, a guarded pointer read by the status, record, reconnect and save paths. The Window
 * menu is rebuilt after each change; m_enabler is acquired per added sub-window, released per
 * destroyed one and reset when none is listed.
 */
#include "steloxDemoWnd.h"

#include "AboutDialog.h"
#include "DemoLogging.h"
#include "RenderWindow.h"
#include "StereoInfoToolbox.h"
#include "StereoToolbox.h"
#include "SubMDI.h"
#include "ViewContext.h"

#include "ui_SubMDI.h"
#include "ui_steloxDemoWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalMapper>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

namespace SteloxDemo {

namespace {

// Where the platform's settings keep the window's size and place.
constexpr const char* SETTINGS_ORGANISATION = "Stelox";
constexpr const char* SETTINGS_APPLICATION = "steloxDemo";
constexpr const char* GEOMETRY_KEY = "mainWindow/geometry";

}  // namespace

steloxDemoWnd::steloxDemoWnd(QWidget* parent)
    : QMainWindow(parent),
      m_form(new Ui::steloxDemoWnd),
      m_toolbox(new StereoToolbox(this)),
      m_infoToolbox(new StereoInfoToolbox(this)),
      m_windowMapper(new QSignalMapper(this)),
      m_tileAction(new QAction(QStringLiteral("&Tile"), this)),
      m_cascadeAction(new QAction(QStringLiteral("&Cascade"), this))
{
  // Must come first: every later line uses widgets created by the form.
  m_form->setupUi(this);
  QApplication::setWindowIcon(windowIcon());  // feed windows and dialogs too
  addDockWidget(Qt::RightDockWidgetArea, m_toolbox);
  // The info dock becomes a tab behind the tool box; raise() makes the tool box the visible tab.
  tabifyDockWidget(m_toolbox, m_infoToolbox);
  m_toolbox->raise();

  m_tileAction->setStatusTip(QStringLiteral("Tile the windows"));
  connect(m_tileAction, &QAction::triggered, m_form->renderingArea, &QMdiArea::tileSubWindows);
  m_cascadeAction->setStatusTip(QStringLiteral("Cascade the windows"));
  connect(m_cascadeAction, &QAction::triggered, m_form->renderingArea, &QMdiArea::cascadeSubWindows);
  // The mapper hands back the QMdiSubWindow mapped at each Window-menu action as a QWidget;
  // setActiveSubWindow casts it back.
  connect(m_windowMapper, &QSignalMapper::mappedWidget, this, &steloxDemoWnd::setActiveSubWindow);

  // These need an open sub-window and are handed to the enabler.
  m_enabler.AddWidget(m_form->menuWindow);
  m_enabler.AddAction(m_form->actionSave_Stereo_Pipeline);
  m_enabler.AddAction(m_form->actionClose);
  m_enabler.AddAction(m_form->actionClose_all);

  Ui::steloxDemoWnd& form = *m_form;
  connect(form.actionConnect_to_Camera, &QAction::triggered, this,
          &steloxDemoWnd::on_actionConnect_to_Camera_triggered);
  connect(form.actionOffline_Stereo_Data_Computation, &QAction::triggered, this,
          &steloxDemoWnd::on_actionOffline_Stereo_Data_Computation_triggered);
  connect(form.actionSave_Stereo_Pipeline, &QAction::triggered, this,
          &steloxDemoWnd::on_actionSave_Stereo_Pipeline_triggered);
  connect(form.actionClose, &QAction::triggered, this, &steloxDemoWnd::on_actionClose_triggered);
  connect(form.actionClose_all, &QAction::triggered, this, &steloxDemoWnd::on_actionClose_all_triggered);
  connect(form.actionQuit, &QAction::triggered, this, &steloxDemoWnd::on_actionQuit_triggered);
  connect(form.actionAbout, &QAction::triggered, this, &steloxDemoWnd::on_actionAbout_triggered);
  connect(form.renderingArea, &QMdiArea::subWindowActivated, this, &steloxDemoWnd::on_renderingArea_subWindowActivated);
  connect(form.actionRecord, &QAction::triggered, this, &steloxDemoWnd::on_actionRecord_triggered);
  connect(form.actionReconnect_Camera, &QAction::triggered, this, &steloxDemoWnd::on_actionReconnect_Camera_triggered);
  // Builds the Window menu with only Tile and Cascade, and disables the tool box, since no
  // sub-window exists yet.
  UpdateWindowsList();
  EnableToolbox(false);

  QSettings settings{QLatin1String(SETTINGS_ORGANISATION), QLatin1String(SETTINGS_APPLICATION)};
  // restoreGeometry fails on an empty or unreadable value, as on first start.
  if (!restoreGeometry(settings.value(QLatin1String(GEOMETRY_KEY)).toByteArray())) {
    // First start: most of the work area of the screen the window opens on.
    const QRect work = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
    // For example, a 1920x1040 work area gives 1728x936, which alignedRect then centres within it.
    const QSize size(work.width() * 9 / 10, work.height() * 9 / 10);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, work));
  }
}

void steloxDemoWnd::closeEvent(QCloseEvent* event)
{
  QSettings settings{QLatin1String(SETTINGS_ORGANISATION), QLatin1String(SETTINGS_APPLICATION)};
  // Stored before the base class handles the close, so the geometry is that of the still-shown
  // window.
  settings.setValue(QLatin1String(GEOMETRY_KEY), saveGeometry());
  QMainWindow::closeEvent(event);
}

void steloxDemoWnd::EnableToolbox(bool enabled)
{
  // Only the dock's content is disabled; its title and tab stay usable. A dock without content is
  // left alone.
  if (QWidget* controls = m_toolbox->widget())
    controls->setEnabled(enabled);
}

void steloxDemoWnd::UpdateCameraActions()
{
  // Requires an active sub-window that is a live camera and an area that still has a current
  // sub-window.
  const bool camera = controlledMDI && controlledMDI->Camera() && m_form->renderingArea->currentSubWindow();
  m_form->actionRecord->setEnabled(camera);
  m_form->actionReconnect_Camera->setEnabled(camera);
}

void steloxDemoWnd::on_actionRecord_triggered()
{
  // Clicking the button rather than calling RecordInto keeps the button's toggled slot the single
  // way to start or stop recording.
  if (controlledMDI && controlledMDI->Camera())
    controlledMDI->Form().RecordButton->click();
}

void steloxDemoWnd::on_actionReconnect_Camera_triggered()
{
  if (controlledMDI)
    controlledMDI->ReconnectCamera();
}

void steloxDemoWnd::ShowSubWindowStatus()
{
  // With no controlled sub-window the text is empty, so the bar is cleared rather than left
  // showing a stale message.
  const QString text = controlledMDI ? controlledMDI->StatusText() : QString();
  if (text.isEmpty())
    statusBar()->clearMessage();
  else
    statusBar()->showMessage(text);
}

steloxDemoWnd::~steloxDemoWnd()
{
  // Sub-windows stop their processing threads before the docks they talk to
  // go; their closing no longer concerns this window.
  // (Closed ones are no longer listed but still children until deleted.)
  const QList<QMdiSubWindow*> windows =
      m_form->renderingArea->viewport()->findChildren<QMdiSubWindow*>(QString(), Qt::FindDirectChildrenOnly);
  // Disconnected first so that the destroyed signal does not reach on_RenderWindowClosing, which
  // would release the enabler and post a timer, during teardown.
  for (QMdiSubWindow* window : windows) {
    disconnect(window, nullptr, this, nullptr);
    delete window;
  }
  // Deleted explicitly after the sub-windows, not left to the QObject child deletion.
  delete m_toolbox;
  delete m_infoToolbox;
}

void steloxDemoWnd::AddSubWindow(SubMDI* subWindow)
{
  // Nothing is added and the enabler is not acquired, so acquire and release stay balanced.
  if (!subWindow->HasContext())
    return;  // it has closed itself
  QMdiArea* area = m_form->renderingArea;
  // Inside the visible work area: the whole of it for the first sub-window,
  // each further one a step down and right, cut to what still fits.
  const QSize room = area->viewport()->size();
  // Example: a 1000x800 viewport with two sub-windows gives step 56, size 944x744 and place
  // (56,56). With twenty, step 560 gives size 666x533 (the two-thirds floor) and place (334,267).
  const int step = 28 * static_cast<int>(area->subWindowList().size());
  const QSize size(qMax(room.width() - step, room.width() * 2 / 3), qMax(room.height() - step, room.height() * 2 / 3));
  const QPoint place(qMin(step, room.width() - size.width()), qMin(step, room.height() - size.height()));
  QMdiSubWindow* window = area->addSubWindow(subWindow);
  // Tied to destruction, not to closing, because a closed sub-window is deleted only later.
  connect(window, &QObject::destroyed, this, &steloxDemoWnd::on_RenderWindowClosing);
  // Only the controlled sub-window may rewrite the status bar; the connection ends with subWindow.
  connect(subWindow, &SubMDI::StatusTextChanged, this, [this, subWindow] {
    if (subWindow == controlledMDI)
      ShowSubWindowStatus();
  });
  window->setGeometry(QRect(place, size));
  window->show();
  // Activation runs on_renderingArea_subWindowActivated, which wires the docks to the new
  // sub-window.
  area->setActiveSubWindow(window);
  // The feeds fill the sub-window once it has its size.
  QTimer::singleShot(0, subWindow, &SubMDI::TileFeeds);
  // Balanced by the release in on_RenderWindowClosing.
  m_enabler.acquire();
}

void steloxDemoWnd::on_actionConnect_to_Camera_triggered()
{
  AddSubWindow(new SubMDI(SubMDI::Source::Camera));
}

void steloxDemoWnd::on_actionOffline_Stereo_Data_Computation_triggered()
{
  AddSubWindow(new SubMDI(SubMDI::Source::Offline));
}

FileDefinition_t steloxDemoWnd::RetrieveFrameSaveName()
{
  FileDefinition_t request;
  // With no active context the empty request makes the caller emit nothing.
  if (!controlledMDI || !controlledMDI->Context())
    return request;
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("SaveStereoPipelineDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::List);
  dialog.setDirectory(m_lastDirectory);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The raw format follows the context: PPM for colour, PGM otherwise, with PNG offered beside it.
  const FileFormat& raw = controlledMDI->Context()->IsColour() ? PPM_FORMAT : PGM_FORMAT;
  dialog.setNameFilters({QString::fromLatin1(raw.filter), QString::fromLatin1(PNG_FORMAT.filter)});
  if (dialog.exec() == QDialog::Accepted) {
    // Any filter other than PNG's maps to the raw format.
    const FileFormat& format = dialog.selectedNameFilter() == QLatin1String(PNG_FORMAT.filter) ? PNG_FORMAT : raw;
    request.filter = QString::fromLatin1(format.filter);
    request.extension = QString::fromLatin1(format.extension);
    qCDebug(logViews) << "Selected filter: " << request.extension;
    // The directory is remembered even when the selection below yields no name.
    m_lastDirectory = dialog.directory().absolutePath();
    const QStringList files = dialog.selectedFiles();
    qCDebug(logViews) << "Files selected: " << files.size();
    // With more than one selected file the name stays empty and nothing is saved.
    if (files.size() == 1)
      request.name = files.first();
  }
  qCDebug(logViews) << "Filename: " << request.name;
  return request;
}

void steloxDemoWnd::on_actionSave_Stereo_Pipeline_triggered()
{
  const FileDefinition_t request = RetrieveFrameSaveName();
  // Reaches only the controlled sub-window, through the connection made when it was activated.
  if (!request.name.isEmpty())
    emit SaveFrame(request);
}

void steloxDemoWnd::on_actionClose_triggered()
{
  m_form->renderingArea->closeActiveSubWindow();
}

void steloxDemoWnd::on_actionClose_all_triggered()
{
  m_form->renderingArea->closeAllSubWindows();
}

void steloxDemoWnd::on_actionQuit_triggered()
{
  QApplication::quit();
}

void steloxDemoWnd::on_actionAbout_triggered()
{
  AboutDialog dialog(this);
  dialog.exec();
}

void steloxDemoWnd::Disconnect(SubMDI* subWindow)
{
  // Undoes every connection made on activation, including the context's link to the tool box.
  disconnect(this, &steloxDemoWnd::SaveFrame, subWindow, &SubMDI::on_SaveFrame);
  disconnect(m_toolbox, nullptr, subWindow, nullptr);
  disconnect(subWindow, nullptr, m_infoToolbox, nullptr);
  if (ViewContext* context = subWindow->Context())
    disconnect(context, nullptr, m_toolbox, nullptr);
}

void steloxDemoWnd::on_renderingArea_subWindowActivated(QMdiSubWindow* window)
{
  // A null window is treated as "none left" only when the area has no current sub-window.
  if (!window) {
    // Null also when the main window itself loses the focus: the tool box
    // stays with the current sub-window until there is none.
    if (!m_form->renderingArea->currentSubWindow()) {
      if (controlledMDI)
        Disconnect(controlledMDI);
      controlledMDI = nullptr;
      EnableToolbox(false);
      UpdateCameraActions();
      ShowSubWindowStatus();
    }
    return;
  }
  if (auto* subWindow = qobject_cast<SubMDI*>(window->widget())) {
    if (subWindow != controlledMDI) {
      if (controlledMDI)
        Disconnect(controlledMDI);
      connect(m_toolbox, &StereoToolbox::StereoParametersChanged, subWindow, &SubMDI::on_StereoParametersChanged);
      connect(this, &steloxDemoWnd::SaveFrame, subWindow, &SubMDI::on_SaveFrame);
      connect(subWindow, &SubMDI::HoveringOverFeed, m_infoToolbox, &StereoInfoToolbox::on_locationAndColourChange);
      connect(subWindow, &SubMDI::HoveringOverDisparity, m_infoToolbox, &StereoInfoToolbox::on_hoveringOverDisparity);
      controlledMDI = subWindow;
      if (ViewContext* context = subWindow->Context()) {
        // The tool box keeps the maximum disparity within what the context accepts.
        connect(context, &ViewContext::UpdateMaxDisparity, m_toolbox, &StereoToolbox::newMaximumDisparity);
        // The record first: the limit then applies to this context's record
        // (and cuts it, emitting once, only if it does not fit).
        m_toolbox->LoadParameters(context->Preferences());
        // MaxDisparity reads the stereo context, so it is asked only when one exists.
        if (context->Data().HasContext())
          m_toolbox->newMaximumDisparity(context->MaxDisparity());
      }
    }
    // Also run when the same sub-window is activated again, so the docks, actions and status are
    // refreshed.
    EnableToolbox(true);
    UpdateCameraActions();
    ShowSubWindowStatus();
  }
  // Run for any non-null window, so the check marks follow the active one.
  UpdateWindowsList();
}

void steloxDemoWnd::setActiveSubWindow(QWidget* window)
{
  if (auto* subWindow = qobject_cast<QMdiSubWindow*>(window))
    m_form->renderingArea->setActiveSubWindow(subWindow);
}

void steloxDemoWnd::UpdateWindowsList()
{
  QMenu* menu = m_form->menuWindow;
  menu->clear();
  menu->addAction(m_tileAction);
  menu->addAction(m_cascadeAction);
  // Listed in the order the sub-windows were activated.
  const QList<QMdiSubWindow*> windows = m_form->renderingArea->subWindowList(QMdiArea::ActivationHistoryOrder);
  if (windows.isEmpty()) {
    m_enabler.reset();
    return;
  }
  menu->addSeparator();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* window = windows.at(i);
    // The first nine get the mnemonics &1 to &9; the tenth shows "10 title" without one.
    const QString text =
        (i < 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2")).arg(i + 1).arg(window->windowTitle());
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(window == m_form->renderingArea->activeSubWindow());
    // Each action is mapped to its sub-window for the mapper connected in the constructor.
    connect(action, &QAction::triggered, m_windowMapper, QOverload<>::of(&QSignalMapper::map));
    m_windowMapper->setMapping(action, window);
  }
}

void steloxDemoWnd::on_SubWindowFeedChange(QString tag)
{
  // Gathers the bitmaps shown by every feed carrying this tag across all sub-windows; the set is
  // empty if none match.
  QSet<BitmapIdentificator_t> chosen;
  for (QMdiSubWindow* window : m_form->renderingArea->subWindowList())
    if (auto* subWindow = qobject_cast<SubMDI*>(window->widget()))
      for (RenderWindow* feed : subWindow->FeedWindows())
        if (feed->ContextTag() == tag)
          chosen.insert(feed->ShownBitmap());
  emit BitmapListChange(chosen);
}

void steloxDemoWnd::on_RenderWindowClosing()
{
  m_enabler.release();
  // The closing window is still listed while it is being destroyed.
  QTimer::singleShot(0, this, [this] {
    if (!m_form->renderingArea->subWindowList().isEmpty())
      UpdateWindowsList();
    else
      m_form->menuWindow->clear();
  });
}

}  // namespace SteloxDemo

#include "ScreenshotRun.h"

#include "DemoLogging.h"
#include "RenderWindow.h"
#include "SubMDI.h"
#include "steloxDemoWnd.h"

#include "ui_RenderWindow.h"
#include "ui_SubMDI.h"
#include "ui_steloxDemoWnd.h"

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QTimer>

namespace SteloxDemo {

namespace {
constexpr int SETTLE_MS = 4000;  // frames flowing before the picture is taken
}

void StartScreenshotRun(steloxDemoWnd& window, const QString& path)
{
  window.resize(1280, 800);
  // The camera selection dialog is modal: accept it (its first camera) as soon as it shows.
  auto* acceptor = new QTimer(&window);
  QObject::connect(acceptor, &QTimer::timeout, [acceptor] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      dialog->accept();
      acceptor->stop();
    }
  });
  acceptor->start(50);
  QTimer::singleShot(0, &window, [&window, path] {
    window.Form().actionConnect_to_Camera->trigger();
    SubMDI* subWindow = window.ControlledMDI();
    if (!subWindow) {
      qCWarning(logViews) << "No camera could be opened";
      QApplication::exit(1);
      return;
    }
    subWindow->NewSubWindow();
    const QList<RenderWindow*> feeds = subWindow->FeedWindows();
    feeds.last()->Form().FeedCombo->setCurrentIndex(3);  // Disparity
    window.Form().renderingArea->activeSubWindow()->showMaximized();
    // Tiled once the sub-window has its maximised size.
    QTimer::singleShot(100, subWindow, [subWindow] { subWindow->Form().RenderingArea->tileSubWindows(); });
    QTimer::singleShot(SETTLE_MS, &window, [&window, path] {
      const bool saved = window.grab().save(path);
      if (saved)
        qCInfo(logViews) << "Screenshot written to" << path;
      else
        qCWarning(logViews) << "Could not write screenshot" << path;
      QApplication::exit(saved ? 0 : 1);
    });
  });
}

}  // namespace SteloxDemo

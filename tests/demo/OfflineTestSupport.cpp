/*
 * Drives the demo's own menu actions through their modal file dialogs, which ModalWatcher
 * callbacks answer, and builds input files for the offline tests. SavePipeline triggers the save
 * and then polls until its three output files exist. OpenOffline triggers offline computation and
 * answers the configuration and picture dialogs by title. It decides success only by whether the
 * number of sub-windows grew. ChessboardPicture pastes a right and a left image into one
 * side-by-side PNG, and ChessboardCalibration returns a path fixed at build time.
 */
#include "OfflineTestSupport.h"

#include "DemoTestSupport.h"

#include "ui_steloxDemoWnd.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QTest>

namespace SteloxDemoTest {

QString SavePipeline(SteloxDemo::steloxDemoWnd& window, const QString& folder, const QString& base)
{
  // The name carries no extension; the expected files are looked for under it with suffixes such
  // as "_Current.context".
  const QString name = folder + QLatin1Char('/') + base;
  {
    ModalWatcher watcher([&](QWidget* modal) {
      // The dialog opens in the folder of the previous save, which an earlier
      // test may have removed: the name is typed in full.
      if (auto* dialog = qobject_cast<QFileDialog*>(modal))
        AcceptFile(dialog, name, QString::fromLatin1(SteloxDemo::PNG_FORMAT.filter));
    });
    window.Form().actionSave_Stereo_Pipeline->trigger();
  }
  // If any of the three files never appears, WaitFor returns false and the function returns an
  // empty string.
  const bool saved = WaitFor([&] {
    return QFileInfo::exists(name + QStringLiteral("_Raw_SideBySide.png")) &&
           QFileInfo::exists(name + QStringLiteral("_RawDisparity.pgm")) &&
           QFileInfo::exists(name + QStringLiteral("_Current.context"));
  });
  QTest::qWait(100);  // the files are complete once renamed into place
  return saved ? name : QString();
}

SteloxDemo::SubMDI* OpenOffline(SteloxDemo::steloxDemoWnd& window, const QString& contextFile, const QString& imageFile,
                                QStringList* titles, QStringList* messages)
{
  // Counting the sub-windows first lets the function tell whether the action added one.
  const int before = window.Form().renderingArea->subWindowList().size();
  {
    // The dialog is told apart by its title; an answer that comes twice for
    // one showing does no harm.
    ModalWatcher watcher([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // Widgets that are not file dialogs, and dialogs that are already hidden, are ignored.
      if (!dialog || !dialog->isVisible())
        return;
      const QString title = dialog->windowTitle();
      // A title equal to the last one is not appended again, because one showing may be answered
      // twice.
      if (titles && (titles->isEmpty() || titles->last() != title))
        titles->append(title);
      // Any title other than "Configuration File" is answered with the picture file.
      const QString& file = title == QStringLiteral("Configuration File") ? contextFile : imageFile;
      if (file.isEmpty()) {
        dialog->reject();
        return;
      }
      AcceptFile(dialog, file);
    });
    window.Form().actionOffline_Stereo_Data_Computation->trigger();
    // Message texts are collected after the action returns, while the watcher still exists.
    if (messages)
      messages->append(watcher.MessageTexts());
  }
  if (window.Form().renderingArea->subWindowList().size() == before)
    return nullptr;
  // The new sub-window is taken to be the one the main window now controls.
  return window.ControlledMDI();
}

QString ChessboardPicture(const QString& folder, int number)
{
  const QString data = QStringLiteral(STELOX_DEMO_DATA_DIR "/chessboard-640x480/");
  // The number is zero-padded to two digits, so 1 gives right01.jpg and left01.jpg.
  const QString suffix = QStringLiteral("%1.jpg").arg(number, 2, 10, QLatin1Char('0'));
  const QImage right(data + QStringLiteral("right") + suffix);
  const QImage left(data + QStringLiteral("left") + suffix);
  if (right.isNull() || left.isNull())
    return QString();
  // The pair is as wide as both images together and as tall as the right image.
  QImage pair(right.width() + left.width(), right.height(), QImage::Format_RGB888);
  QPainter painter(&pair);
  painter.drawImage(0, 0, right);
  painter.drawImage(right.width(), 0, left);
  painter.end();
  const QString path = folder + QStringLiteral("/chessboard") + QString::number(number) + QStringLiteral(".png");
  // An empty string is returned when the PNG cannot be written.
  return pair.save(path) ? path : QString();
}

QString ChessboardCalibration()
{
  return QStringLiteral(STELOX_DEMO_CHESSBOARD_CALIBRATION);
}

}  // namespace SteloxDemoTest

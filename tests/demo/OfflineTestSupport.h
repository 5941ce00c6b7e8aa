// Helpers of the offline-mode and point-cloud tests: pictures and context
// files saved by the demo's own "Save Stereo Pipeline", the chessboard pair
// as a side-by-side picture, and offline sub-windows opened through the
// demo's two file dialogs.
#ifndef STELOXDEMO_TESTS_OFFLINETESTSUPPORT_H
#define STELOXDEMO_TESTS_OFFLINETESTSUPPORT_H

#include "SubMDI.h"
#include "steloxDemoWnd.h"

#include <QString>
#include <QStringList>

namespace SteloxDemoTest {

// Saves the pipeline of `subWindow` in PNG form as folder/base; the base path
// of the files once they are all there, empty on failure.
QString SavePipeline(SteloxDemo::steloxDemoWnd& window, const QString& folder, const QString& base);

// "Offline Stereo Data Computation" with the two dialogs answered by the
// given files (an empty file cancels that dialog). The new sub-window, or
// null when none was added. The dialogs' titles are appended to `titles`,
// the texts of message boxes (closed) to `messages`.
SteloxDemo::SubMDI* OpenOffline(SteloxDemo::steloxDemoWnd& window, const QString& contextFile, const QString& imageFile,
                                QStringList* titles = nullptr, QStringList* messages = nullptr);

// The chessboard pair `number` of the shared data as one side-by-side
// picture (right camera image on the left), written to `folder`; its path.
QString ChessboardPicture(const QString& folder, int number);
// The calibration made from the chessboard pairs when the project was built.
QString ChessboardCalibration();

}  // namespace SteloxDemoTest

#endif

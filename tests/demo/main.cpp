// The demo's tests need a QApplication (message boxes, widgets, queued
// signals); the test command runs them under a virtual display. The window
// settings the demo keeps go to a folder of the test run, so that a run
// neither reads nor changes the user's.
#include "SteloxDemoTypes.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  SteloxDemo::RegisterMetaTypes();
  SteloxDemo::RegisterResources();
  QApplication application(argc, argv);
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  return RUN_ALL_TESTS();
}

// The demo's tests need a QApplication (message boxes, widgets, queued
// signals); the test command runs them under a virtual display.
#include "SteloxDemoTypes.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  SteloxDemo::RegisterMetaTypes();
  SteloxDemo::RegisterResources();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

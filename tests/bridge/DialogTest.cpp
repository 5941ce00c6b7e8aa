// The SDK's dialogs driven through their real widgets on Qt's offscreen
// platform (no display needed); screenshots go to the build folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "BusScope.h"
#include "Vantix2Ui.h"

namespace {

// Builds one QApplication the first time it is called and returns that same instance on every
// later call, so every test in the process shares it. The platform variable is set inside the
// initialiser, before the application exists, because Qt chooses its platform when the application
// is constructed.
QApplication& application()
{
  // argc and argv are static because QApplication keeps references to them for as long as it
  // lives.
  static int argc = 1;
  static char name[] = "vantix2_bridge_tests";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

// Renders the widget into a pixmap and writes it under the build's output folder, with the image
// format taken from the file's suffix. The result of save is ignored, so a failed write does not
// fail a test.
void screenshot(QWidget* widget, const char* name)
{
  widget->grab().save(QString(VANTIX2_TEST_OUTPUT) + "/" + name);
}

TEST(Dialogs, SelectionListsTheBusAndReturnsTheChosenCamera)
{
  application();
  BusScope scope("camera gm2 7000001\n  model Gemlo GM2 virtual\ncamera gmq3 7000002\n  model Gemlo GMQ3 virtual\n");
  int listed = 0;
  QString secondModel;
  // Picks the second camera once the modal dialog runs.
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QTreeWidget*>("cameraList");
    ASSERT_NE(list, nullptr);
    listed = list->topLevelItemCount();
    ASSERT_EQ(listed, 2);
    // Columns 0 and 1 joined with a space must give "Gemlo GMQ3 virtual 7000002". So column 0
    // holds the model and column 1 the serial number.
    secondModel = list->topLevelItem(1)->text(0) + " " + list->topLevelItem(1)->text(1);
    list->setCurrentItem(list->topLevelItem(1));
    screenshot(dialog, "camera-selection.png");
    dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
  });
  Vantix2::CameraSelectionDlg selection;
  bool ok = false;
  // count goes in as the capacity of guids and comes back as the number of cameras chosen.
  Vantix2::ZorGuid guids[64];
  unsigned count = 64;
  ASSERT_EQ(selection.ShowModal(&ok, guids, &count), Vantix2::ErrorCode::Ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(secondModel, "Gemlo GMQ3 virtual 7000002");
  // The expected GUID is looked up separately through the bus, so the dialog's answer is checked
  // against the bus's own record.
  Vantix2::BusManager bus;
  Vantix2::ZorGuid expected;
  ASSERT_EQ(bus.GetCameraFromSerialNumber(7000002, &expected), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(guids[0], expected);

  // Cancel: not ok, nothing chosen.
  QTimer::singleShot(0, [] {
    QApplication::activeModalWidget()
        ->findChild<QDialogButtonBox*>("buttons")
        ->button(QDialogButtonBox::Cancel)
        ->click();
  });
  // The first run set count to 1, so the capacity is restored before the dialog is reused.
  count = 64;
  ASSERT_EQ(selection.ShowModal(&ok, guids, &count), Vantix2::ErrorCode::Ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(count, 0u);
  // No timer is queued for this call, so a null ok pointer has to be refused before any dialog is
  // shown. Otherwise the test would block here.
  EXPECT_EQ(selection.ShowModal(nullptr, guids, &count), Vantix2::ErrorCode::InvalidParameter);
}

TEST(Dialogs, ControlWindowShowsTheCameraAndEditsItsProperties)
{
  application();
  BusScope scope("camera gmq3 7000002\n  model Gemlo GMQ3 virtual\n");
  Vantix2::Camera camera;
  ASSERT_TRUE(connectSerial(camera, 7000002));
  Vantix2::CameraControlDlg control;
  Vantix2::Camera idle;
  // A camera that was never connected is refused, and the dialog stays unbound.
  EXPECT_EQ(control.Connect(&idle), Vantix2::ErrorCode::NotConnected);
  ASSERT_EQ(control.Connect(&camera), Vantix2::ErrorCode::Ok);
  EXPECT_FALSE(control.IsVisible());
  control.Show();
  EXPECT_TRUE(control.IsVisible());
  // The window is found by its object name among the top-level widgets. If several match, the last
  // one wins.
  QWidget* window = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Vantix2CameraControl")
      window = w;
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->findChild<QLabel*>("model")->text(), "Gemlo GMQ3 virtual");
  EXPECT_EQ(window->findChild<QLabel*>("serial")->text(), "7000002");
  EXPECT_EQ(window->findChild<QLabel*>("size")->text(), "640 x 480");
  EXPECT_EQ(window->findChild<QLabel*>("frameRate")->text(), "30.0 frames/s");

  // Lens pair (10) is editable; the shutter is shown but read only.
  auto* lensPair = window->findChild<QSpinBox*>("property10");
  ASSERT_NE(lensPair, nullptr);
  EXPECT_TRUE(lensPair->isEnabled());
  EXPECT_EQ(lensPair->value(), 1);
  // Changing the spin box writes the value to the camera straight away, with no button pressed.
  // Reading the property back shows that the write arrived.
  lensPair->setValue(0);
  Vantix2::Property held;
  held.type = Vantix2::PropertyType::LensPair;
  ASSERT_EQ(camera.GetProperty(&held), Vantix2::ErrorCode::Ok);
  EXPECT_EQ(held.valueA, 0u);
  auto* shutter = window->findChild<QSpinBox*>("property11");
  ASSERT_NE(shutter, nullptr);
  EXPECT_FALSE(shutter->isEnabled());
  auto* rate = window->findChild<QSpinBox*>("property16");
  ASSERT_NE(rate, nullptr);
  // Setting property 16 updates the frame-rate label, which shows one decimal place: 15 becomes
  // "15.0 frames/s".
  rate->setValue(15);
  EXPECT_EQ(window->findChild<QLabel*>("frameRate")->text(), "15.0 frames/s");
  screenshot(window, "camera-control.png");

  control.Hide();
  EXPECT_FALSE(control.IsVisible());
  ASSERT_EQ(control.Disconnect(), Vantix2::ErrorCode::Ok);
  // After Disconnect the window still exists, but its property editors are gone.
  EXPECT_EQ(window->findChild<QSpinBox*>("property10"), nullptr);
}

}  // namespace

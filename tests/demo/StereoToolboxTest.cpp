// The stereo tool box driven through its real widgets: the coupling and
// parity rules of its controls, exactly one StereoParametersChanged per
// change with the expected record, the refresh flag, loading a record, the
// limit of the maximum disparity, the validation colour dialogs, and the
// cost aggregation and its penalties reaching a stereo context.
#include "DemoTestSupport.h"

#include "CameraManager.h"
#include "StereoData.h"
#include "StereoManager.h"
#include "StereoToolbox.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace SteloxDemo;
using namespace SteloxDemoTest;

namespace {

// What the active sub-window of a 640 x 480 camera hands the tool box.
UserPreferences CameraRecord()
{
  // Only these fields are set; every other field keeps the default of UserPreferences.
  UserPreferences p;
  p.resolution = {640, 480};
  p.minDisparity = 0;
  p.maxDisparity = 240;
  p.stereoMask = 11;
  p.edgeMask = 9;
  p.textureThreshold = 0.2f;
  p.surfaceDifference = 1.0f;
  p.surfaceSize = 200;
  return p;
}

// Each test starts with the tool box shown and loaded with CameraRecord, and with the spy emptied,
// so it sees only its own emissions. The spy is declared after the tool box because members are
// made in declaration order, and the spy must connect to a tool box that already exists.
class Toolbox : public ::testing::Test {
protected:
  void SetUp() override
  {
    toolbox.resize(420, 900);
    toolbox.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbox));
    toolbox.LoadParameters(CameraRecord());
    // Loading emits once, as the loading test shows, so that emission is dropped here.
    spy.clear();
  }

  // Types a number into a value box and confirms it, as a user does.
  static void Type(QAbstractSpinBox* box, const QString& text)
  {
    QLineEdit* edit = box->findChild<QLineEdit*>();
    // An ASSERT in a void helper only leaves the helper. The test goes on, and its later checks
    // fail.
    ASSERT_NE(edit, nullptr);
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // A mouse click where the user sees the control (the tool box scrolls); on
  // a radio button, on its indicator (the rest of its row does not react).
  void Click(QWidget* control)
  {
    // The tool box scrolls, so the control is first brought into view; a click outside the shown
    // area would miss it.
    if (auto* scroll = toolbox.findChild<QScrollArea*>())
      scroll->ensureWidgetVisible(control);
    // A radio button is clicked 8 pixels from its left edge, at half its height, which is on its
    // indicator.
    const QPoint at =
        qobject_cast<QRadioButton*>(control) ? QPoint(8, control->height() / 2) : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, at);
  }

  // Exactly one emission; the record it carried.
  UserPreferences OnlyEmission()
  {
    EXPECT_EQ(spy.count(), 1);
    // With no emission, a default record is returned so the caller's checks fail instead of
    // reading an empty list. With several emissions the count check fails and the last one is
    // returned.
    if (spy.isEmpty())
      return UserPreferences();
    return spy.takeLast().at(0).value<UserPreferences>();
  }

  const StereoToolbox::Form& f() const { return toolbox.Controls(); }

  StereoToolbox toolbox;
  QSignalSpy spy{&toolbox, &StereoToolbox::StereoParametersChanged};
};

// Minimum and maximum stay at least 10 apart. A maximum of 100 pulls the minimum of 95 down to 90,
// and a minimum of 95 then pushes the maximum up to 105.
TEST_F(Toolbox, MaximumAboveMinimumKeepsTenApart)
{
  Type(f().MinDisparityValue, "95");
  UserPreferences p = OnlyEmission();
  EXPECT_EQ(p.minDisparity, 95u);
  EXPECT_EQ(p.maxDisparity, 240u);
  EXPECT_TRUE(p.refresh);

  Type(f().MaxDisparityValue, "100");
  p = OnlyEmission();
  EXPECT_EQ(f().MinDisparityValue->value(), 90);
  EXPECT_EQ(f().MinDisparitySlider->value(), 90);
  EXPECT_EQ(f().MaxDisparitySlider->value(), 100);
  EXPECT_EQ(p.minDisparity, 90u);
  EXPECT_EQ(p.maxDisparity, 100u);
  EXPECT_TRUE(p.refresh);
  // The refresh flag belongs to one emission only.
  EXPECT_FALSE(toolbox.Preferences().refresh);

  // A minimum that reaches the maximum pushes it up.
  Type(f().MinDisparityValue, "95");
  p = OnlyEmission();
  EXPECT_EQ(p.maxDisparity, 105u);
  EXPECT_EQ(f().MaxDisparityValue->value(), 105);
}

// The default watcher closes message boxes and records their texts. An even 8 becomes 7 and the
// slider shows (7 - 1) / 2 = 3; 6 becomes 5 with slider 2. The slider position 6 gives 13 with no
// new warning, so the count stays at 2.
TEST_F(Toolbox, EvenMasksWarnAndBecomeOdd)
{
  ModalWatcher watcher;
  Type(f().StereoMaskValue, "8");
  UserPreferences p = OnlyEmission();
  EXPECT_EQ(f().StereoMaskValue->value(), 7);
  EXPECT_EQ(f().StereoMaskSlider->value(), 3);
  EXPECT_EQ(p.stereoMask, 7);
  EXPECT_EQ(p.edgeMask, 9);
  EXPECT_EQ(watcher.MessageTexts(), QStringList{QStringLiteral("Stereo Mask value should be odd.")});

  Type(f().EdgeMaskValue, "6");
  p = OnlyEmission();
  EXPECT_EQ(p.edgeMask, 5);
  EXPECT_EQ(f().EdgeMaskSlider->value(), 2);
  EXPECT_EQ(watcher.MessageTexts().last(), QStringLiteral("Edge Mask value should be odd."));

  // The slider gives odd values only: position p is 2p + 1.
  f().StereoMaskSlider->setValue(6);
  p = OnlyEmission();
  EXPECT_EQ(p.stereoMask, 13);
  EXPECT_EQ(f().StereoMaskValue->value(), 13);
  EXPECT_EQ(watcher.MessageTexts().size(), 2);
}

TEST_F(Toolbox, OpenCVDisparitiesAreRoundedToSixteen)
{
  // Values round to the nearest multiple of 16, and a tie goes down: 41 is nearer 48, 40 lies
  // halfway and gives 32, and 505 gives 512. The slider holds the value divided by 16.
  const struct {
    const char* typed;
    int stored;
  } cases[] = {{"41", 48}, {"40", 32}, {"36", 32}, {"64", 64}, {"505", 512}};
  for (const auto& c : cases) {
    Type(f().OCVNumDispValue, "16");  // a different value first, so that each case changes it
    spy.clear();
    Type(f().OCVNumDispValue, c.typed);
    const UserPreferences p = OnlyEmission();
    EXPECT_EQ(p.ocvNumDisparities, c.stored) << c.typed;
    EXPECT_EQ(f().OCVNumDispValue->value(), c.stored) << c.typed;
    EXPECT_EQ(f().OCVNumDispSlider->value(), c.stored / 16) << c.typed;
    EXPECT_TRUE(p.refresh);
  }
}

// The penalties follow the mask: P1 = 8 * 9 * 9 = 648 and P2 = 32 * 81 = 2592, with slider (9 - 1)
// / 2 = 4. An even 12 becomes 11, so P1 = 968. The prefilter size 10 likewise becomes 9, with
// slider 4.
TEST_F(Toolbox, OpenCVStereoMaskSetsPenalties)
{
  Type(f().OCVStereoMaskValue, "9");
  UserPreferences p = OnlyEmission();
  EXPECT_EQ(p.ocvStereoMaskSize, 9);
  EXPECT_EQ(p.sgbmP1, 648);
  EXPECT_EQ(p.sgbmP2, 2592);
  EXPECT_EQ(f().SGBMP1Value->value(), 648);
  EXPECT_EQ(f().SGBMP2Value->value(), 2592);
  EXPECT_EQ(f().OCVStereoMaskSlider->value(), 4);

  Type(f().OCVStereoMaskValue, "12");
  p = OnlyEmission();
  EXPECT_EQ(p.ocvStereoMaskSize, 11);
  EXPECT_EQ(f().OCVStereoMaskValue->value(), 11);
  EXPECT_EQ(p.sgbmP1, 8 * 11 * 11);

  Type(f().BMPrefilterSizeValue, "10");
  p = OnlyEmission();
  EXPECT_EQ(p.bmPreFilterSize, 9);
  EXPECT_EQ(f().BMPrefilterSizeSlider->value(), 4);
}

// Unchecking stores -1 and disables the value box and its slider. Checking again stores the value
// still shown in the box.
TEST_F(Toolbox, ConsistencyCheckOffStoresMinusOne)
{
  f().OCVDisp12MaxDiffCheck->click();
  UserPreferences p = OnlyEmission();
  EXPECT_EQ(p.ocvDisp12MaxDiff, -1);
  EXPECT_FALSE(f().OCVDisp12MaxDiffValue->isEnabled());
  EXPECT_FALSE(f().OCVDisp12MaxDiffSlider->isEnabled());

  f().OCVDisp12MaxDiffCheck->click();
  p = OnlyEmission();
  EXPECT_EQ(p.ocvDisp12MaxDiff, f().OCVDisp12MaxDiffValue->value());
  EXPECT_TRUE(f().OCVDisp12MaxDiffValue->isEnabled());
}

// The OpenCV tab gives block matching until the semi-global radio is picked, and that choice is
// kept when the user leaves the tab and comes back. Only the chosen method's parameter group is
// enabled. Mode radios give 1 and 2, and the NR radio gives prefilter type 1.
TEST_F(Toolbox, AlgorithmFollowsTabAndRadio)
{
  QTabBar* tabs = f().tabWidget->tabBar();
  ASSERT_TRUE(tabs->isVisible());
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  UserPreferences p = OnlyEmission();
  EXPECT_EQ(p.stereoAlgorithm, SteloxStereoAlgorithmBlockMatchingMirrored);
  EXPECT_TRUE(p.refresh);

  Click(f().SGBMRadio);
  p = OnlyEmission();
  EXPECT_EQ(p.stereoAlgorithm, SteloxStereoAlgorithmSemiGlobalMirrored);
  EXPECT_FALSE(f().BMParameters->isEnabled());
  EXPECT_TRUE(f().SGBMParameters->isEnabled());

  Click(f().SGBMHHRadio);
  EXPECT_EQ(OnlyEmission().sgbmMode, 1);
  Click(f().SGBM3Radio);
  EXPECT_EQ(OnlyEmission().sgbmMode, 2);

  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
  EXPECT_EQ(OnlyEmission().stereoAlgorithm, SteloxStereoAlgorithmCorrelation);
  // Back on the OpenCV tab the semi-global choice is kept.
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
  EXPECT_EQ(OnlyEmission().stereoAlgorithm, SteloxStereoAlgorithmSemiGlobalMirrored);
  Click(f().BMRadio);
  EXPECT_EQ(OnlyEmission().stereoAlgorithm, SteloxStereoAlgorithmBlockMatchingMirrored);
  EXPECT_TRUE(f().BMParameters->isEnabled());
  EXPECT_FALSE(f().SGBMParameters->isEnabled());
  Click(f().NRRadio);
  EXPECT_EQ(OnlyEmission().bmPreFilterType, 1);
}

TEST_F(Toolbox, ValueBoxesAndSlidersMoveTogether)
{
  // Texture threshold changes carry no refresh flag, unlike disparity changes. The slider counts
  // tenths, so 12.3 sits at 123.
  Type(f().TexThresholdValue, "12.3");
  UserPreferences p = OnlyEmission();
  EXPECT_FLOAT_EQ(p.textureThreshold, 12.3f);
  EXPECT_EQ(f().TexThresholdSlider->value(), 123);
  EXPECT_FALSE(p.refresh);

  // Every tenth from the slider comes back unchanged (no rounding down).
  for (int position : {3, 7, 50, 1280}) {
    f().TexThresholdSlider->setValue(position);
    p = OnlyEmission();
    EXPECT_FLOAT_EQ(p.textureThreshold, position / 10.0f);
    EXPECT_EQ(f().TexThresholdSlider->value(), position);
  }

  f().TextureValidation->setChecked(false);
  p = OnlyEmission();
  EXPECT_FALSE(p.textureValidation);

  f().SurfSizeSlider->setValue(321);
  p = OnlyEmission();
  EXPECT_EQ(p.surfaceSize, 321);
  EXPECT_EQ(f().SurfSizeValue->value(), 321);
  Type(f().SurfDiffValue, "2.5");
  p = OnlyEmission();
  EXPECT_FLOAT_EQ(p.surfaceDifference, 2.5f);
  EXPECT_EQ(f().SurfDiffSlider->value(), 25);

  f().BackForthValidation->setChecked(!f().BackForthValidation->isChecked());
  EXPECT_EQ(OnlyEmission().backForthValidation, f().BackForthValidation->isChecked());

  // Uniqueness: thousandths in the box, steps of 0.005 on the slider.
  f().UniquenessValidation->setChecked(!f().UniquenessValidation->isChecked());
  EXPECT_EQ(OnlyEmission().uniqueValidation, f().UniquenessValidation->isChecked());
  // The slider moves in steps of 0.005: 0.075 is position 15, and position 40 is 0.2. A typed 3
  // lies beyond the range, so the box keeps 0.2 and nothing is emitted.
  Type(f().UniqueThresholdValue, "0.075");
  EXPECT_FLOAT_EQ(OnlyEmission().uniqueThreshold, 0.075f);
  EXPECT_EQ(f().UniqueThresholdSlider->value(), 15);
  f().UniqueThresholdSlider->setValue(40);
  EXPECT_FLOAT_EQ(OnlyEmission().uniqueThreshold, 0.2f);
  EXPECT_DOUBLE_EQ(f().UniqueThresholdValue->value(), 0.2);
  Type(f().UniqueThresholdValue, "3");  // beyond the library's range: not taken
  EXPECT_TRUE(spy.isEmpty());
  EXPECT_DOUBLE_EQ(f().UniqueThresholdValue->value(), 0.2);
  f().EdgePrefilterCombo->setCurrentIndex(1);
  EXPECT_EQ(OnlyEmission().edgePrefilter, SteloxEdgePrefilterGradient);

  f().OCVNumDispSlider->setValue(4);
  EXPECT_EQ(OnlyEmission().ocvNumDisparities, 64);
  f().OCVUniquenessSlider->setValue(15);
  EXPECT_EQ(OnlyEmission().ocvUniquenessRatio, 15);
  Type(f().OCVMinimumValue, "20");
  p = OnlyEmission();
  EXPECT_EQ(p.ocvMinDisparity, 20);
  EXPECT_TRUE(p.refresh);
  EXPECT_EQ(f().OCVMinimumSlider->value(), 20);
  // The block-matching texture box goes beyond its slider's 20; the slider
  // stays where it can be.
  Type(f().BMTextureValue, "300");
  EXPECT_EQ(OnlyEmission().bmTextureThreshold, 300);
  EXPECT_EQ(f().BMTextureValue->value(), 300);
}

// Index 3 selects entry 3 of TOOLBOX_COLOUR_SCHEMES. Inverting clears nearToFar, and switching the
// colour map off keeps the scheme in the record.
TEST_F(Toolbox, ColourSchemes)
{
  f().SchemeCombo->setCurrentIndex(3);
  UserPreferences p = OnlyEmission();
  EXPECT_TRUE(p.refresh);
  EXPECT_TRUE(p.colourScheme == TOOLBOX_COLOUR_SCHEMES[3]);
  EXPECT_EQ(p.colourScheme.first.red, 0x2c);
  EXPECT_EQ(p.colourScheme.middle.blue, 0xbf);
  EXPECT_EQ(p.colourScheme.last.red, 0xd7);
  EXPECT_TRUE(p.nearToFar);

  f().InvertColourScheme->click();
  EXPECT_FALSE(OnlyEmission().nearToFar);
  f().ColourmapBox->setChecked(false);
  p = OnlyEmission();
  EXPECT_FALSE(p.colourActive);
  EXPECT_TRUE(p.colourScheme == TOOLBOX_COLOUR_SCHEMES[3]);

  // Every entry shows its picture.
  ASSERT_EQ(f().SchemeCombo->count(), COLOUR_SCHEME_COUNT);
  for (int i = 0; i < COLOUR_SCHEME_COUNT; ++i)
    EXPECT_FALSE(f().SchemeCombo->itemIcon(i).pixmap(QSize(71, 20)).isNull()) << i;
  EXPECT_TRUE(TOOLBOX_COLOUR_SCHEMES[0] == DEFAULT_COLOUR_SCHEME);
}

// The dialog opens on the current surface colour, white, and the colour chosen comes back as both
// the record colour and the button's background in its style sheet.
TEST_F(Toolbox, ValidationColourDialog)
{
  const QColor chosen(0x12, 0x34, 0x56);
  {
    ModalWatcher watcher([&](QWidget* modal) {
      if (auto* dialog = qobject_cast<QColorDialog*>(modal)) {
        EXPECT_EQ(dialog->currentColor(), QColor(Qt::white));
        dialog->setCurrentColor(chosen);
        dialog->accept();
      }
    });
    Click(f().SurfaceColour);
  }
  UserPreferences p = OnlyEmission();
  EXPECT_TRUE(p.refresh);
  EXPECT_EQ(p.validationColours[VALIDATION_SURFACE].red, 0x12);
  EXPECT_EQ(p.validationColours[VALIDATION_SURFACE].blue, 0x56);
  EXPECT_EQ(f().SurfaceColour->styleSheet(),
            QStringLiteral("QPushButton { \nborder-width: 1px; \nborder-style: solid; \nborder-color: #272822; "
                           "\nbackground-color: #123456\n }"));

  // A cancelled dialog keeps the colour and changes nothing.
  {
    // Cancelled dialogs emit nothing. Both the colour chosen earlier and the texture default are
    // left as they were.
    ModalWatcher watcher;  // rejects every dialog
    Click(f().SurfaceColour);
    Click(f().TextureColour);
  }
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(toolbox.Preferences().validationColours[VALIDATION_SURFACE].red, 0x12);
  EXPECT_TRUE(toolbox.Preferences().validationColours[VALIDATION_TEXTURE] == VALIDATION_COLOURS[VALIDATION_TEXTURE]);
  EXPECT_TRUE(f().SurfaceColour->styleSheet().endsWith(QStringLiteral("#123456\n }")));
}

TEST_F(Toolbox, LoadingARecordShowsItAndEmitsOnce)
{
  UserPreferences record = CameraRecord();
  record.minDisparity = 20;
  record.maxDisparity = 180;
  record.stereoMask = 5;
  record.edgeMask = 11;
  record.textureThreshold = 3.4f;
  record.surfaceValidation = false;
  record.stereoAlgorithm = SteloxStereoAlgorithmSemiGlobalMirrored;
  record.sgbmMode = 1;
  record.ocvDisp12MaxDiff = -1;
  record.ocvNumDisparities = 96;
  record.colourScheme = TOOLBOX_COLOUR_SCHEMES[4];
  record.nearToFar = false;
  record.validationColours[VALIDATION_TEXTURE] = {1, 2, 3, 255};
  record.uniqueValidation = true;
  record.uniqueThreshold = 0.075f;
  record.edgePrefilter = SteloxEdgePrefilterGradient;
  // A whole record gives one emission, and the widgets show its values: stereo mask 5 is slider 2,
  // 96 disparities is slider 6, 3.4 is slider 34, and 0.075 is slider 15. A nearToFar of false
  // checks the invert box, and texture colour {1, 2, 3} shows as #010203.
  toolbox.LoadParameters(record);

  const UserPreferences p = OnlyEmission();
  EXPECT_EQ(p.minDisparity, 20u);
  EXPECT_EQ(p.maxDisparity, 180u);
  EXPECT_EQ(p.stereoMask, 5);
  EXPECT_EQ(p.sgbmMode, 1);
  EXPECT_EQ(f().MaxDisparityValue->value(), 180);
  EXPECT_EQ(f().MinDisparitySlider->value(), 20);
  EXPECT_EQ(f().StereoMaskSlider->value(), 2);
  EXPECT_EQ(f().EdgeMaskValue->value(), 11);
  EXPECT_DOUBLE_EQ(f().TexThresholdValue->value(), 3.4);
  EXPECT_EQ(f().TexThresholdSlider->value(), 34);
  EXPECT_FALSE(f().SurfaceValidation->isChecked());
  EXPECT_TRUE(f().UniquenessValidation->isChecked());
  EXPECT_DOUBLE_EQ(f().UniqueThresholdValue->value(), 0.075);
  EXPECT_EQ(f().UniqueThresholdSlider->value(), 15);
  EXPECT_EQ(f().EdgePrefilterCombo->currentIndex(), 1);
  EXPECT_EQ(f().tabWidget->currentIndex(), 1);
  EXPECT_TRUE(f().SGBMRadio->isChecked());
  EXPECT_TRUE(f().SGBMHHRadio->isChecked());
  EXPECT_FALSE(f().OCVDisp12MaxDiffCheck->isChecked());
  EXPECT_EQ(f().OCVNumDispSlider->value(), 6);
  EXPECT_EQ(f().SchemeCombo->currentIndex(), 4);
  EXPECT_TRUE(f().InvertColourScheme->isChecked());
  EXPECT_TRUE(f().TextureColour->styleSheet().endsWith(QStringLiteral("#010203\n }")));
}

TEST_F(Toolbox, MaximumDisparityStaysWithinTheContext)
{
  // 640 columns less masks 9 and 11: the control's own 512 is the limit.
  EXPECT_EQ(f().MaxDisparityValue->maximum(), 512);
  EXPECT_EQ(f().MinDisparityValue->maximum(), 502);

  // A resolution change to 320 x 240 leaves 300 columns for the search;
  // the range that no longer fits is cut, once.
  toolbox.LoadParameters([] {
    UserPreferences p = CameraRecord();
    p.minDisparity = 295;
    p.maxDisparity = 500;
    return p;
  }());
  spy.clear();
  // The new limit 300 cuts the maximum from 500 to 300, and the minimum of 295 drops to 290 to
  // keep ten apart. It is still one emission. Dragging the slider to 400 is clamped to 300, so
  // nothing changes and nothing is emitted.
  toolbox.newMaximumDisparity(300);
  UserPreferences p = OnlyEmission();
  EXPECT_EQ(p.maxDisparity, 300u);
  EXPECT_EQ(p.minDisparity, 290u);
  EXPECT_TRUE(p.refresh);
  EXPECT_EQ(f().MaxDisparityValue->maximum(), 300);
  EXPECT_EQ(f().MaxDisparitySlider->maximum(), 300);
  EXPECT_EQ(f().MinDisparityValue->maximum(), 290);
  f().MaxDisparitySlider->setValue(400);
  EXPECT_EQ(f().MaxDisparityValue->value(), 300);
  EXPECT_EQ(spy.count(), 0);

  // Larger masks leave fewer columns.
  spy.clear();
  // Growing the stereo mask from 11 to 15 takes 4 columns from the limit: 300 becomes 296, and the
  // maximum follows it.
  Type(f().StereoMaskValue, "15");
  p = OnlyEmission();
  EXPECT_EQ(p.stereoMask, 15);
  EXPECT_EQ(p.maxDisparity, 296u);
  EXPECT_EQ(f().MaxDisparityValue->maximum(), 296);

  // Nothing to cut: no emission.
  spy.clear();
  toolbox.newMaximumDisparity(296);
  EXPECT_EQ(spy.count(), 0);
}

}  // namespace

// The aggregation choice and the penalties travel from the widgets through
// the record into a camera's stereo context, and a context's values come
// back into the widgets; P1 never passes P2 on the way.
TEST_F(Toolbox, AggregationAndPenaltiesReachTheContextAndBack)
{
  BusScope bus(TWO_CAMERA_BUS);
  StereoCamera camera;
  StereoData data;
  ASSERT_TRUE(ConnectCameraAndContext(camera, data, GM2_SERIAL));
  const SteloxContext context = data.GetCurrentContext();
  // Reads the context's aggregation and both penalties back through the library and checks all
  // three.
  const auto contextHolds = [&](SteloxCostAggregation aggregation, int p1, int p2) {
    SteloxCostAggregation actual = SteloxCostAggregationWindow;
    int actualP1 = 0, actualP2 = 0;
    EXPECT_EQ(steloxGetCostAggregation(context, &actual), SteloxErrorOk);
    EXPECT_EQ(steloxGetSemiGlobalPenalties(context, &actualP1, &actualP2), SteloxErrorOk);
    EXPECT_EQ(actual, aggregation);
    EXPECT_EQ(actualP1, p1);
    EXPECT_EQ(actualP2, p2);
  };

  // Back from a context whose calibration asked for semi-global aggregation.
  ASSERT_EQ(steloxSetCostAggregation(context, SteloxCostAggregationSemiGlobal), SteloxErrorOk);
  ASSERT_EQ(steloxSetSemiGlobalPenalties(context, 12, 90), SteloxErrorOk);
  UserPreferences record;
  data.ReadParameters(record);
  // The context is first set to semi-global with penalties 12 and 90; these are read into a record
  // and loaded, so the widgets show the context's values.
  toolbox.LoadParameters(record);
  spy.clear();
  EXPECT_EQ(f().AggregationCombo->currentText(), QStringLiteral("Semi-global"));
  EXPECT_EQ(f().PenaltyP1Value->value(), 12);
  EXPECT_EQ(f().PenaltyP2Value->value(), 90);
  EXPECT_TRUE(f().PenaltyP1Value->isEnabled());

  // Out through the record, as the frame manager applies it.
  QObject::connect(&toolbox, &StereoToolbox::StereoParametersChanged, &toolbox,
                   [&](const UserPreferences& p) { data.UpdateParameters(p); });
  if (auto* scroll = toolbox.findChild<QScrollArea*>())
    scroll->ensureWidgetVisible(f().PenaltyP2Value);
  f().AggregationCombo->setFocus();
  // Up moves the combo to Window aggregation. The penalty boxes are disabled, yet the context
  // keeps 12 and 90.
  QTest::keyClick(f().AggregationCombo, Qt::Key_Up);
  EXPECT_EQ(OnlyEmission().costAggregation, SteloxCostAggregationWindow);
  EXPECT_FALSE(f().PenaltyP1Value->isEnabled());
  EXPECT_FALSE(f().PenaltyP2Value->isEnabled());
  contextHolds(SteloxCostAggregationWindow, 12, 90);

  QTest::keyClick(f().AggregationCombo, Qt::Key_Down);
  EXPECT_EQ(OnlyEmission().costAggregation, SteloxCostAggregationSemiGlobal);
  contextHolds(SteloxCostAggregationSemiGlobal, 12, 90);

  // Raising P1 above P2 raises P2; lowering P2 below P1 lowers P1.
  struct Step {
    QSpinBox* box;
    const char* typed;
    int p1;
    int p2;
  };
  // P1 30 fits under 90. P1 150 raises P2 to 150. P2 40 lowers P1 to 40. P2 200 moves only P2. P1
  // 1 moves only P1.
  const Step steps[] = {{f().PenaltyP1Value, "30", 30, 90},
                        {f().PenaltyP1Value, "150", 150, 150},
                        {f().PenaltyP2Value, "40", 40, 40},
                        {f().PenaltyP2Value, "200", 40, 200},
                        {f().PenaltyP1Value, "1", 1, 200}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    Type(step.box, QString::fromLatin1(step.typed));
    const UserPreferences p = OnlyEmission();
    EXPECT_EQ(p.semiGlobalP1, step.p1);
    EXPECT_EQ(p.semiGlobalP2, step.p2);
    EXPECT_EQ(f().PenaltyP1Value->value(), step.p1);
    EXPECT_EQ(f().PenaltyP2Value->value(), step.p2);
    contextHolds(SteloxCostAggregationSemiGlobal, step.p1, step.p2);
  }
  // The boxes refuse what the library would refuse.
  EXPECT_EQ(f().PenaltyP1Value->minimum(), 1);
  EXPECT_EQ(f().PenaltyP2Value->maximum(), 200);

  Type(f().PenaltyP1Value, "24");
  Type(f().PenaltyP2Value, "96");
  // Sets the penalties to 24 and 96 for the screenshot, drops their emissions, and waits 100 ms so
  // pending events run before the grab.
  spy.clear();
  QTest::qWait(100);
  const QString path = OutputFolder(QStringLiteral("screenshots")) + QStringLiteral("/toolbox-semi-global.png");
  EXPECT_TRUE(toolbox.grab().save(path));
}

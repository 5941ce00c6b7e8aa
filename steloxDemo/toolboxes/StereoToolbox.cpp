/*
 * Builds the stereo tool box form in code: a built-in algorithm tab, an OpenCV tab and a colour
 * map group, all inside a scroll area. Every control handler writes into the m_preferences record,
 * and EmitParameters sends a copy of it through StereoParametersChanged. Value boxes and sliders
 * of the same setting often use different scales. The box's handler stores and emits the value,
 * while a slider only converts its position and sets the box; the box is then mirrored back onto
 * the slider with its signals blocked. LoadParameters shows a whole record with all handlers
 * silenced and emits it once. Through m_disparityColumns, newMaximumDisparity and the mask sizes
 * bound the disparity range. The constructor must run BuildForm before Connect.
 */
#include "StereoToolbox.h"

#include "DemoLogging.h"
#include "StereoSettingsTable.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace SteloxDemo {

namespace {

// Splits 0xRRGGBB into its three bytes and adds full alpha: 0x112233 gives red 0x11, green 0x22,
// blue 0x33 and alpha 255.
constexpr RGBAColour_t Rgb(unsigned hex)
{
  return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
}

// The largest value "Max:" offers on any context.
constexpr int MAX_DISPARITY_CONTROL = 512;
// "Min:" stays this far below "Max:".
constexpr int MIN_DISPARITY_GAP = 10;
// The semi-global penalties steloxSetSemiGlobalPenalties accepts:
// 1 <= P1 <= P2 <= 200 (units of the census Hamming cost, 0 to 48 per pixel).
constexpr int SEMI_GLOBAL_PENALTY_MIN = 1;
constexpr int SEMI_GLOBAL_PENALTY_MAX = 200;

// Pictures for SchemeCombo's items, in the same order as TOOLBOX_COLOUR_SCHEMES. One combo index
// therefore selects both the picture and the colours.
const char* const SCHEME_PICTURES[COLOUR_SCHEME_COUNT] = {
    ":/UIimages/Resources/UI/PuOr5.svg", ":/UIimages/Resources/UI/BuPu5.svg", ":/UIimages/Resources/UI/RdPu5.svg",
    ":/UIimages/Resources/UI/RdYlBu5.svg", ":/UIimages/Resources/UI/YlGnBu5.svg"};

// Set once on the scroll contents in BuildForm, so it applies to every child: frames, the scroll
// area and the tab pane lose their borders, and buttons get a thin border.
const char* const TOOLBOX_STYLE =
    "QFrame, QScrollArea, QTabWidget::pane { border: none; }\n"
    "QPushButton { border-width: 1px; border-style: solid; border-color: #272822; padding: 2px 6px; }";

// Paints a flat button with a solid background in QColor::name's "#rrggbb" form, so alpha is
// dropped. The three validation colour buttons use it both at creation and after a colour is
// chosen.
QString ColourButtonStyle(const QColor& colour)
{
  return QStringLiteral(
             "QPushButton { \nborder-width: 1px; \nborder-style: solid; \nborder-color: #272822; "
             "\nbackground-color: ") +
         colour.name() + QStringLiteral("\n }");
}

QColor ToQColor(RGBAColour_t colour)
{
  return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}

// QColor channels are in 0..255, so the byte casts keep each value unchanged.
RGBAColour_t FromQColor(const QColor& colour)
{
  return {std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue()),
          std::uint8_t(colour.alpha())};
}

// The parent takes ownership of the new widget. The object name makes it findable by name.
template <typename T>
T* Named(QWidget* parent, const char* name)
{
  auto* widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// setValue runs after setRange, so a start value above QSpinBox's default maximum of 99 is kept
// instead of clamped.
QSpinBox* SpinBox(QWidget* parent, const char* name, int minimum, int maximum, int step, int start)
{
  auto* box = Named<QSpinBox>(parent, name);
  box->setRange(minimum, maximum);
  box->setSingleStep(step);
  box->setValue(start);
  // A typed number counts when it is complete (Enter or leaving the box),
  // not at every key: typing 100 must not pass through 1 and 10.
  box->setKeyboardTracking(false);
  return box;
}

// One decimal and range 0..maximum, starting at 0. The uniqueness box raises the decimals to 3
// after creation.
QDoubleSpinBox* DoubleSpinBox(QWidget* parent, const char* name, double maximum)
{
  auto* box = Named<QDoubleSpinBox>(parent, name);
  box->setDecimals(1);
  box->setRange(0.0, maximum);
  box->setSingleStep(0.1);
  box->setKeyboardTracking(false);
  return box;
}

// As with the spin boxes, the start is set after the range so it is not clamped to QSlider's
// default 0..99.
QSlider* Slider(QWidget* parent, const char* name, int minimum, int maximum, int start)
{
  auto* slider = Named<QSlider>(parent, name);
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(minimum, maximum);
  slider->setValue(start);
  return slider;
}

QPushButton* ColourButton(QWidget* parent, const char* name, RGBAColour_t colour)
{
  auto* button = Named<QPushButton>(parent, name);
  // A 16 by 16 swatch whose colour comes only from its style sheet.
  button->setFixedSize(16, 16);
  button->setFlat(true);
  button->setStyleSheet(ColourButtonStyle(ToQColor(colour)));
  return button;
}

// Checkable groups start checked, so their validation or colour map is on until LoadParameters
// shows the stored state.
QGroupBox* Group(QWidget* parent, const char* name, const char* title, bool checkable)
{
  auto* group = Named<QGroupBox>(parent, name);
  group->setTitle(QLatin1String(title));
  group->setCheckable(checkable);
  group->setChecked(true);
  return group;
}

// One setting in a grid: label, value box, slider.
void Row(QGridLayout* grid, const char* label, QWidget* value, QSlider* slider)
{
  // Appends the setting below the grid's existing rows: label in column 0, value box in column 1,
  // slider in column 2. Without a slider, column 2 of that row stays empty.
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(QLatin1String(label), grid->parentWidget()), row, 0);
  grid->addWidget(value, row, 1);
  if (slider)
    grid->addWidget(slider, row, 2);
}

// The colour row of a validation group.
void ColourRow(QGridLayout* grid, QPushButton* button)
{
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(QStringLiteral("Colour"), grid->parentWidget()), row, 0);
  // The fixed-size swatch is aligned left within its cell.
  grid->addWidget(button, row, 1, Qt::AlignLeft);
}

// Odd mask sizes only: an even value becomes the odd value below it.
int OddBelow(int value)
{
  // 8 becomes 7, and odd values pass through. The receiving spin box clamps the result into its
  // own range.
  return value % 2 == 0 ? value - 1 : value;
}

// Number of OpenCV disparities: a multiple of 16, the nearer one, up when the
// remainder is above 8.
int RoundToSixteen(int value)
{
  // Examples: 100 has remainder 4 and becomes 96; 40 has remainder 8 and becomes 32; 41 has
  // remainder 9 and becomes 48.
  const int remainder = value % 16;
  if (remainder == 0)
    return value;
  return remainder > 8 ? value - remainder + 16 : value - remainder;
}

// These helpers set a control with its signals blocked until the end of the scope. This mirrors a
// value onto its partner, or shows a loaded record, without re-entering a handler or emitting a
// second time.
void SetQuietly(QSpinBox* box, int value)
{
  const QSignalBlocker blocker(box);
  box->setValue(value);
}

void SetQuietly(QDoubleSpinBox* box, double value)
{
  const QSignalBlocker blocker(box);
  box->setValue(value);
}

void SetQuietly(QSlider* slider, int value)
{
  const QSignalBlocker blocker(slider);
  slider->setValue(value);
}

void CheckQuietly(QAbstractButton* button, bool checked)
{
  const QSignalBlocker blocker(button);
  button->setChecked(checked);
}

void CheckQuietly(QGroupBox* group, bool checked)
{
  const QSignalBlocker blocker(group);
  group->setChecked(checked);
}

}  // namespace

// Each scheme holds three colours, in combo order. LoadParameters finds the combo index by
// comparing a record's scheme with these entries.
const std::array<ColourScheme_t, COLOUR_SCHEME_COUNT> TOOLBOX_COLOUR_SCHEMES = {{
    {Rgb(0x5e3c99), Rgb(0xf7f7f7), Rgb(0xe66101)},  // PuOr5
    {Rgb(0x810f7c), Rgb(0x8c96c6), Rgb(0xedf8fb)},  // BuPu5
    {Rgb(0x7a0177), Rgb(0xf768a1), Rgb(0xfeebe2)},  // RdPu5
    {Rgb(0x2c7bb6), Rgb(0xffffbf), Rgb(0xd7191c)},  // RdYlBu5
    {Rgb(0x253494), Rgb(0x41b6c4), Rgb(0xffffcc)},  // YlGnBu5
}};

StereoToolbox::StereoToolbox(QWidget* parent) : QDockWidget(parent), m_form(new Form)
{
  setObjectName(QStringLiteral("StereoToolbox"));
  setWindowTitle(QStringLiteral("Stereo Toolbox"));
  // Connect reads the widget pointers that BuildForm stores in m_form, so this order is required.
  BuildForm();
  Connect();
  // The masks are added here because MaximumDisparityLimit subtracts them again, so the limit
  // starts at MAX_DISPARITY_CONTROL (512). It keeps that value until newMaximumDisparity or
  // LoadParameters sets the number of columns.
  m_disparityColumns = MAX_DISPARITY_CONTROL + m_preferences.edgeMask + m_preferences.stereoMask;
}

StereoToolbox::~StereoToolbox() = default;

void StereoToolbox::BuildForm()
{
  Form& f = *m_form;
  // The scroll area lets the dock become smaller than the form. widgetResizable lets the contents
  // widen with the dock.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* contents = new QWidget(scroll);
  contents->setObjectName(QStringLiteral("StereoToolboxContents"));
  auto* layout = new QVBoxLayout(contents);
  layout->setContentsMargins(4, 4, 4, 4);

  f.tabWidget = Named<QTabWidget>(contents, "tabWidget");
  // The tab bar sits on the left. Auto-hide hides it only while there are fewer than two tabs.
  f.tabWidget->setTabPosition(QTabWidget::West);
  f.tabWidget->setTabBarAutoHide(true);
  layout->addWidget(f.tabWidget);

  // Built-in algorithm.
  f.SteloxTab = Named<QWidget>(f.tabWidget, "SteloxTab");
  auto* stelox = new QVBoxLayout(f.SteloxTab);
  // Colours and semi-global penalties start from the record's values; most other controls start
  // from the constants given here.
  const UserPreferences& p = m_preferences;

  f.TextureValidation = Group(f.SteloxTab, "TextureValidation", "Texture Validation", true);
  auto* texture = new QGridLayout(f.TextureValidation);
  f.TextureColour = ColourButton(f.TextureValidation, "TextureColour", p.validationColours[VALIDATION_TEXTURE]);
  ColourRow(texture, f.TextureColour);
  f.TexThresholdValue = DoubleSpinBox(f.TextureValidation, "TexThresholdValue", 128.0);
  // The slider counts tenths: 0..1280 covers 0.0..128.0, with a tick every 8.0.
  f.TexThresholdSlider = Slider(f.TextureValidation, "TexThresholdSlider", 0, 1280, 0);
  f.TexThresholdSlider->setPageStep(10);
  f.TexThresholdSlider->setTickInterval(80);
  f.TexThresholdSlider->setTickPosition(QSlider::TicksBelow);
  Row(texture, "Threshold:", f.TexThresholdValue, f.TexThresholdSlider);
  stelox->addWidget(f.TextureValidation);

  f.SurfaceValidation = Group(f.SteloxTab, "SurfaceValidation", "Surface Validation", true);
  auto* surface = new QGridLayout(f.SurfaceValidation);
  f.SurfaceColour = ColourButton(f.SurfaceValidation, "SurfaceColour", p.validationColours[VALIDATION_SURFACE]);
  ColourRow(surface, f.SurfaceColour);
  f.SurfDiffValue = DoubleSpinBox(f.SurfaceValidation, "SurfDiffValue", 4079.0);
  // Tenths again: position 40790 is 4079.0.
  f.SurfDiffSlider = Slider(f.SurfaceValidation, "SurfDiffSlider", 0, 40790, 0);
  Row(surface, "Difference:", f.SurfDiffValue, f.SurfDiffSlider);
  f.SurfSizeValue = SpinBox(f.SurfaceValidation, "SurfSizeValue", 1, 500, 1, 1);
  // Box and slider share the same 1..500 scale, so Connect joins them with `follow` and no
  // conversion.
  f.SurfSizeSlider = Slider(f.SurfaceValidation, "SurfSizeSlider", 1, 500, 1);
  f.SurfSizeSlider->setPageStep(10);
  f.SurfSizeSlider->setTickInterval(50);
  f.SurfSizeSlider->setTickPosition(QSlider::TicksBelow);
  Row(surface, "Size:", f.SurfSizeValue, f.SurfSizeSlider);
  stelox->addWidget(f.SurfaceValidation);

  f.BackForthValidation = Group(f.SteloxTab, "BackForthValidation", "BackForth Validation", true);
  auto* backForth = new QGridLayout(f.BackForthValidation);
  f.BackForthColour = ColourButton(f.BackForthValidation, "BackForthColour", p.validationColours[VALIDATION_BACKFORTH]);
  ColourRow(backForth, f.BackForthColour);
  stelox->addWidget(f.BackForthValidation);

  // Its colour is the legend's fixed one: the tool box edits the colours of
  // the other four.
  f.UniquenessValidation = Group(f.SteloxTab, "UniquenessValidation", "Uniqueness Validation", true);
  auto* uniqueness = new QGridLayout(f.UniquenessValidation);
  // Three decimals with a step of 0.005. The slider counts two-hundredths, so position 74 is 0.37
  // and 200 is 1.0.
  f.UniqueThresholdValue = DoubleSpinBox(f.UniquenessValidation, "UniqueThresholdValue", 1.0);
  f.UniqueThresholdValue->setDecimals(3);
  f.UniqueThresholdValue->setSingleStep(0.005);
  f.UniqueThresholdSlider = Slider(f.UniquenessValidation, "UniqueThresholdSlider", 0, 200, 0);
  f.UniqueThresholdSlider->setPageStep(10);
  Row(uniqueness, "Threshold:", f.UniqueThresholdValue, f.UniqueThresholdSlider);
  stelox->addWidget(f.UniquenessValidation);

  f.RangePreferences = Group(f.SteloxTab, "RangePreferences", "Disparity Computation", false);
  auto* range = new QGridLayout(f.RangePreferences);
  // Max runs from 10 to 512 and Min from 0 to 502, so Min can always stay MIN_DISPARITY_GAP below
  // Max. ApplyDisparityLimit later lowers both tops together.
  f.MaxDisparityValue = SpinBox(f.RangePreferences, "MaxDisparityValue", 10, MAX_DISPARITY_CONTROL, 1, 10);
  f.MaxDisparitySlider = Slider(f.RangePreferences, "MaxDisparitySlider", 10, MAX_DISPARITY_CONTROL, 10);
  Row(range, "Max:", f.MaxDisparityValue, f.MaxDisparitySlider);
  f.MinDisparityValue =
      SpinBox(f.RangePreferences, "MinDisparityValue", 0, MAX_DISPARITY_CONTROL - MIN_DISPARITY_GAP, 1, 0);
  f.MinDisparitySlider =
      Slider(f.RangePreferences, "MinDisparitySlider", 0, MAX_DISPARITY_CONTROL - MIN_DISPARITY_GAP, 0);
  Row(range, "Min:", f.MinDisparityValue, f.MinDisparitySlider);
  // The mask is odd, from 1 to 15. The slider stores (value-1)/2, so its 0..7 map back through
  // 2p+1. The edge mask works the same way: 3..11 against slider 1..5, starting at 7, which is
  // position 3.
  f.StereoMaskValue = SpinBox(f.RangePreferences, "StereoMaskValue", 1, 15, 2, 1);
  f.StereoMaskSlider = Slider(f.RangePreferences, "StereoMaskSlider", 0, 7, 0);
  Row(range, "Stereo Mask: ", f.StereoMaskValue, f.StereoMaskSlider);
  f.EdgeMaskValue = SpinBox(f.RangePreferences, "EdgeMaskValue", 3, 11, 2, 7);
  f.EdgeMaskSlider = Slider(f.RangePreferences, "EdgeMaskSlider", 1, 5, 3);
  Row(range, "Edge Mask:", f.EdgeMaskValue, f.EdgeMaskSlider);
  // The settings table's choices; item data: the SteloxEdgePrefilter value.
  f.EdgePrefilterCombo = Named<QComboBox>(f.RangePreferences, "EdgePrefilterCombo");
  // The item data is what the combo's handler stores and what LoadParameters looks up with
  // findData.
  for (const SteloxSettings::Choice& choice : SteloxSettings::settingByKey("edge_prefilter")->choices)
    f.EdgePrefilterCombo->addItem(QLatin1String(choice.label), choice.value);
  Row(range, "Edge Filter:", f.EdgePrefilterCombo, nullptr);
  // Item data: the SteloxCostAggregation value.
  f.AggregationCombo = Named<QComboBox>(f.RangePreferences, "AggregationCombo");
  f.AggregationCombo->addItem(QStringLiteral("Window"), int(SteloxCostAggregationWindow));
  f.AggregationCombo->addItem(QStringLiteral("Semi-global"), int(SteloxCostAggregationSemiGlobal));
  Row(range, "Aggregation:", f.AggregationCombo, nullptr);
  // The box range is the library's 1..200. Both penalty boxes start at the record's P1 and P2.
  f.PenaltyP1Value = SpinBox(f.RangePreferences, "PenaltyP1Value", SEMI_GLOBAL_PENALTY_MIN, SEMI_GLOBAL_PENALTY_MAX, 1,
                             p.semiGlobalP1);
  Row(range, "Penalty P1:", f.PenaltyP1Value, nullptr);
  f.PenaltyP2Value = SpinBox(f.RangePreferences, "PenaltyP2Value", SEMI_GLOBAL_PENALTY_MIN, SEMI_GLOBAL_PENALTY_MAX, 1,
                             p.semiGlobalP2);
  Row(range, "Penalty P2:", f.PenaltyP2Value, nullptr);
  // Called before Connect, so it reads the record's default aggregation, not the combo's.
  EnablePenalties();
  stelox->addWidget(f.RangePreferences);
  stelox->addStretch(1);
  f.tabWidget->addTab(f.SteloxTab, QStringLiteral("Stelox"));

  // OpenCV algorithms.
  f.OpenCVTab = Named<QWidget>(f.tabWidget, "OpenCVTab");
  auto* openCV = new QVBoxLayout(f.OpenCVTab);

  f.CommonOCVParameters = Group(f.OpenCVTab, "CommonOCVParameters", "Common Parameters", false);
  auto* common = new QGridLayout(f.CommonOCVParameters);
  // The box starts at 1 but the slider at 0. Moving the slider to 0 calls setValue(0), which the
  // box clamps to 1.
  f.OCVMinimumValue = SpinBox(f.CommonOCVParameters, "OCVMinimumValue", 1, 502, 1, 1);
  f.OCVMinimumSlider = Slider(f.CommonOCVParameters, "OCVMinimumSlider", 0, 502, 1);
  f.OCVMinimumSlider->setSingleStep(10);
  f.OCVMinimumSlider->setPageStep(50);
  Row(common, "Minimum", f.OCVMinimumValue, f.OCVMinimumSlider);
  // The box holds multiples of 16 through step 16 and RoundToSixteen. The slider counts
  // sixteenths, so 1..32 covers 16..512.
  f.OCVNumDispValue = SpinBox(f.CommonOCVParameters, "OCVNumDispValue", 16, 512, 16, 16);
  f.OCVNumDispSlider = Slider(f.CommonOCVParameters, "OCVNumDispSlider", 1, 32, 1);
  Row(common, "Disparities", f.OCVNumDispValue, f.OCVNumDispSlider);
  // Odd sizes 5..31 against slider 2..15, converted with 2p+1.
  f.OCVStereoMaskValue = SpinBox(f.CommonOCVParameters, "OCVStereoMaskValue", 5, 31, 2, 5);
  f.OCVStereoMaskSlider = Slider(f.CommonOCVParameters, "OCVStereoMaskSlider", 2, 15, 2);
  Row(common, "Stereo Mask", f.OCVStereoMaskValue, f.OCVStereoMaskSlider);
  f.OCVSpeckleRangeValue = SpinBox(f.CommonOCVParameters, "OCVSpeckleRangeValue", 0, 20, 1, 0);
  f.OCVSpeckleRangeSlider = Slider(f.CommonOCVParameters, "OCVSpeckleRangeSlider", 0, 20, 0);
  Row(common, "Speckle Range", f.OCVSpeckleRangeValue, f.OCVSpeckleRangeSlider);
  f.OCVSpeckleSizeValue = SpinBox(f.CommonOCVParameters, "OCVSpeckleSizeValue", 1, 500, 10, 1);
  f.OCVSpeckleSizeSlider = Slider(f.CommonOCVParameters, "OCVSpeckleSizeSlider", 1, 500, 1);
  f.OCVSpeckleSizeSlider->setPageStep(100);
  Row(common, "Speckle Size ", f.OCVSpeckleSizeValue, f.OCVSpeckleSizeSlider);
  f.OCVUniquenessValue = SpinBox(f.CommonOCVParameters, "OCVUniquenessValue", 0, 50, 5, 0);
  f.OCVUniquenessSlider = Slider(f.CommonOCVParameters, "OCVUniquenessSlider", 0, 50, 0);
  Row(common, "Uniqueness", f.OCVUniquenessValue, f.OCVUniquenessSlider);
  openCV->addWidget(f.CommonOCVParameters);

  f.AdvancedOCVParameters = Group(f.OpenCVTab, "AdvancedOCVParameters", "Advanced Parameters", false);
  auto* advanced = new QGridLayout(f.AdvancedOCVParameters);
  f.OCVPreFilterCapValue = SpinBox(f.AdvancedOCVParameters, "OCVPreFilterCapValue", 1, 63, 1, 31);
  f.OCVPreFilterCapSlider = Slider(f.AdvancedOCVParameters, "OCVPreFilterCapSlider", 1, 63, 31);
  Row(advanced, "Prefilter CAP", f.OCVPreFilterCapValue, f.OCVPreFilterCapSlider);
  // The check box takes the label column, so the row reads check, value, slider. It starts
  // checked, so the left-right consistency check is on.
  f.OCVDisp12MaxDiffCheck = Named<QCheckBox>(f.AdvancedOCVParameters, "OCVDisp12MaxDiffCheck");
  f.OCVDisp12MaxDiffCheck->setText(QStringLiteral("RL Consistency"));
  f.OCVDisp12MaxDiffCheck->setChecked(true);
  f.OCVDisp12MaxDiffValue = SpinBox(f.AdvancedOCVParameters, "OCVDisp12MaxDiffValue", 1, 200, 5, 1);
  f.OCVDisp12MaxDiffSlider = Slider(f.AdvancedOCVParameters, "OCVDisp12MaxDiffSlider", 1, 200, 1);
  f.OCVDisp12MaxDiffSlider->setPageStep(20);
  {
    const int row = advanced->rowCount();
    advanced->addWidget(f.OCVDisp12MaxDiffCheck, row, 0);
    advanced->addWidget(f.OCVDisp12MaxDiffValue, row, 1);
    advanced->addWidget(f.OCVDisp12MaxDiffSlider, row, 2);
  }
  openCV->addWidget(f.AdvancedOCVParameters);

  f.SpecificParameters = Group(f.OpenCVTab, "SpecificParameters", "OpenCV Algoritm parameters", false);
  auto* specific = new QVBoxLayout(f.SpecificParameters);
  auto* algorithms = new QHBoxLayout;
  f.BMRadio = Named<QRadioButton>(f.SpecificParameters, "BMRadio");
  f.BMRadio->setText(QStringLiteral("Block Matching"));
  // Block matching is preselected, which is why the semi-global group is disabled below.
  f.BMRadio->setChecked(true);
  f.SGBMRadio = Named<QRadioButton>(f.SpecificParameters, "SGBMRadio");
  f.SGBMRadio->setText(QStringLiteral("Semi-Global BM"));
  algorithms->addWidget(f.BMRadio);
  algorithms->addWidget(f.SGBMRadio);
  specific->addLayout(algorithms);

  f.BMParameters = Group(f.SpecificParameters, "BMParameters", "", false);
  auto* blockMatching = new QGridLayout(f.BMParameters);
  f.BMTextureValue = SpinBox(f.BMParameters, "BMTextureValue", 0, 502, 1, 0);
  // This slider covers only 0..20 while its box goes to 502. `follow` moves the slider only while
  // the box value lies inside the slider's range.
  f.BMTextureSlider = Slider(f.BMParameters, "BMTextureSlider", 0, 20, 0);
  f.BMTextureSlider->setPageStep(5);
  Row(blockMatching, "Texture\nThreshold", f.BMTextureValue, f.BMTextureSlider);
  f.BMPrefilterSizeValue = SpinBox(f.BMParameters, "BMPrefilterSizeValue", 5, 31, 2, 5);
  f.BMPrefilterSizeSlider = Slider(f.BMParameters, "BMPrefilterSizeSlider", 2, 15, 2);
  Row(blockMatching, "Prefilter\nSize", f.BMPrefilterSizeValue, f.BMPrefilterSizeSlider);
  f.PreFilterTypeBox = Group(f.BMParameters, "PreFilterTypeBox", "Prefilter Type", false);
  auto* preFilterType = new QHBoxLayout(f.PreFilterTypeBox);
  f.XSobelRadio = Named<QRadioButton>(f.PreFilterTypeBox, "XSobelRadio");
  f.XSobelRadio->setText(QStringLiteral("XSobel"));
  f.XSobelRadio->setChecked(true);
  f.NRRadio = Named<QRadioButton>(f.PreFilterTypeBox, "NRRadio");
  f.NRRadio->setText(QStringLiteral("Normalized\nResponse"));
  preFilterType->addWidget(f.XSobelRadio);
  preFilterType->addWidget(f.NRRadio);
  // The prefilter type group spans all three columns under the rows above it.
  blockMatching->addWidget(f.PreFilterTypeBox, blockMatching->rowCount(), 0, 1, 3);
  specific->addWidget(f.BMParameters);

  f.SGBMParameters = Group(f.SpecificParameters, "SGBMParameters", "", false);
  auto* semiGlobal = new QGridLayout(f.SGBMParameters);
  // No sliders here. on_OCVStereoMaskValue_valueChanged fills these boxes with 8·v² and 32·v². For
  // the largest mask, 31, that gives 7688 and 30752, which fit the ranges of 8000 and 31000.
  f.SGBMP1Value = SpinBox(f.SGBMParameters, "SGBMP1Value", 0, 8000, 1, 0);
  Row(semiGlobal, "P1", f.SGBMP1Value, nullptr);
  f.SGBMP2Value = SpinBox(f.SGBMParameters, "SGBMP2Value", 0, 31000, 0, 0);
  Row(semiGlobal, "P2", f.SGBMP2Value, nullptr);
  f.SGBMImplGroup = Group(f.SGBMParameters, "SGBMImplGroup", "SGBM Implementation", false);
  auto* implementation = new QVBoxLayout(f.SGBMImplGroup);
  f.SGBM3Radio = Named<QRadioButton>(f.SGBMImplGroup, "SGBM3Radio");
  f.SGBM3Radio->setText(QStringLiteral("3 Way"));
  f.SGBMStandardRadio = Named<QRadioButton>(f.SGBMImplGroup, "SGBMStandardRadio");
  f.SGBMStandardRadio->setText(QStringLiteral("5 Way"));
  f.SGBMStandardRadio->setChecked(true);
  f.SGBMHHRadio = Named<QRadioButton>(f.SGBMImplGroup, "SGBMHHRadio");
  f.SGBMHHRadio->setText(QStringLiteral("8 Way (HH)"));
  implementation->addWidget(f.SGBM3Radio);
  implementation->addWidget(f.SGBMStandardRadio);
  implementation->addWidget(f.SGBMHHRadio);
  semiGlobal->addWidget(f.SGBMImplGroup, semiGlobal->rowCount(), 0, 1, 2);
  // Matches the preselected block-matching radio; EnableAlgorithmControls switches the two groups
  // later.
  f.SGBMParameters->setEnabled(false);
  specific->addWidget(f.SGBMParameters);
  openCV->addWidget(f.SpecificParameters);
  openCV->addStretch(1);
  f.tabWidget->addTab(f.OpenCVTab, QStringLiteral("OpenCV"));
  // The built-in tab is shown first. LoadParameters picks the tab from the record's algorithm.
  f.tabWidget->setCurrentIndex(0);

  // Colour scale.
  f.ColourmapBox = Group(contents, "ColourmapBox", "Colourmap", true);
  auto* colourmap = new QGridLayout(f.ColourmapBox);
  f.SchemeCombo = Named<QComboBox>(f.ColourmapBox, "SchemeCombo");
  // Items have no text, so each scheme is shown only by its picture at this icon size.
  f.SchemeCombo->setIconSize(QSize(71, 20));
  for (const char* picture : SCHEME_PICTURES)
    f.SchemeCombo->addItem(QIcon(QLatin1String(picture)), QString());
  Row(colourmap, "Colour Scheme:", f.SchemeCombo, nullptr);
  f.InvertColourScheme = Named<QCheckBox>(f.ColourmapBox, "InvertColourScheme");
  f.InvertColourScheme->setText(QStringLiteral("Invert Scheme"));
  colourmap->addWidget(f.InvertColourScheme, colourmap->rowCount(), 0, 1, 2);
  layout->addWidget(f.ColourmapBox);
  layout->addStretch(1);

  contents->setStyleSheet(QLatin1String(TOOLBOX_STYLE));
  scroll->setWidget(contents);
  setWidget(scroll);
}

void StereoToolbox::Connect()
{
  const Form& f = *m_form;
  using Spin = QSpinBox;
  // valueChanged is overloaded, so QOverload selects the int signal so it can be passed to
  // connect.
  const auto spinChanged = QOverload<int>::of(&Spin::valueChanged);
  const auto doubleChanged = QOverload<double>::of(&QDoubleSpinBox::valueChanged);

  // Value box and slider of the same scale follow each other; the value box's
  // handler is the one that stores and emits. A slider with a shorter range
  // than its box (the block-matching texture) follows only where it can.
  const auto follow = [&](QSpinBox* box, QSlider* slider) {
    // A slider move calls the box's setValue, which emits the box's signal, so the box's handler
    // stores the value exactly once. The way back is quiet, which keeps the two from looping.
    connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    connect(box, spinChanged, slider, [slider](int value) {
      if (value >= slider->minimum() && value <= slider->maximum())
        SetQuietly(slider, value);
    });
  };

  // Toggling the group and changing its threshold share one handler, which reads the whole group
  // from the form.
  connect(f.TextureValidation, &QGroupBox::toggled, this, &StereoToolbox::on_TextureOptionsChanged);
  connect(f.TexThresholdValue, doubleChanged, this, &StereoToolbox::on_TextureOptionsChanged);
  // Sliders on a different scale get their own handler, which converts the position to the box's
  // units and sets the box. The box's handler then sets the slider back quietly.
  connect(f.TexThresholdSlider, &QSlider::valueChanged, this, &StereoToolbox::on_TexThresholdSlider_valueChanged);
  connect(f.TextureColour, &QPushButton::released, this, &StereoToolbox::on_TextureColour_released);

  connect(f.SurfaceValidation, &QGroupBox::toggled, this, &StereoToolbox::on_SurfaceOptionsChanged);
  connect(f.SurfDiffValue, doubleChanged, this, &StereoToolbox::on_SurfaceOptionsChanged);
  connect(f.SurfDiffSlider, &QSlider::valueChanged, this, &StereoToolbox::on_SurfDiffSlider_valueChanged);
  connect(f.SurfSizeValue, spinChanged, this, &StereoToolbox::on_SurfaceOptionsChanged);
  follow(f.SurfSizeValue, f.SurfSizeSlider);
  connect(f.SurfaceColour, &QPushButton::released, this, &StereoToolbox::on_SurfaceColour_released);

  connect(f.BackForthValidation, &QGroupBox::toggled, this, &StereoToolbox::on_BackForthOptionsChanged);
  connect(f.BackForthColour, &QPushButton::released, this, &StereoToolbox::on_BackForthColour_released);

  connect(f.UniquenessValidation, &QGroupBox::toggled, this, &StereoToolbox::on_UniquenessOptionsChanged);
  connect(f.UniqueThresholdValue, doubleChanged, this, &StereoToolbox::on_UniquenessOptionsChanged);
  connect(f.UniqueThresholdSlider, &QSlider::valueChanged, this, &StereoToolbox::on_UniqueThresholdSlider_valueChanged);
  // Combos report an index; their handlers read the item data at that index.
  connect(f.EdgePrefilterCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &StereoToolbox::on_EdgePrefilterCombo_currentIndexChanged);
  connect(f.AggregationCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &StereoToolbox::on_AggregationCombo_currentIndexChanged);
  connect(f.PenaltyP1Value, spinChanged, this, &StereoToolbox::on_PenaltyP1Value_valueChanged);
  connect(f.PenaltyP2Value, spinChanged, this, &StereoToolbox::on_PenaltyP2Value_valueChanged);

  connect(f.MaxDisparityValue, spinChanged, this, &StereoToolbox::on_MaxDisparityValue_valueChanged);
  follow(f.MaxDisparityValue, f.MaxDisparitySlider);
  connect(f.MinDisparityValue, spinChanged, this, &StereoToolbox::on_MinDisparityValue_valueChanged);
  follow(f.MinDisparityValue, f.MinDisparitySlider);
  connect(f.StereoMaskValue, spinChanged, this, &StereoToolbox::on_MasksChanged);
  connect(f.StereoMaskSlider, &QSlider::valueChanged, this, &StereoToolbox::on_StereoMaskSlider_valueChanged);
  connect(f.EdgeMaskValue, spinChanged, this, &StereoToolbox::on_MasksChanged);
  connect(f.EdgeMaskSlider, &QSlider::valueChanged, this, &StereoToolbox::on_EdgeMaskSlider_valueChanged);

  // tabBarClicked comes only from a user's click on the tab bar, including a click on the current
  // tab, and not from setCurrentIndex.
  connect(f.tabWidget, &QTabWidget::tabBarClicked, this, &StereoToolbox::on_tabWidget_tabBarClicked);

  connect(f.OCVMinimumValue, spinChanged, this, &StereoToolbox::on_OCVMinimumValue_valueChanged);
  follow(f.OCVMinimumValue, f.OCVMinimumSlider);
  connect(f.OCVNumDispValue, spinChanged, this, &StereoToolbox::on_OCVNumDispValue_valueChanged);
  connect(f.OCVNumDispSlider, &QSlider::valueChanged, this, &StereoToolbox::on_OCVNumDispSlider_valueChanged);
  connect(f.OCVStereoMaskValue, spinChanged, this, &StereoToolbox::on_OCVStereoMaskValue_valueChanged);
  connect(f.OCVStereoMaskSlider, &QSlider::valueChanged, this, &StereoToolbox::on_OCVStereoMaskSlider_valueChanged);
  connect(f.OCVSpeckleRangeValue, spinChanged, this, &StereoToolbox::on_OCVSpeckleRangeValue_valueChanged);
  follow(f.OCVSpeckleRangeValue, f.OCVSpeckleRangeSlider);
  connect(f.OCVSpeckleSizeValue, spinChanged, this, &StereoToolbox::on_OCVSpeckleSizeValue_valueChanged);
  follow(f.OCVSpeckleSizeValue, f.OCVSpeckleSizeSlider);
  connect(f.OCVUniquenessValue, spinChanged, this, &StereoToolbox::on_OCVUniquenessValue_valueChanged);
  follow(f.OCVUniquenessValue, f.OCVUniquenessSlider);
  connect(f.OCVPreFilterCapValue, spinChanged, this, &StereoToolbox::on_OCVPreFilterCapValue_valueChanged);
  follow(f.OCVPreFilterCapValue, f.OCVPreFilterCapSlider);
  connect(f.OCVDisp12MaxDiffCheck, &QCheckBox::toggled, this, &StereoToolbox::on_OCVDisp12MaxDiffCheck_toggled);
  connect(f.OCVDisp12MaxDiffValue, spinChanged, this, &StereoToolbox::on_OCVDisp12MaxDiffValue_valueChanged);
  follow(f.OCVDisp12MaxDiffValue, f.OCVDisp12MaxDiffSlider);

  // `clicked`, not `toggled`: only user clicks reach these handlers, not the radio that loses its
  // check or the quiet checks made by LoadParameters.
  connect(f.BMRadio, &QRadioButton::clicked, this, &StereoToolbox::on_BMRadio_clicked);
  connect(f.SGBMRadio, &QRadioButton::clicked, this, &StereoToolbox::on_SGBMRadio_clicked);
  connect(f.BMTextureValue, spinChanged, this, &StereoToolbox::on_BMTextureValue_valueChanged);
  follow(f.BMTextureValue, f.BMTextureSlider);
  connect(f.BMPrefilterSizeValue, spinChanged, this, &StereoToolbox::on_BMPrefilterSizeValue_valueChanged);
  connect(f.BMPrefilterSizeSlider, &QSlider::valueChanged, this, &StereoToolbox::on_BMPrefilterSizeSlider_valueChanged);
  connect(f.XSobelRadio, &QRadioButton::clicked, this, &StereoToolbox::on_XSobelRadio_clicked);
  connect(f.NRRadio, &QRadioButton::clicked, this, &StereoToolbox::on_NRRadio_clicked);
  connect(f.SGBMP1Value, spinChanged, this, &StereoToolbox::on_SGBMP1Value_valueChanged);
  connect(f.SGBMP2Value, spinChanged, this, &StereoToolbox::on_SGBMP2Value_valueChanged);
  connect(f.SGBM3Radio, &QRadioButton::clicked, this, &StereoToolbox::on_SGBM3Radio_clicked);
  connect(f.SGBMStandardRadio, &QRadioButton::clicked, this, &StereoToolbox::on_SGBMStandardRadio_clicked);
  connect(f.SGBMHHRadio, &QRadioButton::clicked, this, &StereoToolbox::on_SGBMHHRadio_clicked);

  // All three colour map controls share one handler that rebuilds the scheme fields from the form.
  connect(f.ColourmapBox, &QGroupBox::toggled, this, &StereoToolbox::on_ColourSchemeChanged);
  connect(f.SchemeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &StereoToolbox::on_ColourSchemeChanged);
  connect(f.InvertColourScheme, &QCheckBox::toggled, this, &StereoToolbox::on_ColourSchemeChanged);
}

// Sends a copy of the whole record, but only while m_emitting is set; LoadParameters clears it
// until its end. refresh is cleared afterwards either way, so a handler's refresh = true goes out
// with exactly one emission.
void StereoToolbox::EmitParameters()
{
  if (m_emitting)
    emit StereoParametersChanged(m_preferences);
  m_preferences.refresh = false;
}

unsigned StereoToolbox::MaximumDisparityLimit() const
{
  // The limit is the columns left after both masks, clamped to 20..512. For example, 640 columns
  // with masks 7 and 1 gives 632, clamped to 512; 25 columns gives 17, raised to 20 so Min keeps a
  // top of at least 10.
  const int limit = m_disparityColumns - m_preferences.edgeMask - m_preferences.stereoMask;
  return static_cast<unsigned>(std::clamp(limit, 10 + MIN_DISPARITY_GAP, MAX_DISPARITY_CONTROL));
}

bool StereoToolbox::ApplyDisparityLimit()
{
  Form& f = *m_form;
  const int limit = static_cast<int>(MaximumDisparityLimit());
  // The tops are changed with signals blocked, because lowering a maximum clamps the value and
  // would otherwise run the value handler. The values are written explicitly below.
  for (QSpinBox* box : {f.MaxDisparityValue, f.MinDisparityValue}) {
    const QSignalBlocker blocker(box);
    box->setMaximum(box == f.MaxDisparityValue ? limit : limit - MIN_DISPARITY_GAP);
  }
  for (QSlider* slider : {f.MaxDisparitySlider, f.MinDisparitySlider}) {
    const QSignalBlocker blocker(slider);
    slider->setMaximum(slider == f.MaxDisparitySlider ? limit : limit - MIN_DISPARITY_GAP);
  }
  bool changed = false;
  // Example: with a limit of 100, Max 150 and Min 95, Max becomes 100. Min then fails 95 + 10 <=
  // 100 and becomes 90.
  if (m_preferences.maxDisparity > unsigned(limit)) {
    m_preferences.maxDisparity = unsigned(limit);
    changed = true;
  }
  if (m_preferences.minDisparity + MIN_DISPARITY_GAP > m_preferences.maxDisparity) {
    m_preferences.minDisparity = m_preferences.maxDisparity - MIN_DISPARITY_GAP;
    changed = true;
  }
  // All four controls are rewritten even when nothing was clipped, so they show the record after
  // their ranges changed.
  SetQuietly(f.MaxDisparityValue, int(m_preferences.maxDisparity));
  SetQuietly(f.MaxDisparitySlider, int(m_preferences.maxDisparity));
  SetQuietly(f.MinDisparityValue, int(m_preferences.minDisparity));
  SetQuietly(f.MinDisparitySlider, int(m_preferences.minDisparity));
  // refresh is set only when the range was clipped. The return value lets the caller decide
  // whether to emit.
  if (changed)
    m_preferences.refresh = true;
  return changed;
}

void StereoToolbox::newMaximumDisparity(uint newMax)
{
  // The current masks are added so that MaximumDisparityLimit gives newMax, clamped. Later mask
  // growth then shrinks it by the same amount. The record is emitted only when the range had to be
  // clipped.
  m_disparityColumns = int(newMax) + m_preferences.edgeMask + m_preferences.stereoMask;
  if (ApplyDisparityLimit())
    EmitParameters();
}

void StereoToolbox::on_TextureOptionsChanged()
{
  const Form& f = *m_form;
  // The slider counts tenths: 12.3 becomes 123.
  SetQuietly(f.TexThresholdSlider, qRound(f.TexThresholdValue->value() * 10.0));
  m_preferences.textureValidation = f.TextureValidation->isChecked();
  m_preferences.textureThreshold = float(f.TexThresholdValue->value());
  EmitParameters();
}

void StereoToolbox::on_TexThresholdSlider_valueChanged(int position)
{
  // Position 123 gives 12.3. The box's signal then runs on_TextureOptionsChanged, which stores and
  // emits the value; no signal comes when the value is unchanged.
  m_form->TexThresholdValue->setValue(position / 10.0);
}

void StereoToolbox::on_SurfaceOptionsChanged()
{
  const Form& f = *m_form;
  SetQuietly(f.SurfDiffSlider, qRound(f.SurfDiffValue->value() * 10.0));
  m_preferences.surfaceValidation = f.SurfaceValidation->isChecked();
  m_preferences.surfaceDifference = float(f.SurfDiffValue->value());
  m_preferences.surfaceSize = f.SurfSizeValue->value();
  EmitParameters();
}

void StereoToolbox::on_SurfDiffSlider_valueChanged(int position)
{
  m_form->SurfDiffValue->setValue(position / 10.0);
}

void StereoToolbox::on_BackForthOptionsChanged()
{
  m_preferences.backForthValidation = m_form->BackForthValidation->isChecked();
  EmitParameters();
}

// The slider moves in steps of 0.005.
void StereoToolbox::on_UniquenessOptionsChanged()
{
  const Form& f = *m_form;
  // For example, 0.37 gives position 74.
  SetQuietly(f.UniqueThresholdSlider, qRound(f.UniqueThresholdValue->value() * 200.0));
  m_preferences.uniqueValidation = f.UniquenessValidation->isChecked();
  m_preferences.uniqueThreshold = float(f.UniqueThresholdValue->value());
  EmitParameters();
}

void StereoToolbox::on_UniqueThresholdSlider_valueChanged(int position)
{
  m_form->UniqueThresholdValue->setValue(position / 200.0);
}

void StereoToolbox::on_EdgePrefilterCombo_currentIndexChanged(int index)
{
  // The stored value is the item's data, not its index.
  m_preferences.edgePrefilter = static_cast<SteloxEdgePrefilter>(m_form->EdgePrefilterCombo->itemData(index).toInt());
  EmitParameters();
}

void StereoToolbox::on_AggregationCombo_currentIndexChanged(int index)
{
  m_preferences.costAggregation = static_cast<SteloxCostAggregation>(m_form->AggregationCombo->itemData(index).toInt());
  // The penalty boxes are switched before the record goes out.
  EnablePenalties();
  EmitParameters();
}

// P1 never passes P2: raising P1 above P2 raises P2 with it, and lowering P2
// below P1 lowers P1, so that the pair always is one the library accepts.
void StereoToolbox::on_PenaltyP1Value_valueChanged(int value)
{
  m_preferences.semiGlobalP1 = value;
  if (m_preferences.semiGlobalP2 < value) {
    m_preferences.semiGlobalP2 = value;
    // Set quietly, so the other penalty handler does not run and emit a second time.
    SetQuietly(m_form->PenaltyP2Value, value);
  }
  EmitParameters();
}

void StereoToolbox::on_PenaltyP2Value_valueChanged(int value)
{
  m_preferences.semiGlobalP2 = value;
  if (m_preferences.semiGlobalP1 > value) {
    m_preferences.semiGlobalP1 = value;
    SetQuietly(m_form->PenaltyP1Value, value);
  }
  EmitParameters();
}

void StereoToolbox::EnablePenalties()
{
  const bool semiGlobal = m_preferences.costAggregation == SteloxCostAggregationSemiGlobal;
  m_form->PenaltyP1Value->setEnabled(semiGlobal);
  m_form->PenaltyP2Value->setEnabled(semiGlobal);
}

void StereoToolbox::on_MaxDisparityValue_valueChanged(int value)
{
  const Form& f = *m_form;
  int minimum = f.MinDisparityValue->value();
  // Min is kept within MAX_DISPARITY_RANGE below Max and at least MIN_DISPARITY_GAP below it. For
  // example, Max 50 with Min 45: 45 >= 41, so Min becomes 40.
  if (minimum < value - int(MAX_DISPARITY_RANGE))
    minimum = value - int(MAX_DISPARITY_RANGE);
  if (minimum >= value - (MIN_DISPARITY_GAP - 1))
    minimum = value - MIN_DISPARITY_GAP;
  SetQuietly(f.MinDisparityValue, minimum);
  SetQuietly(f.MinDisparitySlider, minimum);
  // The disparity range changed, so the record asks for a refresh.
  m_preferences.refresh = true;
  m_preferences.maxDisparity = unsigned(value);
  // A negative Min is stored as 0 before the unsigned cast.
  m_preferences.minDisparity = unsigned(std::max(minimum, 0));
  EmitParameters();
}

void StereoToolbox::on_MinDisparityValue_valueChanged(int value)
{
  const Form& f = *m_form;
  int maximum = f.MaxDisparityValue->value();
  // This mirrors the Max handler. For example, Min 30 with Max 35: 35 <= 39, so Max becomes 40.
  if (maximum > value + int(MAX_DISPARITY_RANGE))
    maximum = value + int(MAX_DISPARITY_RANGE);
  if (maximum <= value + (MIN_DISPARITY_GAP - 1))
    maximum = value + MIN_DISPARITY_GAP;
  SetQuietly(f.MaxDisparityValue, maximum);
  SetQuietly(f.MaxDisparitySlider, maximum);
  m_preferences.refresh = true;
  m_preferences.minDisparity = unsigned(value);
  m_preferences.maxDisparity = unsigned(maximum);
  EmitParameters();
}

void StereoToolbox::on_MasksChanged()
{
  Form& f = *m_form;
  struct Mask {
    QSpinBox* box;
    QSlider* slider;
    const char* warning;
  };
  // Both masks are checked on every call, whichever one changed.
  for (const Mask& mask : {Mask{f.StereoMaskValue, f.StereoMaskSlider, "Stereo Mask value should be odd."},
                           Mask{f.EdgeMaskValue, f.EdgeMaskSlider, "Edge Mask value should be odd."}}) {
    const int value = mask.box->value();
    // Only a typed number can be even, because the step of 2 from an odd start keeps the arrows on
    // odd values. An even entry such as 8 is set to 7, and a modal warning shows the new value.
    if (value % 2 == 0) {
      SetQuietly(mask.box, OddBelow(value));
      QMessageBox warning(QMessageBox::Warning, QStringLiteral("Stereo Toolbox"), QLatin1String(mask.warning),
                          QMessageBox::Ok, this);
      warning.setInformativeText(QStringLiteral("Inserted value changed to ") + QString::number(mask.box->value()));
      warning.exec();
    }
    // The slider position is (value-1)/2, so 7 gives 3.
    SetQuietly(mask.slider, (mask.box->value() - 1) / 2);
  }
  m_preferences.stereoMask = f.StereoMaskValue->value();
  m_preferences.edgeMask = f.EdgeMaskValue->value();
  // Larger masks leave fewer columns for the disparity search.
  ApplyDisparityLimit();
  EmitParameters();
}

void StereoToolbox::on_StereoMaskSlider_valueChanged(int position)
{
  // Position 3 gives 7. The box's signal then runs on_MasksChanged.
  m_form->StereoMaskValue->setValue(2 * position + 1);
}

void StereoToolbox::on_EdgeMaskSlider_valueChanged(int position)
{
  m_form->EdgeMaskValue->setValue(2 * position + 1);
}

void StereoToolbox::on_tabWidget_tabBarClicked(int index)
{
  m_preferences.refresh = true;
  // Index 1 is the OpenCV tab, where the radio chooses between the mirrored block-matching and
  // semi-global algorithms. Any other index, including -1 for a click on no tab, selects the
  // built-in correlation.
  if (index == 1)
    m_preferences.stereoAlgorithm = m_form->BMRadio->isChecked() ? SteloxStereoAlgorithmBlockMatchingMirrored
                                                                 : SteloxStereoAlgorithmSemiGlobalMirrored;
  else
    m_preferences.stereoAlgorithm = SteloxStereoAlgorithmCorrelation;
  EmitParameters();
}

void StereoToolbox::on_OCVMinimumValue_valueChanged(int value)
{
  m_preferences.refresh = true;
  m_preferences.ocvMinDisparity = value;
  EmitParameters();
}

void StereoToolbox::on_OCVNumDispValue_valueChanged(int value)
{
  const Form& f = *m_form;
  // For example, 100 becomes 96, and the slider shows 96/16 = 6.
  const int rounded = RoundToSixteen(value);
  SetQuietly(f.OCVNumDispValue, rounded);
  SetQuietly(f.OCVNumDispSlider, rounded / 16);
  m_preferences.refresh = true;
  m_preferences.ocvNumDisparities = rounded;
  EmitParameters();
}

void StereoToolbox::on_OCVNumDispSlider_valueChanged(int position)
{
  // Position 6 gives 96. That is already a multiple of 16, so the box handler keeps it.
  m_form->OCVNumDispValue->setValue(16 * position);
}

void StereoToolbox::on_OCVStereoMaskValue_valueChanged(int value)
{
  const Form& f = *m_form;
  // Unlike the built-in masks, an even value here only logs a message: 8 becomes 7 without a
  // dialog.
  if (value % 2 == 0) {
    value = OddBelow(value);
    qCDebug(logToolbox) << "Stereo Masks cannot be even, setting to " << value;
    SetQuietly(f.OCVStereoMaskValue, value);
  }
  SetQuietly(f.OCVStereoMaskSlider, (value - 1) / 2);
  m_preferences.ocvStereoMaskSize = value;
  // The semi-global smoothness penalties follow the mask area.
  SetQuietly(f.SGBMP1Value, 8 * value * value);
  SetQuietly(f.SGBMP2Value, 32 * value * value);
  m_preferences.sgbmP1 = f.SGBMP1Value->value();
  m_preferences.sgbmP2 = f.SGBMP2Value->value();
  EmitParameters();
}

void StereoToolbox::on_OCVStereoMaskSlider_valueChanged(int position)
{
  m_form->OCVStereoMaskValue->setValue(2 * position + 1);
}

void StereoToolbox::on_OCVSpeckleRangeValue_valueChanged(int value)
{
  m_preferences.ocvSpeckleRange = value;
  EmitParameters();
}

void StereoToolbox::on_OCVSpeckleSizeValue_valueChanged(int value)
{
  m_preferences.ocvSpeckleWindowSize = value;
  EmitParameters();
}

void StereoToolbox::on_OCVUniquenessValue_valueChanged(int value)
{
  m_preferences.ocvUniquenessRatio = value;
  EmitParameters();
}

void StereoToolbox::on_OCVPreFilterCapValue_valueChanged(int value)
{
  m_preferences.ocvPreFilterCap = value;
  EmitParameters();
}

void StereoToolbox::on_OCVDisp12MaxDiffCheck_toggled(bool checked)
{
  const Form& f = *m_form;
  f.OCVDisp12MaxDiffValue->setEnabled(checked);
  f.OCVDisp12MaxDiffSlider->setEnabled(checked);
  // -1 switches the left-right consistency check off.
  m_preferences.ocvDisp12MaxDiff = checked ? f.OCVDisp12MaxDiffValue->value() : -1;
  EmitParameters();
}

void StereoToolbox::on_OCVDisp12MaxDiffValue_valueChanged(int value)
{
  // The value counts only while the consistency check is on; otherwise -1 is kept.
  m_preferences.ocvDisp12MaxDiff = m_form->OCVDisp12MaxDiffCheck->isChecked() ? value : -1;
  EmitParameters();
}

void StereoToolbox::EnableAlgorithmControls(bool blockMatching)
{
  // Only the group of the chosen OpenCV algorithm can be edited.
  m_form->BMParameters->setEnabled(blockMatching);
  m_form->SGBMParameters->setEnabled(!blockMatching);
}

void StereoToolbox::on_BMRadio_clicked()
{
  // The radios select the mirrored variants; LoadParameters also maps the non-mirrored block
  // matching to this radio.
  m_preferences.stereoAlgorithm = SteloxStereoAlgorithmBlockMatchingMirrored;
  EnableAlgorithmControls(true);
  EmitParameters();
}

void StereoToolbox::on_SGBMRadio_clicked()
{
  m_preferences.stereoAlgorithm = SteloxStereoAlgorithmSemiGlobalMirrored;
  EnableAlgorithmControls(false);
  EmitParameters();
}

void StereoToolbox::on_BMTextureValue_valueChanged(int value)
{
  m_preferences.bmTextureThreshold = value;
  EmitParameters();
}

void StereoToolbox::on_BMPrefilterSizeValue_valueChanged(int value)
{
  const Form& f = *m_form;
  if (value % 2 == 0) {
    value = OddBelow(value);
    qCDebug(logToolbox) << "Masks cannot be even, setting to " << value;
    SetQuietly(f.BMPrefilterSizeValue, value);
  }
  SetQuietly(f.BMPrefilterSizeSlider, (value - 1) / 2);
  m_preferences.bmPreFilterSize = value;
  EmitParameters();
}

void StereoToolbox::on_BMPrefilterSizeSlider_valueChanged(int position)
{
  m_form->BMPrefilterSizeValue->setValue(2 * position + 1);
}

void StereoToolbox::on_XSobelRadio_clicked()
{
  // 0 is XSobel. LoadParameters maps 1 to the normalized response radio and every other value to
  // XSobel.
  m_preferences.bmPreFilterType = 0;
  EmitParameters();
}

void StereoToolbox::on_NRRadio_clicked()
{
  m_preferences.bmPreFilterType = 1;
  EmitParameters();
}

void StereoToolbox::on_SGBMP1Value_valueChanged(int value)
{
  m_preferences.sgbmP1 = value;
  EmitParameters();
}

void StereoToolbox::on_SGBMP2Value_valueChanged(int value)
{
  m_preferences.sgbmP2 = value;
  EmitParameters();
}

void StereoToolbox::on_SGBM3Radio_clicked()
{
  // The mode numbers are 2 for 3 way, 0 for 5 way and 1 for 8 way. LoadParameters maps them back
  // to the same radios, with any other value shown as 5 way.
  m_preferences.sgbmMode = 2;
  EmitParameters();
}

void StereoToolbox::on_SGBMStandardRadio_clicked()
{
  m_preferences.sgbmMode = 0;
  EmitParameters();
}

void StereoToolbox::on_SGBMHHRadio_clicked()
{
  m_preferences.sgbmMode = 1;
  EmitParameters();
}

void StereoToolbox::on_ColourSchemeChanged()
{
  const Form& f = *m_form;
  m_preferences.refresh = true;
  m_preferences.colourActive = f.ColourmapBox->isChecked();
  // The clamp guards against index -1, which occurs when nothing is selected; that case falls back
  // to scheme 0.
  m_preferences.colourScheme =
      TOOLBOX_COLOUR_SCHEMES[std::clamp(f.SchemeCombo->currentIndex(), 0, COLOUR_SCHEME_COUNT - 1)];
  // Unchecking Invert means near-to-far colouring.
  m_preferences.nearToFar = !f.InvertColourScheme->isChecked();
  EmitParameters();
}

void StereoToolbox::ShowColour(QPushButton* button, RGBAColour_t colour)
{
  button->setStyleSheet(ColourButtonStyle(ToQColor(colour)));
}

void StereoToolbox::ChooseValidationColour(QPushButton* button, validationID_t id)
{
  // The dialog always opens on white, not on the current colour, and uses Qt's own dialog.
  const QColor chosen = QColorDialog::getColor(Qt::white, this, QString(), QColorDialog::DontUseNativeDialog);
  // Cancelling the dialog keeps the colour the pixels have now.
  if (!chosen.isValid())
    return;
  const RGBAColour_t colour = FromQColor(chosen);
  ShowColour(button, colour);
  m_preferences.refresh = true;
  // refresh and the new colour go out together in the next emission.
  m_preferences.SetValidationColour(id, colour);
  EmitParameters();
}

void StereoToolbox::on_TextureColour_released()
{
  ChooseValidationColour(m_form->TextureColour, VALIDATION_TEXTURE);
}

void StereoToolbox::on_SurfaceColour_released()
{
  ChooseValidationColour(m_form->SurfaceColour, VALIDATION_SURFACE);
}

void StereoToolbox::on_BackForthColour_released()
{
  ChooseValidationColour(m_form->BackForthColour, VALIDATION_BACKFORTH);
}

void StereoToolbox::LoadParameters(UserPreferences preferences)
{
  Form& f = *m_form;
  // Takes the record by value and silences emission, so the controls show it exactly and the
  // record goes out once at the end.
  m_emitting = false;
  m_preferences = preferences;
  const UserPreferences& p = m_preferences;

  // The controls are set without their handlers: the record is shown as it
  // is, and emitted once at the end.
  if (p.resolution.width > 0)
    m_disparityColumns = int(p.resolution.width);
  // This may clip the record's Max and Min to the new limit. The clipped record is what gets shown
  // and emitted.
  ApplyDisparityLimit();
  ShowColour(f.TextureColour, p.validationColours[VALIDATION_TEXTURE]);
  ShowColour(f.SurfaceColour, p.validationColours[VALIDATION_SURFACE]);
  ShowColour(f.BackForthColour, p.validationColours[VALIDATION_BACKFORTH]);
  SetQuietly(f.StereoMaskValue, p.stereoMask);
  // The slider positions of odd sizes are (value-1)/2, as in the handlers.
  SetQuietly(f.StereoMaskSlider, (p.stereoMask - 1) / 2);
  SetQuietly(f.EdgeMaskValue, p.edgeMask);
  SetQuietly(f.EdgeMaskSlider, (p.edgeMask - 1) / 2);
  CheckQuietly(f.TextureValidation, p.textureValidation);
  SetQuietly(f.TexThresholdValue, double(p.textureThreshold));
  // The scales match the handlers: tenths for texture and surface, two-hundredths for uniqueness.
  SetQuietly(f.TexThresholdSlider, qRound(p.textureThreshold * 10.0));
  CheckQuietly(f.SurfaceValidation, p.surfaceValidation);
  SetQuietly(f.SurfDiffValue, double(p.surfaceDifference));
  SetQuietly(f.SurfDiffSlider, qRound(p.surfaceDifference * 10.0));
  SetQuietly(f.SurfSizeValue, p.surfaceSize);
  SetQuietly(f.SurfSizeSlider, p.surfaceSize);
  CheckQuietly(f.BackForthValidation, p.backForthValidation);
  CheckQuietly(f.UniquenessValidation, p.uniqueValidation);
  SetQuietly(f.UniqueThresholdValue, double(p.uniqueThreshold));
  SetQuietly(f.UniqueThresholdSlider, qRound(p.uniqueThreshold * 200.0));
  {
    const QSignalBlocker blocker(f.EdgePrefilterCombo);
    // findData returns -1 for a value not among the items, which leaves the combo with no current
    // item.
    f.EdgePrefilterCombo->setCurrentIndex(f.EdgePrefilterCombo->findData(int(p.edgePrefilter)));
  }
  {
    const QSignalBlocker blocker(f.AggregationCombo);
    f.AggregationCombo->setCurrentIndex(f.AggregationCombo->findData(int(p.costAggregation)));
  }
  SetQuietly(f.PenaltyP1Value, p.semiGlobalP1);
  SetQuietly(f.PenaltyP2Value, p.semiGlobalP2);
  EnablePenalties();

  // The stored count is shown as it is, not rounded to sixteen.
  SetQuietly(f.OCVNumDispValue, p.ocvNumDisparities);
  SetQuietly(f.OCVNumDispSlider, p.ocvNumDisparities / 16);
  SetQuietly(f.OCVMinimumValue, p.ocvMinDisparity);
  SetQuietly(f.OCVMinimumSlider, p.ocvMinDisparity);
  SetQuietly(f.OCVStereoMaskValue, p.ocvStereoMaskSize);
  SetQuietly(f.OCVStereoMaskSlider, (p.ocvStereoMaskSize - 1) / 2);
  SetQuietly(f.OCVSpeckleRangeValue, p.ocvSpeckleRange);
  SetQuietly(f.OCVSpeckleRangeSlider, p.ocvSpeckleRange);
  SetQuietly(f.OCVSpeckleSizeValue, p.ocvSpeckleWindowSize);
  SetQuietly(f.OCVSpeckleSizeSlider, p.ocvSpeckleWindowSize);
  SetQuietly(f.OCVUniquenessValue, p.ocvUniquenessRatio);
  SetQuietly(f.OCVUniquenessSlider, p.ocvUniquenessRatio);
  // A negative value means the check is off. The box and slider then keep their previous value and
  // are disabled.
  const bool consistency = p.ocvDisp12MaxDiff >= 0;
  CheckQuietly(f.OCVDisp12MaxDiffCheck, consistency);
  f.OCVDisp12MaxDiffValue->setEnabled(consistency);
  f.OCVDisp12MaxDiffSlider->setEnabled(consistency);
  if (consistency) {
    SetQuietly(f.OCVDisp12MaxDiffValue, p.ocvDisp12MaxDiff);
    SetQuietly(f.OCVDisp12MaxDiffSlider, p.ocvDisp12MaxDiff);
  }
  SetQuietly(f.OCVPreFilterCapValue, p.ocvPreFilterCap);
  SetQuietly(f.OCVPreFilterCapSlider, p.ocvPreFilterCap);

  const bool builtIn = p.stereoAlgorithm == SteloxStereoAlgorithmCorrelation;
  {
    const QSignalBlocker blocker(f.tabWidget);
    // Tab 0 is used for the built-in correlation and tab 1 for every other algorithm.
    f.tabWidget->setCurrentIndex(builtIn ? 0 : 1);
  }
  // The built-in algorithm also shows block matching on the OpenCV side, so that tab opens with a
  // consistent choice.
  const bool blockMatching = builtIn || p.stereoAlgorithm == SteloxStereoAlgorithmBlockMatchingMirrored ||
                             p.stereoAlgorithm == SteloxStereoAlgorithmBlockMatching;
  CheckQuietly(blockMatching ? f.BMRadio : f.SGBMRadio, true);
  EnableAlgorithmControls(blockMatching);
  CheckQuietly(p.bmPreFilterType == 1 ? f.NRRadio : f.XSobelRadio, true);
  SetQuietly(f.BMPrefilterSizeValue, p.bmPreFilterSize);
  SetQuietly(f.BMPrefilterSizeSlider, (p.bmPreFilterSize - 1) / 2);
  SetQuietly(f.BMTextureValue, p.bmTextureThreshold);
  // The slider stops at its maximum of 20 while the box shows the full value.
  SetQuietly(f.BMTextureSlider, std::min(p.bmTextureThreshold, f.BMTextureSlider->maximum()));
  CheckQuietly(p.sgbmMode == 1 ? f.SGBMHHRadio : p.sgbmMode == 2 ? f.SGBM3Radio : f.SGBMStandardRadio, true);
  SetQuietly(f.SGBMP1Value, p.sgbmP1);
  SetQuietly(f.SGBMP2Value, p.sgbmP2);

  CheckQuietly(f.ColourmapBox, p.colourActive);
  int scheme = 0;
  // The last matching entry wins; a scheme not in the table shows as scheme 0.
  for (int i = 0; i < COLOUR_SCHEME_COUNT; ++i)
    if (TOOLBOX_COLOUR_SCHEMES[i] == p.colourScheme)
      scheme = i;
  {
    const QSignalBlocker blocker(f.SchemeCombo);
    f.SchemeCombo->setCurrentIndex(scheme);
  }
  CheckQuietly(f.InvertColourScheme, !p.nearToFar);

  m_emitting = true;
  // One emission carries the whole record, including any refresh that ApplyDisparityLimit set
  // above.
  EmitParameters();
}

}  // namespace SteloxDemo

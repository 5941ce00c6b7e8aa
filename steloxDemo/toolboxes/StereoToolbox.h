// Dock in which the user edits every stereo and display setting of the active
// sub-window. It keeps its own UserPreferences record, changes it as controls
// change and, while its emitting flag is set, emits StereoParametersChanged
// with the whole record after every change (exactly once per change). The
// controls enforce the ranges and parity rules of the library, so that every
// value that leaves the tool box is one the library accepts. GUI thread.
#ifndef STELOXDEMO_STEREOTOOLBOX_H
#define STELOXDEMO_STEREOTOOLBOX_H

#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include <QDockWidget>

#include <array>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace SteloxDemo {

// The five disparity colour scales of the scheme selector, by index.
constexpr int COLOUR_SCHEME_COUNT = 5;
extern const std::array<ColourScheme_t, COLOUR_SCHEME_COUNT> TOOLBOX_COLOUR_SCHEMES;

class StereoToolbox : public QDockWidget {
  Q_OBJECT

public:
  // The controls, named as their objects.
  struct Form {
    QTabWidget* tabWidget;
    QWidget* SteloxTab;
    QWidget* OpenCVTab;
    QGroupBox* TextureValidation;
    QPushButton* TextureColour;
    QDoubleSpinBox* TexThresholdValue;
    QSlider* TexThresholdSlider;
    QGroupBox* SurfaceValidation;
    QPushButton* SurfaceColour;
    QDoubleSpinBox* SurfDiffValue;
    QSlider* SurfDiffSlider;
    QSpinBox* SurfSizeValue;
    QSlider* SurfSizeSlider;
    QGroupBox* BackForthValidation;
    QPushButton* BackForthColour;
    QGroupBox* UniquenessValidation;
    QDoubleSpinBox* UniqueThresholdValue;
    QSlider* UniqueThresholdSlider;
    QGroupBox* RangePreferences;
    QSpinBox* MaxDisparityValue;
    QSlider* MaxDisparitySlider;
    QSpinBox* MinDisparityValue;
    QSlider* MinDisparitySlider;
    QSpinBox* StereoMaskValue;
    QSlider* StereoMaskSlider;
    QSpinBox* EdgeMaskValue;
    QSlider* EdgeMaskSlider;
    QComboBox* EdgePrefilterCombo;
    QComboBox* AggregationCombo;
    QSpinBox* PenaltyP1Value;
    QSpinBox* PenaltyP2Value;
    QGroupBox* CommonOCVParameters;
    QSpinBox* OCVMinimumValue;
    QSlider* OCVMinimumSlider;
    QSpinBox* OCVNumDispValue;
    QSlider* OCVNumDispSlider;
    QSpinBox* OCVStereoMaskValue;
    QSlider* OCVStereoMaskSlider;
    QSpinBox* OCVSpeckleRangeValue;
    QSlider* OCVSpeckleRangeSlider;
    QSpinBox* OCVSpeckleSizeValue;
    QSlider* OCVSpeckleSizeSlider;
    QSpinBox* OCVUniquenessValue;
    QSlider* OCVUniquenessSlider;
    QGroupBox* AdvancedOCVParameters;
    QSpinBox* OCVPreFilterCapValue;
    QSlider* OCVPreFilterCapSlider;
    QCheckBox* OCVDisp12MaxDiffCheck;
    QSpinBox* OCVDisp12MaxDiffValue;
    QSlider* OCVDisp12MaxDiffSlider;
    QGroupBox* SpecificParameters;
    QRadioButton* BMRadio;
    QRadioButton* SGBMRadio;
    QGroupBox* BMParameters;
    QSpinBox* BMTextureValue;
    QSlider* BMTextureSlider;
    QSpinBox* BMPrefilterSizeValue;
    QSlider* BMPrefilterSizeSlider;
    QGroupBox* PreFilterTypeBox;
    QRadioButton* XSobelRadio;
    QRadioButton* NRRadio;
    QGroupBox* SGBMParameters;
    QSpinBox* SGBMP1Value;
    QSpinBox* SGBMP2Value;
    QGroupBox* SGBMImplGroup;
    QRadioButton* SGBM3Radio;
    QRadioButton* SGBMStandardRadio;
    QRadioButton* SGBMHHRadio;
    QGroupBox* ColourmapBox;
    QComboBox* SchemeCombo;
    QCheckBox* InvertColourScheme;
  };

  explicit StereoToolbox(QWidget* parent = nullptr);
  ~StereoToolbox() override;

  const UserPreferences& Preferences() const { return m_preferences; }
  const Form& Controls() const { return *m_form; }
  // The largest maximum disparity "Max:" offers now.
  unsigned MaximumDisparityLimit() const;

signals:
  void ValidationColourChanged(SteloxDemo::validationID_t id, SteloxDemo::RGBAColour_t colour);
  void ColorSchemeChanged(bool active, SteloxDemo::ColourScheme_t scheme, bool nearToFar);
  void TextureValidationChanged(bool on, float threshold);
  void SurfaceValidationChanged(bool on, float difference, int size);
  void BackForthValidationChanged(bool on);
  void NewDisparityRange(uint min, uint max);
  void MasksChanged(int stereo, int edge);
  void StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm);
  void StereoParametersChanged(SteloxDemo::UserPreferences preferences);

public slots:
  // Shows a record (the active sub-window's) without emitting per control,
  // then emits it once.
  void LoadParameters(SteloxDemo::UserPreferences preferences);
  // The active context's largest maximum disparity at its current resolution
  // and masks; "Max:" and "Min:" never offer more.
  void newMaximumDisparity(uint newMax);

private slots:
  void on_TextureOptionsChanged();
  void on_TexThresholdSlider_valueChanged(int position);
  void on_SurfaceOptionsChanged();
  void on_SurfDiffSlider_valueChanged(int position);
  void on_BackForthOptionsChanged();
  void on_UniquenessOptionsChanged();
  void on_UniqueThresholdSlider_valueChanged(int position);
  void on_EdgePrefilterCombo_currentIndexChanged(int index);
  void on_AggregationCombo_currentIndexChanged(int index);
  void on_PenaltyP1Value_valueChanged(int value);
  void on_PenaltyP2Value_valueChanged(int value);
  void on_MaxDisparityValue_valueChanged(int value);
  void on_MinDisparityValue_valueChanged(int value);
  void on_MasksChanged();
  void on_StereoMaskSlider_valueChanged(int position);
  void on_EdgeMaskSlider_valueChanged(int position);
  void on_tabWidget_tabBarClicked(int index);
  void on_OCVMinimumValue_valueChanged(int value);
  void on_OCVNumDispValue_valueChanged(int value);
  void on_OCVNumDispSlider_valueChanged(int position);
  void on_OCVStereoMaskValue_valueChanged(int value);
  void on_OCVStereoMaskSlider_valueChanged(int position);
  void on_OCVSpeckleRangeValue_valueChanged(int value);
  void on_OCVSpeckleSizeValue_valueChanged(int value);
  void on_OCVUniquenessValue_valueChanged(int value);
  void on_OCVPreFilterCapValue_valueChanged(int value);
  void on_OCVDisp12MaxDiffCheck_toggled(bool checked);
  void on_OCVDisp12MaxDiffValue_valueChanged(int value);
  void on_BMRadio_clicked();
  void on_SGBMRadio_clicked();
  void on_BMTextureValue_valueChanged(int value);
  void on_BMPrefilterSizeValue_valueChanged(int value);
  void on_BMPrefilterSizeSlider_valueChanged(int position);
  void on_XSobelRadio_clicked();
  void on_NRRadio_clicked();
  void on_SGBMP1Value_valueChanged(int value);
  void on_SGBMP2Value_valueChanged(int value);
  void on_SGBM3Radio_clicked();
  void on_SGBMStandardRadio_clicked();
  void on_SGBMHHRadio_clicked();
  void on_ColourSchemeChanged();
  void on_TextureColour_released();
  void on_SurfaceColour_released();
  void on_BackForthColour_released();

private:
  void BuildForm();
  void Connect();
  // Emits the record when the emitting flag is set; clears its refresh flag.
  void EmitParameters();
  // Asks for a colour; a cancelled dialog changes nothing.
  void ChooseValidationColour(QPushButton* button, validationID_t id);
  // Applies the current limit to "Max:" and "Min:" without emitting; true when
  // the stored range had to change.
  bool ApplyDisparityLimit();
  void EnableAlgorithmControls(bool blockMatching);
  // The penalties count only with semi-global aggregation.
  void EnablePenalties();
  void ShowColour(QPushButton* button, RGBAColour_t colour);

  std::unique_ptr<Form> m_form;
  bool m_emitting = true;
  UserPreferences m_preferences;
  // Output columns of the active context: the limit of "Max:" is these less
  // the edge and the stereo mask, never above the control's own 512.
  int m_disparityColumns = 0;
};

}  // namespace SteloxDemo

#endif

/*
 * Shows the hovered pixel's coordinates, colour swatch, disparity and distance in the labels that
 * setupUi creates from the form file.
 */
#include "StereoInfoToolbox.h"

#include "ui_StereoInfoToolbox.h"

namespace SteloxDemo {

StereoInfoToolbox::StereoInfoToolbox(QWidget* parent) : QDockWidget(parent), m_form(new Ui::StereoInfoToolbox)
{
  m_form->setupUi(this);
}

StereoInfoToolbox::~StereoInfoToolbox() = default;

void StereoInfoToolbox::on_locationAndColourChange(QPoint location, QColor colour)
{
  // Formats the location as "[x;y]", for example "[120;45]".
  m_form->PositionLabelValue->setText(QStringLiteral("[%1;%2]").arg(location.x()).arg(location.y()));
  // The swatch colour comes from the style sheet, using QColor::name's "#rrggbb" form, so any
  // alpha is not shown.
  m_form->ColorLabel->setStyleSheet(
      QStringLiteral(
          "QLabel { \nborder-width: 1px; \nborder-style: solid; \nborder-color: #272822; \nbackground-color: ") +
      colour.name() + QStringLiteral("\n }"));
}

void StereoInfoToolbox::on_hoveringOverDisparity(QString disparity, QString distance)
{
  m_form->DisparityLabelValue->setText(disparity);
  m_form->DistanceLabelValue->setText(distance);
}

}  // namespace SteloxDemo

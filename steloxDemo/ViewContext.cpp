/*
 * Implements the slots shared by every view context. Each one writes its argument into the
 * preferences record and then re-emits it as the matching signal, so the record stays in step with
 * what the processing side has been told. The point-cloud data is bound at construction to the
 * rectified-right bitmap and to the stereo data. Saving a frame and reading the maximum disparity
 * take the context lock that the subclass supplies.
 */
#include "ViewContext.h"

#include <QDebug>
#include <QReadLocker>

namespace SteloxDemo {

ViewContext::ViewContext(QObject* parent)
    : QObject(parent), pointCloudData(bitmaps[RECTIFIED_RIGHT], stereoData)
{
}

ViewContext::~ViewContext() = default;

void ViewContext::ZDepthSwitch(bool on)
{
  preferences.depthDisplay = on;
  emit zDepthSelect(on);
}

void ViewContext::BitmapSwitch(BitmapIdentificator_t bitmap)
{
  preferences.currentBitmap = bitmap;
  emit ChangeFeed(bitmap);
}

void ViewContext::UpdateResolution(Resolution_t resolution)
{
  preferences.resolution = resolution;
  qDebug() << "Resolution Change! " << resolution.width << "x" << resolution.height;
  emit ChangeResolution(resolution);
  // Each resolution change also sends the stereo context's maximum disparity, read through
  // MaxDisparity under the context lock.
  emit UpdateMaxDisparity(MaxDisparity());
}

unsigned ViewContext::MaxDisparity()
{
  QReadLocker context(ContextLock());  // no lock (null) before processing is set up
  return stereoData.MaxDisparity();
}

void ViewContext::on_DisparityRangeChanged(uint min, uint max)
{
  preferences.minDisparity = min;
  preferences.maxDisparity = max;
  emit ChangeDisparityRange(min, max);
}

void ViewContext::on_ColorSchemeChanged(bool active, ColourScheme_t scheme, bool nearToFar)
{
  preferences.colourActive = active;
  preferences.colourScheme = scheme;
  preferences.nearToFar = nearToFar;
  emit ColorSchemeChanged(active, scheme, nearToFar);
}

void ViewContext::on_ValidationColorChanged(validationID_t id, RGBAColour_t colour)
{
  preferences.SetValidationColour(id, colour);
  emit ValidationColorChanged(id, colour);
}

void ViewContext::on_MasksChanged(int stereo, int edge)
{
  preferences.stereoMask = stereo;
  preferences.edgeMask = edge;
  emit MasksChanged(stereo, edge);
}

void ViewContext::on_TextureValidationChanged(bool on, float threshold)
{
  preferences.textureValidation = on;
  // The threshold is stored only when validation is switched on, so switching it off keeps the
  // last threshold in the record; the signal still carries the argument as given.
  if (on)
    preferences.textureThreshold = threshold;
  emit TextureValidationChanged(on, threshold);
}

void ViewContext::on_SurfaceValidationChanged(bool on, float difference, int size)
{
  preferences.surfaceValidation = on;
  // As with texture validation, difference and size are kept from the last switch-on while
  // validation is off.
  if (on) {
    preferences.surfaceDifference = difference;
    preferences.surfaceSize = size;
  }
  emit SurfaceValidationChanged(on, difference, size);
}

void ViewContext::on_BackForthValidationChanged(bool on)
{
  preferences.backForthValidation = on;
  emit BackForthValidationChanged(on);
}

void ViewContext::on_StereoAlgorithmChanged(SteloxStereoAlgorithm algorithm) { emit StereoAlgorithmChanged(algorithm); }

void ViewContext::on_StereoParametersChanged(UserPreferences newPreferences)
{
  // The whole record is replaced, including every field the single-setting slots above wrote
  // before.
  preferences = newPreferences;
  emit StereoParametersChanged(newPreferences);
}

void ViewContext::on_BitmapListChange(QSet<BitmapIdentificator_t> bitmapSet) { emit BitmapListChange(bitmapSet); }

void ViewContext::on_SaveFrame(FileDefinition_t file)
{
  // Without a stereo context nothing is written here, and only the request is passed on.
  if (stereoData.HasContext()) {
    QReadLocker context(ContextLock());
    stereoData.WriteCurrentContext(file);
    stereoData.WriteDefaultContext(file);
  }
  emit SaveFrame(file);
}

// The colour is dropped; only the location goes on to the processing side.
void ViewContext::on_hoveringOverFeed(QPoint location, QColor) { emit hoveringOverFeed(location); }

void ViewContext::on_hoveringOverDisparity(QString disparity, QString distance)
{
  emit hoveringOverDisparity(disparity, distance);
}

void ViewContext::on_pixelClicked(QPoint location) { emit pixelClicked(location); }

void ViewContext::on_centreOfRotationChanged(QVector3D centre) { emit centreOfRotationChanged(centre); }

}  // namespace SteloxDemo

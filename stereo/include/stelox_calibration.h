/*
 * stelox_calibration.h - the words of a calibration text, for programs that
 * write calibration files for libstelox to load.
 *
 * A calibration text is made of lines "Key value ...": a header with the
 * camera's identity, geometry and default stereo settings, then one block per
 * lens ("BeginCamera" ... "EndCamera") and one block per warp table
 * ("BeginWarp" ... "EndWarp"). The loader matches a key without regard to
 * case, as the first word of a line; the names below are spelled as the
 * library itself writes them (steloxWriteDefaultContextToFile).
 *
 * Each list is an X-macro: it calls KEY(Name) once per key, and every key is
 * spelled exactly as its name, so #Name gives the text. For example
 *
 *   #define MY_KEY_TEXT(name) #name,
 *   static const char* const headerKeys[] = {STELOX_CALIBRATION_HEADER_KEYS(MY_KEY_TEXT)};
 *
 * Header only; compiles as C99 and as C++; nothing to link.
 */
#ifndef STELOX_CALIBRATION_H
#define STELOX_CALIBRATION_H

/* One key per line, as the formatter would not keep them. */
/* clang-format off */

/* Identity and geometry of the header. */
#define STELOX_CALIBRATION_HEADER_KEYS(KEY) \
  KEY(Version)                              \
  KEY(BuildNumber)                          \
  KEY(Product)                              \
  KEY(SerialNumber)                         \
  KEY(PartId)                               \
  KEY(Resolution)                           \
  KEY(SensorResolution)                     \
  KEY(CalibratedSensorRoiResolution)        \
  KEY(CalibratedSensorRoiOffset)            \
  KEY(NumCameras)                           \
  KEY(SurfaceParameter)                     \
  KEY(MaxBlendingWidth)                     \
  KEY(Date)                                 \
  KEY(Debug)                                \
  KEY(FocalLength)                          \
  KEY(BaseLine)                             \
  KEY(CameraConfiguration)                  \
  KEY(ShearAngle)                           \
  KEY(SkewingMatrix)                        \
  KEY(UnskewingMatrix)                      \
  KEY(ImageCenter)                          \
  KEY(ReleaseNotes)                         \
  KEY(RectificationQuality)

/* Default stereo settings of the header. "Disparity" takes the smallest
 * disparity and a count of disparities (pixels). */
#define STELOX_CALIBRATION_SETTING_KEYS(KEY) \
  KEY(LowPass)                               \
  KEY(Rectify)                               \
  KEY(EdgeCorrelation)                       \
  KEY(DoStereo)                              \
  KEY(EdgeMaskSize)                          \
  KEY(EdgePrefilter)                         \
  KEY(StereoMaskSize)                        \
  KEY(Disparity)                             \
  KEY(DisparityMappingOn)                    \
  KEY(DisparityMapping)                      \
  KEY(TextureValidation)                     \
  KEY(TextureValidationThreshold)            \
  KEY(TextureValidationMapping)              \
  KEY(BackForthValidation)                   \
  KEY(BackForthValidationMapping)            \
  KEY(UniqueValidation)                      \
  KEY(UniqueValidationThreshold)             \
  KEY(UniqueValidationMapping)               \
  KEY(CostAggregation)                       \
  KEY(SemiGlobalPenalties)                   \
  KEY(SubPixelInterpolate)                   \
  KEY(StrictSubpixelValidation)              \
  KEY(SurfaceValidation)                     \
  KEY(SurfaceValidationMapping)              \
  KEY(SurfaceValidationDifference)           \
  KEY(SurfaceValidationSize)

/* A lens block. */
#define STELOX_CALIBRATION_LENS_KEYS(KEY) \
  KEY(BeginCamera)                        \
  KEY(EndCamera)                          \
  KEY(Id)                                 \
  KEY(Position)                           \
  KEY(Gain)                               \
  KEY(RectFactor)                         \
  KEY(RawFactor)                          \
  KEY(RectifiedSpline)                    \
  KEY(DistortedSpline)                    \
  KEY(Warp)                               \
  KEY(IWarp)                              \
  KEY(CamToOmniraEulerZYX)                \
  KEY(Center)                             \
  KEY(TopLeft)                            \
  KEY(TopRight)                           \
  KEY(BottomLeft)                         \
  KEY(BottomRight)                        \
  KEY(FalloffCorrection)                  \
  KEY(Crosstalk)                          \
  KEY(FalloffRed)                         \
  KEY(FalloffGreen)                       \
  KEY(FalloffBlue)

/* A warp block. "Id" is shared with the lens block. */
#define STELOX_CALIBRATION_WARP_KEYS(KEY) \
  KEY(BeginWarp)                          \
  KEY(EndWarp)                            \
  KEY(NumberKnots)                        \
  KEY(KnotsX)                             \
  KEY(KnotsY)                             \
  KEY(NumberCoefs)                        \
  KEY(Coefs)

/* Every key of the four lists. */
#define STELOX_CALIBRATION_KEYS(KEY)   \
  STELOX_CALIBRATION_HEADER_KEYS(KEY)  \
  STELOX_CALIBRATION_SETTING_KEYS(KEY) \
  STELOX_CALIBRATION_LENS_KEYS(KEY)    \
  STELOX_CALIBRATION_WARP_KEYS(KEY)

/* clang-format on */

/* The largest disparity count (pixels) a context takes, and the largest end
 * of a disparity range (smallest disparity + count). A calibration whose
 * "Disparity" line goes beyond them, or beyond the image columns minus the
 * stereo mask size for a narrow-baseline configuration, loads with the
 * library's default range instead. */
#define STELOX_MAX_DISPARITY_COUNT 4078
#define STELOX_MAX_DISPARITY_END (STELOX_MAX_DISPARITY_COUNT + 784)

#endif

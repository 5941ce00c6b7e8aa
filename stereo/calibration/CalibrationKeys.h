// The keys of a calibration text, listed once: spelled as the context writer
// writes them; the readers match a key without regard to case, as the first
// word of a line. Tools that write calibration text use the same names.
#ifndef STELOX_CALIBRATION_CALIBRATIONKEYS_H
#define STELOX_CALIBRATION_CALIBRATIONKEYS_H

namespace CalibrationKey {

// Header.
constexpr char Version[] = "Version";
constexpr char BuildNumber[] = "BuildNumber";
constexpr char Product[] = "Product";
// Read into the header as a single integer.
constexpr char SerialNumber[] = "SerialNumber";
constexpr char PartId[] = "PartId";
// Two integers, rows first and then columns.
constexpr char Resolution[] = "Resolution";
// Two integers written columns first and then rows; the calibrated region of interest keys below
// use the same order.
constexpr char SensorResolution[] = "SensorResolution";
constexpr char CalibratedSensorRoiResolution[] = "CalibratedSensorRoiResolution";
constexpr char CalibratedSensorRoiOffset[] = "CalibratedSensorRoiOffset";
// A negative count parses but is not stored, so the header's lens count stays 0.
constexpr char NumCameras[] = "NumCameras";
constexpr char SurfaceParameter[] = "SurfaceParameter";
// Read as a whole number and kept as a double.
constexpr char MaxBlendingWidth[] = "MaxBlendingWidth";
constexpr char Date[] = "Date";
constexpr char Debug[] = "Debug";
// Two numbers, x then y; the key is read both in the header and in each lens block.
constexpr char FocalLength[] = "FocalLength";
// Only the first number is read; a second one is allowed and ignored.
constexpr char BaseLine[] = "BaseLine";
constexpr char CameraConfiguration[] = "CameraConfiguration";
constexpr char ShearAngle[] = "ShearAngle";
// Each of the two matrix keys needs ConfigHeader::m_sSkewMatrixSize numbers.
constexpr char SkewingMatrix[] = "SkewingMatrix";
constexpr char UnskewingMatrix[] = "UnskewingMatrix";
constexpr char ImageCenter[] = "ImageCenter";
constexpr char ReleaseNotes[] = "ReleaseNotes";
constexpr char RectificationQuality[] = "RectificationQuality";

// Default stereo settings of the header.
constexpr char LowPass[] = "LowPass";
constexpr char Rectify[] = "Rectify";
constexpr char EdgeCorrelation[] = "EdgeCorrelation";
constexpr char DoStereo[] = "DoStereo";
constexpr char EdgeMaskSize[] = "EdgeMaskSize";
constexpr char EdgePrefilter[] = "EdgePrefilter";
constexpr char StereoMaskSize[] = "StereoMaskSize";
// Two integers, minimum then maximum; DisparityMapping below uses the same order.
constexpr char Disparity[] = "Disparity";
constexpr char DisparityMappingOn[] = "DisparityMappingOn";
constexpr char DisparityMapping[] = "DisparityMapping";
constexpr char TextureValidation[] = "TextureValidation";
constexpr char TextureValidationThreshold[] = "TextureValidationThreshold";
constexpr char TextureValidationMapping[] = "TextureValidationMapping";
constexpr char BackForthValidation[] = "BackForthValidation";
// Read as an integer of which only the low byte is kept, as with the other validation mapping
// keys.
constexpr char BackForthValidationMapping[] = "BackForthValidationMapping";
constexpr char UniqueValidation[] = "UniqueValidation";
constexpr char UniqueValidationThreshold[] = "UniqueValidationThreshold";
constexpr char UniqueValidationMapping[] = "UniqueValidationMapping";
constexpr char CostAggregation[] = "CostAggregation";
// Two integers, P1 then P2, recorded under one presence fact.
constexpr char SemiGlobalPenalties[] = "SemiGlobalPenalties";
constexpr char SubPixelInterpolate[] = "SubPixelInterpolate";
constexpr char StrictSubpixelValidation[] = "StrictSubpixelValidation";
constexpr char SurfaceValidation[] = "SurfaceValidation";
constexpr char SurfaceValidationMapping[] = "SurfaceValidationMapping";
constexpr char SurfaceValidationDifference[] = "SurfaceValidationDifference";
constexpr char SurfaceValidationSize[] = "SurfaceValidationSize";

// Lens blocks.
constexpr char BeginCamera[] = "BeginCamera";
// A lens block also ends at the next BeginCamera; a block closed by neither fails the whole
// configuration.
constexpr char EndCamera[] = "EndCamera";
constexpr char Id[] = "Id";
// A fixed count of integers, staged first so that a failed read leaves the stored ids unchanged.
constexpr char Position[] = "Position";
constexpr char Gain[] = "Gain";
constexpr char RectFactor[] = "RectFactor";
constexpr char RawFactor[] = "RawFactor";
// Two warp ids each; Warp and IWarp set the same pairs.
constexpr char RectifiedSpline[] = "RectifiedSpline";
constexpr char DistortedSpline[] = "DistortedSpline";
constexpr char Warp[] = "Warp";
constexpr char IWarp[] = "IWarp";
// A fixed count of numbers copied into a record; Center and the four corner keys are read the same
// way.
constexpr char CamToOmniraEulerZYX[] = "CamToOmniraEulerZYX";
constexpr char Center[] = "Center";
constexpr char TopLeft[] = "TopLeft";
constexpr char TopRight[] = "TopRight";
constexpr char BottomLeft[] = "BottomLeft";
constexpr char BottomRight[] = "BottomRight";
// A single optional warp id; when present, its table must parse or the lens fails.
constexpr char FalloffCorrection[] = "FalloffCorrection";
constexpr char Crosstalk[] = "Crosstalk";
// One number each, stored on the lens as read.
constexpr char FalloffRed[] = "FalloffRed";
constexpr char FalloffGreen[] = "FalloffGreen";
constexpr char FalloffBlue[] = "FalloffBlue";

// Warp blocks.
constexpr char BeginWarp[] = "BeginWarp";
constexpr char EndWarp[] = "EndWarp";
constexpr char NumberKnots[] = "NumberKnots";
constexpr char KnotsX[] = "KnotsX";
constexpr char KnotsY[] = "KnotsY";
constexpr char NumberCoefs[] = "NumberCoefs";
constexpr char Coefs[] = "Coefs";

}  // namespace CalibrationKey

#endif

// Geometry of a stereo context: the calibrated pinhole (normalised focal
// lengths and image centre, baseline), the source frame and its calibrated
// sensor region, the requested output, the rectified image that contains it
// and the region-of-interest mode, with the focal length and image centre in
// pixels derived from them.
//
// Sizes are in pixels; the baseline is in the calibration's unit (metres).
#ifndef STELOX_CONTEXT_CONTEXTGEOMETRY_H
#define STELOX_CONTEXT_CONTEXTGEOMETRY_H

#include "image/Image.h"
#include "stelox.h"

class ContextGeometry {
public:
  // Widest output a context accepts.
  static constexpr int kMaxOutputCols = 5120;
  // Longest side of a rectified image; larger requests (a caller's typo of a
  // row count, say) are refused rather than allocated.
  static constexpr int kMaxRectifiedSide = 16384;

  // ---- Calibration ------------------------------------------------------
  void setIntrinsics(double focalLengthX, double focalLengthY, double imageCenterX, double imageCenterY);
  void setBaseline(double baseline) { m_baseline = baseline; }
  // A calibrated sensor region of the calibration; regions that cannot lie
  // inside any image are dropped.
  void setCalibratedSensorRoi(const ImageROI& region);
  double getBaseline() const { return m_baseline; }
  double getFocalLengthX() const { return m_focalLengthX; }
  double getFocalLengthY() const { return m_focalLengthY; }
  double getImageCenterX() const { return m_imageCenterX; }
  double getImageCenterY() const { return m_imageCenterY; }
  double getCalAspectRatio() const { return m_focalLengthY / m_focalLengthX; }
  // In pixels of the rectified image.
  double getFocalLength() const { return m_focalLength; }
  double getImageCenterRow() const { return m_imageCenterRow; }
  double getImageCenterCol() const { return m_imageCenterCol; }

  // ---- Resolution and region of interest --------------------------------
  SteloxError setResolution(int rows, int cols);
  int outputRows() const { return m_outputRows; }
  int outputCols() const { return m_outputCols; }
  void getResolution(int& rows, int& cols) const
  {
    rows = m_outputRows;
    cols = m_outputCols;
  }
  SteloxError setSourceResolution(int rows, int cols);
  void getSourceResolution(int& rows, int& cols) const
  {
    rows = m_sourceRows;
    cols = m_sourceCols;
  }
  ImageDim sourceSize() const { return {m_sourceRows, m_sourceCols}; }
  ImageDim getRectifiedSize() const { return {m_rectifiedRows, m_rectifiedCols}; }
  bool hasRectifiedSize() const { return m_rectifiedRows > 0 && m_rectifiedCols > 0; }
  ImageDim getOutputOffset() const { return {m_offsetRow, m_offsetCol}; }
  SteloxError setRoi(const SteloxROI& roi);
  SteloxROI getRoi() const { return m_roi; }
  void setRoiOn(bool on) { m_roiOn = on; }
  bool getRoiOn() const { return m_roiOn; }
  bool hasCalibratedSensorRoi() const { return m_calibratedRoiOn; }
  ImageROI getCalibratedSensorRoi() const { return m_calibratedRoi; }
  SteloxError getOptimalNumRows(int cols, int& rows) const;
  SteloxError getOptimalNumColumns(int rows, int& cols) const;

  // ---- Frame geometry -----------------------------------------------------
  // Source, rectified and region sizes fit together (the codes of a frame).
  SteloxError checkResolutions() const;
  // Low-pass filtering is due when the rectified image is less than half the
  // source (or region) in either direction.
  bool needsLowpass() const;
  // The source frame of a pair whose right image has this size: the calibrated
  // region, which must lie inside it, or the whole image.
  SteloxError takePairGeometry(int rightRows, int rightCols);
  // The source frame given ahead of the first pair.
  void takeSourceSize(int rows, int cols);
  // Without rectification the output is the raw frame (its calibrated region),
  // or the region of interest, which must then have the output's size.
  SteloxError rectificationOffGeometry();
  // Region-of-interest mode derives its centre from the region of each frame.
  void computeDerivedGeometry();
  // The rectifiers always warp the whole source frame. Outside
  // region-of-interest mode that frame is the rectified image; in the mode it
  // is the source frame scaled to the output, and the region's window of it
  // becomes the rectified image.
  ImageDim rectifierFrameSize() const;
  ImageROI windowInFrame() const;
  // The region of interest inside the raw frame, or the whole frame.
  template <typename T>
  Image<T> regionOfInterest(const Image<T>& raw) const
  {
    return m_roiOn ? raw.region(m_roi.row, m_roi.col, m_roi.rows, m_roi.cols) : raw;
  }
  // Offset of the output window inside the rectified image (none in
  // region-of-interest mode, where the output is the whole rectified image).
  ImageDim outputWindowOffset() const;
  // The image centre in output pixels.
  void getImageCenter(float& row, float& col) const;

  // Takes the output geometry (not the calibration) of other.
  void copyOutputGeometryFrom(const ContextGeometry& other);

private:
  // Normalised as in the calibration, then derived in pixels.
  double m_focalLengthX = 1.0;
  double m_focalLengthY = 1.0;
  double m_imageCenterX = 0.5;
  double m_imageCenterY = 0.5;
  double m_baseline = 0.0;
  double m_focalLength = 1.0;
  double m_imageCenterCol = 320.0;
  double m_imageCenterRow = 240.0;

  int m_outputRows = 0;
  int m_outputCols = 0;
  int m_rectifiedRows = 0;
  int m_rectifiedCols = 0;
  int m_offsetRow = 0;
  int m_offsetCol = 0;
  int m_sourceRows = 0;
  int m_sourceCols = 0;
  ImageROI m_calibratedRoi = {0, 0, 0, 0};
  bool m_calibratedRoiOn = false;
  SteloxROI m_roi = {0, 0, 0, 0};
  bool m_roiOn = false;
  float m_scale = 1.0f;
};

#endif

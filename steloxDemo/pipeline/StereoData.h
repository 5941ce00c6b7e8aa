// The stereo context of one view context: the only place where the demo
// changes or reads stereo parameters through the stelox interface.
//
// Threads: shared between the GUI thread and the frame-processing thread;
// StereoData takes no lock itself. Every use from the frame pipeline and from
// the grabber's settings slots holds the frame manager's context lock.
#ifndef STELOXDEMO_STEREODATA_H
#define STELOXDEMO_STEREODATA_H

#include "SteloxDemoTypes.h"
#include "stelox.h"

#include <QString>

namespace SteloxDemo {

struct UserPreferences;

struct Point3_t {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class StereoData {
public:
  StereoData() = default;
  // Copies the context of `other` (which must have one) with steloxCopyContext.
  StereoData(const StereoData& other);
  StereoData& operator=(const StereoData&) = delete;
  ~StereoData();

  // Replaces the own context by a copy of `context` (the caller keeps and
  // destroys its handle).
  void SetCurrentContext(SteloxContext& context);
  SteloxContext GetCurrentContext() const { return m_context; }
  bool HasContext() const { return m_context != nullptr; }

  float ContextFocalLength() const;  // pixels of the rectified image
  float ContextBaseline() const;     // unit of the calibration
  void TextureValidation(bool& on, float& threshold) const;
  bool BackforthValidation() const;
  void UniqueValidation(bool& on, float& threshold) const;
  SteloxEdgePrefilter EdgePrefilter() const;
  void CostAggregation(SteloxCostAggregation& aggregation, int& p1, int& p2) const;
  void SurfaceValidation(bool& on, float& difference, int& size) const;

  // The context then reports the range (min, max), in whole pixels.
  void UpdateDisparityRange(unsigned min, unsigned max);
  void UpdateDisparityMasks(int stereo, int edge);
  void UpdateTextureValidation(bool on, float threshold);
  void UpdateSurfaceValidation(bool on, float difference, int size);
  void UpdateBackForthValidation(bool on);
  void UpdateUniqueValidation(bool on, float threshold);
  void UpdateEdgePrefilter(SteloxEdgePrefilter prefilter);
  // The aggregation and the semi-global penalties (1 <= p1 <= p2 <= 200).
  void UpdateCostAggregation(SteloxCostAggregation aggregation, int p1, int p2);
  void UpdateStereoAlgorithm(SteloxStereoAlgorithm algorithm);
  SteloxStereoAlgorithm StereoAlgorithm() const;
  bool UsesOpenCV() const;
  void OpenCVDisparityRange(int& min, int& count) const;
  void Disparity(int& min, int& max) const;

  // The output size; (0, 0) when the context has none.
  Resolution_t Resolution() const;
  SteloxError SetResolution(Resolution_t resolution);

  void UpdateParameters(const UserPreferences& p);
  void ReadParameters(UserPreferences& p) const;

  // Output columns less the edge and stereo masks: the largest maximum
  // disparity the built-in algorithm accepts at this resolution.
  unsigned MaxDisparity() const;

  SteloxError Stereo();
  SteloxError DisparityImage16(SteloxImage16& image) const;
  // Pairs the two grey images and rectifies them.
  SteloxError RectifyMono(SteloxImage& left, SteloxImage& right, SteloxMonoStereoPair& pair);
  SteloxError BuildColourPair(const SteloxColorImage& right, const SteloxColorImage& left,
                              SteloxColorStereoPair& pair) const;
  // The rectified (or edge) image of `camera`, copied into `bitmap`'s buffer
  // as an 8-bit grey image of the output size.
  SteloxError RectifiedToBitmap(struct DisplayBitmap& bitmap, SteloxCamera camera);
  SteloxError EdgeToBitmap(struct DisplayBitmap& bitmap, SteloxCamera camera);
  // Rectifies the colour image of `camera` from `pair` into `bitmap` (red,
  // green, blue).
  SteloxError RectifiedColourToBitmap(SteloxColorStereoPair& pair, struct DisplayBitmap& bitmap, SteloxCamera camera);

  // The library's 3D point of output pixel (col, row) with disparity code d
  // (sixteenths of a pixel), as (-x, y, -z); (0, 0, 0) when it has none.
  Point3_t PointFromDisparity(int col, int row, unsigned short disparity16) const;

  // The camera-frame points of the whole rectified image from the last
  // stereo run, in one library call; `image` is made (or made again at a new
  // size) as needed and stays the caller's (steloxDestroyImage3d). Points
  // are the library's (x, y, z), not the display's (-x, y, -z); the output
  // window lies centred in the rectified image.
  SteloxError ExtractPoints(SteloxImage3d*& image) const;

  // name + "_Current.context" / name + "_Default.context", written under a
  // temporary name and renamed, so that a failure leaves no partial file.
  SteloxError WriteCurrentContext(const FileDefinition_t& file) const;
  SteloxError WriteDefaultContext(const FileDefinition_t& file) const;
  // Replaces the own context by the one of a calibration or context file.
  SteloxError LoadDefaultContext(const QString& path);

private:
  SteloxError ImageToBitmap(struct DisplayBitmap& bitmap, SteloxImageType type, SteloxCamera camera);

  SteloxContext m_context = nullptr;
};

}  // namespace SteloxDemo

#endif

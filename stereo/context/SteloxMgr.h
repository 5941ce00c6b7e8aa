// The stereo context of one camera configuration: a thin owner of its parts,
// each of which owns one job and its data:
//   ContextSettings   settings and validation (ContextSettings.h)
//   ContextGeometry   calibrated pinhole, output, rectified and region geometry
//   ImageStore        the images of the last frame and the caller's buffers
//   FramePipeline     rectification, edge images, stereo and pixel conversion,
//                     with the rectifiers and the stereo engine
//   Projection3d      3D points, the world transform, 3D images
//   OpenCvMatchers    the OpenCV block and semi-global matchers
// The context itself keeps the calibration's identity and lens layout, joins
// the parts where a call needs several of them, and writes context files
// (ContextFileWriter.cpp).
//
// The interface reaches a context through the MultiSteloxMgr of a
// SteloxContext. A context has no lock: one call at a time. Copies share the
// rectification manager and the stereo engine, so copies must not process
// frames at the same time either.
#ifndef STELOX_CONTEXT_STELOXMGR_H
#define STELOX_CONTEXT_STELOXMGR_H

#include "calibration/ParseTools.h"
#include "context/ContextGeometry.h"
#include "context/ContextSettings.h"
#include "context/FramePipeline.h"
#include "context/ImageStore.h"
#include "context/OpenCvMatchers.h"
#include "context/Projection3d.h"
#include "stelox.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SteloxMgr {
public:
  static constexpr int InvalidLensIndex = FramePipeline::InvalidLensIndex;
  static constexpr int kLensCount = FramePipeline::kLensCount;

  // A default context with a new, empty rectification manager and a new
  // stereo engine (whose workers start here).
  SteloxMgr();
  // Shares the rectification manager, the stereo engine, the raw and the
  // disparity images; copies the library's own rectified, edge and colour
  // images, the settings, the geometry, the world transform and the OpenCV
  // matchers.
  SteloxMgr(const SteloxMgr& other) = default;
  SteloxMgr& operator=(const SteloxMgr&) = delete;

  ContextSettings& settings() { return m_settings; }
  const ContextSettings& settings() const { return m_settings; }
  ContextGeometry& geometry() { return m_geometry; }
  const ContextGeometry& geometry() const { return m_geometry; }
  ImageStore& images() { return m_images; }
  const ImageStore& images() const { return m_images; }
  FramePipeline& pipeline() { return m_pipeline; }
  const FramePipeline& pipeline() const { return m_pipeline; }
  Projection3d& projection() { return m_projection; }
  const Projection3d& projection() const { return m_projection; }
  OpenCvMatchers& openCvMatchers() { return m_openCvMatchers; }
  const OpenCvMatchers& openCvMatchers() const { return m_openCvMatchers; }

  // ---- Identity and lens layout -----------------------------------------
  int getSerialNumber() const { return m_serialNumber; }
  const std::string& getProductName() const { return m_productName; }
  const std::string& getPartId() const { return m_partId; }
  const std::string& getVersionName() const { return m_versionName; }
  int getLensLayoutKind() const { return m_lensLayoutKind; }
  int getNumberOfLenses() const { return m_numberOfLenses; }
  SteloxCameraConfiguration getCameraConfig() const { return m_cameraConfig; }
  // Values above 1 give SteloxErrorInvalidCameraConfiguration.
  SteloxError setCameraConfig(int configuration);
  const ConfigLines& getConfigLines() const { return m_configLines; }
  int getLensIndex(SteloxCamera camera) const;
  static const char* getLensStr(SteloxCamera camera);
  std::vector<SteloxCamera> getLensContainer() const { return m_lensContainer; }

  // ---- Calls that join several parts --------------------------------------
  // Takes the settings and the output geometry (nothing that depends on the
  // camera) from other.
  void copyDeviceFreeStereoSettings(const SteloxMgr& other);
  // Minimum and count of disparities; in the narrow configuration the maximum
  // must also stay within the rectified columns less the stereo mask.
  SteloxError setDisparityRange(int minimum, int count);
  SteloxError setMinMaxDisparities(int minimum, int maximum);
  // The low-pass decision for the current geometry, kept in the settings.
  bool determineLowpass();

  SteloxError prepareRectificationData(int rows, int cols, int sourceRows, int sourceCols);
  SteloxError rectify(const SteloxMonoStereoPair& pair);
  SteloxError colorRectify(const SteloxColorStereoPair& pair);
  SteloxError rectifyColorImage(SteloxCamera camera, const SteloxColorStereoPair& pair, SteloxColorImage& out);
  SteloxError stereo();

  SteloxError getImage(SteloxImageType type, SteloxCamera camera, SteloxImage& out) const;
  SteloxError getImage16(SteloxImage16Type type, SteloxCamera camera, SteloxImage16& out) const;
  SteloxError getColorImage(SteloxColorImageType type, SteloxCamera camera, SteloxColorImage& out) const;
  // A null buffer gives the image back to the library.
  SteloxError setImageBuffer(unsigned char* buffer, SteloxImageType type, SteloxCamera camera);
  SteloxError setImage16Buffer(unsigned short* buffer, SteloxImage16Type type, SteloxCamera camera);
  SteloxError setColorImageBuffer(SteloxColorPixel* buffer, SteloxCamera camera);
  SteloxError rectifyPixel(SteloxCamera camera, float row, float col, float& rectRow, float& rectCol) const;
  SteloxError unrectifyPixel(SteloxCamera camera, float rectRow, float rectCol, float& row, float& col) const;

  // ---- Context files (ContextFileWriter.cpp) -----------------------------
  // Current settings with the loaded calibration; SteloxErrorInvalidContext
  // when a section fails.
  SteloxError saveToFile(std::FILE* stream) const;
  // The loaded calibration lines as they were; SteloxErrorInvalidContext
  // without lines.
  SteloxError saveDefaultToFile(std::FILE* stream) const;
  // The first stored line whose first word is token, or null.
  const std::string* getLineForToken(const char* token, bool ignoreCase = true) const;

  // ---- Stereo pairs from side-by-side image files -----------------------
  // The left half of the file's image becomes the pair's right image, the
  // right half its left image; both point into one block from array new that
  // the caller frees (steloxFreeMonoStereoPair with sharedBuffer set). An odd
  // last column is dropped. On failure the loader's code, or
  // SteloxErrorInvalidSourceResolution for fewer than 2 columns; the pair is
  // written only on success and nothing stays allocated otherwise.
  static SteloxError buildMonoStereoPair(const char* fileName, SteloxMonoStereoPair& pair);
  static SteloxError buildColorStereoPair(const char* fileName, SteloxColorPixelFormat format,
                                          SteloxColorStereoPair& pair);

private:
  friend class SteloxMgrLoader;

  FramePipeline::LensLayout lensLayout() const;
  std::optional<long long> narrowDisparityLimit() const;
  // The rectification manager numbers the reference (right) lens 0 and the
  // left lens 1.
  void generateLensToRectifierIndex();

  void writeSection1GeneralInfo(std::FILE* stream, bool& ok) const;
  void writeSection2StereoParams(std::FILE* stream) const;
  void writeSection3CameraInfo(std::FILE* stream) const;
  void writeSection4LensInfo(std::FILE* stream, bool& ok) const;
  void writeSection5WarpInfo(std::FILE* stream) const;
  void writeLine(std::FILE* stream, const char* token) const;

  // Identity.
  ConfigLines m_configLines;
  std::string m_versionText;
  std::string m_versionName;
  int m_versionMajor = 0;
  int m_versionMinor = 0;
  std::string m_releaseNotes;
  std::string m_productName;
  std::string m_partId;
  int m_serialNumber = 0;

  // Lens layout.
  int m_lensLayoutKind = 0;
  SteloxCameraConfiguration m_cameraConfig = SteloxCameraConfigurationNarrow;
  int m_numberOfLenses = 0;
  std::vector<SteloxCamera> m_lensContainer;

  ContextSettings m_settings;
  ContextGeometry m_geometry;
  FramePipeline m_pipeline;
  ImageStore m_images;
  Projection3d m_projection;
  OpenCvMatchers m_openCvMatchers{m_settings};
};

#endif

// The frame path of a stereo context: a raw pair (grey or colour) becomes
// rectified and edge images, and the stereo engine matches them into the
// disparity image. Owns the rectification manager (one rectifier per lens)
// and the stereo engine, both shared with the context's copies, and the
// records handed to the engine.
//
// The steps read the context's settings, update its geometry from the pair
// and write its images; they are passed in as one Frame. Grey and colour
// pairs run one code path, parameterised by the pixel kind.
#ifndef STELOX_CONTEXT_FRAMEPIPELINE_H
#define STELOX_CONTEXT_FRAMEPIPELINE_H

#include "context/ContextGeometry.h"
#include "context/ContextSettings.h"
#include "context/ImageStore.h"
#include "filter/EdgeFilter.h"
#include "match/PreprocessParameters.h"
#include "match/StereoParameters.h"
#include "stelox.h"

#include <memory>
#include <type_traits>
#include <vector>

class Rectifier;
class SteloxRectifyMgr;
class StereoProcessMgr;

class FramePipeline {
public:
  static constexpr int kLensCount = ImageStore::kLensCount;
  static constexpr int InvalidLensIndex = -1;

  // Which lens of the context each camera is, and how many lenses it has.
  struct LensLayout {
    int right = InvalidLensIndex;
    int left = InvalidLensIndex;
    int count = 0;
    int lensOf(SteloxCamera camera) const;
  };

  // The parts of the context a frame works on.
  struct Frame {
    ContextSettings& settings;
    ContextGeometry& geometry;
    ImageStore& images;
    const LensLayout& lenses;
  };

  // A new, empty rectification manager and a new stereo engine (whose
  // workers start here).
  FramePipeline();
  // Shares the rectification manager and the stereo engine.
  FramePipeline(const FramePipeline& other) = default;
  FramePipeline& operator=(const FramePipeline&) = delete;
  ~FramePipeline();

  const std::shared_ptr<SteloxRectifyMgr>& getRectifyMgr() const { return m_rectifyMgr; }
  const std::shared_ptr<StereoProcessMgr>& getStereoMgr() const { return m_stereoMgr; }
  // The rectification manager numbers the reference (right) lens 0 and the
  // left lens 1; lens is the context's lens index.
  void mapLensToRectifier(int lens, int rectifier) { m_lensToRectifier[lens] = rectifier; }
  std::shared_ptr<Rectifier> getLensRectifier(int lens) const;

  // Builds the tables ahead of the frames.
  SteloxError prepareRectificationData(Frame frame, int rows, int cols, int sourceRows, int sourceCols);
  SteloxError rectify(Frame frame, const SteloxMonoStereoPair& pair);
  SteloxError colorRectify(Frame frame, const SteloxColorStereoPair& pair);
  // One colour image of a pair into its lens's rectified colour image;
  // SteloxErrorNotSingleOrSideBySide unless its rows hold 4 or 8 bytes per
  // column.
  SteloxError rectifyColorImage(Frame frame, SteloxCamera camera, const SteloxColorStereoPair& pair,
                                SteloxColorImage& out);
  // Matches the last rectified (or edge) images; matcher is the OpenCV
  // matcher of the selected algorithm, or null.
  SteloxError stereo(Frame frame, SteloxCameraConfiguration configuration,
                     const std::shared_ptr<cv::StereoMatcher>& matcher);

  const Stelox::PreprocessParameters& getPreprocessParameters() const { return m_preprocessParameters; }
  const Stelox::StereoParameters& getStereoParameters() const { return m_stereoParameters; }

  // Raw (calibrated sensor region) position to output position and back,
  // through the lens's rectifier; lens may be InvalidLensIndex.
  SteloxError rectifyPixel(const ContextGeometry& geometry, int lens, float row, float col, float& rectRow,
                           float& rectCol) const;
  SteloxError unrectifyPixel(const ContextGeometry& geometry, int lens, float rectRow, float rectCol, float& row,
                             float& col) const;

private:
  // The lens's rectifier for a pixel conversion, or the reason there is none.
  SteloxError pixelRectifier(const ContextGeometry& geometry, int lens, std::shared_ptr<Rectifier>& rectifier) const;
  // Checks the pair, takes its geometry and prepares the images of its kind.
  template <typename Pair>
  SteloxError startFrame(Frame frame, const Pair& pair);
  template <typename Pixel, typename Pair>
  SteloxError rectifyPair(Frame frame, const Pair& pair);
  SteloxError buildWarpers(Frame frame);
  template <typename Pixel>
  SteloxError rectifyLens(Frame frame, int lens);
  template <typename Pixel>
  void finishLens(Frame frame, int lens);
  // Checks, geometry and the raw colour view of one camera of a colour pair
  // (everything before its rectification); lens receives the camera's lens.
  SteloxError prepareColourLens(Frame frame, SteloxCamera camera, const SteloxColorStereoPair& pair, int& lens);
  template <typename Pixel, typename Record>
  static void takeRawView(Frame frame, int lens, const Record& image);
  // The two lenses run at once on the stereo engine's workers when they use
  // separate rectifiers and write separate memory.
  bool lensesRunTogether(Frame frame) const;
  // work(lens) for each lens; work is called as SteloxError(int).
  template <typename Work>
  SteloxError forEachLens(bool together, const Work& work);
  void makeEdgeImage(Frame frame, int lens);

  std::shared_ptr<SteloxRectifyMgr> m_rectifyMgr;
  std::shared_ptr<StereoProcessMgr> m_stereoMgr;
  int m_lensToRectifier[kLensCount] = {InvalidLensIndex, InvalidLensIndex};
  Stelox::PreprocessParameters m_preprocessParameters;
  Stelox::StereoParameters m_stereoParameters;
  // Work memory kept between frames so that a frame of the previous size
  // allocates none, one per lens since the lenses may run at once: the whole
  // rectified frame before its window is cut out (region-of-interest mode)
  // and the edge filter's.
  std::vector<unsigned char> m_roiScratch[kLensCount];
  // Views of the region-of-interest scratch, remade every frame without
  // allocating; grey and colour.
  Image<unsigned char> m_roiFrameMono[kLensCount];
  Image<Pixel8x4> m_roiFrameColour[kLensCount];
  EdgeFilterScratch m_edgeScratch[kLensCount];

  template <typename Pixel>
  Image<Pixel>& roiFrame(int lens)
  {
    if constexpr (std::is_same_v<Pixel, Pixel8x4>)
      return m_roiFrameColour[lens];
    else
      return m_roiFrameMono[lens];
  }
};

#endif

// Turns one stereo frame into a view context's display bitmaps: unpacks the
// camera's interleaved frame, converts and packs the camera images,
// rectifies, makes edge images, runs stereo and has the DisparityProcessor
// colour disparity and depth. Carries out save requests.
//
// Threads: RetrieveFrame, UpdateBitmapList, ProcessRawFrame, ProcessStereo
// and SetSaveRequest run on the frame-processing thread; the setters run on
// the GUI thread. Locks (both non-recursive): the context lock guards the
// StereoData, the display lock the DisparityProcessor and its tables. Order:
// context lock before display lock; a bitmap's own lock is taken alone or
// inside the context lock, never the other way round. Only the work some
// feed, the 3D view or a pending save needs is done.
#ifndef STELOXDEMO_FRAMEMANAGER_H
#define STELOXDEMO_FRAMEMANAGER_H

#include "DisparityProcessor.h"
#include "DisplayBitmap.h"
#include "SteloxDemoTypes.h"
#include "UserPreferences.h"

#include "Vantix2.h"
#include "stelox.h"

#include <QImage>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>

#include <atomic>

namespace SteloxDemo {

class PointCloudData;
class StereoCamera;
class StereoData;

class FrameManager : public QObject {
  Q_OBJECT

public:
  FrameManager(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud, PixelInfo_t& hovered,
               PixelInfo_t& second, CentreOfRotation_t& clicked, QObject* parent = nullptr);

  // Blocks for the camera's next frame and unpacks it into per-camera
  // images; `retrieval` is the SDK's answer to the retrieval itself (the
  // camera's state), the result whether the frame is ready to process.
  bool RetrieveFrame(StereoCamera& camera, Vantix2::Error& retrieval);
  void UpdateBitmapList(const QSet<BitmapIdentificator_t>& requested);
  // Converts and packs the camera images into the raw bitmaps that are
  // requested (all of them with saveRaw or a PNG save), saves the raw images
  // of a saving frame, and makes the grey images for stereo.
  bool ProcessRawFrame(bool saveRaw);
  // Rectification, edges, stereo and colouring, as far as requested; `force`
  // computes everything (offline processing).
  bool ProcessStereo(bool force);
  void SetSaveRequest(const FileDefinition_t& request);
  // The lens images of the retrieved frame exactly as the camera sent them
  // (one byte per lens and pixel), side by side, right lens first (centre,
  // then left, for three lenses): what a recording keeps, so that a replay
  // camera sends the same frames again. Not the grey images made for stereo:
  // unpacking a 16-bit frame scales each word, which mixes in the other
  // lens's byte. False when there is no frame.
  bool LensSideBySide(QImage& picture) const;
  // The files of the last saving frame that could not be written (and
  // forgets them).
  QStringList TakeFailedSaves();
  // Reads a side-by-side picture of two or three 4:3 images (right camera
  // first) as the current frame; the size of one camera image, (0, 0) when
  // the picture cannot be read or split.
  Resolution_t LoadFromFile(const QString& path);

  // Setters for the GUI thread, each under the locks it needs. Settings
  // travel as whole records (UpdateParameters).
  void UpdateParameters(const UserPreferences& p);
  void SetThreeD(bool on) { m_threeD = on; }
  // The library's error; on success the depth table follows the new focal length.
  SteloxError UpdateResolution(Resolution_t resolution);

  bool IsColour() const { return m_colour; }
  bool HasThreeImages() const { return m_threeImages; }
  QReadWriteLock& ContextLock() { return m_contextLock; }
  QReadWriteLock& DisplayLock() { return m_displayLock; }
  // The camera's count of the last retrieved frame (frames since its capture started).
  std::uint32_t LastFrameCount() const { return m_timeStamp.frameCount; }
  // For tests and benchmarks: the number of stereo runs so far.
  unsigned StereoRuns() const { return m_stereoRuns; }

private:
  bool Requested(BitmapIdentificator_t bitmap) const { return m_requested.contains(bitmap); }
  bool SavesAsPng() const;
  QString SavePath(const char* suffix) const;
  void SaveBitmap(BitmapIdentificator_t bitmap, const char* suffix);
  void SaveCameraImage(Vantix2::Image& image, const char* suffix);
  // Notes a file of the saving frame that could not be written.
  void Saved(bool written, const QString& path);
  void CameraImageToBitmap(const Vantix2::Image& image, BitmapIdentificator_t bitmap);

  Vantix2::Image m_frame;
  Vantix2::Image m_right, m_centre, m_left;           // unpacked per lens
  Vantix2::Image m_rgbRight, m_rgbCentre, m_rgbLeft;  // 8-bit red, green, blue
  Vantix2::Image m_packed;                            // side by side, red, green, blue
  Vantix2::Image m_greyRight, m_greyCentre, m_greyLeft;
  Vantix2::Image m_spare;                  // grey side-by-side for PGM saves
  Vantix2::Image m_bgruRight, m_bgruLeft;  // colour rectification input
  DisplayBitmaps& m_bitmaps;
  PointCloudData& m_pointCloud;
  SteloxMonoStereoPair m_pair{};
  StereoData& m_data;
  DisparityProcessor m_processor;
  std::atomic<bool> m_colourActive{true};
  std::atomic<bool> m_threeD{false};
  QSet<BitmapIdentificator_t> m_requested;
  bool m_save = false;
  FileDefinition_t m_saveRequest;
  Vantix2::TimeStamp m_timeStamp;
  bool m_threeImages = false;
  bool m_rightLensFirst = true;  // byte order of the last 16-bit frame
  bool m_colour = false;
  QStringList m_failedSaves;  // processing thread
  unsigned m_stereoRuns = 0;
  QReadWriteLock m_contextLock;
  QReadWriteLock m_displayLock;
};

}  // namespace SteloxDemo

#endif

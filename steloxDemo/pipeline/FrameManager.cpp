/*
 * Runs the processing thread's work on one frame in a fixed order. RetrieveFrame or LoadFromFile
 * fills the per-lens images. ProcessRawFrame makes the colour raw bitmaps and the grey images.
 * ProcessStereo rectifies them, makes edge images, runs stereo and colours disparity and distance.
 * Each stage does only what Requested, a pending save or the 3D flag asks for, and it writes each
 * display bitmap under that bitmap's write lock. A request from SetSaveRequest stays pending in
 * m_save until a ProcessStereo call reaches its end, and failed writes collect in m_failedSaves
 * until TakeFailedSaves hands them over.
 */
#include "FrameManager.h"

#include "DemoLogging.h"
#include "PointCloudData.h"
#include "SafeFileWriter.h"
#include "StereoCamera.h"
#include "StereoData.h"
#include "Vx2Stelox.h"

#include <QDateTime>
#include <QImage>
#include <QReadLocker>
#include <QWriteLocker>

#include <cstring>

namespace SteloxDemo {

namespace {

// Every conversion of a camera image: bilinear colour processing on the
// source, then the conversion itself.
bool Convert(Vantix2::Image& source, Vantix2::PixelFormat format, Vantix2::Image& destination)
{
  // Bilinear processing is set on the source before every conversion, so the source's own setting
  // changes as a side effect. The conversion runs only if that call succeeded, and either failure
  // gives false.
  return source.SetColorProcessing(Vantix2::ColorProcessing::Bilinear) == Vantix2::ErrorCode::Ok &&
         source.Convert(format, &destination) == Vantix2::ErrorCode::Ok;
}

// Hands the grey camera image to the library as data pointer, rows, cols and stride, in that
// order, each narrowed to int.
SteloxImage GreyImage(Vantix2::Image& image)
{
  SteloxImage wrapped{};
  steloxLoadImageFromBuffer(image.GetData(), static_cast<int>(image.GetRows()), static_cast<int>(image.GetCols()),
                            static_cast<int>(image.GetStride()), &wrapped);
  return wrapped;
}

}  // namespace

// hovered, second and clicked belong to the owner (FrameProcessor keeps them). They are passed on
// to the DisparityProcessor, which fills them while colouring.
FrameManager::FrameManager(StereoData& data, DisplayBitmaps& bitmaps, PointCloudData& pointCloud, PixelInfo_t& hovered,
                           PixelInfo_t& second, CentreOfRotation_t& clicked, QObject* parent)
    : QObject(parent),
      m_bitmaps(bitmaps),
      m_pointCloud(pointCloud),
      m_data(data),
      m_processor(0, 240, data, hovered, second, clicked)
{}

bool FrameManager::RetrieveFrame(StereoCamera& camera, Vantix2::Error& retrieval)
{
  // A failed retrieval is the camera's state, which the grabbing loop
  // reports once per change: nothing is logged here.
  retrieval = camera.RetrieveBuffer(&m_frame);
  if (retrieval != Vantix2::ErrorCode::Ok)
    return false;
  // The time stamp is stored before the byte-order check, so LastFrameCount follows every
  // retrieved frame even when unpacking then fails.
  m_timeStamp = m_frame.GetTimeStamp();

  bool rightLensFirst = true;
  // The byte order is asked for on every frame and kept both on the camera and here, where
  // LensSideBySide picks its byte by it.
  if (Vx2Stelox::getStereoByteOrder(camera, rightLensFirst) != Vx2Stelox::ERRORTYPE_OK)
    return false;
  camera.rightLensFirst = rightLensFirst;
  m_rightLensFirst = rightLensFirst;
  {
    // Read under the context lock because UpdateResolution changes the resolution from the GUI
    // thread.
    QReadLocker context(&m_contextLock);
    camera.processingResolution = m_data.Resolution();
  }
  camera.stride = m_frame.GetStride();

  Vx2Stelox::ErrorType unpacked;
  switch (m_frame.GetPixelFormat()) {
  case Vantix2::PixelFormatRaw16:
  case Vantix2::PixelFormatMono16:
    // Raw16 counts as colour and Mono16 as grey. A 16-bit frame carries two lenses, so m_centre is
    // not touched.
    unpacked = Vx2Stelox::unpackUnprocessedRawOrMono16Image(m_frame, rightLensFirst, m_right, m_left);
    m_threeImages = false;
    m_colour = m_frame.GetPixelFormat() != Vantix2::PixelFormatMono16;
    break;
  case Vantix2::PixelFormatRgb8:
  case Vantix2::PixelFormatRgbu8:
  case Vantix2::PixelFormatBgru8:
  case Vantix2::PixelFormatBgr8:
    // The 8-bit colour formats carry three lenses, unpacked into right, centre and left.
    unpacked = Vx2Stelox::unpackUnprocessedRgbImage(m_frame, m_right, m_centre, m_left);
    m_threeImages = true;
    m_colour = true;
    break;
  default:
    // Any other pixel format is refused without a warning, and the lens flags keep the previous
    // frame's values.
    return false;
  }
  if (unpacked != Vx2Stelox::ERRORTYPE_OK) {
    qCWarning(logPipeline) << "Unpacking raw data failed, leaving frame bitmaps as they are.";
    return false;
  }
  return true;
}

void FrameManager::UpdateBitmapList(const QSet<BitmapIdentificator_t>& requested)
{
  m_requested = requested;
}

void FrameManager::SetSaveRequest(const FileDefinition_t& request)
{
  m_save = true;
  m_saveRequest = request;
}

bool FrameManager::SavesAsPng() const
{
  return m_save && m_saveRequest.extension == PNG_FORMAT.extension;
}

QString FrameManager::SavePath(const char* suffix) const
{
  return m_saveRequest.name + suffix + m_saveRequest.extension;
}

void FrameManager::Saved(bool written, const QString& path)
{
  if (!written)
    m_failedSaves.append(path);
}

QStringList FrameManager::TakeFailedSaves()
{
  QStringList failed;
  // The swap hands over every collected path once and leaves the member empty for the next saving
  // frame.
  failed.swap(m_failedSaves);
  return failed;
}

void FrameManager::SaveBitmap(BitmapIdentificator_t bitmap, const char* suffix)
{
  // The read lock keeps the image, and the buffer it views, unchanged during the write. A null
  // image makes the write fail, so its path lands in the failed saves.
  QReadLocker locker(&m_bitmaps[bitmap].lock);
  const QImage& image = m_bitmaps[bitmap].image;
  const QString path = SavePath(suffix);
  Saved(WriteFileSafely(
            path,
            [&](const char* temporary) { return !image.isNull() && image.save(QString::fromLocal8Bit(temporary)); }),
        path);
}

void FrameManager::SaveCameraImage(Vantix2::Image& image, const char* suffix)
{
  Vantix2::PortableImageOption option;
  option.binaryFile = 1;
  // Binary PNM: a PPM extension writes colour, and every other extension takes the PGM branch.
  const bool ppm = m_saveRequest.extension == PPM_FORMAT.extension;
  const QString path = SavePath(suffix);
  Saved(WriteFileSafely(path,
                        [&](const char* temporary) {
                          const Vantix2::Error error =
                              ppm ? image.SaveAsPpm(temporary, &option) : image.SaveAsPgm(temporary, &option);
                          return error == Vantix2::ErrorCode::Ok;
                        }),
        path);
}

bool FrameManager::LensSideBySide(QImage& picture) const
{
  const int rows = static_cast<int>(m_frame.GetRows());
  const int cols = static_cast<int>(m_frame.GetCols());
  const int count = m_threeImages ? 3 : 2;
  // A frame with no rows or cols, such as before the first retrieval, leaves picture untouched.
  if (rows == 0 || cols == 0)
    return false;
  // The picture is reallocated only when its size or format differs, so the same QImage passed
  // every frame keeps its memory. Example: two lenses of 640 by 480 give a 1280 by 480 grey
  // picture.
  if (picture.width() != count * cols || picture.height() != rows || picture.format() != QImage::Format_Grayscale8)
    picture = QImage(count * cols, rows, QImage::Format_Grayscale8);
  if (m_threeImages) {
    // The three-lens unpacking takes each lens's byte as it is.
    const Vantix2::Image* lenses[3] = {&m_right, &m_centre, &m_left};
    for (int i = 0; i < count; ++i) {
      // Each lens must match the frame's size and hold 8 bits per pixel. On a mismatch the method
      // returns false with the picture partly filled.
      if (static_cast<int>(lenses[i]->GetRows()) != rows || static_cast<int>(lenses[i]->GetCols()) != cols ||
          lenses[i]->GetBitsPerPixel() != 8)
        return false;
      for (int row = 0; row < rows; ++row)
        std::memcpy(picture.scanLine(row) + i * cols,
                    lenses[i]->GetData() + static_cast<std::size_t>(row) * lenses[i]->GetStride(),
                    static_cast<std::size_t>(cols));
    }
    return true;
  }
  // 16-bit frames: byte 0 or 1 of each pixel, as the byte order says.
  const int rightByte = m_rightLensFirst ? 0 : 1;
  for (int row = 0; row < rows; ++row) {
    const unsigned char* words = m_frame.GetData() + static_cast<std::size_t>(row) * m_frame.GetStride();
    uchar* right = picture.scanLine(row);
    uchar* left = right + cols;
    // Example with the right lens first: a pixel word with bytes (a, b) gives right = a and left =
    // b. With the left lens first it gives right = b and left = a.
    for (int col = 0; col < cols; ++col) {
      right[col] = words[2 * col + rightByte];
      left[col] = words[2 * col + 1 - rightByte];
    }
  }
  return true;
}

void FrameManager::CameraImageToBitmap(const Vantix2::Image& image, BitmapIdentificator_t bitmapId)
{
  // The pixels are copied into the bitmap's own buffer and the QImage views that copy, so the
  // display keeps its picture when the camera image's memory holds the next frame.
  DisplayBitmap& bitmap = m_bitmaps[bitmapId];
  const int rows = static_cast<int>(image.GetRows());
  const int cols = static_cast<int>(image.GetCols());
  const int stride = static_cast<int>(image.GetStride());
  QImage::Format format;
  switch (image.GetPixelFormat()) {
  case Vantix2::PixelFormatRgb8:
    format = QImage::Format_RGB888;
    break;
  case Vantix2::PixelFormatRgbu8:
    format = QImage::Format_RGBX8888;
    break;
  // Blue, green, red, fourth byte is Qt's 0xffRRGGBB word on a little-endian machine.
  case Vantix2::PixelFormatBgru8:
    format = QImage::Format_RGB32;
    break;
  case Vantix2::PixelFormatMono8:
    format = QImage::Format_Grayscale8;
    break;
  default:
    // Any other format leaves the bitmap as it is.
    return;
  }
  // Buffer and image are replaced together under the write lock, so a reader never sees an image
  // over a resized buffer.
  QWriteLocker locker(&bitmap.lock);
  bitmap.buffer.resize(rows * stride);
  std::memcpy(bitmap.buffer.data(), image.GetData(), static_cast<std::size_t>(rows) * stride);
  bitmap.image = QImage(reinterpret_cast<const uchar*>(bitmap.buffer.constData()), cols, rows, stride, format);
}

bool FrameManager::ProcessRawFrame(bool saveRaw)
{
  // allRaw is set because a PNG save reads the raw display bitmaps, so all of them must be fresh.
  // A PPM or PGM save writes the camera images directly. Example: with no save and only RAW_LEFT
  // requested, only wantLeft is true, so only the left image is converted and only RAW_LEFT is
  // refreshed.
  const bool allRaw = saveRaw || SavesAsPng();
  const bool saveCameraImages = m_save && !SavesAsPng();
  const bool wantSideBySide = allRaw || saveCameraImages || Requested(RAW_SIDE_BY_SIDE);
  const bool wantRight = wantSideBySide || Requested(RAW_RIGHT);
  const bool wantLeft = wantSideBySide || Requested(RAW_LEFT);
  // The centre picture exists only for three-lens frames, and it is made only together with the
  // side-by-side picture.
  const bool wantCentre = m_threeImages && wantSideBySide;

  // Colour conversions only for the raw pictures some feed or save needs.
  if ((wantRight && !Convert(m_right, Vantix2::PixelFormatRgb8, m_rgbRight)) ||
      (wantLeft && !Convert(m_left, Vantix2::PixelFormatRgb8, m_rgbLeft)) ||
      (wantCentre && !Convert(m_centre, Vantix2::PixelFormatRgb8, m_rgbCentre))) {
    qCWarning(logPipeline) << "Colour conversion failed, leaving frame bitmaps as they are.";
    return false;
  }
  if (wantSideBySide) {
    const Vx2Stelox::ErrorType packed =
        m_threeImages ? Vx2Stelox::packThreeSideBySideRgbImage(m_rgbRight, m_rgbCentre, m_rgbLeft, m_packed)
                      : Vx2Stelox::packTwoSideBySideRgbImage(m_rgbRight, m_rgbLeft, m_packed);
    if (packed != Vx2Stelox::ERRORTYPE_OK) {
      qCWarning(logPipeline) << "Side-by-Side packing failed, leaving frame bitmaps as they are.";
      return false;
    }
  }
  if (allRaw || Requested(RAW_SIDE_BY_SIDE))
    CameraImageToBitmap(m_packed, RAW_SIDE_BY_SIDE);
  if (allRaw || Requested(RAW_LEFT))
    CameraImageToBitmap(m_rgbLeft, RAW_LEFT);
  if (allRaw || Requested(RAW_RIGHT))
    CameraImageToBitmap(m_rgbRight, RAW_RIGHT);
  // RAW_CENTRE is refreshed only through wantCentre, never by its own request.
  if (wantCentre)
    CameraImageToBitmap(m_rgbCentre, RAW_CENTRE);

  // Grey images for stereo.
  if (!Convert(m_right, Vantix2::PixelFormatMono8, m_greyRight) ||
      !Convert(m_left, Vantix2::PixelFormatMono8, m_greyLeft)) {
    qCWarning(logPipeline) << "Colour conversion failed, leaving frame bitmaps as they are.";
    return false;
  }

  // A PNG save writes the display bitmaps refreshed just above. The raw centre picture is not
  // saved.
  if (SavesAsPng()) {
    SaveBitmap(RAW_SIDE_BY_SIDE, SUFFIX_RAW_SIDE_BY_SIDE);
    SaveBitmap(RAW_LEFT, SUFFIX_RAW_LEFT);
    SaveBitmap(RAW_RIGHT, SUFFIX_RAW_RIGHT);
  } else if (saveCameraImages) {
    if (m_saveRequest.extension == PPM_FORMAT.extension) {
      SaveCameraImage(m_packed, SUFFIX_RAW_SIDE_BY_SIDE);
      SaveCameraImage(m_rgbLeft, SUFFIX_RAW_LEFT);
      SaveCameraImage(m_rgbRight, SUFFIX_RAW_RIGHT);
    } else {
      // A greymap holds grey pixels: the side-by-side picture is made grey first.
      if (Convert(m_packed, Vantix2::PixelFormatMono8, m_spare))
        SaveCameraImage(m_spare, SUFFIX_RAW_SIDE_BY_SIDE);
      SaveCameraImage(m_greyLeft, SUFFIX_RAW_LEFT);
      SaveCameraImage(m_greyRight, SUFFIX_RAW_RIGHT);
    }
  }
  // m_save is left set here, and ProcessStereo clears it.
  return true;
}

bool FrameManager::ProcessStereo(bool force)
{
  // m_save and m_threeD are read once, so the whole frame works with one value even if the GUI
  // thread switches 3D meanwhile.
  const bool saving = m_save;
  const bool all = force || saving;
  const bool threeD = m_threeD;
  // Held to the end of the method. The bitmap locks and the display lock are taken inside it, in
  // the order the header sets.
  QWriteLocker context(&m_contextLock);

  SteloxImage right = GreyImage(m_greyRight);
  SteloxImage left = GreyImage(m_greyLeft);
  // A failed rectification returns before any bitmap is touched, and the save stays pending.
  if (m_data.RectifyMono(left, right, m_pair) != SteloxErrorOk) {
    qCWarning(logPipeline) << "Frame rectification failed.";
    return false;
  }

  // The 3D view also needs the right rectified image, so it is made whenever 3D is on.
  const bool rectifiedRight = Requested(RECTIFIED_RIGHT) || all || threeD;
  const bool rectifiedLeft = Requested(RECTIFIED_LEFT) || all;
  if (rectifiedRight || rectifiedLeft) {
    if (m_colour) {
      SteloxColorStereoPair colourPair{};
      SteloxColorImage colourRight{}, colourLeft{};
      if (Convert(m_right, Vantix2::PixelFormatBgru8, m_bgruRight) &&
          Convert(m_left, Vantix2::PixelFormatBgru8, m_bgruLeft)) {
        colourRight = {static_cast<int32_t>(m_bgruRight.GetRows()), static_cast<int32_t>(m_bgruRight.GetCols()),
                       static_cast<int32_t>(m_bgruRight.GetStride()),
                       reinterpret_cast<SteloxColorPixel*>(m_bgruRight.GetData())};
        colourLeft = {static_cast<int32_t>(m_bgruLeft.GetRows()), static_cast<int32_t>(m_bgruLeft.GetCols()),
                      static_cast<int32_t>(m_bgruLeft.GetStride()),
                      reinterpret_cast<SteloxColorPixel*>(m_bgruLeft.GetData())};
      }
      // If a BGRU conversion failed, the colour images stay zero-initialised and the library call
      // decides. A failure only logs a warning and leaves both rectified bitmaps as they were.
      if (m_data.BuildColourPair(colourRight, colourLeft, colourPair) == SteloxErrorOk) {
        if (rectifiedRight) {
          QWriteLocker bitmap(&m_bitmaps[RECTIFIED_RIGHT].lock);
          m_data.RectifiedColourToBitmap(colourPair, m_bitmaps[RECTIFIED_RIGHT], SteloxCameraRight);
        }
        if (rectifiedLeft) {
          QWriteLocker bitmap(&m_bitmaps[RECTIFIED_LEFT].lock);
          m_data.RectifiedColourToBitmap(colourPair, m_bitmaps[RECTIFIED_LEFT], SteloxCameraLeft);
        }
      } else {
        qCWarning(logPipeline) << "Colour conversion failed, leaving frame bitmaps as they are.";
      }
    } else {
      if (rectifiedRight) {
        QWriteLocker bitmap(&m_bitmaps[RECTIFIED_RIGHT].lock);
        m_data.RectifiedToBitmap(m_bitmaps[RECTIFIED_RIGHT], SteloxCameraRight);
      }
      if (rectifiedLeft) {
        QWriteLocker bitmap(&m_bitmaps[RECTIFIED_LEFT].lock);
        m_data.RectifiedToBitmap(m_bitmaps[RECTIFIED_LEFT], SteloxCameraLeft);
      }
    }
    if (saving) {
      SaveBitmap(RECTIFIED_LEFT, SUFFIX_RECTIFIED_LEFT);
      SaveBitmap(RECTIFIED_RIGHT, SUFFIX_RECTIFIED_RIGHT);
    }
  }

  if (Requested(EDGE_RIGHT) || all) {
    QWriteLocker bitmap(&m_bitmaps[EDGE_RIGHT].lock);
    m_data.EdgeToBitmap(m_bitmaps[EDGE_RIGHT], SteloxCameraRight);
  }
  if (Requested(EDGE_LEFT) || all) {
    QWriteLocker bitmap(&m_bitmaps[EDGE_LEFT].lock);
    m_data.EdgeToBitmap(m_bitmaps[EDGE_LEFT], SteloxCameraLeft);
  }
  if (saving) {
    SaveBitmap(EDGE_LEFT, SUFFIX_EDGE_LEFT);
    SaveBitmap(EDGE_RIGHT, SUFFIX_EDGE_RIGHT);
  }

  // Stereo runs when disparity, distance, the 3D view, a save or force needs it. A library failure
  // returns false and keeps the save pending.
  if (all || Requested(DISPARITY) || Requested(DISTANCE) || threeD) {
    if (m_data.Stereo() != SteloxErrorOk)
      return false;
    ++m_stereoRuns;
    bool coloured = true;
    {
      // Read-locked against the GUI thread, which takes this lock for writing to change the
      // processor's range, validation colours and scheme.
      QReadLocker display(&m_displayLock);
      const bool colourDisparity = all || Requested(DISPARITY) || threeD;
      // The raw disparity of a saving frame is written once, with the
      // disparity picture (which every saving frame makes).
      if (Requested(DISTANCE))
        coloured = m_processor.Colour(m_bitmaps[DISTANCE], true, saving && !colourDisparity, m_saveRequest,
                                      m_colourActive, true);
      if (colourDisparity)
        coloured = m_processor.Colour(m_bitmaps[DISPARITY], false, saving, m_saveRequest, m_colourActive, true);
      const QString unwritten = m_processor.TakeUnwrittenFile();
      if (!unwritten.isEmpty())
        m_failedSaves.append(unwritten);
    }
    if (threeD) {
      // The point cloud is updated under its own mutex after stereo, still inside the context
      // lock.
      QMutexLocker points(&m_pointCloud.mutex);
      m_pointCloud.Update();
    }
    // Only the last colouring call's result counts here, and it is checked after the point cloud
    // update.
    if (!coloured)
      return false;
  }
  // Only a frame that gets this far ends a pending save.
  m_save = false;
  return true;
}

void FrameManager::UpdateParameters(const UserPreferences& p)
{
  QWriteLocker context(&m_contextLock);
  // Any algorithm other than correlation uses the OpenCV range, where max is min plus the count.
  // Example: 16 and 64 give 16 to 80.
  const bool openCV = p.stereoAlgorithm != SteloxStereoAlgorithmCorrelation;
  const unsigned min = openCV ? static_cast<unsigned>(p.ocvMinDisparity) : p.minDisparity;
  const unsigned max = openCV ? static_cast<unsigned>(p.ocvMinDisparity + p.ocvNumDisparities) : p.maxDisparity;
  // Besides the tool box's refresh flag, a range or scheme that differs from
  // the colouring's (a newly activated sub-window's record) is applied too,
  // so that the colours always span the range the matcher uses.
  const bool refresh = p.refresh || min != m_processor.MinDisparity() || max != m_processor.MaxDisparity() ||
                       p.colourScheme != m_processor.Table().ColourScheme() ||
                       p.nearToFar != m_processor.Table().NearToFar();
  if (refresh) {
    {
      QWriteLocker display(&m_displayLock);
      m_processor.UpdateDisparityRange(min, max);
      if (openCV) {
        m_processor.SetValidationColour(VALIDATION_BACKFORTH, p.validationColours[VALIDATION_BACKFORTH]);
        m_processor.SetValidationColour(VALIDATION_SURFACE, p.validationColours[VALIDATION_SURFACE]);
        m_processor.SetValidationColour(VALIDATION_TEXTURE, p.validationColours[VALIDATION_TEXTURE]);
      }
    }
    // m_colourActive is atomic and needs no lock, and the display lock is taken again for the
    // scheme alone.
    m_colourActive = p.colourActive;
    QWriteLocker display(&m_displayLock);
    m_processor.SetColourScheme(p.colourScheme, p.nearToFar);
  } else {
    m_colourActive = p.colourActive;
  }
  // The library settings change last, still under the context write lock held since the start.
  m_data.UpdateParameters(p);
}

SteloxError FrameManager::UpdateResolution(Resolution_t resolution)
{
  SteloxError error;
  {
    QWriteLocker context(&m_contextLock);
    error = m_data.SetResolution(resolution);
  }
  if (error == SteloxErrorOk) {
    // The display lock is taken with the context lock read-locked, keeping the
    // context-before-display order. The depth table is refreshed only after a successful change.
    QReadLocker context(&m_contextLock);
    QWriteLocker display(&m_displayLock);
    m_processor.RefreshFocalLength();
  }
  return error;
}

Resolution_t FrameManager::LoadFromFile(const QString& path)
{
  QImage picture(path);
  // An unreadable file returns the empty resolution with no member changed.
  if (picture.isNull())
    return {};
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Wall-clock time: 1234567 ms gives 1234 seconds and 567000 microseconds.
  m_timeStamp.seconds = now / 1000;
  m_timeStamp.microSeconds = static_cast<std::uint32_t>(now % 1000) * 1000;
  // Decided before the conversion to RGB888, which would turn even a grey picture into a colour
  // format.
  m_colour = !picture.allGray();
  picture = picture.convertToFormat(QImage::Format_RGB888);

  const int width = picture.width();
  const int height = picture.height();
  int count = 0;
  // The split comes from the 4:3 ratio with integer division. Width 1280 and height 480 give 640 *
  // 0.75 = 480, so two images. Width 1920 fails the two-image test (720) and passes the
  // three-image one (640 * 0.75 = 480).
  if (qRound(width / 2 * 0.75) == height)
    count = 2;
  else if (qRound(width / 3 * 0.75) == height)
    count = 3;
  if (count == 0)
    return {};
  const int cols = width / count;
  // Right camera first; the middle camera between, the left camera last.
  Vantix2::Image* targets[3] = {&m_right, count == 3 ? &m_centre : &m_left, &m_left};
  for (int i = 0; i < count; ++i) {
    // copy gives each part its own pixels, and DeepCopy copies them into the lens image before
    // part goes away at the end of the iteration.
    const QImage part = picture.copy(i * cols, 0, cols, height);
    Vantix2::Image view(static_cast<unsigned>(height), static_cast<unsigned>(cols),
                        static_cast<unsigned>(part.bytesPerLine()), const_cast<uchar*>(part.constBits()),
                        static_cast<unsigned>(part.sizeInBytes()), Vantix2::PixelFormatRgb8);
    // A failed copy returns early, with earlier lens images already replaced and m_threeImages
    // unchanged.
    if (targets[i]->DeepCopy(&view) != Vantix2::ErrorCode::Ok)
      return {};
  }
  m_threeImages = count == 3;
  return {static_cast<std::uint32_t>(cols), static_cast<std::uint32_t>(height)};
}

}  // namespace SteloxDemo

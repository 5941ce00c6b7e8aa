// The bridge between the Vantix2 SDK and libstelox: model recognition,
// stereo mode, calibration text from camera memory, and the splitting and
// packing of stereo images.

#include "Vx2Stelox.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ImagePrimitives.h"

namespace Vx2Stelox {

namespace {

using Vantix2::ErrorCode;

// Register offsets used with ReadRegister and WriteRegister below; the calibration pair gives the
// text's length and a location from which getCalibrationText derives the base address.
constexpr unsigned kRegisterStereoMode = 0x0884;
constexpr unsigned kRegisterByteOrder = 0x1048;
constexpr unsigned kRegisterCalibrationLocation = 0x1FF8;
constexpr unsigned kRegisterCalibrationLength = 0x1FFC;
constexpr unsigned kDefaultCalibrationAddress = 0x2000;
// Quadlets per block read, and tries per block.
constexpr unsigned kQuadletsPerRead = 14;
// readConfig tries each block read up to this many times before it gives up with
// ERRORTYPE_READ_FAILED.
constexpr int kReadTries = 10;
// A calibration text is some tens of kilobytes; a length register beyond
// this is taken as a failed read rather than allocated.
constexpr unsigned kMaxCalibrationLength = 16u << 20;

// Matches the text anywhere in the model name, so "GM2" also matches a longer name that contains
// it; readInfo has already terminated the name.
bool modelContains(const Vantix2::CameraInfo& info, const char* text)
{
  return std::strstr(info.modelName, text) != nullptr;
}

// Reads the camera information; on failure prints the SDK's trace.
bool readInfo(const Vantix2::Camera& camera, Vantix2::CameraInfo& info)
{
  const Vantix2::Error error = camera.GetCameraInfo(&info);
  if (error != ErrorCode::Ok) {
    error.PrintErrorTrace();
    return false;
  }
  // Forces a terminator in the last byte, so the strstr in modelContains cannot run past the array
  // even when the SDK fills it completely.
  info.modelName[sizeof info.modelName - 1] = '\0';
  return true;
}

// These two tests set the byte step of a pixel (3 or 4), which the unpack and pack paths use to
// turn columns into bytes.
bool isThreeByte(Vantix2::PixelFormat f)
{
  return f == Vantix2::PixelFormatRgb8 || f == Vantix2::PixelFormatBgr8;
}
bool isFourByte(Vantix2::PixelFormat f)
{
  return f == Vantix2::PixelFormatRgbu8 || f == Vantix2::PixelFormatBgru8;
}

// Outputs of the unpack functions: 8-bit, Bayer when the source has a tile.
Vantix2::PixelFormat unpackedFormat(const Vantix2::Image& source)
{
  // A source with a Bayer tile keeps the tile and yields Raw8; any other source yields Mono8.
  return source.GetBayerTileFormat() != Vantix2::BayerTileFormat::None ? Vantix2::PixelFormatRaw8
                                                                       : Vantix2::PixelFormatMono8;
}

// Gives every output the source's rows and columns, with a stride equal to the column count
// because each output pixel is one byte; an output that is the source is refused, since resizing
// it would change the image the caller then reads.
ErrorType dimensionOutputs(const Vantix2::Image& source, std::initializer_list<Vantix2::Image*> outputs)
{
  for (Vantix2::Image* out : outputs) {
    if (out == &source)
      return ERRORTYPE_SET_DIMENSIONS_FAILED;
    const Vantix2::Error error = out->SetDimensions(source.GetRows(), source.GetCols(), source.GetCols(),
                                                    unpackedFormat(source), source.GetBayerTileFormat());
    if (error != ErrorCode::Ok)
      return ERRORTYPE_SET_DIMENSIONS_FAILED;
  }
  return ERRORTYPE_OK;
}

// True when the image's buffer holds `rows` rows of `rowBytes` bytes at its
// stride.
bool holds(const Vantix2::Image& image, unsigned rows, std::size_t rowBytes)
{
  // The last row need not reach a full stride, only rowBytes. Example: 2 rows of 8 bytes at stride
  // 10 need 10 + 8 = 18 bytes of data; zero rows or a null buffer count as not holding.
  if (!image.GetData() || rows == 0 || image.GetStride() < rowBytes)
    return false;
  return (std::size_t(rows) - 1) * image.GetStride() + rowBytes <= image.GetDataSize();
}

// Copies a rows x rowBytes region of `source` to `output` at byte column
// `column`; false when either image lacks the room.
bool copyRegion(const Vantix2::Image& source, unsigned rows, std::size_t rowBytes, Vantix2::Image& output,
                std::size_t column)
{
  // The output needs room for column + rowBytes per row, so the region lands at its byte offset
  // without writing past the row.
  if (!holds(source, rows, rowBytes) || !holds(output, rows, column + rowBytes) || output.GetRows() < rows)
    return false;
  // primitives() picks the fastest set once, so every row copy after this is bit-identical
  // whichever set runs.
  const Vx2SteloxPrimitives::PrimitiveSet& p = Vx2SteloxPrimitives::primitives();
  for (unsigned r = 0; r < rows; ++r)
    p.copyRow(source.GetData() + std::size_t(r) * source.GetStride(),
              output.GetData() + std::size_t(r) * output.GetStride() + column, rowBytes);
  return true;
}

}  // namespace

// The return value is true on failure, and isModel is then left unchanged; a GM2 needs both
// "Gemlo" and "GM2" in its model name.
bool isGM2(const Vantix2::Camera& camera, bool& isModel)
{
  Vantix2::CameraInfo info;
  if (!readInfo(camera, info))
    return true;
  isModel = modelContains(info, "Gemlo") && modelContains(info, "GM2");
  return false;
}

bool isGMQ3(const Vantix2::Camera& camera, bool& isModel)
{
  Vantix2::CameraInfo info;
  if (!readInfo(camera, info))
    return true;
  // Any "Gemlo" model whose name contains "Q3" counts as three-lens.
  isModel = modelContains(info, "Gemlo") && (modelContains(info, "GMQ3") || modelContains(info, "Q3"));
  return false;
}

// mode is both input and output: a request for 1 on a three-lens model is rewritten to 2 before
// the range check, so the caller sees the mode that was actually set.
ErrorType setStereoMode(Vantix2::Camera& camera, StereoCameraMode& mode)
{
  Vantix2::CameraInfo info;
  if (camera.GetCameraInfo(&info) != ErrorCode::Ok)
    return ERRORTYPE_READ_FAILED;

  Vantix2::CustomModeInfo modeInfo;
  // Only custom mode 3 is queried and configured; an unsupported mode 3 stops the switch before
  // mode is touched.
  modeInfo.mode = 3;
  bool supported = false;
  Vantix2::Error error = camera.GetFormat7Info(&modeInfo, &supported);
  if (error != ErrorCode::Ok) {
    error.PrintErrorTrace();
    return ERRORTYPE_CUSTOM_MODE_INFO_FAILED;
  }
  if (!supported)
    return ERRORTYPE_CUSTOM_MODE_INFO_FAILED;

  // The mode and the model are checked only after the custom-mode queries succeed, so an invalid
  // mode can still return a custom-mode error first.
  if (mode == 1) {
    bool threeLens = false;
    if (isGMQ3(camera, threeLens))
      return ERRORTYPE_READ_FAILED;
    if (threeLens)
      mode = 2;
  }
  if (mode < 1 || mode > 3)
    return ERRORTYPE_INVALID_STEREO_MODE;

  // Colour cameras get Raw16 and mono cameras Mono16; the mode's bit field must list that format.
  const Vantix2::PixelFormat format = info.isColorCamera ? Vantix2::PixelFormatRaw16 : Vantix2::PixelFormatMono16;
  if ((modeInfo.pixelFormatBitField & format) == 0) {
    std::printf("Format7 pixel format is not valid\n");
    return ERRORTYPE_CUSTOM_MODE_SETTINGS_FAILED;
  }
  Vantix2::CustomModeSettings settings;
  settings.mode = 3;
  settings.offsetX = 0;
  settings.offsetY = 0;
  // The settings cover the whole sensor from offset 0,0 at the mode's largest size.
  settings.width = modeInfo.maxWidth;
  settings.height = modeInfo.maxHeight;
  settings.pixelFormat = format;
  bool valid = false;
  Vantix2::PacketInfo packet;
  error = camera.ValidateFormat7Settings(&settings, &valid, &packet);
  if (error != ErrorCode::Ok) {
    error.PrintErrorTrace();
    return ERRORTYPE_CUSTOM_MODE_SETTINGS_FAILED;
  }
  if (!valid) {
    std::printf("Format7 settings are not valid\n");
    return ERRORTYPE_CUSTOM_MODE_SETTINGS_FAILED;
  }
  // Failures of these writes do not stop the switch.
  camera.WriteRegister(kRegisterByteOrder, 0, false);
  // Only mode 2 writes 1 here; modes 1 and 3 write 0.
  camera.WriteRegister(kRegisterStereoMode, mode == 2 ? 1 : 0, false);
  // Uses the packet size that validation recommended, so ValidateFormat7Settings must run first.
  error = camera.SetFormat7Configuration(&settings, packet.recommendedBytesPerPacket);
  if (error != ErrorCode::Ok) {
    error.PrintErrorTrace();
    return ERRORTYPE_CUSTOM_MODE_SETTINGS_FAILED;
  }
  return ERRORTYPE_OK;
}

// length counts the terminator; the loop reads whole quadlets only, so at most length bytes are
// written. Example: length 11 gives k = 2, p = 8, a terminator at buffer[8] and readLength 9.
ErrorType readConfig(Vantix2::Camera& camera, unsigned baseAddress, unsigned char* buffer, unsigned length,
                     unsigned* readLength)
{
  if (!buffer || !readLength)
    return ERRORTYPE_READ_FAILED;
  // Too short for one quadlet plus a terminator: an empty string of length 1 is returned.
  if (length <= 4) {
    buffer[0] = 0;
    *readLength = 1;
    return ERRORTYPE_OK;
  }
  unsigned p = 0;
  while (p + 4 < length) {
    // Each block is at most kQuadletsPerRead quadlets and never more than fit before length.
    const unsigned k = std::min(kQuadletsPerRead, (length - p) / 4);
    unsigned quadlets[kQuadletsPerRead];
    bool read = false;
    for (int attempt = 0; attempt < kReadTries && !read; ++attempt) {
      // Yields the thread before each try, the first one included.
      std::this_thread::sleep_for(std::chrono::milliseconds(0));
      read = camera.ReadRegisterBlock(0xFFFF, baseAddress + p, quadlets, k) == ErrorCode::Ok;
    }
    if (!read)
      return ERRORTYPE_READ_FAILED;
    // Big-endian quadlets to bytes in memory order.
    for (unsigned i = 0; i < k; ++i) {
      const unsigned q = quadlets[i];
      buffer[p + 4 * i] = static_cast<unsigned char>(q >> 24);
      buffer[p + 4 * i + 1] = static_cast<unsigned char>(q >> 16);
      buffer[p + 4 * i + 2] = static_cast<unsigned char>(q >> 8);
      buffer[p + 4 * i + 3] = static_cast<unsigned char>(q);
    }
    p += 4 * k;
  }
  // readLength includes the terminator, so a second call with this length reads the same number of
  // quadlets.
  buffer[p] = 0;
  *readLength = p + 1;
  return ERRORTYPE_OK;
}

// Bit 0 of the byte-order register decides the order; every other bit is ignored.
ErrorType getStereoByteOrder(Vantix2::Camera& camera, bool& rightLensFirst)
{
  unsigned value = 0;
  if (camera.ReadRegister(kRegisterByteOrder, &value) != ErrorCode::Ok)
    return ERRORTYPE_READ_FAILED;
  // Bit 0 set: the left lens in the first byte.
  rightLensFirst = (value & 1u) == 0;
  return ERRORTYPE_OK;
}

// A serial above 32 bits is refused before it is narrowed to unsigned, so it cannot wrap onto
// another camera.
ErrorType getCalibrationText(unsigned long serialNumber, std::string& calibration)
{
  Vantix2::BusManager bus;
  Vantix2::ZorGuid guid;
  if (serialNumber > 0xFFFFFFFFul || bus.GetCameraFromSerialNumber(unsigned(serialNumber), &guid) != ErrorCode::Ok)
    return ERRORTYPE_NO_CAMERA;
  Vantix2::Camera camera;
  if (camera.Connect(&guid) != ErrorCode::Ok)
    return ERRORTYPE_NO_CAMERA;

  unsigned size = 0;
  if (camera.ReadRegister(kRegisterCalibrationLength, &size) != ErrorCode::Ok)
    return ERRORTYPE_READ_FAILED;
  // A zero length means the camera holds no calibration, which is reported apart from a failed
  // read.
  if (size == 0)
    return ERRORTYPE_NO_CALIBRATION;
  if (size > kMaxCalibrationLength)
    return ERRORTYPE_READ_FAILED;
  unsigned location = 0;
  if (camera.ReadRegister(kRegisterCalibrationLocation, &location) != ErrorCode::Ok)
    return ERRORTYPE_READ_FAILED;
  // 32-bit arithmetic, as the camera computes it.
  const unsigned base = location == 0 ? kDefaultCalibrationAddress : 4u * location - 0x10000000u;

  // The first read finds how much text the camera gives; the second must
  // give the same amount into a buffer of exactly that size.
  unsigned firstLength = 0, secondLength = 0;
  std::vector<unsigned char> text;
  try {
    {
      // The first buffer has 100 spare bytes beyond size + 1, and readConfig writes at most size +
      // 1 of them; the inner scope frees it before text is allocated.
      std::vector<unsigned char> first(std::size_t(size) + 100);
      if (readConfig(camera, base, first.data(), size + 1, &firstLength) != ERRORTYPE_OK)
        return ERRORTYPE_READ_FAILED;
    }
    text.assign(firstLength, 0);
  } catch (const std::bad_alloc&) {
    return ERRORTYPE_READ_FAILED;
  }
  // Example: size 10 gives firstLength 9 on the first read; reading with length 9 again gives 9,
  // so a camera that answers consistently passes the comparison.
  if (readConfig(camera, base, text.data(), firstLength, &secondLength) != ERRORTYPE_OK)
    return ERRORTYPE_READ_FAILED;
  if (firstLength != secondLength)
    return ERRORTYPE_READ_FAILED;
  try {
    // Copies up to the first zero byte, so text after an embedded zero is dropped.
    calibration.assign(reinterpret_cast<const char*>(text.data()));
  } catch (const std::bad_alloc&) {
    return ERRORTYPE_READ_FAILED;
  }
  return ERRORTYPE_OK;
}

// Errors from reading the calibration text pass through unchanged; only a refusal by libstelox
// becomes ERRORTYPE_CONTEXT_FAILED.
ErrorType getContextFromCamera(unsigned long serialNumber, SteloxContext* context)
{
  if (!context)
    return ERRORTYPE_CONTEXT_FAILED;
  std::string text;
  const ErrorType read = getCalibrationText(serialNumber, text);
  if (read != ERRORTYPE_OK)
    return read;
  if (steloxGetDefaultContextFromMemory(context, text.c_str()) != SteloxErrorOk)
    return ERRORTYPE_CONTEXT_FAILED;
  return ERRORTYPE_OK;
}

// Accepts only Raw16 or Mono16 and two distinct outputs, then sizes both outputs as 8-bit images
// of the source's size.
ErrorType setUnprocessedImage16Params(const Vantix2::Image& source, Vantix2::Image& first, Vantix2::Image& second)
{
  const Vantix2::PixelFormat format = source.GetPixelFormat();
  if (format != Vantix2::PixelFormatRaw16 && format != Vantix2::PixelFormatMono16)
    return ERRORTYPE_INVALID_PIXEL_FORMAT;
  if (&first == &second)
    return ERRORTYPE_SET_DIMENSIONS_FAILED;
  return dimensionOutputs(source, {&first, &second});
}

// byteOrder chooses which output gets the even bytes of each 16-bit pixel; each output byte is
// scaled as the high byte of a word, so the two images come from the two byte lanes.
ErrorType unpackUnprocessedRawOrMono16Image(const Vantix2::Image& source, bool byteOrder, Vantix2::Image& first,
                                            Vantix2::Image& second)
{
  const ErrorType set = setUnprocessedImage16Params(source, first, second);
  if (set != ERRORTYPE_OK)
    return set;
  const unsigned rows = source.GetRows(), cols = source.GetCols();
  if (!holds(source, rows, std::size_t(cols) * 2))
    return ERRORTYPE_IMAGE_OPERATION_FAILED;
  // Output rows are indexed with the strides that dimensionOutputs set, and only the source's
  // extent is checked by holds.
  Vantix2::Image& even = byteOrder ? first : second;
  Vantix2::Image& odd = byteOrder ? second : first;
  const Vx2SteloxPrimitives::PrimitiveSet& p = Vx2SteloxPrimitives::primitives();
  for (unsigned r = 0; r < rows; ++r) {
    const unsigned char* row = source.GetData() + std::size_t(r) * source.GetStride();
    unsigned char* evenRow = even.GetData() + std::size_t(r) * even.GetStride();
    unsigned char* oddRow = odd.GetData() + std::size_t(r) * odd.GetStride();
    // The odd byte ends the word of its own pixel; the even byte ends the
    // word that starts with the byte before it, which for the very first
    // pixel lies before the buffer and is taken as 0.
    p.scaleWords(row, oddRow, cols);
    if (r == 0) {
      // The word {0, row[0]} has low byte 0 and high byte row[0], giving (255 * row[0] + 128) >>
      // 8.
      const unsigned char pair[2] = {0, row[0]};
      p.scaleWords(pair, evenRow, 1);
      p.scaleWords(row + 1, evenRow + 1, cols - 1);
    } else {
      // For later rows the byte before the row is the last byte of the previous row's stride.
      p.scaleWords(row - 1, evenRow, cols);
    }
  }
  return ERRORTYPE_OK;
}

ErrorType setUnprocessedImageRgbParams(const Vantix2::Image& source, Vantix2::Image& first, Vantix2::Image& second,
                                       Vantix2::Image& third)
{
  const Vantix2::PixelFormat format = source.GetPixelFormat();
  if (!isThreeByte(format) && !isFourByte(format))
    return ERRORTYPE_INVALID_PIXEL_FORMAT;
  if (&first == &second || &first == &third || &second == &third)
    return ERRORTYPE_SET_DIMENSIONS_FAILED;
  return dimensionOutputs(source, {&first, &second, &third});
}

// Output k takes byte k of each pixel whatever the format's channel order, so for BGR formats
// first holds blue; the fourth byte of 4-byte pixels is dropped.
ErrorType unpackUnprocessedRgbImage(const Vantix2::Image& source, Vantix2::Image& first, Vantix2::Image& second,
                                    Vantix2::Image& third)
{
  const ErrorType set = setUnprocessedImageRgbParams(source, first, second, third);
  if (set != ERRORTYPE_OK)
    return set;
  const unsigned rows = source.GetRows(), cols = source.GetCols();
  const unsigned step = isThreeByte(source.GetPixelFormat()) ? 3 : 4;
  if (!holds(source, rows, std::size_t(cols) * step))
    return ERRORTYPE_IMAGE_OPERATION_FAILED;
  const Vx2SteloxPrimitives::PrimitiveSet& p = Vx2SteloxPrimitives::primitives();
  Vantix2::Image* outputs[3] = {&first, &second, &third};
  // Channel-major order: each output is filled completely before the next one is started.
  for (unsigned k = 0; k < 3; ++k)
    for (unsigned r = 0; r < rows; ++r)
      p.extractChannel(source.GetData() + std::size_t(r) * source.GetStride(), step, k,
                       outputs[k]->GetData() + std::size_t(r) * outputs[k]->GetStride(), cols);
  return ERRORTYPE_OK;
}

// Null inputs or inputs of mixed formats are reported as an invalid pixel format; the output takes
// the first image's rows and the sum of all columns, with no Bayer tile.
ErrorType setPackedImageParams(const Vantix2::Image* const* inputs, unsigned count, Vantix2::Image& output)
{
  if (!inputs || count == 0 || !inputs[0])
    return ERRORTYPE_INVALID_PIXEL_FORMAT;
  const Vantix2::Image& first = *inputs[0];
  unsigned long long cols = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (!inputs[i] || inputs[i]->GetPixelFormat() != first.GetPixelFormat())
      return ERRORTYPE_INVALID_PIXEL_FORMAT;
    if (inputs[i] == &output)
      return ERRORTYPE_SET_DIMENSIONS_FAILED;
    cols += inputs[i]->GetCols();
  }
  // The column sum is kept in 64 bits and capped so that up to 4 bytes per pixel still fit a
  // 32-bit stride.
  if (cols > 0xFFFFFFFFull / 4)
    return ERRORTYPE_SET_DIMENSIONS_FAILED;
  // Example: two 640-column images of 32 bits per pixel give 1280 columns and a stride of 5120
  // bytes.
  const unsigned stride = unsigned(cols * first.GetBitsPerPixel() / 8);
  const Vantix2::Error error = output.SetDimensions(first.GetRows(), unsigned(cols), stride, first.GetPixelFormat(),
                                                    Vantix2::BayerTileFormat::None);
  return error == ErrorCode::Ok ? ERRORTYPE_OK : ERRORTYPE_SET_DIMENSIONS_FAILED;
}

namespace {

// Copies `image` into the packed output at pixel column `column`, with the
// first image's rows and columns.
ErrorType packAt(const Vantix2::Image& firstImage, const Vantix2::Image& image, Vantix2::Image& output, unsigned column)
{
  // The step comes from the first image's format; the other images' formats are compared only in
  // setPackedImageParams.
  const Vantix2::PixelFormat format = firstImage.GetPixelFormat();
  const unsigned step = isThreeByte(format) ? 3 : isFourByte(format) ? 4 : 0;
  if (step == 0)
    return ERRORTYPE_INVALID_PIXEL_FORMAT;
  // A larger image is cut to the first image's rows and columns from its top-left corner; a
  // smaller one is refused.
  if (image.GetRows() < firstImage.GetRows() || image.GetCols() < firstImage.GetCols())
    return ERRORTYPE_IMAGE_OPERATION_FAILED;
  return copyRegion(image, firstImage.GetRows(), std::size_t(firstImage.GetCols()) * step, output,
                    std::size_t(column) * step)
             ? ERRORTYPE_OK
             : ERRORTYPE_IMAGE_OPERATION_FAILED;
}

}  // namespace

// The output must already be dimensioned: this copies first to column 0 and second right after
// first's columns, with no check of their formats.
ErrorType packTwoImagesToReadyOutput(const Vantix2::Image& first, const Vantix2::Image& second, Vantix2::Image& output)
{
  ErrorType result = packAt(first, first, output, 0);
  if (result == ERRORTYPE_OK)
    result = packAt(first, second, output, first.GetCols());
  return result;
}

ErrorType packTwoSideBySideRgbImage(const Vantix2::Image& first, const Vantix2::Image& second, Vantix2::Image& output)
{
  const Vantix2::Image* inputs[2] = {&first, &second};
  const ErrorType set = setPackedImageParams(inputs, 2, output);
  if (set != ERRORTYPE_OK)
    return set;
  return packTwoImagesToReadyOutput(first, second, output);
}

ErrorType packThreeSideBySideRgbImage(const Vantix2::Image& first, const Vantix2::Image& second,
                                      const Vantix2::Image& third, Vantix2::Image& output)
{
  const Vantix2::Image* inputs[3] = {&first, &second, &third};
  const ErrorType set = setPackedImageParams(inputs, 3, output);
  if (set != ERRORTYPE_OK)
    return set;
  const ErrorType two = packTwoImagesToReadyOutput(first, second, output);
  if (two != ERRORTYPE_OK)
    return two;
  // The third image starts after two widths of the first image.
  return packAt(first, third, output, 2 * first.GetCols());
}

// The message has no trailing newline and is flushed at once; the code returned is 1000 plus the
// bridge error.
int handleVx2SteloxError(const ErrorType& type, const char* functionName)
{
  std::printf("**** Vantix2Bridge error: code %d; on exit from %s", int(type), functionName ? functionName : "?");
  std::fflush(stdout);
  return 1000 + int(type);
}

int handleVx2Error(const Vantix2::Error& error)
{
  error.PrintErrorTrace();
  // Returns the SDK's own error type, so these codes and the 1000-based bridge codes come from
  // separate ranges.
  return int(error.GetType());
}

}  // namespace Vx2Stelox

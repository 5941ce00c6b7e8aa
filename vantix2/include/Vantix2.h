// Vantix2: the camera SDK the kit talks to, in the kit's own implementation.
//
// The kit ships this stand-in so that the bridge and the demo can be built,
// tested and tried without camera hardware: the bus holds virtual stereo
// cameras (rendered scenes and replayed recordings) described by a small
// configuration (see Vantix2VirtualBus.h). The operations below are the ones
// the bridge and the demo rely on; their records are this SDK's own.
//
// Every operation returns a Vantix2::Error. Compare it with ErrorCode::Ok:
//   Vantix2::Error error = camera.Connect(&guid);
//   if (error != Vantix2::ErrorCode::Ok) error.PrintErrorTrace();
//
// Threads: one Camera object may be used from several threads as long as two
// threads do not reconfigure it at once; StopCapture from any thread releases
// a RetrieveBuffer that is blocked on another.
#ifndef VANTIX2_VANTIX2_H
#define VANTIX2_VANTIX2_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#if defined(VANTIX2_BUILDING)
#  define VANTIX2_API __attribute__((visibility("default")))
#else
#  define VANTIX2_API
#endif

namespace Vantix2 {

// ---------------------------------------------------------------- errors

enum class ErrorCode : int {
  Ok = 0,
  Failed = 1,            // unspecified failure
  InvalidParameter = 2,  // null pointer, value out of range
  NotConnected = 3,      // the operation needs a connected camera
  NotFound = 4,          // no camera with that serial number or identifier
  ConnectFailed = 5,     // the camera refused the connection
  AlreadyConnected = 6,
  RegisterFailed = 7,              // register or register-block access failed
  NotSupported = 8,                // mode, property or format the camera lacks
  CaptureNotStarted = 9,           // RetrieveBuffer without StartCapture
  CaptureStopped = 10,             // StopCapture released a blocked RetrieveBuffer
  CameraRemoved = 11,              // the camera left the bus
  FrameDropped = 12,               // a frame was lost on the way; the next one follows
  IsochronousAlreadyRunning = 13,  // StartCapture while capturing
  ConversionFailed = 14,           // Image::Convert cannot make that format
  FileFailed = 15,                 // an image file could not be written
  NotDimensioned = 16,             // the image has no pixels yet
  OutOfMemory = 17,
  Timeout = 18,
};

class VANTIX2_API Error {
public:
  Error() = default;  // no error
  Error(ErrorCode code, std::string description = std::string(), std::string origin = std::string());

  ErrorCode GetType() const { return m_code; }
  // Text for the user: the code's meaning, plus details when there are any.
  const char* GetDescription() const;
  // Prints "Vantix2 error <code> in <origin>: <description>" and a line end to
  // standard output; nothing for the no-error value.
  void PrintErrorTrace() const;

  bool operator==(ErrorCode code) const { return m_code == code; }
  bool operator!=(ErrorCode code) const { return m_code != code; }
  bool operator==(const Error& other) const { return m_code == other.m_code; }
  bool operator!=(const Error& other) const { return m_code != other.m_code; }

private:
  ErrorCode m_code = ErrorCode::Ok;
  std::string m_description;
  std::string m_origin;
};

// ---------------------------------------------------------------- identifiers

// 16-byte camera identifier on the bus; all zero means "none".
struct VANTIX2_API ZorGuid {
  std::uint32_t value[4] = {0, 0, 0, 0};
  bool operator==(const ZorGuid& other) const;
  bool operator!=(const ZorGuid& other) const { return !(*this == other); }
  bool IsZero() const;
};

// ---------------------------------------------------------------- pixel formats

enum PixelFormat : std::uint32_t {
  PixelFormatMono8 = 0x80000000u,   // 8-bit grey
  PixelFormatRaw8 = 0x00400000u,    // 8-bit Bayer mosaic
  PixelFormatMono16 = 0x04000000u,  // 16-bit grey; the stereo cameras put one lens in each byte
  PixelFormatRaw16 = 0x00200000u,   // 16-bit Bayer; likewise one lens per byte
  PixelFormatRgb8 = 0x08000000u,    // 3 bytes: red, green, blue
  PixelFormatBgr8 = 0x80000008u,    // 3 bytes: blue, green, red
  PixelFormatRgbu8 = 0x40000002u,   // 4 bytes: red, green, blue, unused
  PixelFormatBgru8 = 0x40000008u,   // 4 bytes: blue, green, red, unused
  PixelFormatNone = 0u,
};

// Bits per pixel of a format (8, 16, 24 or 32), 0 for an unknown one.
VANTIX2_API unsigned BitsPerPixel(PixelFormat format);

enum class BayerTileFormat : int {
  None = 0,
  RGGB = 1,
  GRBG = 2,
  GBRG = 3,
  BGGR = 4
};

// How Image::Convert turns a Bayer mosaic into colour.
enum class ColorProcessing : int {
  Default = 0,
  Off = 1,
  Bilinear = 2
};

struct TimeStamp {
  std::int64_t seconds = 0;  // since the epoch
  std::uint32_t microSeconds = 0;
  std::uint32_t frameCount = 0;  // frames the camera has sent since StartCapture
};

// Options of the PPM and PGM writers. binaryFile = 1 writes the binary (P5/P6)
// form, 0 the text (P2/P3) form.
struct PortableImageOption {
  std::uint32_t binaryFile = 1;
  std::uint32_t reserved[15] = {};
};

// ---------------------------------------------------------------- images

// An image of the SDK. An image made with the pointer constructor views the
// caller's memory; SetDimensions, DeepCopy, Convert and RetrieveBuffer make it
// own its pixels (reusing its buffer when it is large enough).
class VANTIX2_API Image {
public:
  Image();
  Image(unsigned rows, unsigned cols, unsigned stride, unsigned char* data, unsigned dataSize, PixelFormat format,
        BayerTileFormat bayer = BayerTileFormat::None);
  Image(const Image& other);             // deep copy
  Image& operator=(const Image& other);  // deep copy
  ~Image();

  // Dimensions the image and makes it own a buffer of rows * stride bytes.
  // Fails (InvalidParameter) for zero rows or columns, a stride shorter than
  // a row of that format, an unknown format, or more than 2^30 bytes.
  Error SetDimensions(unsigned rows, unsigned cols, unsigned stride, PixelFormat format, BayerTileFormat bayer);
  Error DeepCopy(const Image* source);

  unsigned GetRows() const;
  unsigned GetCols() const;
  unsigned GetStride() const;    // bytes per row
  unsigned GetDataSize() const;  // bytes of the buffer
  PixelFormat GetPixelFormat() const;
  BayerTileFormat GetBayerTileFormat() const;
  unsigned GetBitsPerPixel() const;
  unsigned char* GetData();
  const unsigned char* GetData() const;
  TimeStamp GetTimeStamp() const;
  void SetTimeStamp(const TimeStamp& stamp);

  // Colour processing used by Convert for Bayer sources (set it to Bilinear
  // before converting a Raw8 or Raw16 image into colour).
  Error SetColorProcessing(ColorProcessing processing);
  ColorProcessing GetColorProcessing() const;

  // Converts into `destination` (dimensioned by the call) in `format`:
  // any 8-bit grey, Bayer or colour format into Mono8, Rgb8, Bgr8, Rgbu8 or
  // Bgru8; Mono16 and Raw16 into Mono8 (high byte). Bayer sources are
  // demosaiced only with ColorProcessing::Bilinear, else copied as grey.
  Error Convert(PixelFormat format, Image* destination) const;

  // Writes a PPM (colour formats, Bayer demosaiced) or PGM (8-bit formats)
  // file; 16-bit images are written as 16-bit PGM.
  Error SaveAsPpm(const char* path, const PortableImageOption* option) const;
  Error SaveAsPgm(const char* path, const PortableImageOption* option) const;

private:
  struct Data;
  std::unique_ptr<Data> m_data;
};

// ---------------------------------------------------------------- camera records

struct CameraInfo {
  std::uint32_t serialNumber = 0;
  bool isColorCamera = false;
  char modelName[512] = {};
  char vendorName[512] = {};
  char sensorResolution[64] = {};  // "640x480"
  char firmwareVersion[64] = {};
};

// The custom image mode (the stereo cameras use mode 3).
struct CustomModeInfo {
  unsigned mode = 3;  // in: which mode
  unsigned maxWidth = 0;
  unsigned maxHeight = 0;
  unsigned offsetStepHorizontal = 0;
  unsigned offsetStepVertical = 0;
  unsigned imageStepHorizontal = 0;
  unsigned imageStepVertical = 0;
  std::uint32_t pixelFormatBitField = 0;  // OR of the PixelFormat values offered
};

struct CustomModeSettings {
  unsigned mode = 3;
  unsigned offsetX = 0;
  unsigned offsetY = 0;
  unsigned width = 0;
  unsigned height = 0;
  PixelFormat pixelFormat = PixelFormatNone;
};

struct PacketInfo {
  unsigned recommendedBytesPerPacket = 0;
  unsigned maxBytesPerPacket = 0;
  unsigned unitBytesPerPacket = 0;
};

// Property numbers. Number 10 is the stereo cameras' lens-pair selection the
// demo sets to 0 (two lenses) or 1 (three lenses).
enum class PropertyType : int {
  Brightness = 0,
  Exposure = 1,
  Sharpness = 2,
  WhiteBalance = 3,
  Hue = 4,
  Saturation = 5,
  Gamma = 6,
  Iris = 7,
  Focus = 8,
  Zoom = 9,
  LensPair = 10,
  Shutter = 11,
  Gain = 12,
  FrameRate = 16,
};

struct Property {
  PropertyType type = PropertyType::Brightness;
  bool present = false;
  bool absControl = false;
  bool onePush = false;
  bool onOff = true;
  bool autoManualMode = false;  // false: manual
  unsigned valueA = 0;          // first value
  unsigned valueB = 0;
  float absValue = 0.0f;
};

// Limits of a property, for the camera control window.
struct PropertyInfo {
  PropertyType type = PropertyType::Brightness;
  bool present = false;
  bool readOnly = false;
  unsigned min = 0;
  unsigned max = 0;
  char name[64] = {};
  char units[16] = {};
};

// ---------------------------------------------------------------- bus and camera

class VANTIX2_API BusManager {
public:
  BusManager();
  ~BusManager();
  Error GetNumOfCameras(unsigned* count);
  Error GetCameraFromIndex(unsigned index, ZorGuid* guid);
  Error GetCameraFromSerialNumber(unsigned serialNumber, ZorGuid* guid);
  Error GetCameraSerialNumberFromIndex(unsigned index, unsigned* serialNumber);
  // Information of a camera on the bus without connecting to it.
  Error GetCameraInfoFromIndex(unsigned index, CameraInfo* info);
};

using ImageEventCallback = void (*)(Image* image, const void* userData);

class VANTIX2_API Camera {
public:
  Camera();
  virtual ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  virtual Error Connect(ZorGuid* guid = nullptr);  // null: the first camera
  virtual Error Disconnect();
  bool IsConnected() const;

  Error GetCameraInfo(CameraInfo* info) const;

  Error ReadRegister(unsigned address, unsigned* value);
  Error WriteRegister(unsigned address, unsigned value, bool broadcast = false);
  // Reads `count` quadlets from camera memory at addressHigh:addressLow
  // (addressHigh 0xFFFF for the register space) into `buffer`, each in
  // big-endian byte order as it travels on the bus.
  Error ReadRegisterBlock(unsigned short addressHigh, unsigned addressLow, unsigned* buffer, unsigned count);

  Error GetFormat7Info(CustomModeInfo* info, bool* supported);
  Error ValidateFormat7Settings(const CustomModeSettings* settings, bool* valid, PacketInfo* packetInfo);
  Error SetFormat7Configuration(const CustomModeSettings* settings, unsigned packetSize);
  Error SetFormat7Configuration(const CustomModeSettings* settings, float percentage);
  Error GetFormat7Configuration(CustomModeSettings* settings, unsigned* packetSize, float* percentage);

  Error GetPropertyInfo(PropertyInfo* info);
  Error GetProperty(Property* property);
  Error SetProperty(const Property* property, bool broadcast = false);

  virtual Error StartCapture(ImageEventCallback callback = nullptr, const void* userData = nullptr);
  virtual Error StopCapture();
  // Blocks until the next frame (at the camera's frame rate) and fills the
  // image with it. Errors: CaptureNotStarted, CaptureStopped (StopCapture from
  // another thread), FrameDropped, CameraRemoved, NotConnected.
  Error RetrieveBuffer(Image* image);

private:
  struct Session;
  std::shared_ptr<Session> m_session;
};

}  // namespace Vantix2

#endif

/*
 * Simulates one camera on the virtual bus: a quadlet register map, a read-only calibration memory,
 * custom-mode settings, a small property table and frame production. The constructor completes the
 * setup and seeds registers, settings and properties. connect builds the calibration memory once
 * and a frame source sized to the current settings. produceFrame snapshots settings, registers and
 * properties, renders planes from the source and packs them into the Image. m_mutex guards
 * registers, memory, settings, properties and counters, while m_renderMutex serialises creating
 * and using the source. Where both are held, m_renderMutex is taken first.
 */
#include "VirtualDevice.h"

#include "FrameSource.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Vantix2Virtual {

using Vantix2::Error;
using Vantix2::ErrorCode;
using Vantix2::PixelFormat;

namespace {

// Placed in the first GUID word to mark GUIDs built here.
constexpr std::uint32_t kGuidTag = 0x56583200u;
// Packet sizes in bytes. configure rounds down to a multiple of kPacketUnit and accepts up to
// kPacketMax. The recommended size is also the starting size, which is 50 percent of the maximum.
constexpr unsigned kPacketUnit = 4;
constexpr unsigned kPacketMax = 16384;
constexpr unsigned kPacketRecommended = 8192;

// Only the four 8-bit colour formats count. Raw16 and Mono16 are excluded because they carry the
// two-lens byte pairs.
bool isColourFormat(PixelFormat f)
{
  return f == Vantix2::PixelFormatRgb8 || f == Vantix2::PixelFormatBgr8 || f == Vantix2::PixelFormatRgbu8 ||
         f == Vantix2::PixelFormatBgru8;
}

}  // namespace

// An immediately invoked lambda completes m_setup, so every later member and method sees the
// finished setup.
VirtualDevice::VirtualDevice(const CameraSetup& setup)
    : m_setup([&] {
        CameraSetup s = setup;
        if (s.kind == CameraKind::Replay) {
          // The recording tells the size and the lens count; a broken recording
          // keeps the defaults and fails at connection.
          try {
            unsigned cols = 0, rows = 0, lenses = 2;
            // If this throws, the size, the colour flag and the model keep their configured
            // values, and the model falls back just below.
            replayGeometry(s, cols, rows, lenses);
            // A size line in the configuration overrides the recording's size.
            if (!s.sizeGiven) {
              s.maxCols = cols;
              s.maxRows = rows;
            }
            if (s.model.empty())
              s.model = lenses == 3 ? "Gemlo GMQ3 replay" : "Gemlo GM2 replay";
            s.colour = lenses == 3;  // a three-lens recording streams like the colour camera
          } catch (const std::exception&) {
          }
          if (s.model.empty())
            s.model = "Gemlo GM2 replay";
        }
        // Applies to gm2 and gmq3 cameras without a model line; a replay always has a model by
        // this point.
        if (s.model.empty())
          s.model = s.kind == CameraKind::GM2 ? "Gemlo GM2 virtual" : "Gemlo GMQ3 virtual";
        return s;
      }())
{
  m_readFaultsLeft = m_setup.failRegisterReads;
  // Stereo mode starts at 1 on three-lens cameras. That makes produceFrame pack three lenses as
  // colour bytes even with the default Raw16 format.
  m_registers[kRegisterStereoMode] = lensCount() == 3 ? 1 : 0;
  m_registers[kRegisterByteOrder] = 0;
  m_registers[kRegisterCalibrationLocation] = m_setup.calibrationLocation;
  m_settings.mode = 3;
  m_settings.width = m_setup.maxCols;
  m_settings.height = m_setup.maxRows;
  // Starts at the full sensor in mode 3, using Raw16 for colour or three-lens cameras and Mono16
  // otherwise, which matches offeredFormats.
  m_settings.pixelFormat =
      (m_setup.colour || lensCount() == 3) ? Vantix2::PixelFormatRaw16 : Vantix2::PixelFormatMono16;
  m_packetSize = kPacketRecommended;
  // 100 * 8192 / 16384 gives 50 percent.
  m_percentage = 100.0f * kPacketRecommended / kPacketMax;

  // absControl is set only when an absolute value is given, so of the four properties only
  // FrameRate gets it.
  auto add = [&](Vantix2::PropertyType type, unsigned value, float abs) {
    Vantix2::Property p;
    p.type = type;
    p.present = true;
    p.valueA = value;
    p.absValue = abs;
    p.absControl = abs != 0.0f;
    m_properties[int(type)] = p;
  };
  add(Vantix2::PropertyType::Brightness, 64, 0.0f);
  add(Vantix2::PropertyType::Shutter, 200, 0.0f);
  // valueA is the rounded fps; for example, fps 30 gives valueA 30 and absValue 30.0.
  add(Vantix2::PropertyType::FrameRate, unsigned(m_setup.fps + 0.5), float(m_setup.fps));
  // The lens pair starts at 1 on three-lens cameras.
  add(Vantix2::PropertyType::LensPair, lensCount() == 3 ? 1 : 0, 0.0f);
}

VirtualDevice::~VirtualDevice() = default;

unsigned VirtualDevice::lensCount() const
{
  // A replay's lens count is told by its colour flag (set for three lenses).
  if (m_setup.kind == CameraKind::GMQ3)
    return 3;
  if (m_setup.kind == CameraKind::Replay && m_setup.colour)
    return 3;
  return 2;
}

// The words hold the tag, the serial and the kind. The last word takes the low 32 bits of this
// object's address, so the GUID belongs to this instance, and a device rebuilt from the same setup
// can get another one.
Vantix2::ZorGuid VirtualDevice::guid() const
{
  Vantix2::ZorGuid g;
  g.value[0] = kGuidTag;
  g.value[1] = m_setup.serial;
  g.value[2] = unsigned(m_setup.kind);
  g.value[3] = unsigned(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFFFFu);
  return g;
}

// snprintf truncates to each array and always terminates; the parser already keeps the model short
// enough to fit.
Vantix2::CameraInfo VirtualDevice::info() const
{
  Vantix2::CameraInfo info;
  info.serialNumber = m_setup.serial;
  info.isColorCamera = m_setup.colour || lensCount() == 3;
  std::snprintf(info.modelName, sizeof info.modelName, "%s", m_setup.model.c_str());
  std::snprintf(info.vendorName, sizeof info.vendorName, "%s", "Vantix2 virtual bus");
  std::snprintf(info.sensorResolution, sizeof info.sensorResolution, "%ux%u", m_setup.maxCols, m_setup.maxRows);
  std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%s", "1.0");
  return info;
}

Error VirtualDevice::connect()
{
  const char* origin = "Camera::Connect";
  // A refused connection is reported before removal is checked.
  if (m_setup.failConnect)
    return Error(ErrorCode::ConnectFailed, "the camera refuses connections", origin);
  if (removed())
    return Error(ErrorCode::CameraRemoved, std::string(), origin);
  // m_renderMutex is held across both blocks, so produceFrame cannot use the source while it is
  // being replaced.
  std::lock_guard<std::mutex> render(m_renderMutex);
  try {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The memory is built on the first successful connect only. If calibrationText throws,
      // m_memoryReady stays false and the next connect tries again.
      if (!m_memoryReady) {
        const std::string text = calibrationText(m_setup);
        // The text, its terminating zero and whole quadlets beyond.
        m_memory.assign((text.size() + 1 + 3) / 4 * 4 + 64, 0);
        std::memcpy(m_memory.data(), text.data(), text.size());
        // The length normally excludes the terminating zero. calibration-length overrides it, and
        // no-calibration reports 0 while the memory still holds the text.
        m_registers[kRegisterCalibrationLength] =
            m_setup.lengthGiven ? m_setup.calibrationLength : (m_setup.noCalibration ? 0u : unsigned(text.size()));
        m_memoryReady = true;
      }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The source is rebuilt only when it is missing or its size differs from the configured size.
    if (!m_source || m_source->cols() != m_settings.width || m_source->rows() != m_settings.height)
      m_source = makeFrameSource(m_setup, m_settings.width, m_settings.height);
  } catch (const std::exception& e) {
    return Error(ErrorCode::ConnectFailed, e.what(), origin);
  }
  return Error();
}

// The caller holds m_mutex. Each call with budget left fails one read: with fail-register-reads 2,
// the first two register or block reads fail and later ones proceed.
bool VirtualDevice::consumeReadFault()
{
  if (m_readFaultsLeft == 0)
    return false;
  --m_readFaultsLeft;
  return true;
}

Error VirtualDevice::readRegister(unsigned address, unsigned* value)
{
  const char* origin = "Camera::ReadRegister";
  if (!value)
    return Error(ErrorCode::InvalidParameter, "null value", origin);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The fault is spent before the address is looked up, so a read of an unknown register also uses
  // one up.
  if (consumeReadFault())
    return Error(ErrorCode::RegisterFailed, "injected read failure", origin);
  // Only addresses seeded by the constructor or connect, or written by writeRegister, exist.
  const auto it = m_registers.find(address);
  if (it == m_registers.end())
    return Error(ErrorCode::RegisterFailed, "no register at that address", origin);
  *value = it->second;
  return Error();
}

Error VirtualDevice::writeRegister(unsigned address, unsigned value)
{
  const char* origin = "Camera::WriteRegister";
  std::lock_guard<std::mutex> lock(m_mutex);
  // These two are checked before alignment and range, so a write to either reports read-only.
  if (address == kRegisterCalibrationLength || address == kRegisterCalibrationLocation)
    return Error(ErrorCode::RegisterFailed, "read-only register", origin);
  if (address == kRegisterStereoMode && value > 1)
    return Error(ErrorCode::InvalidParameter, "stereo mode 0 or 1", origin);
  // Writable registers are quadlet-aligned and lie below kCalibrationBase, where the calibration
  // memory starts.
  if (address % 4 != 0 || address >= kCalibrationBase)
    return Error(ErrorCode::RegisterFailed, "no register at that address", origin);
  m_registers[address] = value;
  return Error();
}

Error VirtualDevice::readBlock(unsigned short high, unsigned low, unsigned* buffer, unsigned count)
{
  const char* origin = "Camera::ReadRegisterBlock";
  if (!buffer || count == 0)
    return Error(ErrorCode::InvalidParameter, "null buffer or no quadlets", origin);
  // Only the 0xFFFF high half is served; there, low addresses the calibration memory.
  if (high != 0xFFFF)
    return Error(ErrorCode::InvalidParameter, "address outside the register space", origin);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (consumeReadFault())
    return Error(ErrorCode::RegisterFailed, "injected read failure", origin);
  // The end is computed in 64 bits so that a large low plus count cannot wrap past the bounds
  // check.
  const unsigned long long end = (unsigned long long)low + 4ull * count;
  if (low < kCalibrationBase || end > kCalibrationBase + (unsigned long long)m_memory.size())
    return Error(ErrorCode::RegisterFailed, "address outside camera memory", origin);
  // Example: low at kCalibrationBase with count 3 reads the first 12 bytes of memory.
  const unsigned char* bytes = m_memory.data() + (low - kCalibrationBase);
  for (unsigned i = 0; i < count; ++i, bytes += 4) {
    // The quadlet's value is its bytes read as a big-endian number.
    buffer[i] = (unsigned(bytes[0]) << 24) | (unsigned(bytes[1]) << 16) | (unsigned(bytes[2]) << 8) | bytes[3];
  }
  return Error();
}

namespace {

// Three-lens cameras offer Raw16 plus the four colour formats. Two-lens cameras offer exactly one:
// Raw16 when colour, Mono16 otherwise.
std::uint32_t offeredFormats(const CameraSetup& setup, unsigned lenses)
{
  if (lenses == 3)
    return Vantix2::PixelFormatRaw16 | Vantix2::PixelFormatRgb8 | Vantix2::PixelFormatBgr8 | Vantix2::PixelFormatRgbu8 |
           Vantix2::PixelFormatBgru8;
  return setup.colour ? Vantix2::PixelFormatRaw16 : Vantix2::PixelFormatMono16;
}

}  // namespace

// Only mode 3 exists. Any other mode reports supported as false, returns success and leaves the
// rest of info untouched.
Error VirtualDevice::format7Info(Vantix2::CustomModeInfo* info, bool* supported)
{
  if (!info || !supported)
    return Error(ErrorCode::InvalidParameter, "null argument", "Camera::GetFormat7Info");
  *supported = info->mode == 3;
  if (!*supported)
    return Error();
  info->maxWidth = m_setup.maxCols;
  info->maxHeight = m_setup.maxRows;
  // The steps match the parser's size rule: offsets and widths move in 8-pixel steps, heights and
  // vertical offsets in steps of 2.
  info->offsetStepHorizontal = 8;
  info->offsetStepVertical = 2;
  info->imageStepHorizontal = 8;
  info->imageStepVertical = 2;
  info->pixelFormatBitField = offeredFormats(m_setup, lensCount());
  return Error();
}

// Packet info is filled whether or not the settings are valid, and the returned Error covers only
// a null valid pointer. Sums are widened to 64 bits so an offset plus a width cannot wrap. The
// format must be a subset of the offered bits and have a nonzero BitsPerPixel.
Error VirtualDevice::validate(const Vantix2::CustomModeSettings& s, bool* valid, Vantix2::PacketInfo* packet)
{
  if (!valid)
    return Error(ErrorCode::InvalidParameter, "null argument", "Camera::ValidateFormat7Settings");
  *valid = s.mode == 3 && s.width > 0 && s.height > 0 && s.width % 8 == 0 && s.height % 2 == 0 && s.offsetX % 8 == 0 &&
           s.offsetY % 2 == 0 && (unsigned long long)s.offsetX + s.width <= m_setup.maxCols &&
           (unsigned long long)s.offsetY + s.height <= m_setup.maxRows &&
           (offeredFormats(m_setup, lensCount()) & s.pixelFormat) == s.pixelFormat &&
           Vantix2::BitsPerPixel(s.pixelFormat) != 0;
  if (packet) {
    packet->recommendedBytesPerPacket = kPacketRecommended;
    packet->maxBytesPerPacket = kPacketMax;
    packet->unitBytesPerPacket = kPacketUnit;
  }
  return Error();
}

Error VirtualDevice::configure(const Vantix2::CustomModeSettings& settings, unsigned packetSize, float percentage)
{
  const char* origin = "Camera::SetFormat7Configuration";
  bool valid = false;
  // The returned Error can be ignored because, given a non-null valid pointer, validate reports
  // only through valid.
  validate(settings, &valid, nullptr);
  if (!valid)
    return Error(ErrorCode::InvalidParameter, "custom-mode settings not valid", origin);
  // A zero packet size is derived from the percentage and rounded down to the unit. 50 percent
  // gives 8192; 0.01 percent gives 1, which rounds to 0 and is rejected below.
  if (packetSize == 0)
    packetSize = unsigned(percentage / 100.0f * kPacketMax) / kPacketUnit * kPacketUnit;
  if (packetSize < kPacketUnit || packetSize > kPacketMax)
    return Error(ErrorCode::InvalidParameter, "packet size out of range", origin);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_settings = settings;
  m_packetSize = packetSize;
  // The percentage is recomputed from the packet size actually used, so a requested percentage
  // comes back rounded.
  m_percentage = 100.0f * packetSize / kPacketMax;
  return Error();
}

// The packet size and percentage outputs are optional.
Error VirtualDevice::configuration(Vantix2::CustomModeSettings* settings, unsigned* packetSize, float* percentage)
{
  if (!settings)
    return Error(ErrorCode::InvalidParameter, "null settings", "Camera::GetFormat7Configuration");
  std::lock_guard<std::mutex> lock(m_mutex);
  *settings = m_settings;
  if (packetSize)
    *packetSize = m_packetSize;
  if (percentage)
    *percentage = m_percentage;
  return Error();
}

namespace {

// Fixed limits for each property, used by propertyInfo and, through it, by setProperty.
struct PropertyLimits {
  Vantix2::PropertyType type;
  const char* name;
  const char* units;
  unsigned min, max;
  bool readOnly;
};

// Shutter is fixed at 200 and read-only. Any type not listed here is reported as absent.
const PropertyLimits kPropertyLimits[] = {
    {Vantix2::PropertyType::Brightness, "Brightness", "", 0, 128, false},
    {Vantix2::PropertyType::Shutter, "Shutter", "us", 200, 200, true},
    {Vantix2::PropertyType::FrameRate, "Frame rate", "fps", 1, 240, false},
    {Vantix2::PropertyType::LensPair, "Lens pair", "", 0, 1, false},
};

const PropertyLimits* limitsOf(Vantix2::PropertyType type)
{
  for (const PropertyLimits& l : kPropertyLimits)
    if (l.type == type)
      return &l;
  return nullptr;
}

}  // namespace

Error VirtualDevice::propertyInfo(Vantix2::PropertyInfo* info)
{
  if (!info)
    return Error(ErrorCode::InvalidParameter, "null info", "Camera::GetPropertyInfo");
  // The struct is reset and only the type kept, so an unlisted property comes back with present
  // false and a success result.
  const Vantix2::PropertyType type = info->type;
  *info = Vantix2::PropertyInfo();
  info->type = type;
  const PropertyLimits* l = limitsOf(type);
  if (!l)
    return Error();
  info->present = true;
  info->readOnly = l->readOnly;
  info->min = l->min;
  // A two-lens camera has only lens pair 0.
  info->max = (type == Vantix2::PropertyType::LensPair && lensCount() == 2) ? 0 : l->max;
  std::snprintf(info->name, sizeof info->name, "%s", l->name);
  std::snprintf(info->units, sizeof info->units, "%s", l->units);
  return Error();
}

Error VirtualDevice::property(Vantix2::Property* property)
{
  if (!property)
    return Error(ErrorCode::InvalidParameter, "null property", "Camera::GetProperty");
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_properties.find(int(property->type));
  // An unknown type returns a default property with only the type set, and success.
  if (it == m_properties.end()) {
    const Vantix2::PropertyType type = property->type;
    *property = Vantix2::Property();
    property->type = type;
    return Error();
  }
  *property = it->second;
  return Error();
}

Error VirtualDevice::setProperty(const Vantix2::Property& property)
{
  const char* origin = "Camera::SetProperty";
  Vantix2::PropertyInfo info;
  info.type = property.type;
  // The limits come from propertyInfo, so absence, read-only state and the lens-pair maximum are
  // enforced the same way here.
  propertyInfo(&info);
  if (!info.present)
    return Error(ErrorCode::NotSupported, "the camera has no such property", origin);
  if (info.readOnly)
    return Error(ErrorCode::NotSupported, "read-only property", origin);
  unsigned value = property.valueA;
  // With absControl, the frame rate comes from absValue rounded to the nearest whole number; for
  // example, 29.6 becomes 30.
  if (property.type == Vantix2::PropertyType::FrameRate && property.absControl)
    value = unsigned(property.absValue + 0.5f);
  if (value < info.min || value > info.max)
    return Error(ErrorCode::InvalidParameter, "value out of range", origin);
  std::lock_guard<std::mutex> lock(m_mutex);
  // operator[] creates an entry for a listed type that the map does not hold yet.
  Vantix2::Property& stored = m_properties[int(property.type)];
  stored.valueA = value;
  // Setting a value always switches the property to manual.
  stored.autoManualMode = false;
  if (property.type == Vantix2::PropertyType::FrameRate)
    stored.absValue = float(value);
  return Error();
}

double VirtualDevice::frameRate()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  // The constructor always seeds FrameRate, so this lookup finds the stored entry.
  return m_properties[int(Vantix2::PropertyType::FrameRate)].absValue;
}

Error VirtualDevice::produceFrame(std::uint64_t index, Vantix2::Image* image)
{
  const char* origin = "Camera::RetrieveBuffer";
  // Held for the whole call, so connect cannot replace the source during rendering.
  std::lock_guard<std::mutex> render(m_renderMutex);
  Vantix2::CustomModeSettings settings;
  unsigned stereoMode = 0, byteOrder = 0;
  int brightness = 0;
  double fps = 30.0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A removed camera returns before counting, so the frame counter stops at the removal.
    if (removed())
      return Error(ErrorCode::CameraRemoved, std::string(), origin);
    settings = m_settings;
    stereoMode = m_registers[kRegisterStereoMode];
    byteOrder = m_registers[kRegisterByteOrder] & 1;
    // Brightness is centred on 64: the default gives 0, and the maximum of 128 gives +64.
    brightness = int(m_properties[int(Vantix2::PropertyType::Brightness)].valueA) - 64;
    fps = m_properties[int(Vantix2::PropertyType::FrameRate)].absValue;
    // Example with remove-after 3: the third call still delivers its frame but marks the camera
    // removed, and the fourth returns CameraRemoved.
    ++m_framesSent;
    // The camera leaves the bus with its last frame, so that the next
    // retrieval (a frame that would be dropped included) finds it gone.
    if (m_setup.removeAfter != 0 && m_framesSent >= m_setup.removeAfter)
      m_removed = true;
  }
  try {
    // This works from the snapshot taken under m_mutex, and rebuilds the source if configure
    // changed the size since the last build.
    if (!m_source || m_source->cols() != settings.width || m_source->rows() != settings.height)
      m_source = makeFrameSource(m_setup, settings.width, settings.height);
  } catch (const std::exception& e) {
    return Error(ErrorCode::Failed, e.what(), origin);
  }
  const unsigned lenses = m_source->lensCount();
  // Three lenses travel as the bytes of colour pixels (stereo mode register
  // 1, or a colour format chosen); else the right and the outer left lens as
  // the two bytes of 16-bit pixels.
  const bool threeLens = lenses == 3 && (stereoMode == 1 || isColourFormat(settings.pixelFormat));
  PixelFormat format = settings.pixelFormat;
  // The format is coerced to what the lens layout can carry: three lenses with a 16-bit format
  // become Rgb8, and two lenses with a colour format become Raw16.
  if (threeLens && !isColourFormat(format))
    format = Vantix2::PixelFormatRgb8;
  if (!threeLens && isColourFormat(format))
    format = Vantix2::PixelFormatRaw16;
  // Only a colour two-lens camera in Raw16 gets a Bayer pattern, tiled RGGB.
  const bool bayer = format == Vantix2::PixelFormatRaw16 && m_setup.colour && lenses == 2;
  std::vector<std::vector<unsigned char>> planes;
  // The time passed to render is index divided by fps; for example, frame 60 at 30 fps is at 2.0
  // seconds.
  m_source->render(index, double(index) / fps, bayer, brightness, planes);

  const unsigned rows = settings.height, cols = settings.width;
  const unsigned bytes = Vantix2::BitsPerPixel(format) / 8;
  // Rows are packed without padding, so the stride is the width times the bytes per pixel.
  Error error = image->SetDimensions(rows, cols, cols * bytes, format,
                                     bayer ? Vantix2::BayerTileFormat::RGGB : Vantix2::BayerTileFormat::None);
  if (error != ErrorCode::Ok)
    return error;
  unsigned char* out = image->GetData();
  const std::size_t count = std::size_t(rows) * cols;
  if (threeLens) {
    for (std::size_t i = 0; i < count; ++i, out += bytes) {
      out[0] = planes[0][i];
      out[1] = planes[1][i];
      out[2] = planes[2][i];
      // For four-byte formats the fourth byte is zeroed.
      if (bytes == 4)
        out[3] = 0;
    }
  } else {
    // Register 0x1048 bit 0 clear: the right lens in the first byte.
    const std::vector<unsigned char>& right = planes.front();
    const std::vector<unsigned char>& left = planes.back();
    // Setting bit 0 of the byte-order register swaps the two lenses within each 16-bit pixel.
    const unsigned first = byteOrder ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i, out += 2) {
      out[first] = right[i];
      out[1 - first] = left[i];
    }
  }
  // Wall-clock time since the epoch, split into seconds and microseconds; frameCount keeps the low
  // 32 bits of the index.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  Vantix2::TimeStamp stamp;
  stamp.seconds = micros / 1000000;
  stamp.microSeconds = std::uint32_t(micros % 1000000);
  stamp.frameCount = std::uint32_t(index);
  image->SetTimeStamp(stamp);
  return Error();
}

}  // namespace Vantix2Virtual

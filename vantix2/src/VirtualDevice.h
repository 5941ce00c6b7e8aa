// The virtual cameras behind the SDK's bus: what each camera is (its entry
// in the bus configuration) and its state while the process runs (registers,
// calibration memory, custom mode, properties, frames sent).
#ifndef VANTIX2_VIRTUALDEVICE_H
#define VANTIX2_VIRTUALDEVICE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vantix2.h"

namespace Vantix2Virtual {

enum class CameraKind {
  GM2,
  GMQ3,
  Replay
};

// One "camera" entry of the bus configuration.
struct CameraSetup {
  CameraKind kind = CameraKind::GM2;
  unsigned serial = 0;
  std::string model;
  bool colour = false;  // GM2: Bayer sensors (Raw16 frames)
  unsigned maxCols = 640, maxRows = 480;
  bool sizeGiven = false;  // replay: else the recording's size
  double fps = 30.0;
  std::string folder;           // replay
  std::string calibrationPath;  // replay
  unsigned hold = 1;            // replay: camera frames per recorded frame
  // Fault injection.
  unsigned failRegisterReads = 0;
  bool noCalibration = false;
  bool failConnect = false;
  unsigned dropEvery = 0;
  unsigned removeAfter = 0;
  bool lengthGiven = false;
  std::uint32_t calibrationLength = 0;    // replaces register 0x1FFC
  std::uint32_t calibrationLocation = 0;  // register 0x1FF8
};

// Parses a bus configuration; throws std::runtime_error("line N: reason").
std::vector<CameraSetup> parseBusConfiguration(const std::string& text);
// The configuration text of the built-in bus.
const char* defaultBusConfiguration();

class FrameSource;

// Register addresses the cameras implement.
constexpr unsigned kRegisterStereoMode = 0x0884;
constexpr unsigned kRegisterByteOrder = 0x1048;
constexpr unsigned kRegisterCalibrationLocation = 0x1FF8;
constexpr unsigned kRegisterCalibrationLength = 0x1FFC;
// Calibration memory starts here (location register 0).
constexpr unsigned kCalibrationBase = 0x2000;

// One camera on the bus. Shared by the bus and every Camera connected to it;
// all members lock the device.
class VirtualDevice {
public:
  explicit VirtualDevice(const CameraSetup& setup);
  ~VirtualDevice();

  const CameraSetup& setup() const { return m_setup; }
  Vantix2::ZorGuid guid() const;
  Vantix2::CameraInfo info() const;
  bool removed() const { return m_removed.load(); }

  // Prepares the calibration memory and the frame source (a few hundred
  // milliseconds on the first connection of a size); fails for fail-connect,
  // a removed camera or a replay without readable frames or calibration.
  Vantix2::Error connect();

  Vantix2::Error readRegister(unsigned address, unsigned* value);
  Vantix2::Error writeRegister(unsigned address, unsigned value);
  Vantix2::Error readBlock(unsigned short high, unsigned low, unsigned* buffer, unsigned count);

  Vantix2::Error format7Info(Vantix2::CustomModeInfo* info, bool* supported);
  Vantix2::Error validate(const Vantix2::CustomModeSettings& settings, bool* valid, Vantix2::PacketInfo* packet);
  Vantix2::Error configure(const Vantix2::CustomModeSettings& settings, unsigned packetSize, float percentage);
  Vantix2::Error configuration(Vantix2::CustomModeSettings* settings, unsigned* packetSize, float* percentage);

  Vantix2::Error propertyInfo(Vantix2::PropertyInfo* info);
  Vantix2::Error property(Vantix2::Property* property);
  Vantix2::Error setProperty(const Vantix2::Property& property);
  double frameRate();

  // Frame `index` of a capture (scene time index / frame rate) into `image`.
  // Counts the frame as sent; after remove-after frames the camera leaves
  // the bus and CameraRemoved comes back.
  Vantix2::Error produceFrame(std::uint64_t index, Vantix2::Image* image);

private:
  bool consumeReadFault();
  unsigned lensCount() const;

  const CameraSetup m_setup;
  std::mutex m_mutex;
  std::atomic<bool> m_removed{false};
  unsigned m_readFaultsLeft = 0;
  std::uint64_t m_framesSent = 0;
  std::map<unsigned, unsigned> m_registers;
  std::vector<unsigned char> m_memory;  // calibration area from kCalibrationBase
  bool m_memoryReady = false;
  Vantix2::CustomModeSettings m_settings;
  unsigned m_packetSize = 0;
  float m_percentage = 100.0f;
  std::map<int, Vantix2::Property> m_properties;
  std::mutex m_renderMutex;  // one frame rendered at a time; taken before m_mutex
  std::shared_ptr<FrameSource> m_source;
};

// The bus in use: the devices of the current configuration, still on the bus.
std::vector<std::shared_ptr<VirtualDevice>> busDevices();
std::shared_ptr<VirtualDevice> findDevice(const Vantix2::ZorGuid& guid);

}  // namespace Vantix2Virtual

#endif

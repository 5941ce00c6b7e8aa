// The bus configuration: its grammar (documented in vantix2/README.md), the
// built-in default and the process-wide list of virtual cameras.

#include "Vantix2VirtualBus.h"
#include "VirtualDevice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Vantix2Virtual {

namespace {

// The text is parsed like any user configuration, so it must itself pass parseBusConfiguration; it
// is also the text VirtualBusConfiguration reports when no environment file is set.
const char kDefaultBus[] =
    "# Built-in bus: a two-lens mono camera and a three-lens colour camera.\n"
    "camera gm2 7000001\n"
    "  model Gemlo GM2 virtual\n"
    "camera gmq3 7000002\n"
    "  model Gemlo GMQ3 virtual\n";

// Largest sensor a virtual camera may have, and its size steps.
constexpr unsigned kMaxCols = 4096, kMaxRows = 3072;

[[noreturn]] void fail(int line, const std::string& reason)
{
  throw std::runtime_error("line " + std::to_string(line) + ": " + reason);
}

// Parses with base 0, so "0x10" gives 16 and "010" gives 8. A leading minus is rejected by hand
// because strtoull would wrap it to a huge value. Empty text, trailing characters, overflow
// (errno) and values outside low..high all fail, with the key named in the message.
unsigned number(int line, const std::string& key, const std::string& text, unsigned low, unsigned high)
{
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || v < low || v > high)
    fail(line, key + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
                   text + "'");
  return static_cast<unsigned>(v);
}

// Strips spaces, tabs and carriage returns at both ends, so a file with CRLF endings parses like
// one with LF: "  ab \r" becomes "ab", and an all-blank string becomes empty.
std::string trim(const std::string& s)
{
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return std::string();
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

const char* defaultBusConfiguration()
{
  return kDefaultBus;
}

// Reads one directive per line. A camera line opens a new setup, and every later key edits the
// most recent one. Any error throws runtime_error, so a caller gets either the full list or
// nothing.
std::vector<CameraSetup> parseBusConfiguration(const std::string& text)
{
  std::vector<CameraSetup> cameras;
  // Serials seen so far. A second camera with the same serial is rejected, even when its kind
  // differs.
  std::set<unsigned> serials;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    // A '#' anywhere ends the line, including one inside a model text.
    const std::string content = trim(raw.substr(0, raw.find('#')));
    if (content.empty())
      continue;
    std::istringstream words(content);
    std::string key;
    words >> key;
    std::string rest;
    // The remainder after the key is kept whole for model, folder and calibration, which may
    // contain spaces. It is also split into whitespace-separated args for the other keys.
    std::getline(words, rest);
    rest = trim(rest);
    std::vector<std::string> args;
    {
      std::istringstream split(rest);
      for (std::string w; split >> w;)
        args.push_back(w);
    }
    // Checks the word count exactly, so "fps 30 60" fails as well as a bare "fps".
    auto need = [&](std::size_t count) {
      if (args.size() != count)
        fail(line, key + " takes " + std::to_string(count) + (count == 1 ? " value" : " values"));
    };
    if (key == "camera") {
      need(2);
      CameraSetup setup;
      if (args[0] == "gm2") {
        setup.kind = CameraKind::GM2;
      } else if (args[0] == "gmq3") {
        setup.kind = CameraKind::GMQ3;
      } else if (args[0] == "replay") {
        setup.kind = CameraKind::Replay;
      } else {
        fail(line, "camera kind must be gm2, gmq3 or replay, not '" + args[0] + "'");
      }
      // The lower bound of 1 excludes serial zero.
      setup.serial = number(line, "camera", args[1], 1, 0xFFFFFFFFu);
      if (!serials.insert(setup.serial).second)
        fail(line, "serial number " + args[1] + " is on the bus twice");
      cameras.push_back(setup);
      continue;
    }
    if (cameras.empty())
      fail(line, "'" + key + "' before the first camera line");
    CameraSetup& setup = cameras.back();
    if (key == "model") {
      if (rest.empty())
        fail(line, "model needs a text");
      // The text must be strictly shorter than the modelName array, so the terminating zero still
      // fits when info copies it.
      if (rest.size() >= sizeof(Vantix2::CameraInfo().modelName))
        fail(line, "model text too long");
      setup.model = rest;
    } else if (key == "colour") {
      need(1);
      if (setup.kind != CameraKind::GM2)
        fail(line, "colour applies to gm2 cameras only");
      setup.colour = number(line, key, args[0], 0, 1) == 1;
    } else if (key == "size") {
      need(2);
      setup.maxCols = number(line, "size", args[0], 16, kMaxCols);
      setup.maxRows = number(line, "size", args[1], 12, kMaxRows);
      // Example: "size 1280 960" passes; "size 1284 960" fails because 1284 is not a multiple of
      // 8.
      if (setup.maxCols % 8 != 0 || setup.maxRows % 2 != 0)
        fail(line, "size needs a width divisible by 8 and an even height");
      setup.sizeGiven = true;
    } else if (key == "fps") {
      need(1);
      setup.fps = number(line, key, args[0], 1, 240);
    } else if (key == "folder" || key == "calibration") {
      if (setup.kind != CameraKind::Replay)
        fail(line, key + " applies to replay cameras only");
      if (rest.empty())
        fail(line, key + " needs a path");
      (key == "folder" ? setup.folder : setup.calibrationPath) = rest;
    } else if (key == "hold") {
      need(1);
      if (setup.kind != CameraKind::Replay)
        fail(line, "hold applies to replay cameras only");
      setup.hold = number(line, key, args[0], 1, 100000);
    } else if (key == "fail-register-reads") {
      need(1);
      setup.failRegisterReads = number(line, key, args[0], 0, 1000000);
    } else if (key == "no-calibration") {
      need(0);
      setup.noCalibration = true;
    } else if (key == "fail-connect") {
      need(0);
      setup.failConnect = true;
    } else if (key == "drop-every") {
      need(1);
      setup.dropEvery = number(line, key, args[0], 2, 1000000);
    } else if (key == "remove-after") {
      need(1);
      setup.removeAfter = number(line, key, args[0], 1, 0xFFFFFFFFu);
    } else if (key == "calibration-length") {
      need(1);
      setup.calibrationLength = number(line, key, args[0], 0, 0xFFFFFFFFu);
      setup.lengthGiven = true;
    } else if (key == "calibration-location") {
      need(1);
      setup.calibrationLocation = number(line, key, args[0], 0, 0xFFFFFFFFu);
    } else {
      fail(line, "unknown key '" + key + "'");
    }
  }
  // Checked only after all lines are read, because folder and calibration may come in any order
  // after the camera line.
  for (const CameraSetup& setup : cameras) {
    if (setup.kind == CameraKind::Replay && (setup.folder.empty() || setup.calibrationPath.empty()))
      throw std::runtime_error("replay camera " + std::to_string(setup.serial) + " needs a folder and a calibration");
  }
  return cameras;
}

namespace {

// Process-wide state guarded by mutex. loaded stays false until the first lookup, set or reset,
// and text is what VirtualBusConfiguration returns.
struct Bus {
  std::mutex mutex;
  bool loaded = false;
  std::string text;
  std::vector<std::shared_ptr<VirtualDevice>> devices;
};

Bus& bus()
{
  // A function-local static, so it is built on first use, and C++11 makes that initialisation
  // thread-safe.
  static Bus instance;
  return instance;
}

// The caller holds b.mutex. Fresh device objects are built for every setup before they are swapped
// in. Devices that callers still hold through shared_ptr stay alive but are no longer on the bus.
void install(Bus& b, const std::string& text, const std::vector<CameraSetup>& setups)
{
  std::vector<std::shared_ptr<VirtualDevice>> devices;
  for (const CameraSetup& setup : setups)
    devices.push_back(std::make_shared<VirtualDevice>(setup));
  b.devices.swap(devices);
  b.text = text;
  b.loaded = true;
}

// The environment's file, or the built-in bus. A file that cannot be read or
// parsed gives an empty bus and a message on standard error, so that a typo
// never silently brings up other cameras.
void loadFromEnvironment(Bus& b)
{
  // An unset or empty variable selects the built-in bus.
  const char* path = std::getenv("VANTIX2_BUS_CONFIG");
  if (!path || !*path) {
    install(b, kDefaultBus, parseBusConfiguration(kDefaultBus));
    return;
  }
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // A file that fails to open leaves the ifstream failed, so this branch installs an empty bus
  // with empty text.
  if (!file) {
    std::fprintf(stderr, "Vantix2: cannot read the bus configuration %s; the bus is empty\n", path);
    install(b, std::string(), {});
    return;
  }
  try {
    install(b, text.str(), parseBusConfiguration(text.str()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Vantix2: %s: %s; the bus is empty\n", path, e.what());
    // The rejected text is still stored, so VirtualBusConfiguration shows what failed to parse.
    install(b, text.str(), {});
  }
}

}  // namespace

// Loads the bus lazily on the first call, then returns a copy holding only the devices not yet
// removed, which callers can use after the lock is released.
std::vector<std::shared_ptr<VirtualDevice>> busDevices()
{
  Bus& b = bus();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.loaded)
    loadFromEnvironment(b);
  std::vector<std::shared_ptr<VirtualDevice>> present;
  for (const auto& device : b.devices)
    if (!device->removed())
      present.push_back(device);
  return present;
}

// Returns null when no present device has that GUID, including when the matching device has been
// removed.
std::shared_ptr<VirtualDevice> findDevice(const Vantix2::ZorGuid& guid)
{
  for (const auto& device : busDevices())
    if (device->guid() == guid)
      return device;
  return nullptr;
}

}  // namespace Vantix2Virtual

namespace Vantix2 {

// Parses before taking the lock, so invalid text returns InvalidParameter and leaves the current
// bus and its devices unchanged.
Error SetVirtualBusConfiguration(const char* text)
{
  if (!text)
    return Error(ErrorCode::InvalidParameter, "null configuration", "SetVirtualBusConfiguration");
  std::vector<Vantix2Virtual::CameraSetup> setups;
  try {
    setups = Vantix2Virtual::parseBusConfiguration(text);
  } catch (const std::exception& e) {
    return Error(ErrorCode::InvalidParameter, e.what(), "SetVirtualBusConfiguration");
  }
  Vantix2Virtual::Bus& b = Vantix2Virtual::bus();
  std::lock_guard<std::mutex> lock(b.mutex);
  Vantix2Virtual::install(b, text, setups);
  return Error();
}

// Rereads the environment variable and its file on every call, replacing all devices even when
// nothing changed.
Error ResetVirtualBusConfiguration()
{
  Vantix2Virtual::Bus& b = Vantix2Virtual::bus();
  std::lock_guard<std::mutex> lock(b.mutex);
  Vantix2Virtual::loadFromEnvironment(b);
  return Error();
}

std::string VirtualBusConfiguration()
{
  // Called only to force the lazy load, so the text reflects the environment on first use. The
  // lock is then taken again separately.
  Vantix2Virtual::busDevices();
  Vantix2Virtual::Bus& b = Vantix2Virtual::bus();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.text;
}

}  // namespace Vantix2

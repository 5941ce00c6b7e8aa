#include "MatchCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace SteloxCli {

const char* const kMatchOptionsHelp =
    "calibration (one of):\n"
    "  --context FILE               calibration or context file of the camera\n"
    "  --rectified FOCAL BASELINE   images already rectified: focal length in pixels of the input\n"
    "                               images, baseline in metres (above 0.195 m: a wide configuration);\n"
    "                               an ideal calibration of the images' size is made internally\n"
    "\n"
    "options:\n"
    "  -o, --output DIR             output folder, created when missing (default: out)\n"
    "  --configuration narrow|wide  camera configuration (default: the calibration's first)\n"
    "  --size WxH                   output resolution (default: the calibration's, else the input size)\n"
    "  --reference left|right       image the maps belong to (default: left)\n"
    "  --algorithm builtin|bm|sgbm  the library's correlation matcher, OpenCV block matching or\n"
    "                               OpenCV semi-global block matching (default: builtin)\n"
    "  --disparity MIN MAX          searched disparities from MIN up to MAX, in output pixels, MAX at\n"
    "                               most the output width (default: the calibration's); the OpenCV\n"
    "                               matchers round MAX - MIN up to a multiple of 16\n"
    "  --stereo-mask N              matching window, odd: 1 to 23 (builtin), 5 to 255 (OpenCV)\n"
    "  --edge-mask N                band-pass edge filter size, odd, 3 to 11\n"
    "  --prefilter band-pass|gradient\n"
    "                               builtin: the edge images' filter, the band-pass filter with the\n"
    "                               edge mask or the clipped horizontal 3x3 gradient\n"
    "  --edge-correlation on|off    builtin: match the edge images rather than the rectified ones\n"
    "  --texture-validation on|off  builtin: reject untextured windows\n"
    "  --texture-threshold T        texture threshold, 0 to 128\n"
    "  --back-forth-validation on|off\n"
    "                               builtin: reject matches that fail the right-to-left check\n"
    "  --unique-validation on|off   builtin: reject matches whose runner-up (outside the best\n"
    "                               disparity +-1) is nearly as good\n"
    "  --unique-threshold T         how much worse the runner-up must be, relative: 0 to 1\n"
    "  --surface-validation on|off  builtin: reject small disparity patches (speckles; the OpenCV\n"
    "                               matchers keep the calibration's speckle settings)\n"
    "  --surface-size N             smallest patch kept, pixels, 0 or more\n"
    "  --surface-difference D       largest step inside a patch, pixels, not negative\n"
    "  --bits N                     significant bits of 16-bit images whose files do not state them\n"
    "                               (a PNG file's sBIT chunk does): 12 for 12-bit data; default 16,\n"
    "                               with a warning when the samples leave more than two bits unused\n"
    "  --transform FILE             camera-to-world transform for cloud.ply (lines Rx Ry Rz in\n"
    "                               radians, Tx Ty Tz in metres; default: camera frame)\n"
    "  --outputs LIST               comma-separated: rectified, disparity, valid, codes (disparity.pgm),\n"
    "                               colour (disparity-colour.png), depth, cloud, or all (default);\n"
    "                               summary.json is always written\n"
    "  --recommended                builtin: the library's recommended setting (prefilter, stereo mask,\n"
    "                               edge mask, texture, back-and-forth, uniqueness and surface\n"
    "                               validation)\n"
    "                               instead of the calibration's; the options above override it\n"
    "  -h, --help                   this help\n";

const char* const kExitCodesHelp =
    "exit codes: 0 done (or help); 2 usage error: unknown option, bad value, a named file that does\n"
    "not exist, a setting the library refuses, a disparity range wider than the image; 1 failed\n"
    "work: an unreadable image or calibration, images of different sizes, an output folder that\n"
    "cannot be written, a library error; 130 interrupted (Ctrl-C).\n";

namespace {

double number(const std::string& option, const std::string& text)
{
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
    throw UsageError(option + ": '" + text + "' is not a number");
  return value;
}

int integer(const std::string& option, const std::string& text)
{
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < -1000000000L || value > 1000000000L)
    throw UsageError(option + ": '" + text + "' is not a whole number");
  return static_cast<int>(value);
}

bool onOff(const std::string& option, const std::string& text)
{
  if (text == "on")
    return true;
  if (text == "off")
    return false;
  throw UsageError(option + ": '" + text + "' is neither on nor off");
}

}  // namespace

ParsedCommand parseMatchCommand(int argc, char** argv, int first, bool batch)
{
  ParsedCommand parsed;
  parsed.arguments.assign(argv + std::min(first, argc), argv + argc);
  MatchOptions& o = parsed.match;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // The values of an option; their absence is a usage error.
    const auto values = [&](int count) {
      if (i + count >= argc)
        throw UsageError(arg + ": expected " + std::to_string(count) + (count == 1 ? " value" : " values"));
      std::vector<std::string> taken(argv + i + 1, argv + i + 1 + count);
      i += count;
      return taken;
    };
    const auto value = [&]() { return values(1)[0]; };
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (arg == "-o" || arg == "--output") {
      parsed.outputDir = value();
      if (parsed.outputDir.empty())
        throw UsageError(arg + ": empty folder name");
    } else if (arg == "--context") {
      o.contextFile = value();
      if (o.contextFile.empty())
        throw UsageError("--context: empty file name");
    } else if (arg == "--rectified") {
      const std::vector<std::string> v = values(2);
      o.rectified = true;
      o.focalLength = number("--rectified FOCAL", v[0]);
      o.baseline = number("--rectified BASELINE", v[1]);
    } else if (arg == "--configuration") {
      const std::string v = value();
      if (v != "narrow" && v != "wide")
        throw UsageError("--configuration: '" + v + "' is neither narrow nor wide");
      o.configuration = v == "wide" ? SteloxCameraConfigurationWide : SteloxCameraConfigurationNarrow;
    } else if (arg == "--size") {
      const std::string v = value();
      const std::size_t x = v.find('x');
      if (x == std::string::npos)
        throw UsageError("--size: expected WIDTHxHEIGHT, got '" + v + "'");
      o.outputCols = integer("--size", v.substr(0, x));
      o.outputRows = integer("--size", v.substr(x + 1));
      if (o.outputCols < 1 || o.outputRows < 1)
        throw UsageError("--size: both sides must be positive, got '" + v + "'");
    } else if (arg == "--reference") {
      const std::string v = value();
      if (v != "left" && v != "right")
        throw UsageError("--reference: '" + v + "' is neither left nor right");
      o.reference = v == "left" ? Reference::Left : Reference::Right;
    } else if (arg == "--algorithm") {
      const std::string v = value();
      if (v == "builtin")
        o.algorithm = Algorithm::Builtin;
      else if (v == "bm")
        o.algorithm = Algorithm::BlockMatching;
      else if (v == "sgbm")
        o.algorithm = Algorithm::SemiGlobal;
      else
        throw UsageError("--algorithm: '" + v + "' is not builtin, bm or sgbm");
    } else if (arg == "--disparity") {
      const std::vector<std::string> v = values(2);
      o.minDisparity = integer("--disparity MIN", v[0]);
      o.maxDisparity = integer("--disparity MAX", v[1]);
    } else if (arg == "--stereo-mask") {
      o.stereoMask = integer(arg, value());
    } else if (arg == "--edge-mask") {
      o.edgeMask = integer(arg, value());
    } else if (arg == "--prefilter") {
      const std::string v = value();
      if (v != "band-pass" && v != "gradient")
        throw UsageError("--prefilter: '" + v + "' is neither band-pass nor gradient");
      o.edgePrefilter = v == "gradient" ? SteloxEdgePrefilterGradient : SteloxEdgePrefilterBandPass;
    } else if (arg == "--edge-correlation") {
      o.edgeCorrelation = onOff(arg, value());
    } else if (arg == "--texture-validation") {
      o.textureValidation = onOff(arg, value());
    } else if (arg == "--texture-threshold") {
      o.textureThreshold = number(arg, value());
    } else if (arg == "--back-forth-validation") {
      o.backForthValidation = onOff(arg, value());
    } else if (arg == "--unique-validation") {
      o.uniqueValidation = onOff(arg, value());
    } else if (arg == "--unique-threshold") {
      o.uniqueThreshold = number(arg, value());
    } else if (arg == "--surface-validation") {
      o.surfaceValidation = onOff(arg, value());
    } else if (arg == "--surface-size") {
      o.surfaceSize = integer(arg, value());
    } else if (arg == "--surface-difference") {
      o.surfaceDifference = number(arg, value());
    } else if (arg == "--bits") {
      o.bits = integer(arg, value());
    } else if (arg == "--transform") {
      o.transformFile = value();
    } else if (arg == "--outputs") {
      const std::string list = value();
      o.outputs = outputsFromNames(list);
      if (o.outputs == 0)
        throw UsageError("--outputs: '" + list + "' names no output (" + kOutputNames + ")");
    } else if (arg == "--recommended") {
      o.recommended = true;
    } else if (batch && arg == "--side-by-side") {
      parsed.batch.sideBySide = true;
    } else if (batch && arg == "--list") {
      parsed.batch.listOnly = true;
    } else if (batch && arg == "--jobs") {
      parsed.batch.jobs = integer(arg, value());
      if (parsed.batch.jobs < 1 || parsed.batch.jobs > 256)
        throw UsageError("--jobs: expected 1 to 256, got " + std::to_string(parsed.batch.jobs));
    } else if (batch && arg == "--shard") {
      const std::string v = value();
      const std::size_t slash = v.find('/');
      if (slash == std::string::npos)
        throw UsageError("--shard: expected I/N, got '" + v + "'");
      parsed.batch.shardIndex = integer("--shard", v.substr(0, slash));
      parsed.batch.shardCount = integer("--shard", v.substr(slash + 1));
      if (parsed.batch.shardCount < 1 || parsed.batch.shardIndex < 1 ||
          parsed.batch.shardIndex > parsed.batch.shardCount)
        throw UsageError("--shard: expected I/N with 1 <= I <= N, got '" + v + "'");
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      parsed.operands.push_back(arg);
    }
  }
  if (!o.contextFile.empty() && o.rectified && !parsed.help)
    throw UsageError("--context and --rectified exclude each other");
  return parsed;
}

}  // namespace SteloxCli

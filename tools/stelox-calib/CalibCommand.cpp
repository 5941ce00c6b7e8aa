// The calibration writer command of stelox-calib and `stelox calibrate`:
// writes a calibration text for the library from an ideal rig, from OpenCV
// stereo calibration files or from chessboard image pairs.
#include "CalibCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CalibrationWriter.h"
#include "ChessboardCalibration.h"
#include "RigModel.h"
#include "stelox.h"

using namespace SteloxRig;

namespace {

// The usage text, for the name the command is called by.
std::string usage(const std::string& program)
{
  // The second line is indented by 8 plus the name's length so that it lines up under the text
  // after "usage: " and the name. For "stelox-calib" (12 characters) that is 20 spaces.
  return "usage: " + program + " -o FILE [--tolerance PX] [--serial N] [--part-id TEXT] [--comment TEXT]\n" +
         std::string(8 + program.size(), ' ') + "SOURCE [OPTIONS] [--next SOURCE [OPTIONS]]\n" +
         "\n"
         "Writes a calibration text (version 4.0, two lenses) with fitted warp splines. A second\n"
         "configuration after --next makes a narrow and wide file (baselines on either side of 0.195 m).\n"
         "The file is refused, and not written, when a warp fit leaves more than the tolerance\n"
         "(default 0.05 px).\n"
         "\n"
         "sources:\n"
         "  ideal --size WxH --focal F --baseline METRES [--centre COL,ROW]\n"
         "        [--distortion k1,k2,p1,p2,k3] [--right-distortion ...] [--left-distortion ...]\n"
         "        [--right-rotation rx,ry,rz] [--left-rotation rx,ry,rz]   (radians)\n"
         "  opencv --intrinsics FILE --extrinsics FILE [--size WxH]\n"
         "        (M1 D1 M2 D2 and R T as OpenCV's stereo calibration writes them; camera 1 is the left one)\n"
         "  chessboard --left FILE... --right FILE... --board COLSxROWS --square METRES\n"
         "        [--left-list FILE] [--right-list FILE]   (one image path per line)\n"
         "        --board counts inner corners; --square is the side of one square in metres\n"
         "        (0.025 for 25 mm squares); the baseline comes out in the same unit\n"
         "\n"
         "stereo settings of a configuration:\n"
         "  --disparity MIN MAX  --stereo-mask N  --edge-mask N\n"
         "  --disparity takes the range as stelox match does: disparities MIN to MAX - 1 (MAX itself is\n"
         "  not searched).\n"
         "  Without --disparity, a chessboard configuration gets the range 0..N that covers its boards'\n"
         "  disparities with a quarter to spare (N a multiple of 16), other sources 0..32. A range the\n"
         "  library would not take is refused. The range a context will use is printed after writing.\n";
}

// Thrown for a bad command line. runCalibCommand turns it into exit code 2 and a pointer to the
// usage text; other exceptions give exit code 1.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Splits the text at commas and parses each item with strtod, which must use up the whole item.
// With count 2, "320,240" gives {320, 240}, "320,,240" fails on the empty item and "320;240" fails
// on the leftover characters. A list of the wrong length is refused, so empty text, which yields
// no items, fails for any positive count.
std::vector<double> numbers(const std::string& option, const std::string& text, std::size_t count)
{
  std::vector<double> values;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const double v = std::strtod(item.c_str(), &end);
    if (item.empty() || *end != '\0')
      throw UsageError(option + ": '" + text + "' is not a list of numbers");
    values.push_back(v);
  }
  if (values.size() != count)
    throw UsageError(option + ": expected " + std::to_string(count) + " numbers, got '" + text + "'");
  return values;
}

// A single number, so "1,2" is refused because it holds two.
double number(const std::string& option, const std::string& text)
{
  return numbers(option, text, 1)[0];
}

// Accepts only numbers with no fractional part: "4" and "4.0" give 4, while "3.5" is refused.
int integer(const std::string& option, const std::string& text)
{
  const double v = number(option, text);
  if (v != static_cast<int>(v))
    throw UsageError(option + ": '" + text + "' is not an integer");
  return static_cast<int>(v);
}

// Splits at the first lowercase 'x': "640x480" gives width 640 and height 480, and each side must
// be an integer. "640X480" is refused because it has no lowercase 'x'.
cv::Size pair(const std::string& option, const std::string& text)
{
  const std::size_t x = text.find('x');
  if (x == std::string::npos)
    throw UsageError(option + ": expected WIDTHxHEIGHT, got '" + text + "'");
  return cv::Size(integer(option, text.substr(0, x)), integer(option, text.substr(x + 1)));
}

// One path per line, with blank lines skipped and the other lines kept exactly as written, without
// trimming. A list that cannot be opened raises RigError rather than a usage error.
std::vector<std::string> readList(const std::string& path)
{
  std::ifstream in(path);
  if (!in)
    throw RigError(path + ": cannot open the image list");
  std::vector<std::string> files;
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      files.push_back(line);
  return files;
}

// Options of one configuration: each option name with its values.
struct Section {
  // The word that opened this configuration, which run has already checked to be ideal, opencv or
  // chessboard.
  std::string source;
  // Maps each option name to its values in command-line order. An option given with no value maps
  // to an empty vector, and a repeated option collects the values of every occurrence.
  std::map<std::string, std::vector<std::string>> options;

  bool has(const std::string& name) const { return options.count(name) != 0; }
  // Returns the single value of an option. It throws when the option is absent, has no value or
  // has several, so both "--focal 500 --focal 600" and "--focal 500 600" are refused.
  const std::string& one(const std::string& name) const
  {
    const auto it = options.find(name);
    if (it == options.end())
      throw UsageError(source + ": missing " + name);
    if (it->second.size() != 1)
      throw UsageError(name + ": expected one value");
    return it->second[0];
  }
};

// --size, --focal and --baseline are required. When the other options are absent, the values
// already in IdealRigParameters stay.
RigModel idealRig(const Section& s)
{
  IdealRigParameters parameters;
  const cv::Size size = pair("--size", s.one("--size"));
  parameters.cols = size.width;
  parameters.rows = size.height;
  parameters.focalLength = number("--focal", s.one("--focal"));
  parameters.baseline = number("--baseline", s.one("--baseline"));
  if (s.has("--centre")) {
    const std::vector<double> c = numbers("--centre", s.one("--centre"), 2);
    parameters.centreCol = c[0];
    parameters.centreRow = c[1];
  }
  // Lens index 0 is the right lens and 1 the left, for both distortion and rotation. A lens's own
  // --right-distortion or --left-distortion replaces the shared --distortion for that lens only,
  // so "--distortion A --left-distortion B" gives the right lens A and the left lens B.
  const char* lensNames[] = {"right", "left"};
  for (int lens = 0; lens < kRigLensCount; ++lens) {
    const std::string own = std::string("--") + lensNames[lens] + "-distortion";
    const std::string option = s.has(own) ? own : "--distortion";
    if (s.has(option)) {
      const std::vector<double> d = numbers(option, s.one(option), 5);
      std::copy(d.begin(), d.end(), parameters.distortion[lens].begin());
    }
    const std::string rotation = std::string("--") + lensNames[lens] + "-rotation";
    if (s.has(rotation)) {
      const std::vector<double> r = numbers(rotation, s.one(rotation), 3);
      parameters.rotation[lens] = cv::Vec3d(r[0], r[1], r[2]);
    }
  }
  return RigModel::ideal(parameters);
}

RigModel opencvRig(const Section& s)
{
  // Without --size, an empty cv::Size (0 x 0) is passed on to readOpenCvFiles.
  const cv::Size size = s.has("--size") ? pair("--size", s.one("--size")) : cv::Size();
  return RigModel::fromOpenCv(RigModel::readOpenCvFiles(s.one("--intrinsics"), s.one("--extrinsics"), size));
}

// Disparities of the boards' corners in the rectified pair, pixels.
struct BoardDisparities {
  double smallest = 0.0;
  double largest = 0.0;
};

RigModel chessboardRig(const Section& s, std::optional<BoardDisparities>& boards)
{
  // Here index 0 holds the left images and 1 the right. For each side, the paths given after
  // --left or --right come first, followed by the entries of the list file.
  std::vector<std::string> files[2];
  const char* sides[] = {"left", "right"};
  for (int side = 0; side < 2; ++side) {
    const std::string option = std::string("--") + sides[side];
    if (s.has(option))
      files[side] = s.options.at(option);
    if (s.has(option + "-list")) {
      const std::vector<std::string> listed = readList(s.one(option + "-list"));
      files[side].insert(files[side].end(), listed.begin(), listed.end());
    }
  }
  const ChessboardCalibration::Result result = ChessboardCalibration::calibrate(
      files[0], files[1], pair("--board", s.one("--board")), number("--square", s.one("--square")));
  std::printf("chessboards: %d pairs used, stereo RMS reprojection error %.4f px\n", result.pairs, result.rms);
  const RigModel rig = RigModel::fromOpenCv(result.calibration);
  BoardDisparities measured;
  // boards is filled only when cornerDisparities succeeds. Otherwise it stays empty, and
  // chooseDisparityRange leaves the range alone.
  if (ChessboardCalibration::cornerDisparities(rig, result, measured.smallest, measured.largest)) {
    boards = measured;
    std::printf("chessboards: corner disparities %.1f to %.1f px\n", measured.smallest, measured.largest);
  }
  return rig;
}

void warn(const std::string& program, const std::string& text)
{
  // Flushing stdout first keeps the warning after the lines already printed when both streams go
  // to the same terminal or file.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: warning: %s\n", program.c_str(), text.c_str());
}

// A baseline or focal length far outside what stereo cameras have usually
// means a unit slip (a square size in millimetres taken as metres).
void warnImplausibleRig(const RigModel& rig, const std::string& program)
{
  char text[200];
  // The test is negated so that a NaN baseline, which fails every comparison, also warns.
  if (!(rig.baseline() >= CalibrationWriter::kPlausibleBaselineMin &&
        rig.baseline() <= CalibrationWriter::kPlausibleBaselineMax)) {
    std::snprintf(text, sizeof text, "baseline %.6g m is outside %g to %g m; is --square in metres (0.025 for 25 mm)?",
                  rig.baseline(), CalibrationWriter::kPlausibleBaselineMin, CalibrationWriter::kPlausibleBaselineMax);
    warn(program, text);
  }
  // The focal length is judged against the image width: a 640-pixel-wide rig passes from 128 to
  // 3200 px.
  if (!(rig.focalLength() >= 0.2 * rig.cols() && rig.focalLength() <= 5.0 * rig.cols())) {
    std::snprintf(text, sizeof text, "focal length %.6g px is outside 0.2 to 5 times the image width (%d px)",
                  rig.focalLength(), rig.cols());
    warn(program, text);
  }
}

// Without --disparity a chessboard configuration gets 0..N covering its
// boards with a quarter to spare; with one, boards outside it are named.
void chooseDisparityRange(const Section& s, const RigModel& rig, const std::optional<BoardDisparities>& boards,
                          StereoDefaults& defaults, const std::string& program)
{
  // Only chessboard configurations with measured corner disparities get past this return; every
  // other configuration keeps the range from stereoDefaults.
  if (!boards)
    return;
  // This is the widest range the library takes for this rig and stereo mask size, and it caps the
  // chosen count. It depends on any --stereo-mask value, so stereoDefaults must run first.
  const int largest = CalibrationWriter::largestDisparity(rig, defaults.stereoMaskSize);
  char text[240];
  if (!s.has("--disparity")) {
    // Worked case: a largest board disparity of 50.3 px wants 62.9, which rounds up to 4 × 16 =
    // 64, so the range is 0..64. Negative disparities count as 0, and the count is never below 16
    // before the cap.
    const double wanted = std::max(0.0, boards->largest) * 1.25;
    const int count = std::max(16, static_cast<int>(std::ceil(wanted / 16.0)) * 16);
    defaults.minDisparity = 0;
    defaults.disparityCount = std::min(count, largest);
    // After the cap, a board nearer than the range allows is warned about but not refused.
    if (boards->largest > defaults.disparityCount) {
      std::snprintf(text, sizeof text,
                    "the nearest board (disparity %.1f px) lies beyond 0..%d, the largest range the library takes "
                    "for this rig",
                    boards->largest, largest);
      warn(program, text);
    }
    return;
  }
  // The end is exclusive, as in stelox match: --disparity 0 64 searches 0 to 63 and gives an end
  // of 64. A board whose largest disparity is 64.0 px passes this test, while one at 64.5 px
  // warns.
  const int end = defaults.minDisparity + defaults.disparityCount;
  if (boards->smallest < defaults.minDisparity || boards->largest > end) {
    std::snprintf(text, sizeof text,
                  "the boards' disparities (%.1f to %.1f px) are not all inside the range %d..%d; those parts will "
                  "not be matched",
                  boards->smallest, boards->largest, defaults.minDisparity, end);
    warn(program, text);
  }
}

// Loads the written text as the library does and prints the range a context
// made from it will use, with a warning where that is not the file's (the
// loader keeps its default for a range it cannot use).
void reportContextRange(const std::string& text, const std::vector<StereoDefaults>& written,
                        const std::vector<RigModel>& rigs, const std::string& program)
{
  SteloxContext context = nullptr;
  // The written text is parsed as the library parses a file, so the range printed is the one a
  // user of this file will get.
  const SteloxError error = steloxGetDefaultContextFromMemory(&context, text.c_str());
  if (error != SteloxErrorOk) {
    warn(program, std::string("the library does not load the written file: ") + steloxErrorToString(error));
    return;
  }
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
  int minimum = 0, maximum = 0;
  // Nothing is printed or compared when either query fails.
  if (steloxGetCameraConfiguration(context, &configuration) == SteloxErrorOk &&
      steloxGetDisparity(context, &minimum, &maximum) == SteloxErrorOk) {
    const bool narrow = configuration == SteloxCameraConfigurationNarrow;
    std::printf("a context from this file uses the %s configuration with disparities %d..%d\n",
                narrow ? "narrow" : "wide", minimum, maximum);
    // rigs and written are index-aligned, with one entry per configuration in command-line order.
    // Only rigs on the side of kNarrowBaselineLimit that the context chose are compared: for a
    // narrow context, those with a baseline at or below the limit.
    for (std::size_t i = 0; i < rigs.size(); ++i) {
      if ((rigs[i].baseline() <= CalibrationWriter::kNarrowBaselineLimit) != narrow)
        continue;
      const int fileEnd = written[i].minDisparity + written[i].disparityCount;
      if (minimum != written[i].minDisparity || maximum != fileEnd)
        warn(program, "the file's disparity range " + std::to_string(written[i].minDisparity) + ".." +
                          std::to_string(fileEnd) + " was not taken by the library");
    }
  }
  // Reached on every path after a successful load, so the context made above is released.
  steloxDestroyContext(context);
}

// Starts from StereoDefaults' own values and overrides only the settings that are given.
// --disparity MIN MAX becomes a count of MAX - MIN, so "--disparity 16 80" gives minimum 16 and
// count 64; a MAX not above MIN is refused.
StereoDefaults stereoDefaults(const Section& s)
{
  StereoDefaults d;
  if (s.has("--disparity")) {
    const std::vector<std::string>& v = s.options.at("--disparity");
    if (v.size() != 2)
      throw UsageError("--disparity: expected MIN MAX, as stelox match takes them" +
                       (v.size() == 1 ? " (got '" + v[0] + "')" : std::string()));
    d.minDisparity = static_cast<int>(number("--disparity MIN", v[0]));
    const int maximum = static_cast<int>(number("--disparity MAX", v[1]));
    if (maximum <= d.minDisparity)
      throw UsageError("--disparity " + v[0] + " " + v[1] + ": MAX must be above MIN");
    d.disparityCount = maximum - d.minDisparity;
  }
  if (s.has("--stereo-mask"))
    d.stereoMaskSize = integer("--stereo-mask", s.one("--stereo-mask"));
  if (s.has("--edge-mask"))
    d.edgeMaskSize = integer("--edge-mask", s.one("--edge-mask"));
  return d;
}

// Parses the arguments into global settings and one Section per configuration, then checks each
// option against its source. It then builds each rig, settles its stereo settings and adds it to a
// single writer, writes the file and reads it back through the library.
int run(int argc, char** argv, const std::string& program)
{
  std::string output;
  CalibrationIdentity identity;
  double tolerance = 0.05;
  std::vector<Section> sections;
  std::string option;
  // Global options (-o, --tolerance, --serial, --part-id, --comment) are taken anywhere, even
  // after a source. Help returns at once, before anything is checked.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage(program).c_str(), stdout);
      return 0;
    }
    if (arg == "-o" || arg == "--output") {
      if (++i >= argc)
        throw UsageError(arg + ": missing file name");
      output = argv[i];
    } else if (arg == "--tolerance" || arg == "--serial" || arg == "--part-id" || arg == "--comment") {
      if (++i >= argc)
        throw UsageError(arg + ": missing value");
      if (arg == "--tolerance")
        tolerance = number(arg, argv[i]);
      if (arg == "--serial")
        identity.serialNumber = integer(arg, argv[i]);
      if (arg == "--part-id")
        identity.partId = argv[i];
      if (arg == "--comment")
        identity.comment = argv[i];
    } else if (sections.empty() || arg == "--next") {
      if (arg == "--next" && ++i >= argc)
        throw UsageError("--next: missing source");
      const std::string source = argv[i];
      if (source != "ideal" && source != "opencv" && source != "chessboard")
        throw UsageError("unknown source '" + source + "' (ideal, opencv or chessboard)");
      sections.push_back(Section{source, {}});
      option.clear();
    } else if (arg.rfind("--", 0) == 0) {
      option = arg;
      sections.back().options[option];
    } else if (!option.empty()) {
      sections.back().options[option].push_back(arg);
    } else {
      // Reached only by a word that follows the source word before any option has been named.
      throw UsageError("unexpected argument '" + arg + "'");
    }
  }
  if (output.empty())
    throw UsageError("no output file (-o FILE)");
  if (sections.empty())
    throw UsageError("no source (ideal, opencv or chessboard)");
  // Negated so that a NaN tolerance is refused as well.
  if (!(tolerance > 0.0))
    throw UsageError("--tolerance: must be positive");
  // Besides these lists, every source also accepts the stereo settings --disparity, --stereo-mask
  // and --edge-mask.
  const std::map<std::string, std::vector<std::string>> allowed = {
      {"ideal",
       {"--size", "--focal", "--baseline", "--centre", "--distortion", "--right-distortion", "--left-distortion",
        "--right-rotation", "--left-rotation"}},
      {"opencv", {"--intrinsics", "--extrinsics", "--size"}},
      {"chessboard", {"--left", "--right", "--left-list", "--right-list", "--board", "--square"}},
  };
  for (const Section& s : sections) {
    for (const auto& [name, values] : s.options) {
      const std::vector<std::string>& names = allowed.at(s.source);
      const bool stereo = name == "--disparity" || name == "--stereo-mask" || name == "--edge-mask";
      if (!stereo && std::find(names.begin(), names.end(), name) == names.end())
        throw UsageError(s.source + ": unknown option " + name);
    }
  }

  // A single writer receives every configuration, and one file is written from it after the loop.
  CalibrationWriter writer(identity, tolerance);
  WarpFitOptions fitOptions;
  fitOptions.tolerance = tolerance;
  std::vector<StereoDefaults> written;
  std::vector<RigModel> rigs;
  // Configurations are built, printed, checked and added one at a time. Any exception ends the
  // command before writeFile, so no file is written.
  for (const Section& s : sections) {
    std::optional<BoardDisparities> boards;
    const RigModel rig = s.source == "ideal"    ? idealRig(s)
                         : s.source == "opencv" ? opencvRig(s)
                                                : chessboardRig(s, boards);
    std::printf("%s rig: %d x %d, focal length %.3f px, centre (%.3f, %.3f), baseline %.6g m\n", s.source.c_str(),
                rig.cols(), rig.rows(), rig.focalLength(), rig.centreCol(), rig.centreRow(), rig.baseline());
    warnImplausibleRig(rig, program);
    StereoDefaults defaults = stereoDefaults(s);
    chooseDisparityRange(s, rig, boards, defaults, program);
    std::printf("%s rig: disparity range %d..%d written\n", s.source.c_str(), defaults.minDisparity,
                defaults.minDisparity + defaults.disparityCount);
    written.push_back(defaults);
    rigs.push_back(rig);
    // A RigError from adding the configuration is rethrown with its origin in front: the
    // --intrinsics path for opencv, otherwise for example "ideal rig: ...".
    try {
      writer.addConfiguration(rig, defaults, fitOptions);
    } catch (const RigError& e) {
      // Name the input the model came from.
      const std::string origin = s.source == "opencv" ? s.one("--intrinsics") : s.source + " rig";
      throw RigError(origin + ": " + e.what());
    }
  }
  std::fputs(writer.residualReport().c_str(), stdout);
  writer.writeFile(output);
  std::printf("wrote %s\n", output.c_str());
  reportContextRange(writer.text(), written, rigs, program);
  return 0;
}

}  // namespace

// UsageError is caught before std::exception, which also matches it through std::runtime_error. In
// the other order it would get exit code 1 and no usage text.
int runCalibCommand(int argc, char** argv, const char* program, bool usageOnError)
{
  try {
    return run(argc, argv, program);
  } catch (const UsageError& e) {
    if (usageOnError)
      std::fprintf(stderr, "%s: %s\n\n%s", program, e.what(), usage(program).c_str());
    else
      std::fprintf(stderr, "%s: %s (see %s --help)\n", program, e.what(), program);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

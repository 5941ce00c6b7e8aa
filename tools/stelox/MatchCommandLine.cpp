/*
 * Parses the command lines of `stelox match` and `stelox batch` into a ParsedCommand and builds
 * the help text the two commands share. parseMatchCommand walks argv once from `first`: each
 * option takes its values through the `values` lambda and is checked by number, integer or onOff,
 * or, for the stereo settings, by settingValue following the SteloxSettings table. Any bad value
 * throws UsageError naming the option. matchOptionsHelp joins fixed text with one appendOption
 * line per table row, so the help lists exactly the settings the parser accepts. exitCode maps a
 * MatchError's kind to the process exit status.
 */
#include "MatchCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace SteloxCli {

namespace {

// Help lines: the option and its values in the first 31 columns, its text
// beside them, or below when the option is wider.
void appendOption(std::string& help, const std::string& option, const std::string& text)
{
  // Column 31 is where the text starts in the fixed help lines below, so the generated rows line
  // up with them.
  constexpr std::size_t kTextColumn = 31;
  std::string line = "  " + option;
  // The option needs at least two spaces before its text. "  --jobs N" is 10 characters, so 21
  // spaces pad it to column 31. An option line of 30 characters fails the test (30 + 2 > 31), and
  // its text starts on the next line after 31 spaces.
  line += line.size() + 2 <= kTextColumn ? std::string(kTextColumn - line.size(), ' ')
                                         : "\n" + std::string(kTextColumn, ' ');
  // A newline inside a row's help text starts a continuation line indented to the text column.
  for (const char c : text)
    line += c == '\n' ? "\n" + std::string(kTextColumn, ' ') : std::string(1, c);
  help += line + "\n";
}

}  // namespace

std::string matchOptionsHelp()
{
  std::string help =
      "calibration (one of):\n"
      "  --context FILE               calibration or context file of the camera\n"
      "  --rectified FOCAL BASELINE   images already rectified: focal length in pixels of the input\n"
      "                               images, baseline in metres (above 0.195 m: a wide configuration);\n"
      "                               an ideal calibration of the images' size is made internally;\n"
      "                               with no settings of its own, the pair gets the recommended\n"
      "                               setting (--recommended) and disparities from 0 to a quarter of\n"
      "                               the width (see --disparity)\n"
      "\n"
      "options:\n"
      "  -o, --output DIR             output folder, created when missing (default: out)\n"
      "  --configuration narrow|wide  camera configuration (default: the calibration's first)\n"
      "  --size WxH                   output resolution (default: the calibration's, else the input size)\n"
      "  --reference left|right       image the maps belong to (default: left)\n"
      "  --algorithm builtin|bm|sgbm  the library's correlation matcher, OpenCV block matching or\n"
      "                               OpenCV semi-global block matching (default: builtin)\n";
  // Rows with no option cannot be set from the command line and are left out. The value names that
  // follow each option come from optionValues, the same text settingValue uses to name a pair's
  // values in its errors.
  for (const SteloxSettings::Setting& row : SteloxSettings::stereoSettings())
    if (row.option)
      appendOption(help, std::string(row.option) + " " + SteloxSettings::optionValues(row), row.help);
  help +=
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
      "                               instead of the calibration's (the default with --rectified); the\n"
      "                               options above override it\n"
      "  --dense                      builtin: the library's recommended dense setting (semi-global\n"
      "                               aggregation on the rectified images with its penalties and\n"
      "                               validations; after --recommended when both are given); the\n"
      "                               options above override it\n"
      "  -h, --help                   this help\n";
  return help;
}

// The exit codes listed here must stay in step with exitCode and with the ones runBatch returns.
const char* const kExitCodesHelp =
    "exit codes: 0 done (or help); 2 usage error: unknown option, bad value, a named file that does\n"
    "not exist, a setting the library refuses, a disparity range wider than the image; 1 failed\n"
    "work: an unreadable image or calibration, images of different sizes, an output folder that\n"
    "cannot be written, a library error; 130 interrupted (Ctrl-C).\n";

// Failure, and any kind the switch does not name, gives 1.
int exitCode(const MatchError& error)
{
  switch (error.kind()) {
  case MatchError::Kind::Usage:
    return 2;
  case MatchError::Kind::Interrupted:
    return 130;
  case MatchError::Kind::Failure:
    break;
  }
  return 1;
}

namespace {

// The whole text must be one finite number. "1.5x" leaves `end` at 'x' and is refused, a value out
// of double range sets ERANGE, and "inf" or "nan" parse but fail isfinite.
double number(const std::string& option, const std::string& text)
{
  char* end = nullptr;
  // errno is cleared first so that an ERANGE left behind by an earlier call is not taken for this
  // one.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
    throw UsageError(option + ": '" + text + "' is not a number");
  return value;
}

// The value is read in base 10 and must use the whole text, so "12.0" and "0x10" are refused. The
// range of ±10^9 makes the cast to int exact.
int integer(const std::string& option, const std::string& text)
{
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < -1000000000L || value > 1000000000L)
    throw UsageError(option + ": '" + text + "' is not a whole number");
  return static_cast<int>(value);
}

// Only the exact lowercase words are accepted. "On" or "1" is a usage error.
bool onOff(const std::string& option, const std::string& text)
{
  if (text == "on")
    return true;
  if (text == "off")
    return false;
  throw UsageError(option + ": '" + text + "' is neither on nor off");
}

// The values of a table row's option, in the row's kind.
SteloxSettings::Value settingValue(const SteloxSettings::Setting& row, const std::vector<std::string>& texts)
{
  using SteloxSettings::Kind;
  // The value array starts zeroed, so a row with fewer values than the array holds leaves the rest
  // at 0. Every case reads texts[0 .. row.count - 1], which the caller took with
  // values(row->count).
  const std::string option = row.option;
  SteloxSettings::Value value{};
  if (row.kind == Kind::OnOff) {
    value[0] = onOff(option, texts[0]) ? 1.0 : 0.0;
  } else if (row.kind == Kind::Choice) {
    const SteloxSettings::Choice* choice = SteloxSettings::choiceByName(row, texts[0]);
    if (!choice)
      throw UsageError(option + ": '" + texts[0] + "' is " +
                       (row.choices.size() == 2
                            ? "neither " + std::string(row.choices[0].name) + " nor " + row.choices[1].name
                            : "not " + SteloxSettings::choiceList(row, "", " or ")));
    value[0] = choice->value;
  } else if (row.count == 1) {
    value[0] = row.kind == Kind::Real ? number(option, texts[0]) : integer(option, texts[0]);
  } else {
    // Each value of a pair is named in its message: "--disparity MIN".
    const std::string names = SteloxSettings::optionValues(row);
    // The value names come as "MIN MAX". The first value is named by the text before the first
    // space, and the second by the text after it, so a bad second value of --disparity is reported
    // as "--disparity MAX".
    const std::size_t space = names.find(' ');
    for (int i = 0; i < row.count; ++i) {
      const std::string name = option + " " + (i == 0 ? names.substr(0, space) : names.substr(space + 1));
      value[i] = row.kind == Kind::Real ? number(name, texts[i]) : integer(name, texts[i]);
    }
  }
  return value;
}

}  // namespace

// `arguments` keeps the raw text from `first` on. std::min stops a `first` past argc from making a
// reversed range. Options and operands may come in any order, and a repeated option keeps its last
// value.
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
    // Help only sets a flag. Parsing goes on, so a later bad argument still throws.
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
      // The two values are only checked as numbers here. MatchJob's constructor requires both to
      // be positive.
      const std::vector<std::string> v = values(2);
      o.rectified = true;
      o.focalLength = number("--rectified FOCAL", v[0]);
      o.baseline = number("--rectified BASELINE", v[1]);
    } else if (arg == "--configuration") {
      const std::string v = value();
      if (v != "narrow" && v != "wide")
        throw UsageError("--configuration: '" + v + "' is neither narrow nor wide");
      // Values are lowercase only. Leaving the configuration unset lets the calibration's first
      // configuration stand.
      o.configuration = v == "wide" ? SteloxCameraConfigurationWide : SteloxCameraConfigurationNarrow;
    } else if (arg == "--size") {
      const std::string v = value();
      // The split is at the first 'x': "640x480" gives 640 columns and 480 rows. "640x" fails in
      // integer on the empty height, and "0x480" fails the positivity check.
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
    } else if (arg == "--bits") {
      // The range 1 to 16 is checked in MatchJob's constructor, not here.
      o.bits = integer(arg, value());
    } else if (const SteloxSettings::Setting* row = SteloxSettings::settingByOption(arg)) {
      // Each setting is stored under its table key, so a later repeat of the same option replaces
      // the earlier value.
      o.settings[row->key] = settingValue(*row, values(row->count));
    } else if (arg == "--transform") {
      o.transformFile = value();
    } else if (arg == "--outputs") {
      const std::string list = value();
      // outputsFromNames returns 0 when any name is unknown, so one misspelt name rejects the
      // whole list.
      o.outputs = outputsFromNames(list);
      if (o.outputs == 0)
        throw UsageError("--outputs: '" + list + "' names no output (" + kOutputNames + ")");
    } else if (arg == "--recommended") {
      o.recommended = true;
    } else if (arg == "--dense") {
      o.dense = true;
    } else if (batch && arg == "--side-by-side") {
      // The batch-only options match only when `batch` is set. For `stelox match` they fall
      // through to the unknown-option error.
      parsed.batch.sideBySide = true;
    } else if (batch && arg == "--list") {
      parsed.batch.listOnly = true;
    } else if (batch && arg == "--resume") {
      parsed.batch.resume = true;
    } else if (batch && arg == "--jobs") {
      parsed.batch.jobs = integer(arg, value());
      if (parsed.batch.jobs < 1 || parsed.batch.jobs > 256)
        throw UsageError("--jobs: expected 1 to 256, got " + std::to_string(parsed.batch.jobs));
    } else if (batch && arg == "--shard") {
      // "2/4" takes the second of four shards. Both sides must be whole numbers with 1 <= I <= N.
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
  // The test runs after the loop, so the two options conflict in either order. It is skipped with
  // --help so that help is still printed. MatchJob's constructor repeats it for options built
  // elsewhere.
  if (!o.contextFile.empty() && o.rectified && !parsed.help)
    throw UsageError("--context and --rectified exclude each other");
  return parsed;
}

}  // namespace SteloxCli

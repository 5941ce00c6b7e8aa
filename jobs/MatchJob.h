// One stereo pair of image files through the whole library into a folder of
// fixed output files: the job behind `stelox match` and `stelox batch`, and
// the one the Python module runs, so that every front end gives the same
// files for the same pair and options.
//
// Thread rule: a MatchJob owns its stereo contexts, and a context must not be
// used by two threads at once, so each thread runs its own MatchJob. Jobs on
// different threads share nothing.
#ifndef STELOX_JOBS_MATCHJOB_H
#define STELOX_JOBS_MATCHJOB_H

#include "RectifiedCalibration.h"
#include "StereoSettingsTable.h"
#include "stelox.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace SteloxCli {

// Which image the maps belong to. Left: as OpenCV and the Middlebury data
// have them (the job matches the mirrored pair). Right: the library's own
// reference lens.
enum class Reference {
  Left,
  Right
};

enum class Algorithm {
  Builtin,
  BlockMatching,
  SemiGlobal
};

// The output files, one bit each; the summary is always written, last.
enum OutputFile : unsigned {
  kOutputRectified = 1u << 0,        // rectified-left.png, rectified-right.png
  kOutputDisparity = 1u << 1,        // disparity.png: 16-bit sixteenths of a pixel, 0 where invalid
  kOutputValid = 1u << 2,            // valid.png: 255 valid, 0 invalid
  kOutputRawDisparity = 1u << 3,     // disparity.pgm: the library's 16-bit codes, invalid codes kept
  kOutputColourDisparity = 1u << 4,  // disparity-colour.png
  kOutputDepth = 1u << 5,            // depth.tiff: float32 metres, NaN where invalid
  kOutputCloud = 1u << 6,            // cloud.ply
  kOutputAll = (1u << 7) - 1
};

// What a job does with each pair. Unset optionals keep what the calibration
// (or, for rectified images, a fresh context) says, or the recommended
// setting when it is asked for.
struct MatchOptions {
  // Exactly one of the two: a calibration or context file, or images that
  // are already rectified with this focal length (pixels of the input
  // images) and baseline (metres).
  std::string contextFile;
  bool rectified = false;
  double focalLength = 0.0;
  double baseline = 0.0;

  std::optional<SteloxCameraConfiguration> configuration;
  // steloxSetRecommendedStereoSettings, then for dense
  // steloxSetRecommendedDenseStereoSettings, before the single settings
  // below.
  bool recommended = false;
  bool dense = false;
  int outputRows = 0;  // 0 x 0: the calibration's resolution, else the input size
  int outputCols = 0;
  Reference reference = Reference::Left;
  Algorithm algorithm = Algorithm::Builtin;
  // Stereo settings by the key of their row in the settings table, applied
  // after the recommended setting. The disparity range ("disparity_range")
  // is (minimum, maximum) in output pixels, the library's range of maximum -
  // minimum disparities.
  std::map<std::string, SteloxSettings::Value> settings;
  // Significant bits of 16-bit images whose files do not state theirs (a PNG
  // file's sBIT chunk); unset: 16.
  std::optional<int> bits;
  // Camera-to-world transform file for cloud.ply (empty: camera frame).
  std::string transformFile;
  unsigned outputs = kOutputAll;
};

// A pair of image files; right empty means left is one side-by-side file,
// whose left half is the right lens's image (the library's camera order).
struct PairFiles {
  std::string left;
  std::string right;
};

struct MatchTimes {      // milliseconds
  double load = 0.0;     // reading and decoding the images
  double rectify = 0.0;  // rectification and edge images
  double stereo = 0.0;   // matching, including the mirrored pair's preparation
  double points = 0.0;   // depth and 3D points
  double write = 0.0;    // encoding and writing the files
  double total = 0.0;
};

// Something a run did that the user would not expect from the options, in
// one line naming the file or option. `kind` is the same for every pair the
// warning meets, so that a batch reports it once with its share of pairs.
struct MatchWarning {
  std::string kind;
  std::string text;
};

struct MatchReport {
  int inputRows = 0;
  int inputCols = 0;
  int outputRows = 0;
  int outputCols = 0;
  long validPixels = 0;       // valid, positive disparities of the output
  double validDensity = 0.0;  // validPixels / output pixels
  long cloudPoints = 0;       // points written to cloud.ply
  MatchTimes times;
  std::vector<std::string> files;  // file names written, summary.json last
  std::vector<MatchWarning> warnings;
};

// Why a job failed. Usage: an argument is wrong (a named file that does not
// exist, a setting the library refuses, a disparity range wider than the
// image). Failure: the work failed (an unreadable image or calibration,
// images of different sizes, an output that cannot be written, a library
// error). Interrupted: the cancel flag was raised. Messages are one line and
// name the file or option.
class MatchError : public std::runtime_error {
public:
  enum class Kind {
    Usage,
    Failure,
    Interrupted
  };
  MatchError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
  Kind kind() const { return m_kind; }

private:
  Kind m_kind;
};

class MatchJob {
public:
  // Throws MatchError (Usage) for contradictory options.
  explicit MatchJob(MatchOptions options);
  ~MatchJob();
  MatchJob(const MatchJob&) = delete;
  MatchJob& operator=(const MatchJob&) = delete;

  const MatchOptions& options() const { return m_options; }

  // Loads the calibration and applies every setting once, so a batch can
  // refuse bad options before its first pair. Throws MatchError.
  void check();

  // Matches one pair and writes its files into outputDir (created when
  // missing). Each file appears under its final name only when complete;
  // when cancel becomes true the job stops at the next stage, removes its
  // unfinished file and throws MatchError (Interrupted). Throws MatchError
  // for every failure; nothing else escapes.
  MatchReport run(const PairFiles& pair, const std::string& outputDir, const std::atomic<bool>* cancel = nullptr);

private:
  struct Contexts;
  MatchOptions m_options;
  std::unique_ptr<Contexts> m_contexts;
};

// steloxColorRectify for any matcher: the library's colour path rectifies
// only while its own matcher is selected, so an OpenCV matcher is put back
// once the pair is rectified (and its grey images made).
SteloxError colourRectifyForEveryMatcher(SteloxContext context, SteloxColorStereoPair& pair);

// The calibration the job loads for --rectified pairs, for callers that load
// the same calibration themselves.
using SteloxRig::rectifiedCalibrationText;

// "builtin", "bm", "sgbm".
const char* algorithmName(Algorithm algorithm);

// The names of the output files' bits, comma-separated, for lists such as
// "depth,cloud": rectified, disparity, valid, codes (disparity.pgm), colour
// (disparity-colour.png), depth, cloud and all.
extern const char* const kOutputNames;

// The bits of a comma-separated list of those names; 0 for an empty list or
// any unknown name.
unsigned outputsFromNames(const std::string& list);

}  // namespace SteloxCli

#endif

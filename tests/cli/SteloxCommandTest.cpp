// The `stelox` command as a user runs it: real chessboard pairs with a
// calibration made by stelox-calib, the Middlebury pairs as already rectified
// images, batches with a failing pair, shards and an interrupt, and bad input.
#include "MatchJob.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// STELOX_DATA_DIR is a compile-time definition; tests needing a subfolder of it skip through
// STELOX_SKIP_WITHOUT_DATA when the subfolder is absent.
const std::string kData = STELOX_DATA_DIR;
const std::string kStereo = kData + "/stereo";
const std::string kChessboard = kData + "/chessboard-640x480";

// Result of one child process: its exit code and everything it wrote to standard output and
// standard error.
struct ToolRun {
  // Stays -1 when waitpid does not return the child's pid, so a lost child never looks like a
  // successful run.
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string readText(const std::string& path)
{
  // Binary mode keeps PNG and PLY bytes unchanged; a file that cannot be opened yields an empty
  // string rather than an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts a program with its output in two files of folder; the child's pid.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& folder, const std::string& cwd = "")
{
  // The pointers point into the caller's strings, which outlive the call; execv takes non-const
  // char pointers, hence the cast.
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  // execv needs the argument list to end with a null pointer.
  argv.push_back(nullptr);
  const std::string out = folder + "/stdout.txt";
  const std::string err = folder + "/stderr.txt";
  // The parent gets the child's pid back without waiting; finish must be called with the same
  // folder to reap the child and read its output.
  const pid_t pid = fork();
  if (pid == 0) {
    // The files are opened in the child, so the parent's own descriptors are untouched; O_TRUNC
    // clears output left by an earlier run in the same folder.
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // A failed chdir exits with 126 and a failed execv with 127, so a broken setup shows as an
    // exit code that no test expects.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
      _exit(126);
    // execv does no PATH search, so argv[0] must be a usable path to the program.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Blocks until the child ends, then reads both output files, so their contents are complete when
// read.
ToolRun finish(pid_t pid, const std::string& folder)
{
  ToolRun run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid)
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readText(folder + "/stdout.txt");
  run.err = readText(folder + "/stderr.txt");
  return run;
}

// A fresh temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder()
  {
    // mkdtemp replaces the six X characters in this local buffer in place, and the result is
    // copied into m_path.
    char name[] = "/tmp/stelox-cli-test-XXXXXX";
    m_path = mkdtemp(name);
  }
  // Removes the folder and everything under it at scope end, so each test's outputs vanish. A
  // child writing into the folder must be finished first.
  ~TempFolder() { fs::remove_all(m_path); }
  const std::string& path() const { return m_path; }
  // Joins with a plain "/" and returns a string, which is the form the argument lists take.
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// Runs STELOX_COMMAND with the given arguments and optional working directory. finish reads the
// logs into the returned ToolRun before the temporary log folder is removed at scope end.
ToolRun stelox(const std::vector<std::string>& arguments, const std::string& cwd = "")
{
  TempFolder logs;
  std::vector<std::string> all = {STELOX_COMMAND};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return finish(spawn(all, logs.path(), cwd), logs.path());
}

int lineCount(const std::string& text)
{
  // Counts newline characters. A one-line message ending in a newline counts 1, and one without a
  // final newline counts 0.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One vertex as stored: three 4-byte floats and three colour bytes, 15 bytes on disk. The
// in-memory struct may be padded, which is why records are copied field by field.
struct PlyPoint {
  float x, y, z;
  unsigned char red, green, blue;
};

// A plain reader of the binary little-endian PLY the command writes; false
// for anything else, or a vertex count the body does not hold exactly.
bool readPly(const std::string& path, std::vector<PlyPoint>& points)
{
  // The header is the text before "end_header\n"; the binary body starts right after that 11-byte
  // marker.
  const std::string bytes = readText(path);
  const std::size_t end = bytes.find("end_header\n");
  if (end == std::string::npos)
    return false;
  std::istringstream header(bytes.substr(0, end));
  std::string line;
  std::vector<std::string> properties;
  long count = -1;
  bool littleEndian = false;
  // Header lines may come in any order. A later "element vertex" line overrides an earlier one,
  // and every property line of any element is collected.
  while (std::getline(header, line)) {
    if (line == "format binary_little_endian 1.0")
      littleEndian = true;
    if (line.rfind("element vertex ", 0) == 0)
      count = std::stol(line.substr(15));
    if (line.rfind("property ", 0) == 0)
      properties.push_back(line.substr(9));
  }
  const std::vector<std::string> expected = {"float x", "float y", "float z", "uchar red", "uchar green", "uchar blue"};
  const std::size_t body = end + 11;
  // The body must hold exactly count records. For 1000 points that is 15000 bytes, so a truncated
  // body or trailing bytes returns false, with points left untouched.
  if (!littleEndian || properties != expected || count < 0 ||
      bytes.size() - body != static_cast<std::size_t>(count) * 15)
    return false;
  points.resize(count);
  for (long i = 0; i < count; ++i) {
    const char* record = bytes.data() + body + i * 15;
    // memcpy copies the four stored bytes into each float without reading through an unaligned
    // pointer into the string.
    std::memcpy(&points[i].x, record, 4);
    std::memcpy(&points[i].y, record + 4, 4);
    std::memcpy(&points[i].z, record + 8, 4);
    points[i].red = record[12];
    points[i].green = record[13];
    points[i].blue = record[14];
  }
  return true;
}

// Every file a full match writes; tests that run with all outputs check each one exists.
const char* const kAllFiles[] = {"rectified-left.png", "rectified-right.png", "disparity.png",
                                 "valid.png",          "disparity.pgm",       "disparity-colour.png",
                                 "depth.tiff",         "cloud.ply",           "summary.json"};

// Density and error of a disparity map (sixteenths, 0 invalid) against a
// ground truth in the Middlebury encoding, over the mask's pixels.
struct Quality {
  // Pixels with a known truth (nonzero) inside the mask; valid counts the scored pixels that also
  // have a nonzero disparity.
  long scored = 0;
  long valid = 0;
  long bad = 0;  // valid with |error| > 1 px
  double sumError = 0.0;
  // With nothing scored, density is 0.
  double density() const { return scored ? static_cast<double>(valid) / scored : 0.0; }
  // With no valid pixels, the bad share is 1, so an empty map fails every upper bound the tests
  // set on it.
  double badShare() const { return valid ? static_cast<double>(bad) / valid : 1.0; }
  double meanError() const { return valid ? sumError / valid : 0.0; }
};

// Walks the disparity map's size and reads truth and mask at the same positions, so both must be
// at least that large; an empty mask scores every pixel with a known truth. Worked example:
// disparity 400 is 400 / 16 = 25 px; a truth byte of 100 at scale 4 is also 25 px, giving error 0.
Quality score(const cv::Mat& disparity, const cv::Mat& truth, double truthScale, const cv::Mat& mask)
{
  Quality q;
  for (int r = 0; r < disparity.rows; ++r)
    for (int c = 0; c < disparity.cols; ++c) {
      // Only mask pixels of exactly 255 are scored.
      if (truth.at<unsigned char>(r, c) == 0 || (!mask.empty() && mask.at<unsigned char>(r, c) != 255))
        continue;
      ++q.scored;
      const unsigned short value = disparity.at<unsigned short>(r, c);
      if (value == 0)
        continue;
      ++q.valid;
      const double error = std::fabs(value / 16.0 - truth.at<unsigned char>(r, c) / truthScale);
      q.sumError += error;
      q.bad += error > 1.0 ? 1 : 0;
    }
  return q;
}

// One pair of the stereo data: file names inside folder. Truth bytes are divided by scale to get
// pixels, and maxDisparity is passed as MAX to --disparity.
struct MiddleburySet {
  const char* folder;
  const char* left;
  const char* right;
  const char* truth;  // left view
  double scale;
  int maxDisparity;
};

// Cones names its images im2 and im6 with truth disp2; the other three use imL, imR and
// groundtruth.
const MiddleburySet kMiddlebury[] = {
    {"tsukuba-2001", "imL.png", "imR.png", "groundtruth.png", 16.0, 32},
    {"venus-2001", "imL.png", "imR.png", "groundtruth.png", 8.0, 32},
    {"teddy-2003-quarter", "imL.png", "imR.png", "groundtruth.png", 4.0, 64},
    {"cones-2003-quarter", "im2.png", "im6.png", "disp2.png", 4.0, 64},
};

}  // namespace

TEST(SteloxCommand, HelpDocumentsEveryCommandAndOption)
{
  // The top-level help must exit 0 and mention each command by name.
  const ToolRun main = stelox({"--help"});
  EXPECT_EQ(main.exitCode, 0);
  for (const char* command : {"match", "batch", "info", "calibrate", "run"})
    EXPECT_NE(main.out.find(command), std::string::npos) << command;
  const std::vector<std::string> matchOptions = {"--context",
                                                 "--rectified",
                                                 "--output",
                                                 "--configuration",
                                                 "--size",
                                                 "--reference",
                                                 "--algorithm",
                                                 "--disparity",
                                                 "--stereo-mask",
                                                 "--edge-mask",
                                                 "--prefilter",
                                                 "--edge-correlation",
                                                 "--texture-validation",
                                                 "--texture-threshold",
                                                 "--back-forth-validation",
                                                 "--unique-validation",
                                                 "--unique-threshold",
                                                 "--surface-validation",
                                                 "--surface-size",
                                                 "--surface-difference",
                                                 "--bits",
                                                 "--transform",
                                                 "--outputs",
                                                 "--recommended"};
  // Pairs each command with strings its own --help output must contain; the check is a substring
  // search, so an option is found even inside a longer word.
  const struct {
    const char* command;
    std::vector<std::string> options;
  } cases[] = {
      {"match", matchOptions},
      {"batch", {"--jobs", "--shard", "--side-by-side", "--list", "--resume", "--disparity", "--rectified"}},
      {"info", {"CALIBRATION_FILE"}},
      {"calibrate", {"--tolerance", "chessboard", "--board", "--square"}},
      {"run", {"--large", "--report"}},
  };
  // Each command's help must also exit 0, and a missing option is reported with the command's
  // name.
  for (const auto& c : cases) {
    const ToolRun run = stelox({c.command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << c.command;
    for (const std::string& option : c.options)
      EXPECT_NE(run.out.find(option), std::string::npos) << c.command << " " << option;
  }
}

// The Middlebury pairs as already rectified images: every output, a PLY that
// a plain reader takes with one point per finite depth, depths and points
// that follow from the disparities, and maps of the left view by default.
TEST(SteloxCommand, MatchesRectifiedMiddleburyPairs)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  // The same focal length and baseline as passed to --rectified; depth is checked as focal times
  // baseline over disparity.
  const double focal = 1000.0, baseline = 0.1;
  for (const MiddleburySet& set : kMiddlebury) {
    SCOPED_TRACE(set.folder);
    TempFolder out;
    const std::string folder = kStereo + "/" + set.folder + "/";
    // The range is 0 to the set's maxDisparity, with all outputs written to a fresh folder for
    // each set.
    const ToolRun run =
        stelox({"match", "--rectified", "1000", "0.1", "--disparity", "0", std::to_string(set.maxDisparity), "-o",
                out.path(), folder + set.left, folder + set.right});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* file : kAllFiles)
      EXPECT_TRUE(fs::exists(out / file)) << file;

    // IMREAD_UNCHANGED keeps the 16-bit and float samples that the type checks below require.
    const cv::Mat disparity = cv::imread(out / "disparity.png", cv::IMREAD_UNCHANGED);
    const cv::Mat depth = cv::imread(out / "depth.tiff", cv::IMREAD_UNCHANGED);
    const cv::Mat valid = cv::imread(out / "valid.png", cv::IMREAD_UNCHANGED);
    const cv::Mat codes = cv::imread(out / "disparity.pgm", cv::IMREAD_UNCHANGED);
    const cv::Mat left = cv::imread(folder + set.left, cv::IMREAD_COLOR);
    // These ASSERTs guard the at<> reads below, which use exactly these element types.
    ASSERT_EQ(disparity.type(), CV_16UC1);
    ASSERT_EQ(depth.type(), CV_32FC1);
    ASSERT_EQ(valid.type(), CV_8UC1);
    ASSERT_EQ(codes.type(), CV_16UC1);
    ASSERT_EQ(disparity.size(), left.size());
    std::vector<PlyPoint> points;
    ASSERT_TRUE(readPly(out / "cloud.ply", points));

    // Point k of the cloud is the k-th finite depth in row order.
    std::size_t next = 0;
    // Mismatches are summed into one counter and checked once at the end, so a bad map gives one
    // failure instead of one per pixel.
    long finite = 0, mismatches = 0;
    // The optical centre is the middle of the pixel grid; for 384 columns it is column 191.5.
    const double centreCol = (left.cols - 1) / 2.0, centreRow = (left.rows - 1) / 2.0;
    for (int r = 0; r < depth.rows; ++r)
      for (int c = 0; c < depth.cols; ++c) {
        const unsigned short value = disparity.at<unsigned short>(r, c);
        const unsigned short code = codes.at<unsigned short>(r, c);
        // The valid mask is 255 exactly where the disparity is nonzero.
        EXPECT_EQ(valid.at<unsigned char>(r, c) == 255, value != 0);
        // A code below 0xFF00 is the disparity itself; any higher code stands for an invalid pixel
        // and must pair with disparity 0.
        EXPECT_EQ(value, code < 0xFF00 ? code : 0);
        const float z = depth.at<float>(r, c);
        // A NaN depth with a nonzero disparity is a mismatch. A finite depth with zero disparity
        // is also caught below, because focal times baseline over 0 is infinite and never within
        // tolerance.
        if (std::isnan(z)) {
          mismatches += value != 0;
          continue;
        }
        ++finite;
        // Stops before reading past the cloud's end when it holds fewer points than finite depths.
        ASSERT_LT(next, points.size());
        const PlyPoint& p = points[next++];
        const double d = value / 16.0;
        mismatches += p.z != z;
        // Worked example: disparity 320 is 20 px, so z must be 1000 × 0.1 / 20 = 5, within a
        // relative 1e-4.
        mismatches += std::fabs(z - focal * baseline / d) > 1e-4 * z;
        // Camera frame of the right lens: the left column c is the right column c - d.
        mismatches += std::fabs(p.x - (c - d - centreCol) * z / focal) > 1e-3 * z;
        mismatches += std::fabs(p.y - (r - centreRow) * z / focal) > 1e-3 * z;
        const cv::Vec3b bgr = left.at<cv::Vec3b>(r, c);
        // imread gives blue, green, red order, so the cloud's red must equal the third channel.
        mismatches += p.red != bgr[2] || p.green != bgr[1] || p.blue != bgr[0];
      }
    // Together with the loop, each finite depth has exactly one point and no point is left over.
    EXPECT_EQ(static_cast<std::size_t>(finite), points.size());
    EXPECT_EQ(mismatches, 0);

    const cv::Mat truth = cv::imread(folder + set.truth, cv::IMREAD_GRAYSCALE);
    // Pixels where nonocc.png is not 255 are left out of the score.
    const cv::Mat nonocc = cv::imread(folder + std::string("nonocc.png"), cv::IMREAD_GRAYSCALE);
    const Quality q = score(disparity, truth, set.scale, nonocc);
    std::printf(
        "[ figures  ] %-20s builtin, left view: density %.1f %% of non-occluded pixels, %.1f %% of them "
        "off by more than 1 px, mean error %.2f px\n",
        set.folder, 100.0 * q.density(), 100.0 * q.badShare(), q.meanError());
    // At least 30 % of the non-occluded pixels must be matched, and under 25 % of those may be off
    // by more than 1 px.
    EXPECT_GT(q.density(), 0.3);
    EXPECT_LT(q.badShare(), 0.25);
  }
}

// Cones has ground truth for both views: the default map fits the left
// view's and --reference right the right view's (the library's own map).
TEST(SteloxCommand, ReferenceSelectsTheViewOfTheMaps)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  const std::string folder = kStereo + "/cones-2003-quarter/";
  // Index 0 is the truth of the left view (disp2) and index 1 that of the right view (disp6),
  // matching references.
  const cv::Mat truth[2] = {cv::imread(folder + "disp2.png", cv::IMREAD_GRAYSCALE),
                            cv::imread(folder + "disp6.png", cv::IMREAD_GRAYSCALE)};
  const char* references[2] = {"left", "right"};
  for (int view = 0; view < 2; ++view) {
    for (const char* algorithm : {"builtin", "sgbm"}) {
      SCOPED_TRACE(std::string(references[view]) + " " + algorithm);
      TempFolder out;
      // Only the disparity output is asked for, since only that file is read.
      const ToolRun run = stelox({"match", "--rectified", "1000", "0.1", "--disparity", "0", "64", "--reference",
                                  references[view], "--algorithm", algorithm, "--outputs", "disparity", "-o",
                                  out.path(), folder + "im2.png", folder + "im6.png"});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const cv::Mat disparity = cv::imread(out / "disparity.png", cv::IMREAD_UNCHANGED);
      // The same map is scored, without a mask, against both views' truths.
      const Quality own = score(disparity, truth[view], 4.0, cv::Mat());
      const Quality other = score(disparity, truth[1 - view], 4.0, cv::Mat());
      std::printf(
          "[ figures  ] cones %-7s %-5s view: %.1f %% off by more than 1 px (against the other view's "
          "truth %.1f %%), density %.1f %%\n",
          algorithm, references[view], 100.0 * own.badShare(), 100.0 * other.badShare(), 100.0 * own.density());
      EXPECT_LT(own.badShare(), 0.3);
      // The map must fit its own view clearly better than the other. For example, an own bad share
      // of 0.1 needs the other to exceed 0.15, so a map of the wrong view fails.
      EXPECT_LT(own.badShare() * 1.5, other.badShare());
    }
  }
}

// --recommended takes the library's recommended setting, single options
// override it, the mirrored pair's matcher gets all of it, and the summary
// names the prefilter and how many pixels uniqueness validation rejected.
TEST(SteloxCommand, RecommendedSettingWithAnOverride)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  const std::string folder = kStereo + "/tsukuba-2001/";
  TempFolder out;
  const ToolRun run =
      stelox({"match", "--rectified", "1000", "0.1", "--disparity", "0", "16", "--recommended", "--edge-mask", "5",
              "--outputs", "disparity", "-o", out.path(), folder + "imL.png", folder + "imR.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string summary = readText(out / "summary.json");
  // Facts are searched as literal text, so they depend on the summary writer's spacing and
  // quoting.
  for (const char* fact : {"\"edge_mask\": 5", "\"edge_prefilter\": \"gradient\"", "\"unique_validation\": true",
                           "\"back_forth_validation\": true", "\"texture_validation\": true"})
    EXPECT_NE(summary.find(fact), std::string::npos) << fact << "\n" << summary;
  // The prefilter option overrides the recommended one.
  TempFolder bandPass;
  // A second run with --prefilter band-pass after --recommended must replace the recommended
  // gradient prefilter.
  ASSERT_EQ(
      stelox({"match", "--rectified", "1000", "0.1", "--disparity", "0", "16", "--recommended", "--prefilter",
              "band-pass", "--outputs", "disparity", "-o", bandPass.path(), folder + "imL.png", folder + "imR.png"})
          .exitCode,
      0);
  EXPECT_NE(readText(bandPass / "summary.json").find("\"edge_prefilter\": \"band-pass\""), std::string::npos);
  // The summary counts the pixels each validation rejected, uniqueness among them.
  const std::size_t unique = summary.find("\"rejected_pixels\": {\"texture\": ");
  ASSERT_NE(unique, std::string::npos) << summary;
  const std::size_t count = summary.find("\"uniqueness\": ", unique);
  ASSERT_NE(count, std::string::npos) << summary;
  // The key "\"uniqueness\": " is 14 characters long; stol reads the number that follows it.
  EXPECT_GT(std::stol(summary.substr(count + 14)), 0) << summary;
}

// The dense mode's options reach the context, whose settings the summary
// reads back: --aggregation and --penalties alone, --dense (the library's
// recommended dense setting) and single options overriding it; bad values
// are usage errors. On Venus, whose slanted planes have little texture,
// the dense setting fills more than the window.
TEST(SteloxCommand, DenseModeOptionsReachTheContextAndTheSummary)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  const std::string folder = kStereo + "/venus-2001/";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> facts;  // in summary.json
  };
  // The first case has no options, so the window default still writes both penalty keys, whose
  // values are not checked. In the last case, options after --dense override it.
  const Case cases[] = {
      {{}, {"\"cost_aggregation\": \"window\"", "\"penalty_p1\": ", "\"penalty_p2\": "}},
      {{"--aggregation", "semi-global", "--penalties", "10", "120"},
       {"\"cost_aggregation\": \"semi-global\"", "\"penalty_p1\": 10", "\"penalty_p2\": 120",
        "\"edge_correlation\": true"}},
      {{"--dense"},
       {"\"cost_aggregation\": \"semi-global\"", "\"edge_correlation\": false", "\"texture_validation\": false",
        "\"back_forth_validation\": true", "\"unique_threshold\": 0.075"}},
      {{"--dense", "--penalties", "3", "30", "--aggregation", "window"},
       {"\"cost_aggregation\": \"window\"", "\"penalty_p1\": 3", "\"penalty_p2\": 30", "\"edge_correlation\": false"}},
  };
  std::vector<double> densities;
  for (const Case& c : cases) {
    TempFolder out;
    // Each case gets its own output folder and the same range, 0 to 32.
    std::vector<std::string> arguments{"match", "--rectified", "1000", "0.1", "--disparity", "0", "32"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(),
                     {"--outputs", "disparity", "-o", out.path(), folder + "imL.png", folder + "imR.png"});
    const ToolRun run = stelox(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string summary = readText(out / "summary.json");
    for (const std::string& fact : c.facts)
      EXPECT_NE(summary.find(fact), std::string::npos) << fact << "\n" << summary;
    // The key "\"valid_density\": " is 17 characters long; stod reads the fraction after it.
    const std::size_t density = summary.find("\"valid_density\": ");
    ASSERT_NE(density, std::string::npos) << summary;
    densities.push_back(std::stod(summary.substr(density + 17)));
  }
  // The --dense case (index 2) must beat the default window (index 0) by more than 0.05 in
  // absolute density.
  EXPECT_GT(densities[2], densities[0] + 0.05) << "--dense against the window";

  // Each refused option must end with exit 2 and this message on the standard error.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--aggregation", "census"}, "--aggregation: 'census' is neither window nor semi-global"},
      {{"--penalties", "50", "10"}, "--penalties 50 10: refused (Invalid setting); builtin semi-global"},
      {{"--texture-threshold", "200"}, "refused (Invalid setting); texture threshold, 0 to 128"},
  };
  for (const auto& [options, message] : refused) {
    TempFolder out;
    std::vector<std::string> arguments{"match", "--rectified", "1000", "0.1"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-o", out.path(), folder + "imL.png", folder + "imR.png"});
    const ToolRun run = stelox(arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

// One side-by-side file (the right lens's image in its left half, as the
// camera packs them) gives the same maps as the two files.
TEST(SteloxCommand, SideBySideFileMatchesLikeTwoFiles)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  const std::string folder = kStereo + "/venus-2001/";
  const cv::Mat left = cv::imread(folder + "imL.png", cv::IMREAD_UNCHANGED);
  const cv::Mat right = cv::imread(folder + "imR.png", cv::IMREAD_UNCHANGED);
  cv::Mat sideBySide;
  // The right image goes first, so it fills the left half of the packed file.
  cv::hconcat(right, left, sideBySide);
  ASSERT_TRUE(cv::imwrite(work / "pair.png", sideBySide));
  // The codes output is disparity.pgm, and the two runs' files are compared byte for byte.
  const ToolRun two = stelox({"match", "--rectified", "1000", "0.1", "--outputs", "codes", "-o", work / "two",
                              folder + "imL.png", folder + "imR.png"});
  const ToolRun one =
      stelox({"match", "--rectified", "1000", "0.1", "--outputs", "codes", "-o", work / "one", work / "pair.png"});
  ASSERT_EQ(two.exitCode, 0) << two.err;
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(readText(work / "one/disparity.pgm"), readText(work / "two/disparity.pgm"));
}

// A world transform moves the cloud, not the depth image.
TEST(SteloxCommand, TransformFileMovesTheCloud)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the command reads it. It holds no rotation, Tx 0.25 and Tz 1.5.
    std::ofstream(work / "shift.txt") << "Rx\t0\nRy\t0\nRz\t0\nTx\t0.25\nTy\t0\nTz\t1.5\n";
  }
  const std::string folder = kStereo + "/tsukuba-2001/";
  const ToolRun run = stelox({"match", "--rectified", "1000", "0.1", "--transform", work / "shift.txt", "--outputs",
                              "cloud,depth", "-o", work / "out", folder + "imL.png", folder + "imR.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<PlyPoint> points;
  ASSERT_TRUE(readPly(work / "out/cloud.ply", points));
  const cv::Mat depth = cv::imread(work / "out/depth.tiff", cv::IMREAD_UNCHANGED);
  std::size_t next = 0;
  long mismatches = 0;
  for (int r = 0; r < depth.rows; ++r)
    for (int c = 0; c < depth.cols; ++c) {
      const float z = depth.at<float>(r, c);
      if (std::isnan(z))
        continue;
      ASSERT_LT(next, points.size());
      const PlyPoint& p = points[next++];
      // Worked example: z = 5 gives d = 100 / 5 = 20 px.
      const double d = 100.0 / z;  // focal length x baseline / depth
      // The point's z must be the unshifted depth plus 1.5, and its x the unshifted camera x plus
      // 0.25. The depth image itself stays unshifted, which is why d can be taken from it.
      mismatches += std::fabs(p.z - (z + 1.5)) > 1e-4 * z;
      mismatches += std::fabs(p.x - ((c - d - (depth.cols - 1) / 2.0) * z / 1000.0 + 0.25)) > 1e-3 * z;
    }
  // Every point must correspond to a finite depth.
  EXPECT_EQ(next, points.size());
  EXPECT_EQ(mismatches, 0);
}

// --reference right gives the library's own map: the codes of a context made
// from the same ideal calibration, matching the pair through the C interface.
TEST(SteloxCommand, RightReferenceIsTheLibrarysOwnMap)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  STELOX_SKIP_WITHOUT_DATA("chessboard-640x480");
  TempFolder work;
  const std::string folder = kStereo + "/tsukuba-2001/";
  // --reference right with no range or settings of its own; only the codes output is written.
  const ToolRun run = stelox({"match", "--rectified", "1000", "0.1", "--reference", "right", "--outputs", "codes", "-o",
                              work.path(), folder + "imL.png", folder + "imR.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const cv::Mat codes = cv::imread(work / "disparity.pgm", cv::IMREAD_UNCHANGED);

  // The command hands colour files to the library in colour, which makes
  // the grey images it matches, as the Python module does.
  cv::Mat colour[2];
  // Index 0 holds the right image and index 1 the left, in lens order. Both are converted to four
  // channels, the buffers being passed as SteloxColorPixel.
  cv::cvtColor(cv::imread(folder + "imR.png", cv::IMREAD_COLOR), colour[0], cv::COLOR_BGR2BGRA);
  cv::cvtColor(cv::imread(folder + "imL.png", cv::IMREAD_COLOR), colour[1], cv::COLOR_BGR2BGRA);
  // The same calibration text --rectified builds from the image size, focal length 1000 and
  // baseline 0.1.
  const std::string text = SteloxCli::rectifiedCalibrationText(colour[0].rows, colour[0].cols, 1000.0, 0.1);
  SteloxContext context = nullptr;
  ASSERT_EQ(steloxGetDefaultContextFromMemory(&context, text.c_str()), SteloxErrorOk);
  SteloxColorImage images[2];
  for (int lens = 0; lens < 2; ++lens)
    images[lens] = SteloxColorImage{colour[lens].rows, colour[lens].cols, static_cast<int32_t>(colour[lens].step[0]),
                                    reinterpret_cast<SteloxColorPixel*>(colour[lens].data)};
  SteloxColorStereoPair pair;
  SteloxImage16 map{};
  // Resolution, rectify flag, settings and range are set on the context before the pair is built
  // and matched.
  EXPECT_EQ(steloxSetResolution(context, colour[0].rows, colour[0].cols), SteloxErrorOk);
  EXPECT_EQ(steloxSetRectify(context, 0), SteloxErrorOk);
  // What --rectified gives without settings: the recommended setting and
  // disparities 0 to a quarter of the width (384 / 4).
  EXPECT_EQ(steloxSetRecommendedStereoSettings(context), SteloxErrorOk);
  EXPECT_EQ(steloxSetDisparity(context, 0, 96), SteloxErrorOk);
  EXPECT_EQ(steloxBuildColorStereoPairFromBuffers(&images[0], &images[1], &pair), SteloxErrorOk);
  // Rectify, then stereo, then read the 16-bit disparity of SteloxCameraReference; each step
  // depends on the one before.
  EXPECT_EQ(steloxColorRectify(context, &pair), SteloxErrorOk);
  EXPECT_EQ(steloxStereo(context), SteloxErrorOk);
  EXPECT_EQ(steloxGetImage16(context, SteloxImage16TypeDisparity, SteloxCameraReference, &map), SteloxErrorOk);
  ASSERT_NE(map.data, nullptr);
  // The Mat wraps the library's buffer without copying or owning it, so it is compared before the
  // context is destroyed.
  const cv::Mat own(map.rows, map.cols, CV_16UC1, map.data, map.rowIncrement);
  ASSERT_EQ(codes.size(), own.size());
  // The two maps must be identical pixel for pixel.
  EXPECT_EQ(cv::countNonZero(codes != own), 0);
  steloxDestroyContext(context);
}

// Makes one calibration with stelox-calib per suite, shared by its tests through s_folder, from 13
// chessboard pairs (01 to 14 without 10).
class ChessboardCommand : public ::testing::Test {
protected:
  // Runs once before the suite's first test. Without the data, s_folder stays null and no
  // calibration is made.
  static void SetUpTestSuite()
  {
    // Without the pairs every test of the suite skips itself.
    if (!fs::exists(testDataPath("chessboard-640x480")))
      return;
    s_folder = new TempFolder;
    // The order is the calibration program, the output file, the chessboard mode, then all left
    // files, all right files, the board and square size.
    std::vector<std::string> arguments = {STELOX_CALIB_COMMAND, "-o", *s_folder / "chessboard.txt", "chessboard"};
    for (const char* side : {"--left", "--right"}) {
      arguments.push_back(side);
      for (const char* number : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "11", "12", "13", "14"})
        arguments.push_back(kChessboard + "/" + (side[2] == 'l' ? "left" : "right") + number + ".jpg");
    }
    for (const char* argument : {"--board", "9x6", "--square", "0.025"})
      arguments.push_back(argument);
    TempFolder logs;
    // The calibration program is run through spawn with its own log folder, since stelox() runs
    // only the main command.
    const ToolRun run = finish(spawn(arguments, logs.path()), logs.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  static void TearDownTestSuite()
  {
    // Deleting the folder object removes the calibration after the suite's last test.
    delete s_folder;
    s_folder = nullptr;
  }
  // The path of the suite's calibration inside s_folder; it is only valid once setup has created
  // the folder.
  static std::string calibration() { return *s_folder / "chessboard.txt"; }

  static TempFolder* s_folder;
};

TempFolder* ChessboardCommand::s_folder = nullptr;

// Real pairs through a real calibration: the rectified chessboard corners lie
// on the same rows, and the map's disparities at the corners match theirs.
TEST_F(ChessboardCommand, MatchesRealPairsWithTheirCalibration)
{
  STELOX_SKIP_WITHOUT_DATA("chessboard-640x480");
  for (const char* number : {"01", "06", "12"}) {
    SCOPED_TRACE(number);
    TempFolder out;
    // --context with the suite's calibration and the range 0 to 192.
    const ToolRun run = stelox({"match", "--context", calibration(), "--disparity", "0", "192", "-o", out.path(),
                                kChessboard + "/left" + number + ".jpg", kChessboard + "/right" + number + ".jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* file : kAllFiles)
      EXPECT_TRUE(fs::exists(out / file)) << file;
    std::vector<PlyPoint> points;
    ASSERT_TRUE(readPly(out / "cloud.ply", points));
    const cv::Mat depth = cv::imread(out / "depth.tiff", cv::IMREAD_UNCHANGED);
    // depth == depth is false only for NaN, so the count is the number of finite depths, each of
    // which must have one point.
    EXPECT_EQ(static_cast<int>(points.size()), cv::countNonZero(depth == depth));  // NaN != NaN

    cv::Mat rectified[2] = {cv::imread(out / "rectified-left.png", cv::IMREAD_GRAYSCALE),
                            cv::imread(out / "rectified-right.png", cv::IMREAD_GRAYSCALE)};
    std::vector<cv::Point2f> corners[2];
    for (int view = 0; view < 2; ++view) {
      // Looks for a 9 by 6 corner grid, the board given to the calibration, in both views. Pairing
      // the i-th corners assumes both views list them in the same order.
      ASSERT_TRUE(cv::findChessboardCorners(rectified[view], cv::Size(9, 6), corners[view]));
      cv::cornerSubPix(rectified[view], corners[view], cv::Size(5, 5), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    }
    const cv::Mat disparity = cv::imread(out / "disparity.png", cv::IMREAD_UNCHANGED);
    double rowError = 0.0, largest = 0.0;
    int matched = 0, close = 0;
    for (std::size_t i = 0; i < corners[0].size(); ++i) {
      rowError += std::fabs(corners[0][i].y - corners[1][i].y);
      // The corner's own disparity is left x minus right x; the map is read at the left corner's
      // rounded position.
      const double truth = corners[0][i].x - corners[1][i].x;
      largest = std::max(largest, truth);
      const unsigned short value = disparity.at<unsigned short>(cvRound(corners[0][i].y), cvRound(corners[0][i].x));
      if (value == 0)
        continue;
      ++matched;
      close += std::fabs(value / 16.0 - truth) <= 1.0 ? 1 : 0;
    }
    // Safe to divide: findChessboardCorners succeeded, so the list is not empty.
    rowError /= corners[0].size();
    std::printf(
        "[ figures  ] chessboard pair %s: valid density %.1f %%; corners (disparities up to %.0f px): rows "
        "differ by %.2f px, %d of %zu with a disparity, %d of those within 1 px\n",
        number, 100.0 * cv::countNonZero(disparity) / disparity.total(), largest, rowError, matched, corners[0].size(),
        close);
    // Rectified corners must lie on rows under 1 px apart on average. More than half the corners
    // need a disparity, and more than half of those must be within 1 px.
    EXPECT_LT(rowError, 1.0);
    EXPECT_GT(matched, static_cast<int>(corners[0].size()) / 2);
    EXPECT_GT(close, matched / 2);
  }
}

// The report names the range a context uses, and warns when the library
// keeps its default instead of the file's (here a range beyond the image).
TEST_F(ChessboardCommand, InfoPrintsTheConfigurationsAndTheRangeUsed)
{
  const ToolRun run = stelox({"info", calibration()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Configuration 1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Baseline"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Disparity range used"), std::string::npos) << run.out;
  // A calibration fresh from stelox-calib must bring no warning.
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;

  TempFolder work;
  std::string text = readText(calibration());
  const std::size_t line = text.find("\nDisparity ");
  ASSERT_NE(line, std::string::npos);
  // Replaces from the newline before "Disparity " up to, but not including, the next newline, so
  // the lines after it stay intact.
  text.replace(line, text.find('\n', line + 1) - line, "\nDisparity 0 4000");
  std::ofstream(work / "wide-range.txt") << text;
  // Both the main command's info and the main-job program's --report must warn about the file's
  // range and still exit 0.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{STELOX_COMMAND, "info", work / "wide-range.txt"},
        std::vector<std::string>{STELOX_RUN_COMMAND, "--report", work / "wide-range.txt"}}) {
    TempFolder logs;
    const ToolRun report = finish(spawn(command, logs.path()), logs.path());
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.err.find("warning: the file's disparity range 0..4000 is not one the library takes"),
              std::string::npos)
        << report.err;
  }
}

// Images of another size than the calibration's are refused naming both
// sizes; where the calibration places its region inside a larger sensor,
// images of the sensor's size give the region's maps with a warning naming
// the part used.
TEST_F(ChessboardCommand, ImagesOfAnotherSizeThanTheCalibration)
{
  STELOX_SKIP_WITHOUT_DATA("chessboard-640x480");
  TempFolder work;
  // The default imread flag loads the pair in colour.
  const cv::Mat images[2] = {cv::imread(kChessboard + "/left06.jpg"), cv::imread(kChessboard + "/right06.jpg")};
  // Writes both images of the pair through make and returns their two paths, left first.
  const auto save = [&](const std::string& name, const std::function<cv::Mat(const cv::Mat&)>& make) {
    const std::vector<std::string> files = {work / (name + "-left.png"), work / (name + "-right.png")};
    for (int side = 0; side < 2; ++side)
      EXPECT_TRUE(cv::imwrite(files[side], make(images[side])));
    return files;
  };
  // Returns a transform that resizes any image to the captured size.
  const auto resized = [](cv::Size size) {
    return [size](const cv::Mat& image) {
      cv::Mat out;
      cv::resize(image, out, size);
      return out;
    };
  };
  const auto same = save("same", [](const cv::Mat& image) { return image; });
  const auto larger = save("larger", resized(cv::Size(800, 600)));
  const auto smaller = save("smaller", resized(cv::Size(320, 240)));
  // Borders of 60 rows and 80 columns on each side turn 640x480 into 800x600, with the picture at
  // column 80, row 60, the offset written into sensor.txt.
  const auto padded = save("padded", [](const cv::Mat& image) {
    cv::Mat out;
    cv::copyMakeBorder(image, out, 60, 60, 80, 80, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
  });
  std::string text = readText(calibration());
  // Both the sensor size and the region offset are replaced; each original text must be found, or
  // the test stops.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"SensorResolution 640 480", "SensorResolution 800 600"},
        {"CalibratedSensorRoiOffset 0 0", "CalibratedSensorRoiOffset 80 60"}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::ofstream(work / "sensor.txt") << text;

  const auto match = [&](const std::string& context, const std::vector<std::string>& files, const std::string& out) {
    return stelox({"match", "--context", context, "--disparity", "0", "192", "--outputs", "codes", "-o", work / out,
                   files[0], files[1]});
  };
  // Larger and smaller images against the plain calibration: exit 1 and one line naming both
  // sizes.
  for (const auto& [files, size] :
       {std::make_pair(larger, std::string("800x600")), std::make_pair(smaller, std::string("320x240"))}) {
    const ToolRun run = match(calibration(), files, "refused");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("the images are " + size + " but " + calibration() + " is calibrated for 640x480"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
  }
  const ToolRun plain = match(calibration(), same, "plain");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // A pair of the calibrated size runs without any message.
  EXPECT_EQ(plain.err, "");
  const ToolRun part = match(work / "sensor.txt", padded, "part");
  ASSERT_EQ(part.exitCode, 0) << part.err;
  EXPECT_EQ(part.err, "stelox match: warning: " + padded[0] + ", " + padded[1] +
                          ": using the part 640x480 at column 80, row 60 of the 800x600 images that " +
                          (work / "sensor.txt") + " is calibrated for\n");
  // The codes from the region of the padded images must equal the plain run's byte for byte.
  EXPECT_EQ(readText(work / "part/disparity.pgm"), readText(work / "plain/disparity.pgm"));
}

// A calibration the reader takes but no context loads from (a header fact
// the loader needs is missing): info refuses it as match does, exit 1 and
// one line naming the file.
TEST_F(ChessboardCommand, InfoRefusesWhatMatchRefuses)
{
  STELOX_SKIP_WITHOUT_DATA("chessboard-640x480");
  TempFolder work;
  const std::string text = readText(calibration());
  // Removes one header line per pass; the trailing space in each key keeps it from matching a
  // longer key.
  for (const std::string key : {"SerialNumber ", "Product ", "PartId "}) {
    SCOPED_TRACE(key);
    std::string broken = text;
    const std::size_t line = broken.find("\n" + key);
    ASSERT_NE(line, std::string::npos);
    broken.erase(line + 1, broken.find('\n', line + 1) - line);
    const std::string file = work / "broken.txt";
    std::ofstream(file) << broken;
    const ToolRun match = stelox(
        {"match", "--context", file, "-o", work / "out", kChessboard + "/left01.jpg", kChessboard + "/right01.jpg"});
    EXPECT_EQ(match.exitCode, 1) << match.err;
    const ToolRun info = stelox({"info", file});
    EXPECT_EQ(info.exitCode, 1) << info.out << info.err;
    EXPECT_EQ(lineCount(info.err), 1) << info.err;
    // rfind with position 0 is a starts-with check: the line must begin with the command and the
    // file.
    EXPECT_EQ(info.err.rfind("stelox info: " + file + ": ", 0), 0u) << info.err;
  }
}

// Help is not an error for the main-job program either.
TEST(SteloxCommand, MainJobHelpExitsZero)
{
  TempFolder logs;
  // Spawned directly, since stelox() always runs the main command.
  const ToolRun run = finish(spawn({STELOX_RUN_COMMAND, "--help"}, logs.path()), logs.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("--report"), std::string::npos) << run.out;
}

// A failing pair in the middle is reported and skipped; the others are
// complete and the exit code says that one failed.
TEST(SteloxCommand, BatchSkipsAFailingPair)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  {
    // One comment line, a good pair, a pair of two sizes, a blank line and another good pair. The
    // failing pair takes the name tsukuba-2001-2 because tsukuba-2001 is already taken.
    std::ofstream list(work / "pairs.txt");
    list << "# left right\n"
         << kStereo << "/tsukuba-2001/imL.png " << kStereo << "/tsukuba-2001/imR.png\n"
         << kStereo << "/tsukuba-2001/imL.png " << kStereo << "/venus-2001/imR.png\n"
         << "\n"
         << kStereo << "/venus-2001/imL.png " << kStereo << "/venus-2001/imR.png\n";
  }
  const ToolRun run =
      stelox({"batch", "--rectified", "1000", "0.1", "--jobs", "2", "-o", work / "out", work / "pairs.txt"});
  // Exit 1 marks that a pair failed, even though the others completed.
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("2 done, 1 failed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tsukuba-2001-2: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("differ in size"), std::string::npos) << run.out;
  for (const char* name : {"tsukuba-2001", "venus-2001"})
    for (const char* file : kAllFiles)
      EXPECT_TRUE(fs::exists(work / "out/" + name + "/" + file)) << name << "/" << file;
  // The failing pair's folder must hold no summary.
  EXPECT_FALSE(fs::exists(work / "out/tsukuba-2001-2/summary.json"));
  // The batch's own summary: the arguments and each pair's outcome.
  const std::string summary = readText(work / "out/batch-summary.json");
  for (const std::string& fact :
       std::vector<std::string>{"\"arguments\": [\"--rectified\", \"1000\", \"0.1\", \"--jobs\", \"2\"",
                                "\"pairs_done\": 2", "\"pairs_failed\": 1", "\"pairs_not_run\": 0",
                                "{\"name\": \"tsukuba-2001-2\", \"left\": \"" + kStereo + "/tsukuba-2001/imL.png\"",
                                "\"status\": \"failed\", \"reason\": \"" + kStereo + "/tsukuba-2001/imL.png, " +
                                    kStereo + "/venus-2001/imR.png: the images differ in size",
                                "{\"name\": \"venus-2001\""})
    EXPECT_NE(summary.find(fact), std::string::npos) << fact << "\n" << summary;
}

// --resume after an interrupted or partly failed batch matches only what is
// not done with the same settings; other settings match every pair again.
TEST(SteloxCommand, ResumeSkipsPairsDoneWithTheSameSettings)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  // Every call uses the same base arguments; extra options come before the data folder.
  const auto batch = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"batch",     "--rectified", "1000", "0.1",
                                          "--outputs", "valid",       "-o",   work / "out"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(kStereo);
    return stelox(arguments);
  };
  // Shard 1 of 2 matches two of the four pairs.
  ASSERT_EQ(batch({"--shard", "1/2"}).exitCode, 0);  // two of the four pairs
  const ToolRun sameShard = batch({"--shard", "1/2", "--resume", "--jobs", "2"});
  EXPECT_EQ(sameShard.exitCode, 0) << sameShard.err;
  EXPECT_NE(sameShard.out.find("kept: 2 pairs done by an earlier batch"), std::string::npos) << sameShard.out;
  // Nothing was matched on resume, so no mean time per pair is printed.
  EXPECT_EQ(sameShard.out.find("mean time per pair"), std::string::npos) << sameShard.out;
  // Dropping the shard changes the settings, so resume warns and matches all four pairs.
  const ToolRun other = batch({"--resume"});  // other settings: no shard
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_NE(other.err.find("--resume: " + work / "out" +
                           "/batch-summary.json is missing or was written with other "
                           "settings; every pair is matched"),
            std::string::npos)
      << other.err;
  EXPECT_NE(other.out.find("pairs: 4 done, 0 failed"), std::string::npos) << other.out;
  // The settings now equal the previous run's, so all four pairs are kept.
  const ToolRun all = batch({"--resume"});
  EXPECT_NE(all.out.find("kept: 4 pairs"), std::string::npos) << all.out;
  EXPECT_NE(readText(work / "out/batch-summary.json").find("\"resumed\": true"), std::string::npos);
}

// Shards 1/2 and 2/2 of a folder together match every pair exactly once.
TEST(SteloxCommand, ShardsCoverEveryPairOnce)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  // --list prints one line per pair with its name before a tab.
  const ToolRun all = stelox({"batch", "--list", "--rectified", "1000", "0.1", kStereo});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  std::set<std::string> expected;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);)
    expected.insert(line.substr(0, line.find('\t')));
  EXPECT_EQ(expected,
            (std::set<std::string>{"cones-2003-quarter", "teddy-2003-quarter", "tsukuba-2001", "venus-2001"}));

  // A multiset, so a pair matched by both shards appears twice and fails the comparison.
  std::multiset<std::string> matched;
  for (const std::string shard : {"1", "2"}) {
    const std::string out = work / ("out-" + shard);
    const ToolRun run = stelox({"batch", "--shard", shard + "/2", "--rectified", "1000", "0.1", "--disparity", "0",
                                "64", "--outputs", "valid", "-o", out, kStereo});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("2 done, 0 failed"), std::string::npos) << run.out;
    // Each pair folder holding summary.json is recorded by its path relative to the shard's
    // output, which is the pair's name.
    for (const auto& entry : fs::recursive_directory_iterator(out))
      if (entry.path().filename() == "summary.json")
        matched.insert(entry.path().parent_path().lexically_relative(out).string());
  }
  EXPECT_EQ(matched, std::multiset<std::string>(expected.begin(), expected.end()));
}

// Ctrl-C in the middle of a batch: the command ends with 130, and every file
// under a final name is complete; no temporary file is left.
TEST(SteloxCommand, InterruptLeavesNoHalfWrittenFiles)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  {
    std::ofstream list(work / "pairs.txt");
    // Two hundred copies of one pair keep the batch running well past the first pair.
    for (int i = 0; i < 200; ++i)
      list << kStereo << "/venus-2001/imL.png " << kStereo << "/venus-2001/imR.png\n";
  }
  // spawn is used directly to get the pid for the signal; logs go into the work folder.
  const pid_t pid = spawn(
      {STELOX_COMMAND, "batch", "--rectified", "1000", "0.1", "--jobs", "2", "-o", work / "out", work / "pairs.txt"},
      work.path());
  // Interrupt once the first pair is complete, while the next ones are being written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 5 ms, for at most 60 s, for the first finished summary, then waits 30 ms more so
  // later pairs are mid-write.
  while (!fs::exists(work / "out/venus-2001/summary.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // SIGINT is what Ctrl-C sends; finish then waits for the command to end.
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const ToolRun run = finish(pid, work.path());
  EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;

  int summaries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work / "out")) {
    if (entry.is_directory()) {
      // No directory may be left empty.
      EXPECT_FALSE(fs::is_empty(entry.path())) << entry.path();
    }
    if (!entry.is_regular_file())
      continue;
    const std::string name = entry.path().filename().string();
    // No partial or hidden file may remain under a final folder.
    EXPECT_EQ(name.find(".partial"), std::string::npos) << entry.path();
    EXPECT_NE(name[0], '.') << entry.path();
    const std::string extension = entry.path().extension().string();
    if (extension == ".png" || extension == ".pgm" || extension == ".tiff") {
      // Every image must decode, which a half-written file would not.
      EXPECT_FALSE(cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED).empty()) << entry.path();
    }
    if (extension == ".ply") {
      std::vector<PlyPoint> points;
      EXPECT_TRUE(readPly(entry.path().string(), points)) << entry.path();
    }
    if (name == "summary.json") {
      ++summaries;
      const std::string text = readText(entry.path().string());
      // A complete summary ends with its closing brace and a newline.
      EXPECT_EQ(text.substr(text.size() - 2), "}\n") << entry.path();
    }
  }
  // At least one summary but fewer than 200 shows the interrupt came in the middle of the batch.
  EXPECT_GE(summaries, 1);
  EXPECT_LT(summaries, 200);
}

// Bad input: one line on the standard error naming the file or argument and
// the reason, exit 2 for a wrong command line and 1 for failed work.
TEST(SteloxCommand, BadInputGivesOneLineAndItsExitCode)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  const std::string left = kStereo + "/tsukuba-2001/imL.png";
  const std::string right = kStereo + "/tsukuba-2001/imR.png";
  const std::string venus = kStereo + "/venus-2001/imR.png";
  {
    // A calibration that cannot be loaded, an image that cannot be read, and a plain file used
    // below as an output folder's parent.
    std::ofstream(work / "garbage.txt") << "not a calibration\n";
  }
  {
    std::ofstream(work / "fake.png") << "not an image\n";
  }
  {
    std::ofstream(work / "a-file") << "x";
  }
  const std::string out = work / "out";
  // Each case gives arguments, the expected exit code and words the single error line must
  // contain.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string words;
  } cases[] = {
      {{"match", "--rectified", "1000", "0.1", "-o", out, work / "missing.png", right}, 2, "missing.png: no such"},
      {{"match", "--rectified", "1000", "0.1", "-o", out, left, venus}, 1, "differ in size"},
      {{"match", "--rectified", "1000", "0.1", "-o", out, work / "fake.png", right}, 1, "fake.png: cannot read"},
      {{"match", "--context", work / "garbage.txt", "-o", out, left, right}, 1, "garbage.txt: cannot load"},
      {{"match", "--context", work / "none.txt", "-o", out, left, right}, 2, "none.txt: no such"},
      {{"match", "--rectified", "1000", "0.1", "--disparity", "0", "500", "-o", out, left, right},
       2,
       "wider than the image"},
      {{"match", "--rectified", "1000", "0.1", "--disparity", "0", "448", "-o", out,
        kStereo + "/cones-2003-quarter/im2.png", kStereo + "/cones-2003-quarter/im6.png"},
       2,
       "with MIN 0 MAX can be 1 to 439 (the narrow configuration keeps MAX within the output width 450 less the "
       "stereo mask 11)"},
      {{"match", "--rectified", "1000", "0.1", "-o", work / "a-file/out", left, right}, 1, "a-file"},
      {{"match", "--rectified", "1000", "0.1", "--stereo-mask", "8", "-o", out, left, right}, 2, "--stereo-mask 8"},
      {{"match", "--rectified", "1000", "0.1", "--prefilter", "sobel", "-o", out, left, right}, 2, "'sobel'"},
      {{"match", "--rectified", "1000", "0.1", "--unique-threshold", "1.5", "-o", out, left, right},
       2,
       "--unique-threshold 1.5"},
      {{"match", "--rectified", "1000", "-o", out, left, right}, 2, "--rectified BASELINE"},
      {{"match", "--rectified", "-5", "0.1", "-o", out, left, right}, 2, "focal length must be positive"},
      {{"match", "--rectified", "1000", "0.1", "--frobnicate", left, right}, 2, "--frobnicate"},
      {{"match", "--rectified", "1000", "0.1", "--context", work / "garbage.txt", left, right}, 2, "exclude"},
      {{"match", left, right}, 2, "no calibration"},
      {{"match", "--rectified", "1000", "0.1", "--configuration", "wide", "-o", out, left, right}, 2, "wide"},
      {{"batch", "--rectified", "1000", "0.1", "-o", out, work / "no-folder"}, 2, "no-folder: no such"},
      {{"batch", "--rectified", "1000", "0.1", "--shard", "3/2", "-o", out, kStereo}, 2, "--shard"},
      {{"batch", "--rectified", "1000", "0.1", "-o", out, work.path()}, 1, "no stereo pairs"},
      {{"info", work / "garbage.txt"}, 1, "garbage.txt"},
      {{"info", work / "none.txt"}, 2, "none.txt: no such"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
  };
  for (const auto& c : cases) {
    // Joins the arguments into the trace, so a failure shows the command line.
    std::string command;
    for (const std::string& argument : c.arguments)
      command += " " + argument;
    SCOPED_TRACE(command);
    const ToolRun run = stelox(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    // The word terminate would show an uncaught exception's report instead of a plain error line.
    EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
  }
  // No case, failed or refused, may leave a summary in the output folder.
  EXPECT_FALSE(fs::exists(out + "/summary.json"));
}

// Rectified pairs without settings of their own get the recommended setting
// and a range from their width (cones: 0..112, its nearest surfaces near
// 55 px), dense and right against the left view's truth; a range that cuts
// off the near surfaces is warned about, by match once and by batch once
// with the share of pairs.
TEST(SteloxCommand, RectifiedPairsGetARangeAndSettingsThatFit)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  const std::string folder = kStereo + "/cones-2003-quarter/";
  const std::vector<std::string> pair = {folder + "im2.png", folder + "im6.png"};
  // No range and no settings: the summary must show 0 to 112 and the recommended facts, with no
  // warning.
  const ToolRun plain =
      stelox({"match", "--rectified", "1000", "0.1", "--outputs", "disparity", "-o", work / "plain", pair[0], pair[1]});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  const std::string summary = readText(work / "plain/summary.json");
  for (const char* fact : {"\"min_disparity\": 0", "\"max_disparity\": 112", "\"unique_validation\": true",
                           "\"edge_prefilter\": \"gradient\""})
    EXPECT_NE(summary.find(fact), std::string::npos) << fact << "\n" << summary;
  const Quality q = score(cv::imread(work / "plain/disparity.png", cv::IMREAD_UNCHANGED),
                          cv::imread(folder + "disp2.png", cv::IMREAD_GRAYSCALE), 4.0, cv::Mat());
  std::printf("[ figures  ] cones, --rectified without settings: density %.1f %%, %.1f %% off by more than 1 px\n",
              100.0 * q.density(), 100.0 * q.badShare());
  // Without settings the map must be at least 70 % dense, and under 8 % of it off by more than 1
  // px.
  EXPECT_GT(q.density(), 0.7);
  EXPECT_LT(q.badShare(), 0.08);

  // MAX 32 cuts off the near surfaces; the run still succeeds, with exactly one warning line.
  const ToolRun cut = stelox({"match", "--rectified", "1000", "0.1", "--disparity", "0", "32", "--outputs", "disparity",
                              "-o", work / "cut", pair[0], pair[1]});
  EXPECT_EQ(cut.exitCode, 0) << cut.err;
  EXPECT_EQ(lineCount(cut.err), 1) << cut.err;
  EXPECT_NE(cut.err.find("stelox match: warning: "), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("of the pixels matched within 2 px of the top of the searched range 0..32 (MAX is not "
                         "searched): nearer surfaces are cut off; give a larger MAX with --disparity"),
            std::string::npos)
      << cut.err;
  {
    // Cones is cut off at 32 and tsukuba is not, so the batch warning gives 1 of 2 pairs, 50 %.
    std::ofstream list(work / "pairs.txt");
    list << pair[0] << " " << pair[1] << "\n"
         << kStereo << "/tsukuba-2001/imL.png " << kStereo << "/tsukuba-2001/imR.png\n";
  }
  const ToolRun batch = stelox({"batch", "--rectified", "1000", "0.1", "--disparity", "0", "32", "--outputs", "valid",
                                "-o", work / "batch", work / "pairs.txt"});
  EXPECT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_EQ(lineCount(batch.err), 1) << batch.err;
  EXPECT_NE(batch.err.find("(1 of 2 pairs done, 50 %)"), std::string::npos) << batch.err;
}

// A second run into the same folder replaces the kit's files as a set: what
// it does not write goes, other files stay.
TEST(SteloxCommand, SecondRunReplacesTheFilesAsASet)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  const std::string folder = kStereo + "/tsukuba-2001/";
  // The first run writes all outputs; notes.txt is then added by hand.
  ASSERT_EQ(stelox({"match", "--rectified", "1000", "0.1", "-o", work.path(), folder + "imL.png", folder + "imR.png"})
                .exitCode,
            0);
  std::ofstream(work / "notes.txt") << "mine\n";
  // The second run writes only valid, so the first run's other outputs go while notes.txt stays.
  ASSERT_EQ(stelox({"match", "--rectified", "1000", "0.1", "--outputs", "valid", "-o", work.path(), folder + "imL.png",
                    folder + "imR.png"})
                .exitCode,
            0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(work.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"notes.txt", "summary.json", "valid.png"}));
}

// Runs that do something the options do not say end well but warn, in one
// line on the standard error each, in the style of the other warnings.
TEST(SteloxCommand, WarningsSayWhatTheRunDid)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  const std::string folder = kStereo + "/venus-2001/";
  cv::Mat sideBySide;
  // Right, left, then a one-column black strip of 383 rows makes an odd width of 869, 2 × 434 + 1.
  cv::hconcat(std::vector<cv::Mat>{cv::imread(folder + "imR.png"), cv::imread(folder + "imL.png"),
                                   cv::Mat(383, 1, CV_8UC3, cv::Scalar::all(0))},
              sideBySide);
  ASSERT_TRUE(cv::imwrite(work / "odd.png", sideBySide));
  const std::vector<std::string> pair = {folder + "imL.png", folder + "imR.png"};
  const struct {
    std::vector<std::string> arguments;
    std::string words;
  } cases[] = {
      {{"--rectified", "1000", "0.1", work / "odd.png"},
       work / "odd.png" +
           ": a side-by-side file of odd width (869x383): its last column is dropped, each image is 434 columns "
           "wide"},
      {{"--rectified", "1000", "100", pair[0], pair[1]},
       "--rectified: baseline 100 m is outside 0.01 to 2 m; is it in metres (0.1 for 100 mm)?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<std::string> arguments = {"match", "--outputs", "valid", "-o", work / "out"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = stelox(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The standard error must be exactly one warning line.
    EXPECT_EQ(run.err, "stelox match: warning: " + c.words + "\n");
  }
}

// A PNG file with a chunk inserted after its header chunk (IHDR, which ends
// 33 bytes into the file).
void insertPngChunk(const std::string& path, const std::string& type, const std::string& data)
{
  std::string file = readText(path);
  std::string chunk = type + data;
  // CRC-32 over the chunk type and data, bit by bit with the reflected polynomial. 0ul - (crc & 1)
  // is all ones when the low bit is set and zero otherwise, so the polynomial is xored only then.
  unsigned long crc = 0xFFFFFFFFul;
  for (const unsigned char byte : chunk) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320ul & (0ul - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFul;
  const auto bigEndian = [](unsigned long value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
  };
  // Byte 33 is the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13 data bytes,
  // CRC). The new chunk goes there as length, type and data, then CRC, all big-endian.
  file.insert(33, bigEndian(data.size()) + chunk + bigEndian(crc));
  // Rewritten in binary mode so no byte is changed on the way out.
  std::ofstream(path, std::ios::binary) << file;
}

// 12-bit data in 16-bit PNG files: scaled by the bits the file states, or
// by --bits, give the maps of the same images in 8 bits; without either the
// run warns that the samples leave bits unused.
TEST(SteloxCommand, SixteenBitImagesAreScaledByTheirBits)
{
  STELOX_SKIP_WITHOUT_DATA("stereo");
  TempFolder work;
  const std::string folder = kStereo + "/venus-2001/";
  std::vector<std::string> eight, twelve, stated;
  double largest = 0.0;
  for (const char* side : {"imL", "imR"}) {
    const cv::Mat grey = cv::imread(folder + side + ".png", cv::IMREAD_GRAYSCALE);
    // The largest sample comes from the left image only, which is the file the warning below
    // names.
    if (eight.empty())
      cv::minMaxLoc(grey, nullptr, &largest);
    cv::Mat sixteen;
    // Multiplying by 16 moves 8-bit samples into the top of 12 bits: 255 becomes 4080.
    grey.convertTo(sixteen, CV_16U, 16.0);
    eight.push_back(work / (std::string(side) + "-8.png"));
    twelve.push_back(work / (std::string(side) + "-12.png"));
    stated.push_back(work / (std::string(side) + "-sbit.png"));
    ASSERT_TRUE(cv::imwrite(eight.back(), grey));
    ASSERT_TRUE(cv::imwrite(twelve.back(), sixteen));
    ASSERT_TRUE(cv::imwrite(stated.back(), sixteen));
    // The sBIT chunk of a grey image holds one byte, the number of significant bits, here 12.
    insertPngChunk(stated.back(), "sBIT", std::string(1, '\x0c'));
  }
  const auto match = [&](const std::vector<std::string>& files, const std::string& out,
                         std::vector<std::string> options) {
    std::vector<std::string> arguments = {"match",     "--rectified", "1000", "0.1",
                                          "--outputs", "codes",       "-o",   work / out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    return stelox(arguments);
  };
  ASSERT_EQ(match(eight, "eight", {}).exitCode, 0);
  const std::string expected = readText(work / "eight/disparity.pgm");
  // Both the stated bits and --bits 12 must give codes identical to the 8-bit run, with no
  // message.
  for (const auto& [files, options, name] :
       {std::make_tuple(stated, std::vector<std::string>{}, "stated"),
        std::make_tuple(twelve, std::vector<std::string>{"--bits", "12"}, "option")}) {
    SCOPED_TRACE(name);
    const ToolRun run = match(files, name, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readText(work / (std::string(name) + "/disparity.pgm")), expected);
  }
  const ToolRun unstated = match(twelve, "unstated", {});
  EXPECT_EQ(unstated.exitCode, 0) << unstated.err;
  // Worked example: a largest 8-bit sample of 200 is stored as 3200, which uses 12 of 16 bits.
  EXPECT_EQ(unstated.err, "stelox match: warning: " + twelve[0] + ": 16-bit samples up to " +
                              std::to_string(static_cast<int>(largest) * 16) +
                              " use 12 of 16 bits; read as 16-bit data (give --bits 12 for 12-bit data)\n");
  // Read as full 16-bit data, the pair gives different codes from the 8-bit run.
  EXPECT_NE(readText(work / "unstated/disparity.pgm"), expected);
}

// Without arguments the command runs the built-in synthetic rig, as the
// README's run command does.
TEST(SteloxCommand, RunsTheSyntheticRigWithoutArguments)
{
  TempFolder work;
  // No arguments, run inside the work folder; the built-in rig writes out/disparity16.pgm relative
  // to that folder.
  const ToolRun run = stelox({}, work.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("valid density"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(work / "out/disparity16.pgm"));
}

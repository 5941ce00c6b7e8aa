// The kit's main job on a built-in default, shared by stelox-run and the
// `stelox` command. A synthetic rig is calibrated and renders a stereo pair;
// the library loads the calibration, rectifies and matches the pair through
// its C interface; the run prints the resolution, the time of each stage, the
// valid-pixel density and the disparity error against the ground truth, and
// writes the rectified, edge and disparity images as PGM files. With --report
// it prints what a calibration text holds instead.
#include "MainJob.h"

#include "CalibrationReport.h"
#include "SyntheticPipeline.h"
#include "stelox.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

// With a null fileName, this prints "Calibration: built-in sample" and reports that sample;
// otherwise the heading names the file. stdout is flushed before anything goes to stderr so the
// two stay in order, and warnings are printed only when the report succeeds.
int reportCalibration(const char* fileName, const char* program)
{
  std::printf("Calibration%s%s\n", fileName ? " file: " : ": built-in sample", fileName ? fileName : "");
  std::vector<std::string> warnings;
  const SteloxError error = SteloxRig::reportCalibration(fileName, stdout, warnings);
  std::fflush(stdout);
  if (error != SteloxErrorOk) {
    std::fprintf(stderr, "%s: %s%s%s\n", program, fileName ? fileName : "", fileName ? ": " : "",
                 steloxErrorToString(error));
    return 1;
  }
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s: warning: %s\n", program, warning.c_str());
  return 0;
}

namespace {

// Printed to stdout for --help, and to stderr (with exit code 2) for any argument runMainJob does
// not recognise.
void usage(const char* program, std::FILE* out)
{
  std::fprintf(out,
               "usage: %s [--out DIR] [--large] [--half] [--wide] [--ideal] [--colour] [--seed N]\n"
               "       %s --report [CALIBRATION_FILE]\n"
               "  --out DIR   output folder (default out)\n"
               "  --large     1280 x 960 source instead of 640 x 480\n"
               "  --half      output at half the source resolution\n"
               "  --wide      wide baseline (0.30 m instead of 0.12 m)\n"
               "  --ideal     lenses without distortion\n"
               "  --colour    colour pair through the colour path\n"
               "  --report    print the header facts and lens blocks of a calibration (default: a sample)\n",
               program, program);
}

// Binary PGM; 16-bit samples are written most significant byte first.
bool writePgm(const std::string& path, int rows, int cols, const void* pixels, bool sixteenBits)
{
  // Writes the header "P5", the width, the height and a maximum of 255 or 65535, then the samples
  // row by row. A 16-bit value 0x1234 is written as the bytes 0x12, 0x34. The file is closed even
  // after a failed write, and a failed close also counts as failure.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  std::fprintf(file, "P5\n%d %d\n%d\n", cols, rows, sixteenBits ? 65535 : 255);
  const std::size_t count = static_cast<std::size_t>(rows) * cols;
  bool ok = true;
  if (sixteenBits) {
    const unsigned short* values = static_cast<const unsigned short*>(pixels);
    for (std::size_t i = 0; i < count && ok; ++i)
      ok = std::fputc(values[i] >> 8, file) != EOF && std::fputc(values[i] & 0xFF, file) != EOF;
  } else {
    ok = std::fwrite(pixels, 1, count, file) == count;
  }
  return std::fclose(file) == 0 && ok;
}

bool writeGrey(const std::string& path, const SteloxRig::GreyImage& image)
{
  // An image with no pixels counts as a failed write, so no file is created for it.
  return !image.pixels.empty() && writePgm(path, image.rows, image.cols, image.pixels.data(), false);
}

}  // namespace

int runMainJob(int argc, char** argv, const char* program)
{
  SteloxRig::RigCase rigCase;
  rigCase.distortion = true;
  std::string outDir = "out";
  // --report is recognised only as the first argument. The second argument, if present, names the
  // file, and anything after it is ignored.
  if (argc > 1 && std::string(argv[1]) == "--report") {
    std::printf("%s\n", steloxVersion());
    return reportCalibration(argc > 2 ? argv[2] : nullptr, program);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --out and --seed without a following value fall through to the usage error.
    if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--large") {
      rigCase.rows = 960;
      rigCase.cols = 1280;
    } else if (arg == "--half") {
      rigCase.outputDivisor = 2;
    } else if (arg == "--wide") {
      rigCase.baseline = 0.30;
    } else if (arg == "--ideal") {
      rigCase.distortion = false;
    } else if (arg == "--colour") {
      rigCase.colour = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      rigCase.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "-h" || arg == "--help") {
      usage(program, stdout);
      return 0;
    } else {
      usage(program, stderr);
      return 2;
    }
  }
  // Both values scale with the width. The default 640 gives a scene disparity of 48 and 64
  // searched disparities. --large (1280) gives 96 and 128, but with --half the output is 640 wide
  // and the search stays at 64.
  rigCase.sceneMaxDisparity = 48.0 * rigCase.cols / 640.0;
  rigCase.disparities = rigCase.cols / rigCase.outputDivisor > 640 ? 128 : 64;

  std::printf("%s\n", steloxVersion());
  std::printf("rig: %d x %d source, baseline %.2f m, %s lenses, %s pair\n", rigCase.cols, rigCase.rows,
              rigCase.baseline, rigCase.distortion ? "distorted" : "ideal", rigCase.colour ? "colour" : "mono");
  SteloxRig::RunResult run;
  try {
    run = SteloxRig::runSyntheticPipeline(rigCase);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: the synthetic rig failed: %s\n", program, error.what());
    return 1;
  }
  if (run.error != SteloxErrorOk) {
    std::fprintf(stderr, "%s: %s failed: %s\n", program, run.failedCall.c_str(), steloxErrorToString(run.error));
    return 1;
  }
  std::printf("output: %d x %d, disparities 0 .. %d\n", run.outCols, run.outRows, rigCase.disparities);
  std::printf(
      "time: calibrate %.1f ms, load %.1f ms, rectify %.2f ms (first frame, tables included) / %.2f ms, "
      "stereo %.2f ms (first frame) / %.2f ms\n",
      run.times.calibrate, run.times.load, run.times.rectify, run.times.rectifyAgain, run.times.stereo,
      run.times.stereoAgain);
  const SteloxRig::Score& score = run.score;
  std::printf("scored pixels (textured, seen by both lenses, off depth edges): %ld\n", score.textured);
  std::printf("valid density: %.1f %%\n", 100.0 * score.density());
  std::printf("disparity error: %.1f %% within 0.5 px, mean %.3f px\n", 100.0 * score.accuracy(), score.meanAbsError());
  std::printf("3D points: %ld valid, median depth error %.2f %% against the scene\n", run.depthPoints,
              100.0 * run.medianDepthError);

  // An existing folder is accepted.
  if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", program, outDir.c_str(), std::strerror(errno));
    return 1;
  }
  // The 8-bit disparity view spreads the searched range over 0 .. 255;
  // invalid pixels are black.
  std::vector<unsigned char> view(run.disparity.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    const unsigned short value = run.disparity[i];
    // A value v becomes v × 255 / (16 × disparities), capped at 255. With 64 disparities, 512
    // becomes 127 and anything from 1024 up becomes 255; values at or above 0xFF00 become 0.
    view[i] = value >= 0xFF00 ? 0 : static_cast<unsigned char>(std::min(255, value * 255 / (16 * rigCase.disparities)));
  }
  const std::string base = outDir + "/";
  // In the rectified and edge images, index 0 is the right lens and 1 the left. The && chain stops
  // at the first failed write, so later files are not attempted.
  const bool written = writeGrey(base + "rectified_right.pgm", run.rectified[0]) &&
                       writeGrey(base + "rectified_left.pgm", run.rectified[1]) &&
                       writeGrey(base + "edge_right.pgm", run.edge[0]) &&
                       writeGrey(base + "edge_left.pgm", run.edge[1]) &&
                       writePgm(base + "disparity.pgm", run.outRows, run.outCols, view.data(), false) &&
                       writePgm(base + "disparity16.pgm", run.outRows, run.outCols, run.disparity.data(), true);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the images to %s\n", program, outDir.c_str());
    return 1;
  }
  std::printf(
      "images written to %s/: rectified_{right,left}.pgm, edge_{right,left}.pgm, disparity.pgm, "
      "disparity16.pgm\n",
      outDir.c_str());
  return 0;
}

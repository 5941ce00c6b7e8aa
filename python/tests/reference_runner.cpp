// stelox_python_reference: the C interface's own results, for the Python
// module's tests and overhead benchmark to compare against: plain C calls on
// library records, none of the module's array handling.
//
//   rig OUT_DIR [--distortion] [--colour]
//       Renders the synthetic rig (640 x 480, 64 disparities), writes
//       calibration.txt, raw-right and raw-left (.pgm grey, .png colour) and
//       the disparity of the C frame path as disparity.pgm (16-bit codes).
//   pair CALIBRATION RIGHT LEFT OUT.pgm MIN COUNT [--rectify-off] [--frames N]
//       Loads the calibration file and the image files (8-bit grey, else
//       colour), sets the output to the images' size and the disparity range,
//       runs one frame and writes its codes; with --frames N it then times N
//       frames (rectify, stereo, disparity record) and prints
//       "frame_ms <median> <mean>" on stdout.
// Exit code 0 on success, 1 with a message on stderr otherwise.
#include "CalibrationWriter.h"
#include "SyntheticPipeline.h"
#include "stelox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Failed {
  std::string what;
};

void check(SteloxError error, const std::string& what)
{
  if (error != SteloxErrorOk)
    throw Failed{what + ": " + steloxErrorToString(error)};
}

void writeText(const std::string& path, const std::string& text)
{
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size())
    throw Failed{path + ": cannot write"};
  std::fclose(file);
}

void saveDisparity(const std::vector<unsigned short>& codes, int rows, int cols, const std::string& path)
{
  const SteloxImage16 image{rows, cols, cols * 2, const_cast<unsigned short*>(codes.data())};
  check(steloxSaveImage16(&image, path.c_str()), path);
}

int runRig(const std::string& folder, bool distortion, bool colour)
{
  SteloxRig::RigCase rigCase;
  rigCase.distortion = distortion;
  rigCase.colour = colour;
  SteloxRig::StereoRendering rendering;
  const SteloxRig::RunResult result = SteloxRig::runSyntheticPipeline(rigCase, &rendering);
  check(result.error, result.failedCall);
  SteloxRig::CalibrationWriter writer;
  writer.addConfiguration(SteloxRig::makeRig(rigCase));
  writeText(folder + "/calibration.txt", writer.text());
  const char* names[2] = {"right", "left"};
  for (int lens = 0; lens < 2; ++lens) {
    if (colour) {
      const Image<Pixel8x4>& raw = rendering.rawColour[lens];
      const SteloxColorImage image{raw.nRows(), raw.nCols(), rowInc(raw),
                                   reinterpret_cast<SteloxColorPixel*>(raw.bufferptr())};
      const std::string path = folder + "/raw-" + names[lens] + ".png";
      check(steloxSaveColorImage(&image, path.c_str(), SteloxColorPixelFormatBGRU), path);
    } else {
      const Image<unsigned char>& raw = rendering.rawGrey[lens];
      const SteloxImage image{raw.nRows(), raw.nCols(), rowInc(raw), raw.bufferptr()};
      const std::string path = folder + "/raw-" + names[lens] + ".pgm";
      check(steloxSaveImage(&image, path.c_str()), path);
    }
  }
  saveDisparity(result.disparity, result.outRows, result.outCols, folder + "/disparity.pgm");
  return 0;
}

// Both images of a pair, grey or colour, in library memory.
struct LoadedPair {
  bool colour = false;
  SteloxMonoStereoPair mono{};
  SteloxColorStereoPair colourPair{};
  ~LoadedPair()
  {
    steloxFreeMonoStereoPair(&mono, 0);
    steloxFreeColorStereoPair(&colourPair, 0);
  }
};

void loadPair(const std::string& right, const std::string& left, LoadedPair& pair)
{
  if (steloxLoadImageFromFile(right.c_str(), &pair.mono.right) == SteloxErrorOk) {
    check(steloxLoadImageFromFile(left.c_str(), &pair.mono.left), left);
    return;
  }
  pair.colour = true;
  check(steloxLoadColorImageFromFile(right.c_str(), SteloxColorPixelFormatBGRA, &pair.colourPair.right), right);
  check(steloxLoadColorImageFromFile(left.c_str(), SteloxColorPixelFormatBGRA, &pair.colourPair.left), left);
}

int runPair(char** argv, int argc)
{
  const std::string calibration = argv[0], right = argv[1], left = argv[2], output = argv[3];
  const int minimum = std::atoi(argv[4]);
  const int count = std::atoi(argv[5]);
  bool rectifyOff = false;
  int frames = 0;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rectify-off") == 0)
      rectifyOff = true;
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
      frames = std::atoi(argv[++i]);
    else
      throw Failed{std::string("unknown argument ") + argv[i]};
  }
  struct Context {
    SteloxContext handle = nullptr;
    ~Context() { steloxDestroyContext(handle); }
  } context;
  check(steloxGetDefaultContextFromFile(&context.handle, calibration.c_str()), calibration);
  LoadedPair pair;
  loadPair(right, left, pair);
  const int rows = pair.colour ? pair.colourPair.right.rows : pair.mono.right.rows;
  const int cols = pair.colour ? pair.colourPair.right.cols : pair.mono.right.cols;
  check(steloxSetResolution(context.handle, rows, cols), "steloxSetResolution");
  check(steloxSetDisparity(context.handle, minimum, count), "steloxSetDisparity");
  if (rectifyOff)
    check(steloxSetRectify(context.handle, 0), "steloxSetRectify");

  SteloxImage16 disparity{};
  const auto frame = [&] {
    check(
        pair.colour ? steloxColorRectify(context.handle, &pair.colourPair) : steloxRectify(context.handle, &pair.mono),
        "rectify");
    check(steloxStereo(context.handle), "steloxStereo");
    check(steloxGetImage16(context.handle, SteloxImage16TypeDisparity, SteloxCameraReference, &disparity),
          "steloxGetImage16");
  };
  frame();
  std::vector<unsigned short> codes(static_cast<std::size_t>(disparity.rows) * disparity.cols);
  for (int r = 0; r < disparity.rows; ++r)
    std::memcpy(&codes[static_cast<std::size_t>(r) * disparity.cols],
                reinterpret_cast<const unsigned char*>(disparity.data) +
                    static_cast<std::ptrdiff_t>(r) * disparity.rowIncrement,
                static_cast<std::size_t>(disparity.cols) * 2);
  saveDisparity(codes, disparity.rows, disparity.cols, output);

  if (frames > 0) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
      const auto start = std::chrono::steady_clock::now();
      frame();
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double sum = 0.0;
    for (double t : times)
      sum += t;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    std::printf("frame_ms %.4f %.4f\n", times[times.size() / 2], sum / frames);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  try {
    if (argc >= 3 && std::strcmp(argv[1], "rig") == 0) {
      bool distortion = false, colour = false;
      for (int i = 3; i < argc; ++i) {
        distortion = distortion || std::strcmp(argv[i], "--distortion") == 0;
        colour = colour || std::strcmp(argv[i], "--colour") == 0;
      }
      return runRig(argv[2], distortion, colour);
    }
    if (argc >= 8 && std::strcmp(argv[1], "pair") == 0)
      return runPair(argv + 2, argc - 2);
    std::fprintf(stderr,
                 "usage: stelox_python_reference rig OUT_DIR [--distortion] [--colour]\n"
                 "       stelox_python_reference pair CALIBRATION RIGHT LEFT OUT.pgm MIN COUNT "
                 "[--rectify-off] [--frames N]\n");
    return 2;
  } catch (const Failed& failed) {
    std::fprintf(stderr, "stelox_python_reference: %s\n", failed.what.c_str());
    return 1;
  }
}

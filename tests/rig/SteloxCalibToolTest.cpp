/*
 * Runs the stelox calibration tool as a child process through the shell and checks its exit codes,
 * its combined output and the files it leaves. Good runs must write calibration files the library
 * loads with one or two configurations. Bad input must exit with 1 or 2, name the fault, and leave
 * neither the output file nor a .partial file. Chessboard runs must choose a disparity range that
 * covers the boards and warn about likely unit slips. Each test gets a temporary folder whose
 * files are removed in TearDown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "TestData.h"
#include "stelox.h"

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// stderr is merged into stdout by the shell. exitCode stays -1 when popen fails or the child does
// not exit normally.
ToolRun runTool(const std::string& arguments)
{
  ToolRun run;
  FILE* pipe = popen((std::string(STELOX_CALIB_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe)
    return run;
  std::array<char, 4096> buffer;
  // Output is read in chunks of up to 4095 characters and appended until end of stream.
  while (std::fgets(buffer.data(), buffer.size(), pipe))
    run.output += buffer.data();
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool exists(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Counts how many of the first two camera configurations the loaded file accepts; 0 if the file
// cannot be loaded at all.
int configurationsLoaded(const std::string& path)
{
  SteloxContext context = nullptr;
  if (steloxGetDefaultContextFromFile(&context, path.c_str()) != SteloxErrorOk)
    return 0;
  int count = 0;
  for (int c = 0; c < 2; ++c)
    if (steloxSetCameraConfiguration(context, static_cast<SteloxCameraConfiguration>(c)) == SteloxErrorOk)
      ++count;
  steloxDestroyContext(context);
  return count;
}

class SteloxCalibTool : public ::testing::Test {
protected:
  void SetUp() override
  {
    char name[] = "/tmp/stelox-calib-tool-XXXXXX";
    m_folder = mkdtemp(name);
  }
  // A name.partial beside each registered file is removed as well, so a leftover cannot keep rmdir
  // from removing the folder.
  void TearDown() override
  {
    for (const std::string& f : m_files) {
      std::remove(f.c_str());
      std::remove((f + ".partial").c_str());
    }
    rmdir(m_folder.c_str());
  }
  std::string file(const std::string& name)
  {
    m_files.push_back(m_folder + "/" + name);
    return m_files.back();
  }

private:
  std::string m_folder;
  std::vector<std::string> m_files;
};

}  // namespace

TEST_F(SteloxCalibTool, WritesLoadableCalibrations)
{
  const std::string single = file("single.txt");
  // One ideal source with distortion, a left rotation and a disparity range 0 to 48. A successful
  // run prints a raw->rectified report and writes one configuration.
  ToolRun run = runTool("-o " + single +
                        " --serial 42 ideal --size 320x240 --focal 260 --baseline 0.1 --distortion -0.2,0.05,0,0,0"
                        " --left-rotation 0.01,-0.01,0 --disparity 0 48");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("raw->rectified"), std::string::npos) << run.output;
  EXPECT_EQ(configurationsLoaded(single), 1);

  const std::string both = file("both.txt");
  // --next starts a second source, and the two sources become two configurations in one file.
  run = runTool("-o " + both +
                " ideal --size 320x240 --focal 260 --baseline 0.3 --next ideal --size 640x480 --focal 520"
                " --baseline 0.1");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(configurationsLoaded(both), 2);
}

TEST_F(SteloxCalibTool, BadInputIsNamedAndLeavesNoFile)
{
  STELOX_SKIP_WITHOUT_DATA("chessboard-640x480");
  const std::string data = STELOX_DATA_DIR "/chessboard-640x480/";
  const std::string garbage = file("garbage.yml");
  std::ofstream(garbage) << "%YAML:1.0\nM1: [ 1, 2\n  : :\n";
  const std::string small = file("small.png");
  cv::imwrite(small, cv::Mat(240, 320, CV_8U, cv::Scalar(90)));
  const std::string blank = file("blank.png");
  cv::imwrite(blank, cv::Mat(480, 640, CV_8U, cv::Scalar(90)));
  const std::string missing = file("missing.yml");
  const std::string board = " --board 9x6 --square 0.025";
  // Exit code 1 covers input that parses but cannot be used: missing or broken files, a wrong
  // image size, too few boards, a warp above tolerance, two narrow configurations, or a range
  // beyond 313. Exit code 2 covers command-line mistakes.
  const struct {
    std::string arguments;
    int exitCode;
    std::string words;
  } cases[] = {
      {"opencv --intrinsics " + missing + " --extrinsics " + missing, 1, missing + ": cannot open"},
      {"opencv --intrinsics " + garbage + " --extrinsics " + garbage, 1, garbage},
      {"chessboard --left " + data + "left01.jpg --right " + small + board, 1, small + ": image size 320 x 240"},
      {"chessboard --left " + data + "left01.jpg " + blank + " --right " + data + "right01.jpg " + blank + board, 1,
       "found in both images of only 1 pairs"},
      {"--tolerance 0.000001 ideal --size 320x240 --focal 260 --baseline 0.1 --distortion -0.2,0.05,0,0,0", 1,
       "above the tolerance"},
      {"ideal --size 320x240 --focal 260 --baseline 0.1 --next ideal --size 320x240 --focal 260 --baseline 0.12", 1,
       "both are narrow"},
      {"ideal --size 320x240 --focal 260 --baseline 0.1 --disparity 0 400", 1,
       "ends beyond 313, the largest the library takes"},
      {"ideal --size 320x240 --focal 260 --baseline 0.1 --fov 3", 2, "unknown option --fov"},
      {"ideal --size 320x240 --baseline 0.1", 2, "missing --focal"},
      {"ideal --size 320x240 --focal 260 --baseline 0.1 --disparity 0,48", 2,
       "--disparity: expected MIN MAX, as stelox match takes them (got '0,48')"},
      {"ideal --size 320x240 --focal 260 --baseline 0.1 --disparity 48 16", 2, "MAX must be above MIN"},
      {"pinhole --size 320x240", 2, "unknown source 'pinhole'"},
  };
  for (const auto& c : cases) {
    // Every case reuses out.txt, so the checks for the output and its .partial file also catch
    // anything an earlier case left.
    const std::string output = file("out.txt");
    const ToolRun run = runTool("-o " + output + " " + c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.words), std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_FALSE(exists(output)) << c.arguments;
    EXPECT_FALSE(exists(output + ".partial")) << c.arguments;
  }
  // Without -o the tool must refuse with a usage error rather than writing anywhere.
  const ToolRun noOutput = runTool("ideal --size 320x240 --focal 260 --baseline 0.1");
  EXPECT_EQ(noOutput.exitCode, 2);
  EXPECT_NE(noOutput.output.find("no output file"), std::string::npos);
}

// Without --disparity a chessboard calibration covers its boards, and the
// context made from the file uses that range; unit slips and boards outside
// a given range are warned about, and --help states the unit.
TEST_F(SteloxCalibTool, ChessboardRangeCoversTheBoardsAndSlipsAreWarned)
{
  STELOX_SKIP_WITHOUT_DATA("chessboard-640x480");
  const std::string data = STELOX_DATA_DIR "/chessboard-640x480/";
  // Five of the chessboard pairs, the odd-numbered ones, passed after --left and --right in
  // matching order.
  std::string pairs = " --left";
  for (const char* n : {"01", "03", "05", "07", "09"})
    pairs += " " + data + "left" + n + ".jpg";
  pairs += " --right";
  for (const char* n : {"01", "03", "05", "07", "09"})
    pairs += " " + data + "right" + n + ".jpg";
  const std::string board = pairs + " --board 9x6";

  const std::string calibration = file("boards.txt");
  ToolRun run = runTool("-o " + calibration + " chessboard" + board + " --square 0.025");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  std::smatch largest, written;
  // The first capture is the largest corner disparity the tool reports; the second is the end of
  // the range it wrote.
  ASSERT_TRUE(std::regex_search(run.output, largest, std::regex("corner disparities [-0-9.]+ to ([0-9.]+) px")))
      << run.output;
  ASSERT_TRUE(std::regex_search(run.output, written, std::regex("disparity range 0\\.\\.([0-9]+) written")))
      << run.output;
  // The end must be a multiple of 16 and no less than the largest corner disparity. If that were
  // 70.3 px, 80 would pass and 64 would fail.
  const int end = std::stoi(written[1]);
  EXPECT_EQ(end % 16, 0);
  EXPECT_GE(end, std::stod(largest[1]));
  EXPECT_NE(run.output.find("uses the narrow configuration with disparities 0.." + std::to_string(end)),
            std::string::npos)
      << run.output;
  // A context made from the file must use the written range 0..end.
  SteloxContext context = nullptr;
  ASSERT_EQ(steloxGetDefaultContextFromFile(&context, calibration.c_str()), SteloxErrorOk);
  int minimum = -1, maximum = -1;
  EXPECT_EQ(steloxGetDisparity(context, &minimum, &maximum), SteloxErrorOk);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, end);
  steloxDestroyContext(context);

  const struct {
    std::string arguments;
    std::string warning;
  } slips[] = {
      {"chessboard" + board + " --square 25", "warning: baseline"},  // millimetres taken as metres
      {"chessboard" + board + " --square 0.025 --disparity 0 32", "are not all inside the range 0..32"},
      {"ideal --size 320x240 --focal 20 --baseline 0.1", "warning: focal length 20 px"},
  };
  // Each slip still succeeds with exit code 0 but must print its warning.
  for (const auto& slip : slips) {
    run = runTool("-o " + file("slip.txt") + " " + slip.arguments);
    EXPECT_EQ(run.exitCode, 0) << slip.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(slip.warning), std::string::npos) << slip.arguments << "\n" << run.output;
  }

  // --help exits with 0 and must say that lengths are in metres.
  run = runTool("--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("in metres"), std::string::npos) << run.output;
}

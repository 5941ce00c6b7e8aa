// stelox: the kit from the shell. One command with subcommands: match a pair
// of image files, batch-match a folder or list of pairs, print the
// configurations of a calibration, write a calibration, or (without
// arguments) run the built-in synthetic rig.
#include "BatchRunner.h"
#include "CalibCommand.h"
#include "MainJob.h"
#include "MatchCommandLine.h"
#include "MatchJob.h"
#include "MatchOutputs.h"

#include "stelox.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

using namespace SteloxCli;

namespace {

// Raised by SIGINT and SIGTERM; the jobs stop at their next stage and remove
// their unfinished files. A second signal ends the process at once: files
// being written then stay under their hidden temporary names, never under
// their final ones.
std::atomic<bool> g_interrupted{false};
// The handler's only work is an exchange on this flag, and a lock-free atomic is what makes that
// usable inside a signal handler; the build fails on a platform without one.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler writes the flag");

// exchange returns the earlier value: the first signal finds false, sets the flag and returns so
// the jobs can stop at their next stage; a later signal finds true and calls _exit(130), which
// skips atexit handlers and stdio flushing, so the process ends without finishing anything.
extern "C" void onInterrupt(int)
{
  if (g_interrupted.exchange(true))
    _exit(130);
}

// The struct is zeroed, so sa_flags is 0: no SA_SIGINFO, so sa_handler is the field used, and no
// SA_RESETHAND, so the handler stays installed and a second signal reaches it too.
void installInterruptHandler()
{
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  // An empty extra mask: during the handler only the signal being handled is blocked.
  sigemptyset(&action.sa_mask);
  // SIGINT and SIGTERM share one handler and one flag, so either counts toward the two-signal
  // rule.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Printed for -h, --help or help as the first argument; its exit codes are the ones main and the
// subcommands return.
const char* const kMainHelp =
    "usage: stelox [COMMAND [OPTIONS]]\n"
    "\n"
    "The Stelox stereo kit from the shell.\n"
    "\n"
    "commands:\n"
    "  match      match one stereo pair of image files into an output folder\n"
    "  batch      match every pair of a folder or a list file\n"
    "  info       print the configurations of a calibration file\n"
    "  calibrate  write a calibration file (ideal rig, OpenCV files or chessboard images)\n"
    "  run        the built-in synthetic rig through the library (the default without arguments)\n"
    "\n"
    "Without arguments, stelox runs the built-in synthetic rig: it is calibrated and rendered, the\n"
    "library rectifies and matches the pair, and the run prints stage times, density and errors\n"
    "against the ground truth, writing its images to out/.\n"
    "\n"
    "  stelox COMMAND --help   options of a command\n"
    "  stelox --version        the library's version\n"
    "\n"
    "exit codes: 0 done (or help), 2 usage error, 1 failed work, 130 interrupted.\n";

// Only the head of the match help: matchCommand prints it followed by matchOptionsHelp() and
// kExitCodesHelp.
const char* const kMatchHelpHead =
    "usage: stelox match [OPTIONS] LEFT RIGHT\n"
    "       stelox match [OPTIONS] SIDE_BY_SIDE\n"
    "\n"
    "Rectifies and matches one stereo pair and writes into the output folder:\n"
    "  rectified-left.png, rectified-right.png\n"
    "                        the rectified images (colour when the files are)\n"
    "  disparity.png         16-bit disparities in sixteenths of a pixel, 0 where invalid\n"
    "  valid.png             8-bit, 255 where the disparity is valid, 0 elsewhere\n"
    "  disparity.pgm         the library's own 16-bit codes, invalid codes (0xFF00 and up) kept\n"
    "  disparity-colour.png  disparities coloured over the searched range (stated on the legend bar\n"
    "                        below the map), invalid pixels black\n"
    "  depth.tiff            32-bit float depth in metres, NaN where invalid\n"
    "  cloud.ply             binary little-endian PLY: x y z in metres and the rectified colour of\n"
    "                        each valid pixel\n"
    "  summary.json          sizes, settings used, valid density, times per stage (written last)\n"
    "Each file appears under its name only when complete.\n"
    "\n"
    "The maps belong to the left image, as OpenCV and the Middlebury data have them (the built-in\n"
    "matcher then matches the mirrored pair); --reference right gives the library's own maps of the\n"
    "right lens. Points and depth are in the camera frame of the right lens (x right, y down, z\n"
    "forward), or the cloud in the world frame of --transform. Invalid pixels and disparity 0 give\n"
    "no point. Images: any file OpenCV reads (PNG, JPEG, PGM, PPM, TIFF, BMP), 8 or 16 bits, grey\n"
    "or colour. A side-by-side file holds the right lens's image in its left half, as the camera\n"
    "packs them.\n"
    "Colour pairs go to the library in colour (a grey file beside a colour one counts as colour):\n"
    "it rectifies them and makes the grey images it matches with its own weights,\n"
    "grey = (9798 x blue + 19235 x green + 3736 x red + 16384) / 32768, as Python's Context does,\n"
    "so the same files give the same maps there.\n"
    "\n";

// Head of the batch help, followed by the same shared option text and exit codes as match.
const char* const kBatchHelpHead =
    "usage: stelox batch [OPTIONS] FOLDER|LIST\n"
    "\n"
    "Matches every pair of a folder or a list file as stelox match does; each pair's files go into\n"
    "OUTPUT/NAME/. A pair that fails is reported and skipped; the summary gives pairs done and\n"
    "failed with reasons, mean time per pair and mean valid density. OUTPUT/batch-summary.json\n"
    "records the arguments and each pair's outcome (done with its time and density, failed with\n"
    "the reason, or not run), also when the batch is interrupted. A warning is given once, with\n"
    "the share of the pairs that met it.\n"
    "\n"
    "Pairs in a FOLDER (searched with its subfolders, paths in byte order): a file whose name\n"
    "without extension contains left / Left / LEFT pairs with the same name saying right / Right /\n"
    "RIGHT; a name ending in L pairs with the one ending in R (imL, imR); im0, im2 and view1 pair\n"
    "with im1, im6 and view5 (Middlebury). Both files have the same extension; files without a\n"
    "partner are ignored. NAME is the pair's folder relative to FOLDER with the file name less its\n"
    "side word (left01.jpg gives 01), or the folder alone when it holds one pair.\n"
    "A LIST file holds one pair per line, LEFT RIGHT or one side-by-side file, separated by a tab\n"
    "when a path holds spaces; relative paths start at the list's folder; # starts a comment line.\n"
    "\n"
    "batch options:\n"
    "  --jobs N        pairs matched at once on threads, each with its own contexts (default 1)\n"
    "  --shard I/N     only share I of N: every N-th pair from the I-th; shards 1/N .. N/N cover\n"
    "                  every pair once (GNU parallel, cluster array jobs)\n"
    "  --side-by-side  every image file of the FOLDER is one side-by-side pair\n"
    "  --list          print the pairs of this shard (NAME, LEFT, RIGHT; tab-separated) and exit\n"
    "  --resume        skip the pairs that OUTPUT/batch-summary.json lists as done by a batch with\n"
    "                  the same settings (the arguments less --resume, --jobs and --output) whose\n"
    "                  summary.json is there; with other settings every pair is matched again\n"
    "A terminal shows a progress bar; otherwise one line per pair. Ctrl-C stops the batch after the\n"
    "current stage and removes unfinished files; a second Ctrl-C stops at once. Either way no file\n"
    "is left half-written under its final name. Exit 1 when any pair failed.\n"
    "\n";

// Complete help of info; infoCommand prints it alone.
const char* const kInfoHelp =
    "usage: stelox info [CALIBRATION_FILE]\n"
    "\n"
    "Prints the library's version and, for each configuration of the calibration file (narrow,\n"
    "wide), the header facts it holds and its lens blocks; without a file, those of the built-in\n"
    "sample calibration.\n"
    "\n"
    "  -h, --help   this help\n"
    "\n"
    "exit codes: 0 printed (or help), 2 usage error (no such file), 1 a file the reader refuses.\n";

// Options start at argv[2], after "stelox match"; batch calls the same parser with true as the
// last argument. A usage error returns 2 before any work, --help returns 0, then one or two
// operands run a MatchJob. Only MatchError is caught here; any other std::exception reaches main
// and gives 1.
int matchCommand(int argc, char** argv)
{
  const char* program = "stelox match";
  ParsedCommand command;
  try {
    command = parseMatchCommand(argc, argv, 2, false);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return 2;
  }
  if (command.help) {
    std::printf("%s%s\n%s", kMatchHelpHead, matchOptionsHelp().c_str(), kExitCodesHelp);
    return 0;
  }
  // Zero operands or three or more are a usage error: "stelox match a b c" reports "got 3 file
  // arguments" and returns 2.
  if (command.operands.empty() || command.operands.size() > 2) {
    std::fprintf(stderr, "%s: expected LEFT RIGHT or one side-by-side file, got %zu file arguments (see %s --help)\n",
                 program, command.operands.size(), program);
    return 2;
  }
  try {
    MatchJob job(command.match);
    // With one operand the right path is empty, which is how the pair is marked as a single
    // side-by-side file.
    PairFiles pair{command.operands[0], command.operands.size() == 2 ? command.operands[1] : ""};
    // The job gets the interrupt flag's address so it can check it between stages.
    const MatchReport report = job.run(pair, command.outputDir, &g_interrupted);
    for (const MatchWarning& warning : report.warnings)
      std::fprintf(stderr, "%s: warning: %s\n", program, warning.text.c_str());
    // The label is the left path alone for a side-by-side file, else "LEFT, RIGHT"; the temporary
    // string from the concatenation lives until the end of the full printf statement, so its
    // c_str() stays valid. Density is printed as a percentage: 0.873 gives 87.3 %.
    std::printf("%s: %d x %d input, %d x %d output, valid density %.1f %%, %ld points, %.0f ms\n",
                pair.right.empty() ? pair.left.c_str() : (pair.left + ", " + pair.right).c_str(), report.inputCols,
                report.inputRows, report.outputCols, report.outputRows, 100.0 * report.validDensity, report.cloudPoints,
                report.times.total);
    std::printf("wrote to %s:", command.outputDir.c_str());
    for (const std::string& file : report.files)
      std::printf(" %s", file.c_str());
    std::printf("\n");
    return 0;
  } catch (const MatchError& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    // The exit code comes from exitCode(error) rather than a fixed value.
    return exitCode(error);
  }
}

// Parsed like match but with true as the parser's last argument; runBatch gets the interrupt flag
// by reference, and its return value is the process exit code.
int batchCommand(int argc, char** argv)
{
  ParsedCommand command;
  try {
    command = parseMatchCommand(argc, argv, 2, true);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "stelox batch: %s\n", error.what());
    return 2;
  }
  if (command.help) {
    std::printf("%s%s\n%s", kBatchHelpHead, matchOptionsHelp().c_str(), kExitCodesHelp);
    return 0;
  }
  return runBatch(command, g_interrupted);
}

int infoCommand(int argc, char** argv)
{
  const char* program = "stelox info";
  const char* file = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kInfoHelp, stdout);
      return 0;
    }
    // A lone "-" is accepted as a file name because only arguments longer than one character
    // starting with '-' count as options; a second operand is rejected.
    if ((arg.size() > 1 && arg[0] == '-') || file) {
      std::fprintf(stderr, "%s: unexpected argument '%s' (see %s --help)\n", program, argv[i], program);
      return 2;
    }
    file = argv[i];
  }
  struct stat info;
  // A missing path or a directory gives 2 here; without a file the built-in sample is reported.
  // Files that exist but fail to read are left to reportCalibration.
  if (file && (stat(file, &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fprintf(stderr, "%s: %s: no such calibration file\n", program, file);
    return 2;
  }
  // The version line comes first, even when the report that follows fails.
  std::printf("%s\n", steloxVersion());
  return reportCalibration(file, program);
}

}  // namespace

// The handler is installed before dispatch, so every command sees the same flag.
int main(int argc, char** argv)
{
  installInterruptHandler();
  try {
    // Without arguments the main job gets argc 1, so it sees only the program name.
    if (argc < 2)
      return runMainJob(1, argv, "stelox");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
      std::fputs(kMainHelp, stdout);
      return 0;
    }
    if (command == "--version") {
      std::printf("%s\n", steloxVersion());
      return 0;
    }
    if (command == "match")
      return matchCommand(argc, argv);
    if (command == "batch")
      return batchCommand(argc, argv);
    if (command == "info")
      return infoCommand(argc, argv);
    // calibrate and run get argv shifted by one, so their argv[0] is the subcommand word and their
    // own parsing starts at index 1.
    if (command == "calibrate")
      return runCalibCommand(argc - 1, argv + 1, "stelox calibrate", false);
    if (command == "run")
      return runMainJob(argc - 1, argv + 1, "stelox run");
    std::fprintf(stderr, "stelox: unknown command '%s' (see stelox --help)\n", argv[1]);
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stelox: %s\n", error.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "stelox: unexpected failure\n");
    return 1;
  }
}

// Command-line options of `stelox match` and `stelox batch`: one table of
// the options both take, parsed into a MatchOptions record, and their help.
#ifndef STELOX_TOOLS_STELOX_MATCHCOMMANDLINE_H
#define STELOX_TOOLS_STELOX_MATCHCOMMANDLINE_H

#include "MatchJob.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace SteloxCli {

// A wrong command line; the message is one line naming the argument.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct BatchOptions {
  bool sideBySide = false;
  int jobs = 1;
  int shardIndex = 1;  // 1-based, of shardCount
  int shardCount = 1;
  bool listOnly = false;
  // Skip the pairs an earlier batch into the same folder finished with the
  // same settings (its batch-summary.json says which).
  bool resume = false;
};

struct ParsedCommand {
  MatchOptions match;
  BatchOptions batch;
  std::string outputDir = "out";
  std::vector<std::string> operands;
  // The arguments parsed, as given: the settings a batch records.
  std::vector<std::string> arguments;
  bool help = false;
};

// The exit code of a failed job, as kExitCodesHelp states them: 2 usage,
// 130 interrupted, 1 failed work.
int exitCode(const MatchError& error);

// Parses argv[first .. argc - 1] for match (batch false) or batch. Throws
// UsageError.
ParsedCommand parseMatchCommand(int argc, char** argv, int first, bool batch);

// The options shared by match and batch, for the help texts; the stereo
// settings' options come from the settings table.
std::string matchOptionsHelp();
extern const char* const kExitCodesHelp;

}  // namespace SteloxCli

#endif

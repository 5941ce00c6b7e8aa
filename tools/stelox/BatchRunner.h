// `stelox batch`: the pairs of a folder or list through MatchJob, on one or
// more threads, with progress and a summary.
#ifndef STELOX_TOOLS_STELOX_BATCHRUNNER_H
#define STELOX_TOOLS_STELOX_BATCHRUNNER_H

#include "MatchCommandLine.h"

#include <atomic>

namespace SteloxCli {

// Runs the batch; cancel is raised by the interrupt handler. Returns the exit
// code: 0 every pair done, 1 a pair failed (or no pair found), 2 usage error,
// 130 interrupted.
int runBatch(const ParsedCommand& command, const std::atomic<bool>& cancel);

}  // namespace SteloxCli

#endif

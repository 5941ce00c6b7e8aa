/*
 * Matches every stereo pair found in a folder or pair list, or one shard of them, and records the
 * outcome of each in OUTPUT/batch-summary.json. runBatch finds and shards the pairs, checks the
 * match settings and the output folder once, and may mark pairs done by an earlier summary with
 * the same settings. Worker threads, each with its own MatchJob, then take pair indices from a
 * shared atomic counter; each writes only the outcome slot of the index it took, and Progress
 * serialises their reports under a mutex. After the workers join, totals and grouped warnings are
 * printed, and the summary is written even after an interruption.
 */
#include "BatchRunner.h"

#include "MatchOutputs.h"
#include "PairList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace SteloxCli {

namespace {

// A pair with neither done nor failed set counts, and is written, as "not run": never reached, or
// stopped by an interruption.
struct PairOutcome {
  bool done = false;
  bool resumed = false;  // done by an earlier batch with the same settings
  bool failed = false;
  std::string reason;
  // For a resumed pair, only validDensity is filled in, read back from the earlier summary.
  MatchReport report;
};

// Progress: a bar redrawn on the terminal, or one plain line per pair.
class Progress {
public:
  // Terminal mode applies when stderr is a terminal: progress is then a single bar on stderr.
  // Otherwise each pair gets one line on stdout.
  Progress(std::size_t total) : m_total(total), m_terminal(isatty(STDERR_FILENO) == 1) {}

  // Called from any worker thread, so the mutex keeps the counters and lines of concurrent calls
  // apart. In terminal mode, "\r\x1b[K" clears the bar's line so a failure line takes its place
  // and the bar is redrawn under it; done and resumed pairs only advance the bar.
  void pairEnded(const NamedPair& pair, const PairOutcome& outcome)
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_ended;
    m_failed += outcome.failed ? 1 : 0;
    if (m_terminal) {
      if (outcome.failed)
        std::fprintf(stderr, "\r\x1b[Kfailed %s: %s\n", pair.name.c_str(), outcome.reason.c_str());
      drawBar();
    } else if (outcome.resumed) {
      std::printf("[%zu/%zu] kept %s: done by an earlier batch with the same settings\n", m_ended, m_total,
                  pair.name.c_str());
    } else if (outcome.failed) {
      std::printf("[%zu/%zu] failed %s: %s\n", m_ended, m_total, pair.name.c_str(), outcome.reason.c_str());
    } else {
      std::printf("[%zu/%zu] done %s: %.0f ms, valid density %.1f %%\n", m_ended, m_total, pair.name.c_str(),
                  outcome.report.times.total, 100.0 * outcome.report.validDensity);
    }
    std::fflush(stdout);
  }

  void finish()
  {
    // Clears the bar so the totals start on a clean line. It is skipped with no pairs, since no
    // bar was ever drawn.
    if (m_terminal && m_total > 0)
      std::fprintf(stderr, "\r\x1b[K");
  }

private:
  void drawBar()
  {
    const int width = 30;
    // Worked case: with 30 cells and 7 of 20 pairs ended, 30 × 7 / 20 = 10 cells are filled. The
    // max keeps a total of 0 from dividing by zero.
    const int filled = static_cast<int>(width * m_ended / std::max<std::size_t>(1, m_total));
    std::fprintf(stderr, "\r\x1b[K[%s%s] %zu/%zu pairs", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), m_ended, m_total);
    if (m_failed)
      std::fprintf(stderr, ", %zu failed", m_failed);
    std::fflush(stderr);
  }

  std::mutex m_mutex;
  std::size_t m_total;
  std::size_t m_ended = 0;
  std::size_t m_failed = 0;
  bool m_terminal;
};

const char* kProgram = "stelox batch";

// Prints one error line under the batch name and returns code, so callers can return the result
// directly.
int fail(int code, const std::string& message)
{
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return code;
}

// Each kind of warning once, with the first pair's text and the share of
// the pairs done that met it.
std::vector<std::string> warningLines(const std::vector<PairOutcome>& outcomes, std::size_t done)
{
  // Kinds keep the order in which they are first met, each with the first warning's text. The
  // count adds up every warning of that kind across all outcomes, and resumed pairs carry none.
  // For example, a count of 3 with 12 pairs done ends "(3 of 12 pairs done, 25 %)".
  std::vector<std::pair<MatchWarning, std::size_t>> kinds;
  for (const PairOutcome& outcome : outcomes)
    for (const MatchWarning& warning : outcome.report.warnings) {
      const auto known =
          std::find_if(kinds.begin(), kinds.end(), [&](const auto& entry) { return entry.first.kind == warning.kind; });
      if (known == kinds.end())
        kinds.emplace_back(warning, 1);
      else
        ++known->second;
    }
  std::vector<std::string> lines;
  for (const auto& [warning, count] : kinds) {
    char share[96];
    std::snprintf(share, sizeof share, " (%zu of %zu pairs done, %.0f %%)", count, done,
                  100.0 * count / std::max<std::size_t>(1, done));
    lines.push_back(warning.text + share);
  }
  return lines;
}

// The arguments that decide a pair's files, as JSON: all but --resume,
// --jobs N and the output folder.
std::string settingsArguments(const std::vector<std::string>& arguments)
{
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--resume")
      continue;
    if (argument == "--jobs" || argument == "-o" || argument == "--output") {
      ++i;
      continue;
    }
    text += (text.empty() ? "" : ", ") + jsonString(argument);
  }
  return "[" + text + "]";
}

// Marks the pairs an earlier batch-summary.json of the same settings lists
// as done, when their summary.json is there; false when the file is missing
// or was written with other settings.
bool resumeFrom(const std::string& outputDir, const std::string& settings, const std::vector<NamedPair>& pairs,
                std::vector<PairOutcome>& outcomes)
{
  // A missing file reads as no lines, so same stays false and the function returns false.
  std::ifstream in(outputDir + "/batch-summary.json");
  std::vector<std::string> lines;
  bool same = false;
  for (std::string line; std::getline(in, line);) {
    // Compared against the exact line writeBatchSummary emits, including its two-space indent and
    // the trailing comma that appears because "shard" follows.
    same = same || line == "  \"settings_arguments\": " + settings + ",";
    lines.push_back(line);
  }
  if (!same)
    return false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Finds a pair's line by the exact prefix writeBatchSummary writes, and counts it only if it
    // also holds "status": "done". A pair whose summary.json is gone is not marked and gets
    // matched again.
    const std::string start = "    {\"name\": " + jsonString(pairs[i].name) + ", ";
    for (const std::string& line : lines) {
      if (line.compare(0, start.size(), start) != 0 || line.find("\"status\": \"done\"") == std::string::npos)
        continue;
      struct stat info;
      if (stat((outputDir + "/" + pairs[i].name + "/summary.json").c_str(), &info) != 0)
        break;
      outcomes[i].done = outcomes[i].resumed = true;
      const std::size_t density = line.find("\"valid_density\": ");
      if (density != std::string::npos)
        outcomes[i].report.validDensity = std::strtod(line.c_str() + density + 17, nullptr);
      break;
    }
  }
  return true;
}

// OUTPUT/batch-summary.json: what was asked, and each pair's outcome.
void writeBatchSummary(const ParsedCommand& command, const std::vector<NamedPair>& pairs,
                       const std::vector<PairOutcome>& outcomes, const std::vector<std::string>& warnings,
                       double seconds, int threads, bool interrupted)
{
  // done and failed are never both set, so pairs_not_run, the remainder, makes the three counts
  // add up to the number of pairs.
  std::size_t done = 0, failed = 0;
  for (const PairOutcome& outcome : outcomes) {
    done += outcome.done ? 1 : 0;
    failed += outcome.failed ? 1 : 0;
  }
  std::string j = "{\n  \"source\": " + jsonString(command.operands[0]) + ",\n  \"arguments\": [";
  for (std::size_t i = 0; i < command.arguments.size(); ++i)
    j += (i ? ", " : "") + jsonString(command.arguments[i]);
  j += "],\n  \"settings_arguments\": " + settingsArguments(command.arguments);
  j += ",\n  \"shard\": " +
       jsonString(std::to_string(command.batch.shardIndex) + "/" + std::to_string(command.batch.shardCount));
  j += ",\n  \"jobs\": " + std::to_string(threads) + ",\n  \"seconds\": " + jsonNumber(seconds);
  j += ",\n  \"interrupted\": " + std::string(interrupted ? "true" : "false");
  j += ",\n  \"pairs_done\": " + std::to_string(done) + ",\n  \"pairs_failed\": " + std::to_string(failed) +
       ",\n  \"pairs_not_run\": " + std::to_string(pairs.size() - done - failed) + ",\n  \"warnings\": [";
  for (std::size_t i = 0; i < warnings.size(); ++i)
    j += (i ? ", " : "") + jsonString(warnings[i]);
  j += "],\n  \"pairs\": [";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const PairOutcome& o = outcomes[i];
    j += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(pairs[i].name) +
         ", \"left\": " + jsonString(pairs[i].files.left) +
         ", \"right\": " + (pairs[i].files.right.empty() ? std::string("null") : jsonString(pairs[i].files.right)) +
         ", \"status\": " +
         jsonString(o.done     ? "done"
                    : o.failed ? "failed"
                               : "not run") +
         (o.resumed ? ", \"resumed\": true" : "");
    if (o.done)
      j += ", \"time_ms\": " + jsonNumber(o.report.times.total) +
           ", \"valid_density\": " + jsonNumber(o.report.validDensity);
    if (o.failed)
      j += ", \"reason\": " + jsonString(o.reason);
    j += "}";
  }
  j += "\n  ]\n}\n";
  writeFileAtomically(command.outputDir + "/batch-summary.json", std::vector<unsigned char>(j.begin(), j.end()),
                      nullptr);
}

}  // namespace

int runBatch(const ParsedCommand& command, const std::atomic<bool>& cancel)
{
  // Exactly one operand is accepted: the folder or the pair list.
  if (command.operands.size() != 1)
    return fail(2, command.operands.empty() ? "no folder or pair list (see stelox batch --help)"
                                            : "expected one folder or pair list, got " +
                                                  std::to_string(command.operands.size()) + " arguments");
  const BatchOptions& b = command.batch;
  std::vector<NamedPair> pairs;
  std::size_t found = 0;
  try {
    const std::vector<NamedPair> all = findPairs(command.operands[0], b.sideBySide);
    // found counts pairs before sharding, so a shard that received no pairs still goes on as long
    // as the source held any.
    found = all.size();
    pairs = shardPairs(all, b.shardIndex, b.shardCount);
  } catch (const MatchError& error) {
    return fail(exitCode(error), error.what());
  }
  if (found == 0)
    return fail(1, command.operands[0] + ": no stereo pairs found (see stelox batch --help for the file names)");
  // Lists name, left and right, separated by tabs, for this shard only. It returns before the
  // match settings or the output folder are checked.
  if (b.listOnly) {
    for (const NamedPair& pair : pairs)
      std::printf("%s\t%s\t%s\n", pair.name.c_str(), pair.files.left.c_str(), pair.files.right.c_str());
    return 0;
  }
  try {
    // A throwaway MatchJob checks the settings once, so a bad setting fails before any folder or
    // thread is made.
    MatchJob probe(command.match);
    probe.check();
    makeFolders(command.outputDir);
    if (access(command.outputDir.c_str(), W_OK) != 0)
      return fail(1, command.outputDir + ": the output folder is not writable");
  } catch (const MatchError& error) {
    return fail(exitCode(error), error.what());
  }

  // Each worker thread owns one MatchJob (and so its own contexts) and takes
  // the next pair until none is left or the batch is interrupted.
  std::vector<PairOutcome> outcomes(pairs.size());
  // Resuming happens before any worker starts, so the workers see the resumed flags. If the resume
  // fails, it only warns, and every pair is matched.
  if (b.resume && !resumeFrom(command.outputDir, settingsArguments(command.arguments), pairs, outcomes))
    std::fprintf(stderr,
                 "%s: warning: --resume: %s/batch-summary.json is missing or was written with other settings; "
                 "every pair is matched\n",
                 kProgram, command.outputDir.c_str());
  Progress progress(pairs.size());
  std::atomic<std::size_t> next{0};
  const auto start = std::chrono::steady_clock::now();
  const auto work = [&]() {
    MatchJob job(command.match);
    // next++ is an atomic fetch-and-add, so each index goes to exactly one thread. Cancellation is
    // checked before each pair is taken.
    for (std::size_t i = next++; i < pairs.size() && !cancel.load(); i = next++) {
      PairOutcome& outcome = outcomes[i];
      if (outcome.resumed) {
        progress.pairEnded(pairs[i], outcome);
        continue;
      }
      try {
        outcome.report = job.run(pairs[i].files, command.outputDir + "/" + pairs[i].name, &cancel);
        outcome.done = true;
      } catch (const MatchError& error) {
        // An interrupted pair keeps its outcome unset, so it is reported as not run, and this
        // worker stops without a progress line.
        if (error.kind() == MatchError::Kind::Interrupted)
          break;
        outcome.failed = true;
        outcome.reason = error.what();
      }
      progress.pairEnded(pairs[i], outcome);
    }
  };
  // The thread count is at most the number of pairs: --jobs 8 with 3 pairs gives 3. The calling
  // thread also runs work, so only threads - 1 extra threads are started.
  const int threads = static_cast<int>(std::min<std::size_t>(b.jobs, std::max<std::size_t>(1, pairs.size())));
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t)
    workers.emplace_back(work);
  work();
  for (std::thread& worker : workers)
    worker.join();
  progress.finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::size_t done = 0, failed = 0, timed = 0;
  double sumTime = 0.0, sumDensity = 0.0;
  // timed leaves out resumed pairs, whose time is 0, so the mean time and throughput cover only
  // pairs matched in this run. The mean valid density includes resumed pairs.
  for (const PairOutcome& outcome : outcomes) {
    if (outcome.done) {
      ++done;
      timed += outcome.resumed ? 0 : 1;
      sumTime += outcome.report.times.total;
      sumDensity += outcome.report.validDensity;
    }
    failed += outcome.failed ? 1 : 0;
  }
  const std::size_t notRun = pairs.size() - done - failed;
  std::printf("pairs: %zu done, %zu failed", done, failed);
  if (notRun)
    std::printf(", %zu not run", notRun);
  std::printf(" (of %zu", pairs.size());
  if (b.shardCount > 1)
    std::printf(" in shard %d/%d of %zu pairs", b.shardIndex, b.shardCount, found);
  std::printf("); output in %s\n", command.outputDir.c_str());
  if (timed)
    std::printf("mean time per pair: %.1f ms; throughput %.2f pairs/s with %d job%s\n", sumTime / timed,
                timed / seconds, threads, threads == 1 ? "" : "s");
  if (done > timed)
    std::printf("kept: %zu pairs done by an earlier batch with the same settings\n", done - timed);
  if (done)
    std::printf("mean valid density: %.1f %%\n", 100.0 * sumDensity / done);
  if (failed) {
    std::printf("failed:\n");
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (outcomes[i].failed)
        std::printf("  %s: %s\n", pairs[i].name.c_str(), outcomes[i].reason.c_str());
  }
  // Flushed so the totals on stdout come before the warnings on stderr.
  std::fflush(stdout);
  const std::vector<std::string> warnings = warningLines(outcomes, done);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
  // Written even after an interruption, with "interrupted": true and the unreached pairs listed as
  // not run.
  try {
    writeBatchSummary(command, pairs, outcomes, warnings, seconds, threads, cancel.load());
  } catch (const MatchError& error) {
    return fail(1, error.what());
  }
  // Exit code 130 for an interruption takes precedence over 1 for failed pairs.
  if (cancel.load())
    return fail(130, "interrupted; unfinished files removed");
  return failed ? 1 : 0;
}

}  // namespace SteloxCli

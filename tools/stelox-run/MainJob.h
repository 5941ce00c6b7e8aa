// The main job of the kit (the built-in synthetic rig through the library),
// shared by stelox-run and the `stelox` command.
#ifndef STELOX_TOOLS_STELOXRUN_MAINJOB_H
#define STELOX_TOOLS_STELOXRUN_MAINJOB_H

// Runs the job with stelox-run's options on argv[1 .. argc - 1]; program
// names the command in messages. Returns the exit code: 0 done or help,
// 2 usage error, 1 failure.
int runMainJob(int argc, char** argv, const char* program);

// Prints the header facts and lens blocks of each configuration of a
// calibration file, or of the built-in sample when fileName is null.
// Returns 0, or 1 (with one line on standard error) for a text the reader
// refuses.
int reportCalibration(const char* fileName, const char* program);

#endif

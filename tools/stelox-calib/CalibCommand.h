// The calibration writer command, shared by stelox-calib and `stelox calibrate`.
#ifndef STELOX_TOOLS_STELOXCALIB_CALIBCOMMAND_H
#define STELOX_TOOLS_STELOXCALIB_CALIBCOMMAND_H

// Runs the command on argv[1 .. argc - 1]; program is the name used in the
// usage text and in error lines. Returns the exit code: 0 written or help,
// 2 usage error (followed by the usage text when usageOnError), 1 failure.
// Catches every exception.
int runCalibCommand(int argc, char** argv, const char* program, bool usageOnError);

#endif

// What a calibration text holds as the library's reader finds it: each
// configuration's header facts (only those present) and its lens blocks, then
// the disparity range a context made from the text uses.
#ifndef STELOX_RIG_CALIBRATIONREPORT_H
#define STELOX_RIG_CALIBRATIONREPORT_H

#include "stelox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace SteloxRig {

// Reads the file, or the built-in sample when fileName is null, and prints the
// report to out. Returns the interface's code for a text the reader refuses
// (nothing printed then) or that no context loads from (the report printed,
// as far as the reader took it). Each setting of the file that a context does
// not take as written adds one line to warnings.
SteloxError reportCalibration(const char* fileName, std::FILE* out, std::vector<std::string>& warnings);

}  // namespace SteloxRig

#endif

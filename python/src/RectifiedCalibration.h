#ifndef STELOX_PYTHON_RECTIFIEDCALIBRATION_H
#define STELOX_PYTHON_RECTIFIEDCALIBRATION_H

#include <pybind11/pybind11.h>

#include <string>

namespace SteloxPython {

// Calibration text (one configuration, narrow up to a 0.195 m baseline, wide
// above) for pairs that are already rectified, of rows x cols pixels, with the
// focal length in pixels and the baseline in metres. ValueError for sizes or
// lengths the writer cannot use.
std::string rectifiedCalibration(double focalLength, double baseline, int rows, int cols);

}  // namespace SteloxPython

#endif

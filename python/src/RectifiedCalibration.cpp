// Calibration text for images that are already rectified: an ideal rig with
// distortion-free, unrotated lenses, whose warps are the identity.
#include "RectifiedCalibration.h"

#include "CalibrationWriter.h"
#include "RigModel.h"

#include <cmath>

namespace SteloxPython {

// Checks every argument while the GIL is held, then builds the ideal rig and writes its text with
// the GIL released, so other Python threads can run while the writer works; a RigError from the
// writer comes back to Python as ValueError.
std::string rectifiedCalibration(double focalLength, double baseline, int rows, int cols)
{
  // The condition is negated as a whole, so NaN and infinities fail as well as zero and negatives:
  // for focalLength = NaN, isfinite is false and this raises.
  if (!(std::isfinite(focalLength) && focalLength > 0.0))
    throw pybind11::value_error("focal_length: expected a positive number of pixels");
  if (!(std::isfinite(baseline) && baseline > 0.0))
    throw pybind11::value_error("baseline: expected a positive length in metres");
  // Zero or negative sizes stop here, before they reach the rig parameters.
  if (rows < 1 || cols < 1)
    throw pybind11::value_error("rows, cols: expected an image size of at least 1 x 1");
  SteloxRig::IdealRigParameters parameters;
  parameters.rows = rows;
  parameters.cols = cols;
  parameters.focalLength = focalLength;
  parameters.baseline = baseline;
  // The release lives only inside the try block, so the GIL is held again before the catch block
  // builds its exception.
  try {
    pybind11::gil_scoped_release release;
    SteloxRig::CalibrationWriter writer;
    writer.addConfiguration(SteloxRig::RigModel::ideal(parameters));
    return writer.text();
  } catch (const SteloxRig::RigError& error) {
    throw pybind11::value_error(std::string("rectified calibration: ") + error.what());
  }
}

}  // namespace SteloxPython

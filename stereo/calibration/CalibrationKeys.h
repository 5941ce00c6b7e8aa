// The keys of a calibration text as C++ constants (CalibrationKey::Version
// and so on), made from the public lists in stelox_calibration.h, where each
// key is spelled once; the readers match a key without regard to case, as
// the first word of a line.
#ifndef STELOX_CALIBRATION_CALIBRATIONKEYS_H
#define STELOX_CALIBRATION_CALIBRATIONKEYS_H

#include "stelox_calibration.h"

namespace CalibrationKey {

#define STELOX_CALIBRATION_KEY_CONSTANT(name) constexpr char name[] = #name;
STELOX_CALIBRATION_KEYS(STELOX_CALIBRATION_KEY_CONSTANT)
#undef STELOX_CALIBRATION_KEY_CONSTANT

}  // namespace CalibrationKey

#endif

// stelox-calib: writes a calibration text for the library from an ideal rig,
// from OpenCV stereo calibration files or from chessboard image pairs.
#include "CalibCommand.h"

int main(int argc, char** argv)
{
  return runCalibCommand(argc, argv, "stelox-calib", true);
}

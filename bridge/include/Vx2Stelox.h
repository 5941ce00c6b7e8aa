// libvantix2bridge: joins the Vantix2 camera SDK to libstelox.
//
// Recognises the two stereo camera models, switches a camera into a stereo
// transmission mode, reads the calibration text stored in camera memory into
// a SteloxContext, splits interleaved stereo frames into one 8-bit image per
// lens and packs separate colour images side by side. The functions keep no
// state and may run on any thread; two calls must not fill the same output
// image at once. Output images belong to the caller; the bridge dimensions
// and fills them.
#ifndef VX2STELOX_H
#define VX2STELOX_H

#include "Vantix2.h"
#include "stelox.h"

#include <string>

#if defined(VX2STELOX_BUILDING)
#  define VX2STELOX_API __attribute__((visibility("default")))
#else
#  define VX2STELOX_API
#endif

namespace Vx2Stelox {

enum ErrorType {
  ERRORTYPE_OK = 0,
  ERRORTYPE_READ_FAILED = 1,
  ERRORTYPE_NO_CALIBRATION = 2,
  ERRORTYPE_NO_CAMERA = 3,
  ERRORTYPE_CONTEXT_FAILED = 4,
  ERRORTYPE_IMAGE_OPERATION_FAILED = 6,
  ERRORTYPE_INVALID_PIXEL_FORMAT = 7,
  ERRORTYPE_SET_DIMENSIONS_FAILED = 8,
  ERRORTYPE_CUSTOM_MODE_INFO_FAILED = 9,
  ERRORTYPE_CUSTOM_MODE_SETTINGS_FAILED = 10,
  ERRORTYPE_INVALID_STEREO_MODE = 11,
};

// 1, 2 or 3; see setStereoMode.
typedef int StereoCameraMode;

// true when reading the camera information failed (the SDK's trace is
// printed and isModel left alone); else isModel tells the model.
VX2STELOX_API bool isGM2(const Vantix2::Camera& camera, bool& isModel);
VX2STELOX_API bool isGMQ3(const Vantix2::Camera& camera, bool& isModel);

// Switches the camera into stereo transmission in custom mode 3 at its full
// size; mode 1 on a three-lens camera becomes 2, also in `mode`.
VX2STELOX_API ErrorType setStereoMode(Vantix2::Camera& camera, StereoCameraMode& mode);

// Reads the camera's byte-order register: `rightLensFirst` is true when the
// right lens travels in the first byte of each 16-bit stereo pixel (the
// value unpackUnprocessedRawOrMono16Image takes as its byteOrder to put the
// right lens into `first`). ERRORTYPE_READ_FAILED (rightLensFirst unchanged)
// when the register cannot be read.
VX2STELOX_API ErrorType getStereoByteOrder(Vantix2::Camera& camera, bool& rightLensFirst);

// Reads the calibration text out of the memory of the camera with that
// serial number (as getContextFromCamera reads it), for a caller that keeps
// it, e.g. beside a recording. `text` is unchanged unless ERRORTYPE_OK.
VX2STELOX_API ErrorType getCalibrationText(unsigned long serialNumber, std::string& text);

// Reads the calibration text of the camera with that serial number and makes
// a context of it; on ERRORTYPE_OK the caller owns *context.
VX2STELOX_API ErrorType getContextFromCamera(unsigned long serialNumber, SteloxContext* context);

// Reads camera memory from baseAddress in blocks of up to 14 quadlets into
// `buffer`, byte-swapped to host order and ended with a 0 byte; *readLength
// is the number of bytes written including it: 4 * floor(length / 4) + 1
// for lengths above 4 (so the buffer needs room for length + 1 bytes when
// length is a multiple of 4), else 1. Each block is tried up to 10 times.
VX2STELOX_API ErrorType readConfig(Vantix2::Camera& camera, unsigned baseAddress, unsigned char* buffer,
                                   unsigned length, unsigned* readLength);

// Splits a 16-bit stereo frame (one lens per byte) into two 8-bit images.
// byteOrder true: `first` takes the first byte of each pixel, `second` the
// other; false: the other way round.
VX2STELOX_API ErrorType unpackUnprocessedRawOrMono16Image(const Vantix2::Image& source, bool byteOrder,
                                                          Vantix2::Image& first, Vantix2::Image& second);
// Splits a three-lens colour frame: output k takes byte k of every pixel.
VX2STELOX_API ErrorType unpackUnprocessedRgbImage(const Vantix2::Image& source, Vantix2::Image& first,
                                                  Vantix2::Image& second, Vantix2::Image& third);
VX2STELOX_API ErrorType packTwoSideBySideRgbImage(const Vantix2::Image& first, const Vantix2::Image& second,
                                                  Vantix2::Image& output);
VX2STELOX_API ErrorType packThreeSideBySideRgbImage(const Vantix2::Image& first, const Vantix2::Image& second,
                                                    const Vantix2::Image& third, Vantix2::Image& output);

// Steps of the functions above.
VX2STELOX_API ErrorType setUnprocessedImage16Params(const Vantix2::Image& source, Vantix2::Image& first,
                                                    Vantix2::Image& second);
VX2STELOX_API ErrorType setUnprocessedImageRgbParams(const Vantix2::Image& source, Vantix2::Image& first,
                                                     Vantix2::Image& second, Vantix2::Image& third);
VX2STELOX_API ErrorType setPackedImageParams(const Vantix2::Image* const* inputs, unsigned count,
                                             Vantix2::Image& output);
VX2STELOX_API ErrorType packTwoImagesToReadyOutput(const Vantix2::Image& first, const Vantix2::Image& second,
                                                   Vantix2::Image& output);

// Prints "**** Vantix2Bridge error: code %d; on exit from %s" (no line end)
// and returns 1000 + the type.
VX2STELOX_API int handleVx2SteloxError(const ErrorType& type, const char* functionName);
// Prints the SDK error's trace and returns its code as an int (0 for none).
VX2STELOX_API int handleVx2Error(const Vantix2::Error& error);

}  // namespace Vx2Stelox

#endif

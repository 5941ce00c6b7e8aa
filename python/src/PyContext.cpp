/*
 * Exposes one library stereo context to Python as Context: loading, copying and closing it,
 * rectifying and matching pairs, returning results as new numpy arrays, and its settings as
 * properties. Library calls on an existing handle go through call or locked, which use the mutex
 * that a context shares with its copies. stereoLocked records which matcher and which reference
 * image produced the frame. frameCodesLocked uses that record to hand out either the library's own
 * disparity map or the left-image map kept in m_leftView, and disparity, validation and points
 * decode those 16-bit codes.
 */
#include "PyContext.h"

#include "ImageFiles.h"
#include "MatchJob.h"
#include "RectifiedCalibration.h"
#include "StereoSettingsTable.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

namespace SteloxPython {

namespace {

// Codes from this value up mark invalid pixels, and their low byte is the mapping of the
// validation that rejected the pixel. For example, 0xFF00 + 251 reads back as 251 in validation().
constexpr std::uint16_t kFirstInvalidCode = 0xFF00;

// The mapping byte OpenCV-matched pixels without a disparity (0) report: those
// matchers give no reason.
constexpr std::uint8_t kOpenCvInvalidCode = 255;

// A code of 0xFF00 or more is always invalid. A 0 counts as invalid only for frames of the OpenCV
// matchers, which write 0 where they find nothing; for the built-in matcher a 0 is a valid
// disparity of zero.
bool isInvalid(std::uint16_t value, bool openCv)
{
  return value >= kFirstInvalidCode || (openCv && value == 0);
}

std::string typeName(py::handle value)
{
  return py::str(py::type::of(value).attr("__name__")).cast<std::string>();
}

// Python arguments, read with one-line errors that name the parameter.
long long intArgument(py::handle value, const char* name)
{
  // Anything with __index__ is accepted, including numpy integers and bool, but floats are not. If
  // PyNumber_Index still raises, that Python error is rethrown as it is.
  if (!PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + ": expected an int, got " + typeName(value));
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index)
    throw py::error_already_set();
  int overflow = 0;
  // Overflow is reported only beyond long long. Callers narrow the result to int with toInt, which
  // applies the 32-bit limit.
  const long long result = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0)
    throw py::value_error(std::string(name) + ": " + py::str(value).cast<std::string>() +
                          " is outside the 32-bit range");
  return result;
}

double floatArgument(py::handle value, const char* name)
{
  if (!PyNumber_Check(value.ptr()))
    throw py::type_error(std::string(name) + ": expected a number, got " + typeName(value));
  // -1.0 is also a valid result, so an error is raised only when Python has actually set one.
  const double result = PyFloat_AsDouble(value.ptr());
  if (result == -1.0 && PyErr_Occurred())
    throw py::error_already_set();
  return result;
}

bool boolArgument(py::handle value, const char* name)
{
  // numpy.bool_ is recognised by its type name, so numpy need not be imported here. Ints are
  // accepted too, and any nonzero int counts as True.
  const bool numpyBool = typeName(value) == "bool_";
  if (!PyBool_Check(value.ptr()) && !numpyBool && !PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + ": expected a bool, got " + typeName(value));
  return PyObject_IsTrue(value.ptr()) == 1;
}

// A tuple or list of `count` ints.
std::vector<long long> intsArgument(py::handle value, const char* name, std::size_t count)
{
  // A str is a sequence too, so it is excluded explicitly. The length must match exactly: a
  // 3-tuple given for a pair is a TypeError. Each item is read by intArgument under the same
  // parameter name.
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) || py::len(value) != count)
    throw py::type_error(std::string(name) + ": expected a tuple of " + std::to_string(count) + " ints, got " +
                         typeName(value));
  std::vector<long long> values;
  for (const py::handle item : py::reinterpret_borrow<py::sequence>(value))
    values.push_back(intArgument(item, name));
  return values;
}

int toInt(long long value, const char* name)
{
  // For example, 2**31 passes intArgument because it fits long long, but it is refused here.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw py::value_error(std::string(name) + ": " + std::to_string(value) + " is outside the 32-bit range");
  return static_cast<int>(value);
}

unsigned char toMapping(long long value, const char* name)
{
  // A mapping is reported as a uint8 value in validation(), hence the 0..255 range.
  if (value < 0 || value > 255)
    throw py::value_error(std::string(name) + ": " + std::to_string(value) + " is outside 0..255");
  return static_cast<unsigned char>(value);
}

float toFloat(double value, const char* name)
{
  // NaN and infinities are refused here, before the value is narrowed to the float that the
  // library takes.
  if (!std::isfinite(value))
    throw py::value_error(std::string(name) + ": expected a finite number");
  return static_cast<float>(value);
}

// Owns a library 3D image and destroys it at scope exit. points takes the pointer and clears this
// field before handing the image to numpy.
struct OwnedImage3d {
  SteloxImage3d* image = nullptr;
  ~OwnedImage3d() { steloxDestroyImage3d(&image); }
};

}  // namespace

SteloxCamera parseCamera(const std::string& camera)
{
  if (camera == "right")
    return SteloxCameraRight;
  if (camera == "left")
    return SteloxCameraLeft;
  throw py::value_error("camera: expected 'right' or 'left', got '" + camera + "'");
}

PyContext::Reference parseReference(const std::string& reference)
{
  if (reference == "left")
    return PyContext::Reference::Left;
  if (reference == "right")
    return PyContext::Reference::Right;
  throw py::value_error("reference: expected 'left' or 'right', got '" + reference + "'");
}

// The object owns the handle until close; the mutex may be shared with copies made by copy().
PyContext::PyContext(SteloxContext handle, std::shared_ptr<std::mutex> lock) : m_handle(handle), m_lock(std::move(lock))
{}

PyContext::~PyContext()
{
  // Destruction closes the handle, so a context that was never closed explicitly still frees it.
  close();
}

std::unique_ptr<PyContext> PyContext::adopt(SteloxContext handle)
{
  // Each loaded context gets a new mutex of its own, so contexts loaded separately never wait for
  // each other.
  return std::unique_ptr<PyContext>(new PyContext(handle, std::make_shared<std::mutex>()));
}

std::unique_ptr<PyContext> PyContext::fromFile(const FilePath& path)
{
  SteloxContext handle = nullptr;
  {
    // The GIL is released while the library loads, so other Python threads keep running. No lock
    // is needed because nothing else can reach this handle yet.
    py::gil_scoped_release release;
    check(steloxGetDefaultContextFromFile(&handle, path.c_str()), "Context.from_file");
  }
  return adopt(handle);
}

std::unique_ptr<PyContext> PyContext::fromText(const std::string& text)
{
  SteloxContext handle = nullptr;
  {
    py::gil_scoped_release release;
    check(steloxGetDefaultContextFromMemory(&handle, text.c_str()), "Context.from_text");
  }
  return adopt(handle);
}

std::string rectifiedCalibration(double focalLength, double baseline, int rows, int cols)
{
  try {
    return SteloxRig::rectifiedCalibrationText(rows, cols, focalLength, baseline);
  } catch (const std::runtime_error& error) {
    // The rig code's runtime_error becomes ValueError, so a bad focal length, baseline or size
    // reads as an argument error.
    throw py::value_error(std::string("rectified calibration: ") + error.what());
  }
}

std::unique_ptr<PyContext> PyContext::forRectified(double focalLength, double baseline, int rows, int cols)
{
  // The context loads from generated calibration text. The output resolution is then set to the
  // input size and rectification is turned off, so rectify() takes the pair as it is.
  std::unique_ptr<PyContext> context = fromText(rectifiedCalibration(focalLength, baseline, rows, cols));
  // The pair is matched as it is, as the match job does with rectified pairs.
  context->call("Context.for_rectified", [&](SteloxContext handle) {
    if (const SteloxError result = steloxSetResolution(handle, rows, cols))
      return result;
    return steloxSetRectify(handle, 0);
  });
  return context;
}

std::unique_ptr<PyContext> PyContext::copy()
{
  SteloxContext handle = nullptr;
  SteloxStereoAlgorithm frameAlgorithm = SteloxStereoAlgorithmCorrelation;
  Reference frameReference = Reference::Right;
  std::vector<std::uint16_t> leftView;
  int leftViewRows = 0, leftViewCols = 0;
  // The frame state is read under the lock, in the same call as the library copy, so the copy gets
  // a consistent frame: the matcher, the reference and any left-image map.
  call("Context.copy", [&](SteloxContext self) {
    frameAlgorithm = m_frameAlgorithm;
    frameReference = m_frameReference;
    leftView = m_leftView;
    leftViewRows = m_leftViewRows;
    leftViewCols = m_leftViewCols;
    return steloxCopyContext(self, &handle);
  });
  // The copy shares m_lock, so its calls and this context's calls are serialised.
  std::unique_ptr<PyContext> copy(new PyContext(handle, m_lock));
  copy->m_frameAlgorithm = frameAlgorithm;
  copy->m_frameReference = frameReference;
  copy->m_leftView = std::move(leftView);
  copy->m_leftViewRows = leftViewRows;
  copy->m_leftViewCols = leftViewCols;
  return copy;
}

void PyContext::close()
{
  // The handle is set to null under the lock; a second close finds null and does nothing.
  locked([](SteloxContext& handle) {
    if (handle != nullptr)
      steloxDestroyContext(handle);
    handle = nullptr;
    return SteloxErrorOk;
  });
}

SteloxError PyContext::rectifyLocked(InputImage& left, InputImage& right)
{
  // Both records are wrapped as a stereo pair, right image first, without copying. Their pixels
  // live in the caller's InputImages for the whole call. Colour pairs go through
  // colourRectifyForEveryMatcher, grey ones through steloxRectify.
  if (left.colour) {
    const SteloxColorImage rightImage = right.colourImage();
    const SteloxColorImage leftImage = left.colourImage();
    SteloxColorStereoPair pair{};
    if (const SteloxError result = steloxBuildColorStereoPairFromBuffers(&rightImage, &leftImage, &pair))
      return result;
    return SteloxCli::colourRectifyForEveryMatcher(m_handle, pair);
  }
  const SteloxImage rightImage = right.grey();
  const SteloxImage leftImage = left.grey();
  SteloxMonoStereoPair pair{};
  if (const SteloxError result = steloxBuildMonoStereoPairFromBuffers(&rightImage, &leftImage, &pair))
    return result;
  return steloxRectify(m_handle, &pair);
}

SteloxError PyContext::stereoLocked(Reference reference)
{
  // The matcher is read again on every run, so a change to the algorithm property takes effect on
  // the next frame.
  SteloxStereoAlgorithm algorithm = SteloxStereoAlgorithmCorrelation;
  if (const SteloxError result = steloxGetStereoAlgorithm(m_handle, &algorithm))
    return result;
  const bool left = reference == Reference::Left;
  // Only the built-in correlation with the left reference takes the mirrored path. Correlation
  // with the right reference goes on to a plain steloxStereo, since run equals algorithm.
  if (algorithm == SteloxStereoAlgorithmCorrelation && left) {
    const SteloxError result = matchLeftViewLocked();
    // The frame record changes only on success, so a failed run leaves the getters reading the
    // previous frame as before.
    if (result == SteloxErrorOk) {
      m_frameAlgorithm = algorithm;
      m_frameReference = reference;
    }
    return result;
  }
  // The OpenCV matchers map either image themselves: block matching and
  // semi-global matching the left one, their mirrored forms the right one.
  // The context's own choice is put back after the run.
  SteloxStereoAlgorithm run = algorithm;
  // For example, with the context set to BlockMatching and the right reference, run becomes
  // BlockMatchingMirrored for this call. BlockMatching is set back afterwards, while
  // m_frameAlgorithm keeps the mirrored value the codes came from.
  if (algorithm == SteloxStereoAlgorithmBlockMatching || algorithm == SteloxStereoAlgorithmBlockMatchingMirrored)
    run = left ? SteloxStereoAlgorithmBlockMatching : SteloxStereoAlgorithmBlockMatchingMirrored;
  if (algorithm == SteloxStereoAlgorithmSemiGlobal || algorithm == SteloxStereoAlgorithmSemiGlobalMirrored)
    run = left ? SteloxStereoAlgorithmSemiGlobal : SteloxStereoAlgorithmSemiGlobalMirrored;
  if (run != algorithm)
    if (const SteloxError result = steloxSetStereoAlgorithm(m_handle, run))
      return result;
  const SteloxError result = steloxStereo(m_handle);
  if (run != algorithm)
    steloxSetStereoAlgorithm(m_handle, algorithm);
  if (result == SteloxErrorOk) {
    m_frameAlgorithm = run;
    m_frameReference = reference;
  }
  return result;
}

// The built-in matcher maps its reference, the right image. The left image's
// map is the map of the mirrored pair (the mirrored left image as the
// reference) mirrored back: a throw-away copy of the context, with the same
// settings and rectification off, matches the mirrored rectified output
// windows into a buffer of its own, so the context's map stays as it was.
SteloxError PyContext::matchLeftViewLocked()
{
  // Both lenses must have rectified output, or the method returns RectificationNotDone; rows and
  // cols come from the right lens.
  SteloxImage rectified[2]{};  // [0] right lens, [1] left lens
  const SteloxCamera cameras[2] = {SteloxCameraRight, SteloxCameraLeft};
  for (int lens = 0; lens < 2; ++lens) {
    if (const SteloxError result = steloxGetImage(m_handle, SteloxImageTypeRectified, cameras[lens], &rectified[lens]))
      return result;
    if (rectified[lens].data == nullptr)
      return SteloxErrorRectificationNotDone;
  }
  const int rows = rectified[0].rows;
  const int cols = rectified[0].cols;
  const std::size_t pixels = static_cast<std::size_t>(rows) * cols;
  // [0] the mirrored left image, now the right one; [1] the mirrored right image.
  std::vector<std::uint8_t> mirrored[2];
  // lens 0 takes the left image: its row [a b c] is stored as [c b a] and serves as the right
  // image, the reference, of the mirrored pair.
  for (int lens = 0; lens < 2; ++lens) {
    const SteloxImage& source = rectified[1 - lens];
    mirrored[lens].resize(pixels);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = source.data + static_cast<std::ptrdiff_t>(r) * source.rowIncrement;
      std::reverse_copy(row, row + cols, mirrored[lens].begin() + static_cast<std::ptrdiff_t>(r) * cols);
    }
  }
  // This buffer is handed to the copy as its disparity buffer, so the copy writes its map here.
  std::vector<std::uint16_t> codes(pixels);
  SteloxContext copy = nullptr;
  if (const SteloxError result = steloxCopyContext(m_handle, &copy))
    return result;
  // steloxDestroyContext is the deleter, so the throw-away copy is destroyed on every return path
  // below.
  const std::unique_ptr<std::remove_pointer_t<SteloxContext>, SteloxError (*)(SteloxContext)> owner(
      copy, steloxDestroyContext);
  // The mirrored buffers are packed, so each row increment equals cols.
  const SteloxImage images[2] = {{rows, cols, cols, mirrored[0].data()}, {rows, cols, cols, mirrored[1].data()}};
  SteloxMonoStereoPair pair{};
  // Both calls in the list run before either result is checked; the first failure is the one
  // returned.
  for (const SteloxError result :
       {steloxSetRectify(copy, 0), steloxBuildMonoStereoPairFromBuffers(&images[0], &images[1], &pair)})
    if (result != SteloxErrorOk)
      return result;
  if (const SteloxError result = steloxRectify(copy, &pair))
    return result;
  if (const SteloxError result =
          steloxSetImage16Buffer(copy, codes.data(), SteloxImage16TypeDisparity, SteloxCameraReference))
    return result;
  if (const SteloxError result = steloxStereo(copy))
    return result;
  SteloxImage16 map{};
  if (const SteloxError result = steloxGetImage16(copy, SteloxImage16TypeDisparity, SteloxCameraReference, &map))
    return result;
  // A map missing or of another size than the mirrored images is reported as DisparityNotDone
  // rather than read.
  if (map.data == nullptr || map.rows != rows || map.cols != cols)
    return SteloxErrorDisparityNotDone;
  // Reversing each row again puts every code at the left image's own column. The disparity values
  // need no change, because mirroring both images and swapping them keeps a disparity's size.
  m_leftView.resize(pixels);
  for (int r = 0; r < rows; ++r) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(map.data) +
                                                             static_cast<std::ptrdiff_t>(r) * map.rowIncrement);
    std::reverse_copy(row, row + cols, m_leftView.begin() + static_cast<std::ptrdiff_t>(r) * cols);
  }
  m_leftViewRows = rows;
  m_leftViewCols = cols;
  return SteloxErrorOk;
}

SteloxError PyContext::frameCodesLocked(SteloxImage16& out)
{
  // The library's getter refuses as it would for its own map (stereo off).
  if (const SteloxError result = steloxGetImage16(m_handle, SteloxImage16TypeDisparity, SteloxCameraReference, &out))
    return result;
  // A left-reference correlation frame returns a view of m_leftView with a packed increment of
  // cols x 2 bytes (1280 for 640 columns). The view is valid only under the lock, until the next
  // mirrored match.
  if (m_frameReference == Reference::Left && m_frameAlgorithm == SteloxStereoAlgorithmCorrelation) {
    if (m_leftView.empty())
      return SteloxErrorDisparityNotDone;
    out = SteloxImage16{m_leftViewRows, m_leftViewCols, static_cast<int32_t>(m_leftViewCols * sizeof(std::uint16_t)),
                        m_leftView.data()};
    return SteloxErrorOk;
  }
  return out.data == nullptr ? SteloxErrorDisparityNotDone : SteloxErrorOk;
}

SteloxError PyContext::disparityLocked(OutputPixels<std::uint16_t>& out)
{
  SteloxImage16 image{};
  if (const SteloxError result = frameCodesLocked(image))
    return result;
  // The copy into a new array is why later frames cannot change what Python was given.
  out = copyWindow(image.data, image.rows, image.cols, 1, image.rowIncrement);
  return SteloxErrorOk;
}

namespace {

// Both images of a pair must be grey, or both colour; the library checks
// their sizes.
void checkPairKinds(const InputImage& left, const InputImage& right)
{
  // This is checked before the lock is taken, so mismatched kinds never reach the library.
  if (left.colour != right.colour)
    throw py::value_error("left, right: one image is grey and the other colour");
}

}  // namespace

void PyContext::rectify(py::handle left, py::handle right, const std::string& order)
{
  // The order and both arrays are parsed, and any packed copies made, before call, so argument
  // errors raise without touching the context.
  const ChannelOrder channelOrder = parseChannelOrder(order);
  InputImage leftImage = toInputImage(left, "left", channelOrder);
  InputImage rightImage = toInputImage(right, "right", channelOrder);
  checkPairKinds(leftImage, rightImage);
  call("Context.rectify", [&](SteloxContext) { return rectifyLocked(leftImage, rightImage); });
}

void PyContext::stereo(Reference reference)
{
  call("Context.stereo", [&](SteloxContext) { return stereoLocked(reference); });
}

py::array_t<std::uint16_t> PyContext::process(py::handle left, py::handle right, const std::string& order,
                                              Reference reference)
{
  const ChannelOrder channelOrder = parseChannelOrder(order);
  InputImage leftImage = toInputImage(left, "left", channelOrder);
  InputImage rightImage = toInputImage(right, "right", channelOrder);
  checkPairKinds(leftImage, rightImage);
  OutputPixels<std::uint16_t> disparity;
  // Rectify, match and read-out run inside one call, so another thread sharing the lock cannot
  // rectify or match between the steps.
  call("Context.process", [&](SteloxContext) {
    if (const SteloxError result = rectifyLocked(leftImage, rightImage))
      return result;
    if (const SteloxError result = stereoLocked(reference))
      return result;
    return disparityLocked(disparity);
  });
  return toArray(std::move(disparity));
}

py::array_t<std::uint8_t> PyContext::image(SteloxImageType type, SteloxCamera camera)
{
  // The name is only used to label errors from this call.
  const char* where = type == SteloxImageTypeEdge ? "Context.edge" : "Context.rectified";
  OutputPixels<std::uint8_t> pixels;
  call(where, [&](SteloxContext handle) {
    SteloxImage image{};
    if (const SteloxError result = steloxGetImage(handle, type, camera, &image))
      return result;
    // A getter that succeeds but gives no pixels means nothing has been rectified yet.
    if (image.data == nullptr)
      return SteloxErrorRectificationNotDone;
    pixels = copyWindow(image.data, image.rows, image.cols, 1, image.rowIncrement);
    return SteloxErrorOk;
  });
  return toArray(std::move(pixels));
}

py::array_t<std::uint8_t> PyContext::colourImage(SteloxCamera camera)
{
  OutputPixels<std::uint8_t> pixels;
  call("Context.rectified_colour", [&](SteloxContext handle) {
    SteloxColorImage image{};
    if (const SteloxError result = steloxGetColorImage(handle, SteloxColorImageTypeRectified, camera, &image))
      return result;
    if (image.data == nullptr)
      return SteloxErrorRectificationNotDone;
    // Each pixel has 4 channels and the row increment is in bytes, so padded library rows come out
    // packed as (rows, cols, 4).
    pixels =
        copyWindow(reinterpret_cast<const std::uint8_t*>(image.data), image.rows, image.cols, 4, image.rowIncrement);
    return SteloxErrorOk;
  });
  return toArray(std::move(pixels));
}

py::array_t<std::uint16_t> PyContext::disparity16()
{
  OutputPixels<std::uint16_t> pixels;
  call("Context.disparity16", [&](SteloxContext) { return disparityLocked(pixels); });
  return toArray(std::move(pixels));
}

py::array_t<float> PyContext::disparity()
{
  OutputPixels<float> pixels;
  call("Context.disparity", [&](SteloxContext) {
    SteloxImage16 image{};
    if (const SteloxError result = frameCodesLocked(image))
      return result;
    // Every matcher other than correlation, including the mirrored forms that stereoLocked
    // records, is treated as OpenCV.
    const bool openCv = m_frameAlgorithm != SteloxStereoAlgorithmCorrelation;
    float* out = pixels.allocate({image.rows, image.cols});
    for (int r = 0; r < image.rows; ++r) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(image.data) +
                                                               static_cast<std::ptrdiff_t>(r) * image.rowIncrement);
      for (int c = 0; c < image.cols; ++c)
        *out++ = isInvalid(row[c], openCv) ? std::numeric_limits<float>::quiet_NaN() : row[c] / 16.0f;
    }
    return SteloxErrorOk;
  });
  return toArray(std::move(pixels));
}

py::array_t<std::uint8_t> PyContext::validation()
{
  OutputPixels<std::uint8_t> pixels;
  call("Context.validation", [&](SteloxContext) {
    SteloxImage16 image{};
    if (const SteloxError result = frameCodesLocked(image))
      return result;
    const bool openCv = m_frameAlgorithm != SteloxStereoAlgorithmCorrelation;
    std::uint8_t* out = pixels.allocate({image.rows, image.cols});
    for (int r = 0; r < image.rows; ++r) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(image.data) +
                                                               static_cast<std::ptrdiff_t>(r) * image.rowIncrement);
      for (int c = 0; c < image.cols; ++c) {
        const std::uint16_t value = row[c];
        *out++ = value >= kFirstInvalidCode ? static_cast<std::uint8_t>(value & 0xFF)
                                            : (openCv && value == 0 ? kOpenCvInvalidCode : 0);
      }
    }
    return SteloxErrorOk;
  });
  return toArray(std::move(pixels));
}

// The right image's points: the library writes them straight into the block
// the array keeps (a 3D image the caller owns), as (0, 0, 0) where the
// disparity is invalid, which no valid point can be (its z is positive).
// The left image's points: each valid disparity d at (row, col) is the right
// image's column col - d, converted by the library one by one.
py::array PyContext::points(bool world)
{
  // Right-reference frames are extracted whole by the library into a new 3D image. Left-reference
  // frames are converted pixel by pixel from frameCodesLocked's codes into a (rows, cols, 3) float
  // array.
  OwnedImage3d points;
  OutputPixels<float> leftView;
  const char* where = world ? "Context.points(world=True)" : "Context.points";
  call(where, [&](SteloxContext handle) {
    if (m_frameReference == Reference::Right) {
      if (const SteloxError result = steloxCreateImage3d(handle, &points.image))
        return result;
      return world ? steloxExtractWorldImage3d(handle, points.image) : steloxExtractImage3d(handle, points.image);
    }
    SteloxImage16 codes{};
    if (const SteloxError result = frameCodesLocked(codes))
      return result;
    const auto convert = world ? steloxRCDFloatToWorldXYZ : steloxRCDFloatToXYZ;
    float* out = leftView.allocate({codes.rows, codes.cols, 3});
    for (int r = 0; r < codes.rows; ++r) {
      const auto* row = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(codes.data) +
                                                               static_cast<std::ptrdiff_t>(r) * codes.rowIncrement);
      for (int c = 0; c < codes.cols; ++c, out += 3) {
        out[0] = out[1] = out[2] = std::numeric_limits<float>::quiet_NaN();
        // A disparity of 0 is skipped for every matcher here, unlike in disparity(), because the
        // library refuses conversion for disparity <= 0.
        if (row[c] == 0 || row[c] >= kFirstInvalidCode)
          continue;
        const float d = row[c] / 16.0f;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        // Column 100 at disparity 12.5 is converted as column 87.5 with disparity 12.5. When a
        // conversion fails, the point stays NaN.
        if (convert(handle, static_cast<float>(r), c - d, d, &x, &y, &z) == SteloxErrorOk) {
          out[0] = x;
          out[1] = y;
          out[2] = z;
        }
      }
    }
    return SteloxErrorOk;
  });
  // A null image means the left-image branch ran; library errors have already raised inside call.
  if (!points.image)
    return toArray(std::move(leftView));
  SteloxImage3d* image = points.image;
  points.image = nullptr;
  // rowIncrement is in bytes, so it is turned into a point count to step through padded rows.
  const std::size_t rowStride = static_cast<std::size_t>(image->rowIncrement) / sizeof(SteloxPoint3d);
  for (int r = 0; r < image->rows; ++r)
    for (SteloxPoint3d *p = image->points + r * rowStride, *end = p + image->cols; p != end; ++p)
      if (p->z == 0.0f)
        p->x = p->y = p->z = std::numeric_limits<float>::quiet_NaN();
  // From here the capsule owns the image, and numpy's release of the array destroys it through the
  // library. The byte strides passed below let padded rows be used without a copy.
  py::capsule owner(image, [](void* p) {
    auto* owned = static_cast<SteloxImage3d*>(p);
    steloxDestroyImage3d(&owned);
  });
  return py::array_t<float>(
      {static_cast<py::ssize_t>(image->rows), static_cast<py::ssize_t>(image->cols), static_cast<py::ssize_t>(3)},
      {static_cast<py::ssize_t>(image->rowIncrement), static_cast<py::ssize_t>(sizeof(SteloxPoint3d)),
       static_cast<py::ssize_t>(sizeof(float))},
      reinterpret_cast<float*>(image->points), owner);
}

namespace {

const char* configurationName(SteloxCameraConfiguration configuration)
{
  // Any value other than wide is reported as "narrow".
  return configuration == SteloxCameraConfigurationWide ? "wide" : "narrow";
}

}  // namespace

std::string PyContext::configuration()
{
  SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
  call("configuration", [&](SteloxContext handle) { return steloxGetCameraConfiguration(handle, &configuration); });
  return configurationName(configuration);
}

void PyContext::setConfiguration(py::handle value)
{
  long long code = 0;
  // A name is mapped to its enum value; ints go to the library as they are, and the library
  // accepts or refuses them.
  if (py::isinstance<py::str>(value)) {
    const std::string name = value.cast<std::string>();
    if (name == "narrow")
      code = SteloxCameraConfigurationNarrow;
    else if (name == "wide")
      code = SteloxCameraConfigurationWide;
    else
      throw py::value_error("configuration: expected 'narrow' or 'wide', got '" + name + "'");
  } else if (PyIndex_Check(value.ptr())) {
    code = intArgument(value, "configuration");
  } else {
    throw py::type_error("configuration: expected 'narrow' or 'wide'");
  }
  const int configuration = toInt(code, "configuration");
  call("configuration", [&](SteloxContext handle) {
    return steloxSetCameraConfiguration(handle, static_cast<SteloxCameraConfiguration>(configuration));
  });
}

// The library lists no configurations; a throw-away copy tries each, so the
// context's own settings stay as they are.
py::list PyContext::configurations()
{
  std::vector<std::string> names;
  call("configurations", [&](SteloxContext handle) {
    // If the copy fails, its error is returned and no names are listed.
    SteloxContext probe = nullptr;
    if (const SteloxError result = steloxCopyContext(handle, &probe))
      return result;
    for (SteloxCameraConfiguration configuration : {SteloxCameraConfigurationNarrow, SteloxCameraConfigurationWide})
      if (steloxSetCameraConfiguration(probe, configuration) == SteloxErrorOk)
        names.emplace_back(configurationName(configuration));
    steloxDestroyContext(probe);
    return SteloxErrorOk;
  });
  return py::cast(names);
}

namespace {

using Class = py::class_<PyContext>;

// A stereo parameter: a getter and optionally a setter of the C interface
// with one value of C type Value, seen from Python as Python.
template <typename Python, typename Value>
Value fromPython(py::handle value, const char* name);
// The Python type chosen in parameter<Python, Value> selects the reader: bool, int or float.
template <>
int fromPython<bool, int>(py::handle value, const char* name)
{
  return boolArgument(value, name) ? 1 : 0;
}
template <>
int fromPython<long long, int>(py::handle value, const char* name)
{
  return toInt(intArgument(value, name), name);
}
template <>
float fromPython<double, float>(py::handle value, const char* name)
{
  return toFloat(floatArgument(value, name), name);
}

template <typename Python, typename Value>
void parameter(Class& cls, const char* name, SteloxError (*get)(SteloxContext, Value*),
               SteloxError (*set)(SteloxContext, Value), const char* doc)
{
  // The C value is cast to the Python type on the way out, so an int 1 becomes True for a bool
  // parameter.
  auto getter = [name, get](PyContext& self) {
    Value value{};
    self.call(name, [&](SteloxContext handle) { return get(handle, &value); });
    return static_cast<Python>(value);
  };
  // A null setter makes the property read-only, so assigning to it raises AttributeError in
  // Python.
  if (set == nullptr) {
    cls.def_property_readonly(name, getter, doc);
    return;
  }
  cls.def_property(
      name, getter,
      [name, set](PyContext& self, py::handle value) {
        const Value converted = fromPython<Python, Value>(value, name);
        self.call(name, [&](SteloxContext handle) { return set(handle, converted); });
      },
      doc);
}

// A parameter of two ints set and read together.
void intPair(Class& cls, const char* name, SteloxError (*get)(SteloxContext, int*, int*),
             SteloxError (*set)(SteloxContext, int, int), const char* doc)
{
  // The pair is read and returned as a (first, second) tuple of ints.
  auto getter = [name, get](PyContext& self) {
    int first = 0, second = 0;
    self.call(name, [&](SteloxContext handle) { return get(handle, &first, &second); });
    return std::make_tuple(first, second);
  };
  if (set == nullptr) {
    cls.def_property_readonly(name, getter, doc);
    return;
  }
  cls.def_property(
      name, getter,
      [name, set](PyContext& self, py::handle value) {
        // Exactly two ints are required; both are narrowed to int before the lock is taken.
        const std::vector<long long> values = intsArgument(value, name, 2);
        const int first = toInt(values[0], name);
        const int second = toInt(values[1], name);
        self.call(name, [&](SteloxContext handle) { return set(handle, first, second); });
      },
      doc);
}

// The matcher as a plain int: the library stores any value.
SteloxError getAlgorithm(SteloxContext context, int* algorithm)
{
  // The int is written even if the getter fails, and the getter's result is still returned.
  SteloxStereoAlgorithm value = SteloxStereoAlgorithmCorrelation;
  const SteloxError result = steloxGetStereoAlgorithm(context, &value);
  *algorithm = value;
  return result;
}

SteloxError setAlgorithm(SteloxContext context, int algorithm)
{
  // The int is cast without a range check; stereo() is where out-of-range values get refused.
  return steloxSetStereoAlgorithm(context, static_cast<SteloxStereoAlgorithm>(algorithm));
}

// A row of the stereo settings table as a property: bools for switches,
// floats for real numbers, (int, int) for pairs, ints otherwise.
void addSetting(Class& cls, const SteloxSettings::Setting& row)
{
  using SteloxSettings::Kind;
  // The lambdas keep a reference to row, so the table that stereoSettings returns must live as
  // long as the class.
  cls.def_property(
      row.key,
      [&row](PyContext& self) -> py::object {
        SteloxSettings::Value value{};
        self.call(row.key, [&](SteloxContext handle) { return row.get(handle, value); });
        // Pairs are checked before kind, so a two-value row is always read as a tuple of ints.
        // Values come as doubles, and int settings are truncated.
        if (row.count == 2)
          return py::make_tuple(static_cast<int>(value[0]), static_cast<int>(value[1]));
        if (row.kind == Kind::OnOff)
          return py::bool_(value[0] != 0.0);
        if (row.kind == Kind::Real)
          return py::float_(value[0]);
        return py::int_(static_cast<long long>(value[0]));
      },
      [&row](PyContext& self, py::handle given) {
        SteloxSettings::Value value{};
        if (row.count == 2) {
          const std::vector<long long> values = intsArgument(given, row.key, 2);
          value = {static_cast<double>(toInt(values[0], row.key)), static_cast<double>(toInt(values[1], row.key))};
        } else if (row.kind == Kind::OnOff) {
          value[0] = boolArgument(given, row.key) ? 1.0 : 0.0;
        } else if (row.kind == Kind::Real) {
          value[0] = toFloat(floatArgument(given, row.key), row.key);
        } else if (row.kind == Kind::Mapping) {
          // Mapping settings are limited to 0..255, the byte range that validation() reports.
          value[0] = toMapping(intArgument(given, row.key), row.key);
        } else {
          value[0] = toInt(intArgument(given, row.key), row.key);
        }
        self.call(row.key, [&](SteloxContext handle) { return row.set(handle, value); });
      },
      row.doc);
}

void addParameters(Class& cls)
{
  // The table rows come first, followed by the parameters written out below.
  for (const SteloxSettings::Setting& row : SteloxSettings::stereoSettings())
    addSetting(cls, row);
  parameter<bool, int>(cls, "do_stereo", steloxGetDoStereo, steloxSetDoStereo,
                       "Whether stereo() matches at all; with False the disparity getters raise 30.");
  parameter<bool, int>(cls, "rectification", steloxGetRectify, steloxSetRectify,
                       "Whether rectify() warps the pair (False: the pair is taken as already rectified and "
                       "must have the output size).");
  parameter<long long, int>(cls, "algorithm", getAlgorithm, setAlgorithm,
                            "Matcher (see Algorithm): any value is stored, stereo() refuses values outside 0..4 "
                            "with 20.");
  parameter<double, float>(cls, "baseline", steloxGetBaseline, nullptr, "Baseline of the calibration (metres).");
  parameter<double, float>(cls, "focal_length", steloxGetFocalLength, nullptr,
                           "Focal length in pixels of the rectified image.");
  parameter<double, float>(cls, "aspect_ratio", steloxGetCalAspectRatio, nullptr,
                           "Vertical over horizontal calibrated focal length.");
  parameter<long long, int>(cls, "serial_number", steloxGetSerialNumber, nullptr, "Camera serial number.");
  intPair(cls, "resolution", steloxGetResolution, steloxSetResolution,
          "Output (rows, cols): at least 1 (else 8), at most 5120 columns (else 27).");
  intPair(cls, "source_resolution", steloxGetSourceResolution, steloxSetSourceResolution,
          "Raw pair (rows, cols): at least 1 (else 6); a calibrated sensor region wins.");
  parameter<bool, int>(cls, "roi_on", steloxGetRoiOn, steloxSetRoiOn,
                       "Region-of-interest mode: the output is the region of the source rectified at the "
                       "resolution.");
  // roi is read and set as one 4-tuple, so its four parts always change together.
  cls.def_property(
      "roi",
      [](PyContext& self) {
        SteloxROI roi{};
        self.call("roi", [&](SteloxContext handle) { return steloxGetRoi(handle, &roi); });
        return std::make_tuple(roi.row, roi.col, roi.rows, roi.cols);
      },
      [](PyContext& self, py::handle value) {
        const std::vector<long long> values = intsArgument(value, "roi", 4);
        const SteloxROI roi{toInt(values[0], "roi"), toInt(values[1], "roi"), toInt(values[2], "roi"),
                            toInt(values[3], "roi")};
        self.call("roi", [&](SteloxContext handle) { return steloxSetRoi(handle, roi); });
      },
      "Source window (row, col, rows, cols): row and col 0 or more, rows and cols 1 or more (else 1).");
  cls.def_property_readonly(
      "image_center",
      [](PyContext& self) {
        float row = 0.0f, col = 0.0f;
        self.call("image_center", [&](SteloxContext handle) { return steloxGetImageCenter(handle, &row, &col); });
        return std::make_tuple(row, col);
      },
      "(row, col) of the optical axis in output pixels.");
}

using Conversion = SteloxError (*)(SteloxContext, float, float, float, float*, float*, float*);

std::tuple<float, float, float> convert(PyContext& self, const char* where, Conversion conversion, double a, double b,
                                        double c)
{
  // All three inputs are checked finite and narrowed before the lock; a NaN raises ValueError
  // without a library call.
  const float x = toFloat(a, where), y = toFloat(b, where), z = toFloat(c, where);
  float u = 0.0f, v = 0.0f, w = 0.0f;
  self.call(where, [&](SteloxContext handle) { return conversion(handle, x, y, z, &u, &v, &w); });
  return std::make_tuple(u, v, w);
}

}  // namespace

void addContext(py::module_& module)
{
  // The class docstring is the user-facing summary of locking and the GIL.
  Class cls(module, "Context",
            R"doc(A stereo context: a calibration with its settings, rectification tables and workers.

Make one with Context.from_file, Context.from_text or Context.for_rectified.
A frame is rectify(left, right) then stereo(), or process(left, right) for
both under one lock. Every getter returns a new array that the next frame
does not change. Calls on a context and on its copies are serialised by one
lock (they share tables and workers); contexts loaded separately run in
parallel from several threads, the GIL released while the library works.
Refusals of the library raise SteloxError with its code.)doc");

  cls.def_static("from_file", &PyContext::fromFile, py::arg("path"),
                 "Loads a calibration file; SteloxError 14 for a missing file, the load's code otherwise.");
  cls.def_static("from_text", &PyContext::fromText, py::arg("text"), "Loads calibration text.");
  cls.def_static("for_rectified", &PyContext::forRectified, py::arg("focal_length"), py::arg("baseline"),
                 py::arg("rows"), py::arg("cols"),
                 R"doc(A context for pairs that are already rectified (an ideal rig, identity warps).

focal_length in pixels, baseline in metres (up to 0.195 m a narrow, above a
wide configuration), rows x cols the size of the images, which is also the
output resolution. Rectification is off: rectify() takes the pair as it is
(set rectification = True to warp it through the identity tables, for
another output size). The settings start as the library's defaults, the disparity
range at (0, 32); the match job (and `stelox match --rectified`) adds the
recommended setting (set_recommended_settings()) and a range from 0 to a quarter
of the width, rounded up to a multiple of 16.)doc");
  cls.def("copy", &PyContext::copy,
          "A copy with the same settings; it shares tables, workers and the lock with this context.");
  cls.def("close", &PyContext::close, "Frees the library context now; later calls raise SteloxError 34.");
  // Uses locked rather than call and checks the result itself, so repr of a closed context returns
  // "(closed)" instead of raising.
  cls.def("__repr__", [](PyContext& self) {
    int rows = 0, cols = 0, minimum = 0, maximum = 0;
    SteloxCameraConfiguration configuration = SteloxCameraConfigurationNarrow;
    const SteloxError result = self.locked([&](SteloxContext handle) {
      if (const SteloxError error = steloxGetCameraConfiguration(handle, &configuration))
        return error;
      if (const SteloxError error = steloxGetResolution(handle, &rows, &cols))
        return error;
      return steloxGetDisparity(handle, &minimum, &maximum);
    });
    if (result != SteloxErrorOk)
      return std::string("<stelox.Context (closed)>");
    return "<stelox.Context " + std::string(configurationName(configuration)) + ", " + std::to_string(rows) + " x " +
           std::to_string(cols) + ", disparities " + std::to_string(minimum) + ".." + std::to_string(maximum) + ">";
  });
  cls.def("__enter__", [](py::object self) { return self; });
  // Closes on every exit and returns None, so an exception inside the with block still propagates.
  cls.def("__exit__", [](PyContext& self, py::args) { self.close(); });

  cls.def("rectify", &PyContext::rectify, py::arg("left"), py::arg("right"), py::arg("order") = "bgr",
          R"doc(Rectifies a pair and makes its edge images.

left, right: uint8 arrays (rows, cols) grey, or (rows, cols, 3) / (rows, cols, 4)
colour with channels in `order` ("bgr" or "rgb"; the fourth is ignored). Any
strides: packed rows of grey or 4-channel "bgr" pixels are read in place,
other layouts are copied first. Colour pairs are rectified in colour and the library
makes the grey images it matches with its own weights,
grey = (9798 x blue + 19235 x green + 3736 x red + 16384) / 32768, as `stelox match`
does for colour files. TypeError / ValueError for other dtypes or
shapes; SteloxError for refusals (43 different sizes, 16 empty, ...).)doc");
  // Reference defaults to "left"; the string is parsed before the lock is taken.
  cls.def(
      "stereo", [](PyContext& self, const std::string& reference) { self.stereo(parseReference(reference)); },
      py::arg("reference") = "left",
      R"doc(Matches the last rectified pair (SteloxError 28 before any) into the map of `reference`.

reference: the image the maps belong to, "left" (as the stelox command's and the
Middlebury data's) or "right" (the library's reference lens). The built-in matcher
maps the right image; for the left one it matches the mirrored pair. The OpenCV
matchers run in their plain (left) or mirrored (right) form, whichever is asked.)doc");
  cls.def(
      "process",
      [](PyContext& self, py::handle left, py::handle right, const std::string& order, const std::string& reference) {
        return self.process(left, right, order, parseReference(reference));
      },
      py::arg("left"), py::arg("right"), py::arg("order") = "bgr", py::arg("reference") = "left",
      R"doc(rectify(left, right) and stereo(reference) under one lock; returns disparity16().

The frame cannot be mixed with another thread's: use it when threads share
a context.)doc");

  cls.def(
      "rectified",
      [](PyContext& self, const std::string& camera) {
        // Camera defaults to "right", the library's reference lens.
        return self.image(SteloxImageTypeRectified, parseCamera(camera));
      },
      py::arg("camera") = "right", "Rectified grey image (rows, cols) uint8 of 'right' or 'left'.");
  cls.def(
      "edge",
      [](PyContext& self, const std::string& camera) { return self.image(SteloxImageTypeEdge, parseCamera(camera)); },
      py::arg("camera") = "right", "Band-pass edge image (rows, cols) uint8 of 'right' or 'left'.");
  cls.def(
      "rectified_colour",
      [](PyContext& self, const std::string& camera) { return self.colourImage(parseCamera(camera)); },
      py::arg("camera") = "right",
      "Rectified colour image (rows, cols, 4) uint8, blue, green, red, fourth byte; after a colour pair.");
  cls.def("disparity16", &PyContext::disparity16,
          R"doc(Disparity (rows, cols) uint16 of the last stereo run's reference image: 16 x disparity when
valid, 0xFF00 + the validation mapping when not; the OpenCV matchers write 0 for invalid pixels.)doc");
  cls.def("disparity", &PyContext::disparity, "Disparity (rows, cols) float32 in pixels, NaN where invalid.");
  cls.def("validation", &PyContext::validation,
          R"doc(Per pixel (rows, cols) uint8: 0 valid, else the mapping of the validation that rejected it
(texture 255, back-and-forth 251, surface 252, sub-pixel 253 by default; 255 for
invalid pixels of the OpenCV matchers, which give no reason).)doc");
  cls.def("points", &PyContext::points, py::arg("world") = false,
          R"doc(3D points (rows, cols, 3) float32 x, y, z of the last stereo run's map, in the baseline's
unit (metres), camera frame (x right, y down, z forward from the right lens) or, with
world=True, through world_transform. Invalid pixels are NaN. For the right image the
points cover its whole rectified image and the library writes them straight into the
array's memory; for the left image they cover the output, as disparity() does.)doc");

  cls.def_property("configuration", &PyContext::configuration, &PyContext::setConfiguration,
                   "Active camera configuration, 'narrow' or 'wide' (SteloxError 21 when the calibration has "
                   "none of that kind, 3 for another value).");
  cls.def_property_readonly("configurations", &PyContext::configurations,
                            "The configurations of the calibration, a list of 'narrow' and 'wide'.");
  // The table-driven settings and the explicit parameters are added after the configuration
  // property.
  addParameters(cls);
  cls.def(
      "set_recommended_settings",
      [](PyContext& self) {
        self.call("set_recommended_settings",
                  [](SteloxContext handle) { return steloxSetRecommendedStereoSettings(handle); });
      },
      "The library's recommended setting of the built-in correlation (prefilter, masks, texture, back-and-forth, "
      "uniqueness and surface validation); the disparity range, the mappings and the matcher stay.");
  cls.def(
      "set_recommended_dense_settings",
      [](PyContext& self) {
        self.call("set_recommended_dense_settings",
                  [](SteloxContext handle) { return steloxSetRecommendedDenseStereoSettings(handle); });
      },
      "The library's recommended dense setting of the built-in correlation: semi-global aggregation on the "
      "rectified images with its penalties and validations; the disparity range, the mappings, the masks and the "
      "matcher stay.");
  cls.def(
      "set_any_stereo_mask",
      [](PyContext& self, long long size) {
        // The size is narrowed to int before the lock, and the library checks the value.
        const int value = toInt(size, "size");
        self.call("set_any_stereo_mask", [&](SteloxContext handle) { return steloxSetAnyStereoMask(handle, value); });
      },
      py::arg("size"), "Any correlation window size from 1, even ones too.");
  cls.def(
      "optimal_rows",
      [](PyContext& self, long long cols) {
        const int value = toInt(cols, "cols");
        int rows = 0;
        self.call("optimal_rows", [&](SteloxContext handle) { return steloxGetOptimalNumRows(handle, value, &rows); });
        return rows;
      },
      py::arg("cols"), "Rows that keep the calibration's aspect ratio at this many columns.");
  cls.def(
      "optimal_cols",
      [](PyContext& self, long long rows) {
        const int value = toInt(rows, "rows");
        int cols = 0;
        self.call("optimal_cols",
                  [&](SteloxContext handle) { return steloxGetOptimalNumColumns(handle, value, &cols); });
        return cols;
      },
      py::arg("rows"), "Columns that keep the calibration's aspect ratio at this many rows.");

  cls.def_property(
      "world_transform",
      [](PyContext& self) {
        SteloxTransform transform{};
        self.call("world_transform",
                  [&](SteloxContext handle) { return steloxGetSteloxToWorldTransform(handle, &transform); });
        // The transform is converted to a 4 x 4 float64 array by transformArray; the setter below
        // reads one back with transformFromArray.
        return transformArray(transform);
      },
      [](PyContext& self, py::handle matrix) {
        const SteloxTransform transform = transformFromArray(matrix, "world_transform");
        self.call("world_transform",
                  [&](SteloxContext handle) { return steloxSetSteloxToWorldTransform(handle, &transform); });
      },
      "Camera-to-world 4 x 4 float64 transform (identity at first); 48 for a zero rotation row, 5 for m33 = 0.");
  cls.def(
      "to_xyz",
      [](PyContext& self, double row, double col, double disparity, bool world) {
        // world chooses between the camera-frame and world-frame conversions; convert checks the
        // inputs.
        return convert(self, "to_xyz", world ? steloxRCDFloatToWorldXYZ : steloxRCDFloatToXYZ, row, col, disparity);
      },
      py::arg("row"), py::arg("col"), py::arg("disparity"), py::arg("world") = false,
      "(x, y, z) of an output pixel at a disparity in pixels (9 outside the output, 12 for disparity <= 0).");
  cls.def(
      "to_rcd",
      [](PyContext& self, double x, double y, double z, bool world) {
        return convert(self, "to_rcd", world ? steloxWorldXYZToRCD : steloxXYZToRCD, x, y, z);
      },
      py::arg("x"), py::arg("y"), py::arg("z"), py::arg("world") = false,
      "(row, col, disparity) of a camera (or world) point (13 for z <= 0).");
  cls.def(
      "rectify_pixel",
      [](PyContext& self, double row, double col, const std::string& camera) {
        // The camera string is parsed before the numbers, so a bad camera name raises first.
        const SteloxCamera lens = parseCamera(camera);
        const float r = toFloat(row, "row"), c = toFloat(col, "col");
        float outRow = 0.0f, outCol = 0.0f;
        self.call("rectify_pixel",
                  [&](SteloxContext handle) { return steloxRectifyPixel(handle, lens, r, c, &outRow, &outCol); });
        return std::make_tuple(outRow, outCol);
      },
      py::arg("row"), py::arg("col"), py::arg("camera") = "right", "Raw position to output position.");
  cls.def(
      "unrectify_pixel",
      [](PyContext& self, double row, double col, const std::string& camera) {
        const SteloxCamera lens = parseCamera(camera);
        const float r = toFloat(row, "row"), c = toFloat(col, "col");
        float outRow = 0.0f, outCol = 0.0f;
        self.call("unrectify_pixel",
                  [&](SteloxContext handle) { return steloxUnrectifyPixel(handle, lens, r, c, &outRow, &outCol); });
        return std::make_tuple(outRow, outCol);
      },
      py::arg("row"), py::arg("col"), py::arg("camera") = "right", "Output position to raw position.");
  cls.def(
      "write",
      [](PyContext& self, const FilePath& path, bool defaults) {
        // Writes either the current settings or the calibration as loaded, under the lock.
        self.call("Context.write", [&](SteloxContext handle) {
          return defaults ? steloxWriteDefaultContextToFile(handle, path.c_str())
                          : steloxWriteCurrentContextToFile(handle, path.c_str());
        });
      },
      py::arg("path"), py::arg("default") = false,
      "Writes the calibration with the current settings (or, with default=True, as loaded); 39 when it cannot.");
}

}  // namespace SteloxPython

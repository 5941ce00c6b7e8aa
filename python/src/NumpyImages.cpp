/*
 * Turns numpy arrays into the library's InputImage records and reads channel-order strings.
 * toInputImage checks the argument in a fixed order: TypeError for a non-array or a dtype other
 * than uint8, then ValueError for an unsupported shape or a size beyond 32-bit records. It then
 * either points the record at the array's own memory, when the strides already give the library's
 * packed row layout, or builds a packed copy with the channels reordered. describe writes the
 * dtype and shape into those error messages.
 */
#include "NumpyImages.h"

#include <limits>
#include <sstream>

namespace SteloxPython {

namespace {

// Upper bound on the row count and on a row's byte length, because the library's records hold both
// as 32-bit ints.
constexpr py::ssize_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Formats the array as, for example, "uint8 array of shape (480, 640, 3)"; a 1-D array gets
// Python's trailing comma, "(5,)".
std::string describe(const py::array& array)
{
  std::ostringstream text;
  text << py::str(array.dtype()).cast<std::string>() << " array of shape (";
  for (py::ssize_t d = 0; d < array.ndim(); ++d)
    text << (d ? ", " : "") << array.shape(d);
  text << (array.ndim() == 1 ? ",)" : ")");
  return text.str();
}

}  // namespace

ChannelOrder parseChannelOrder(const std::string& order)
{
  if (order == "bgr")
    return ChannelOrder::Bgr;
  if (order == "rgb")
    return ChannelOrder::Rgb;
  throw py::value_error("order: expected 'bgr' or 'rgb', got '" + order + "'");
}

InputImage toInputImage(py::handle object, const std::string& name, ChannelOrder order)
{
  const char* const expected = "a uint8 image of shape (rows, cols), (rows, cols, 3) or (rows, cols, 4)";
  if (!py::isinstance<py::array>(object))
    throw py::type_error(name + ": expected " + expected + ", got " +
                         py::str(py::type::of(object).attr("__name__")).cast<std::string>());
  const auto array = py::reinterpret_borrow<py::array>(object);
  if (!array.dtype().is(py::dtype::of<std::uint8_t>()))
    throw py::type_error(name + ": expected " + expected + ", got " + describe(array));
  const py::ssize_t ndim = array.ndim();
  // A 2-D array counts as one channel. An HxWx1 array also has one channel, so it is read as grey
  // with its third stride as the channel stride.
  const py::ssize_t channels = ndim == 3 ? array.shape(2) : 1;
  if ((ndim != 2 && ndim != 3) || (channels != 1 && channels != 3 && channels != 4))
    throw py::value_error(name + ": expected " + expected + ", got " + describe(array));
  const py::ssize_t rows = array.shape(0);
  const py::ssize_t cols = array.shape(1);
  // Rows of 4-byte pixels must stay addressable by the records' 32-bit row
  // increments.
  if (rows > kInt32Max || cols * 4 > kInt32Max)
    throw py::value_error(name + ": " + describe(array) + " is too large for the library");

  InputImage image;
  // Any 3- or 4-channel array becomes colour, and the record then holds 4 bytes per pixel,
  // whatever the input had.
  image.colour = channels != 1;
  image.rows = static_cast<int>(rows);
  image.cols = static_cast<int>(cols);
  // Holding the array keeps its memory alive while the record may point into it; the reference is
  // also taken on the copy path.
  image.array = py::reinterpret_borrow<py::object>(object);
  const int pixelBytes = image.colour ? 4 : 1;
  const py::ssize_t rowStride = array.strides(0);
  const py::ssize_t pixelStride = array.strides(1);
  const py::ssize_t channelStride = ndim == 3 ? array.strides(2) : 1;
  // The library keeps colour rows as whole 4-byte pixels: a colour row
  // increment that is not a multiple of 4 is copied.
  const bool wrappable = rowStride >= cols * pixelBytes && rowStride <= kInt32Max && rowStride % pixelBytes == 0 &&
                         pixelStride == pixelBytes && channelStride == 1 && (channels != 3) &&
                         (channels != 4 || order == ChannelOrder::Bgr);
  // Wrapping needs rows at least a packed row long, a row stride that fits 32 bits and is a
  // multiple of the pixel size, contiguous pixels and channels, and a grey or 4-channel bgr array.
  // For example, a C-contiguous 480x640x4 array has strides (2560, 4, 1) and is wrapped; its
  // [::-1] slice has a negative row stride and is copied.
  if (wrappable) {
    image.rowIncrement = static_cast<int>(rowStride);
    // The record's pointer is non-const, so the pointer to the array's data is cast to fit it.
    image.data = static_cast<unsigned char*>(const_cast<void*>(array.data()));
    return image;
  }

  // Packed copy; three channels get the library's fourth byte (255, opaque).
  image.rowIncrement = static_cast<int>(cols * pixelBytes);
  // The buffer is rows x cols x pixelBytes bytes; rowIncrement already holds the packed row
  // length.
  image.packed.resize(static_cast<std::size_t>(rows) * image.rowIncrement);
  const auto* base = static_cast<const unsigned char*>(array.data());
  const bool swap = order == ChannelOrder::Rgb;
  for (py::ssize_t r = 0; r < rows; ++r) {
    unsigned char* out = image.packed.data() + r * image.rowIncrement;
    for (py::ssize_t c = 0; c < cols; ++c) {
      // Strides are in bytes and may be negative, so this addressing reaches the right element in
      // any layout numpy gives.
      const unsigned char* in = base + r * rowStride + c * pixelStride;
      if (!image.colour) {
        out[c] = in[0];
        continue;
      }
      unsigned char* pixel = out + 4 * c;
      // For "rgb" input, channels 0 and 2 swap so that the record is blue, green, red: rgb (10,
      // 20, 30) is stored as 30, 20, 10.
      pixel[0] = in[(swap ? 2 : 0) * channelStride];
      pixel[1] = in[channelStride];
      pixel[2] = in[(swap ? 0 : 2) * channelStride];
      pixel[3] = channels == 4 ? in[3 * channelStride] : 255;
    }
  }
  // data points into this record's own packed vector. A copy of the record would get a new vector
  // but keep the old pointer, so the record is only returned or moved.
  image.data = image.packed.data();
  return image;
}

}  // namespace SteloxPython

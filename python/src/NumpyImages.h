// numpy arrays in and out of the library's image records.
//
// In: an array the library can read as it is (uint8, rows of packed pixels at
// a positive row stride: HxW grey, HxWx4 in the library's blue, green, red,
// fourth byte order) is wrapped without a copy; any other layout of a
// supported shape (negative or odd strides, HxWx3, red-first order) is copied
// into packed memory of the InputImage first. Out: pixels the context owns are
// copied into new arrays, because the context reuses or reallocates that
// memory with the next frame, a new resolution or a configuration switch.
#ifndef STELOX_PYTHON_NUMPYIMAGES_H
#define STELOX_PYTHON_NUMPYIMAGES_H

#include "stelox.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SteloxPython {

namespace py = pybind11;

// Byte order of the three colour channels of an HxWx3 or HxWx4 array.
enum class ChannelOrder {
  Bgr,
  Rgb
};
ChannelOrder parseChannelOrder(const std::string& order);

// An 8-bit grey or colour image as the library takes it. The pixels are the
// caller's array (kept referenced) or the packed copy; either way they live as
// long as this object.
struct InputImage {
  bool colour = false;
  int rows = 0;
  int cols = 0;
  int rowIncrement = 0;  // bytes
  unsigned char* data = nullptr;
  py::object array;
  std::vector<unsigned char> packed;
  bool copied() const { return !packed.empty(); }

  SteloxImage grey() const { return SteloxImage{rows, cols, rowIncrement, data}; }
  SteloxColorImage colourImage() const
  {
    return SteloxColorImage{rows, cols, rowIncrement, reinterpret_cast<SteloxColorPixel*>(data)};
  }
};

// Reads `object` as an image argument named `name` (for the error message).
// TypeError for anything but a uint8 array, ValueError for a shape other than
// HxW, HxWx1, HxWx3 or HxWx4 or a size beyond 32-bit records.
InputImage toInputImage(py::handle object, const std::string& name, ChannelOrder order);

// Pixels copied out of the library, handed to numpy without another copy.
// The block is left uninitialised: every element is written.
template <typename T>
struct OutputPixels {
  std::unique_ptr<T[]> values;
  std::vector<py::ssize_t> shape;

  T* allocate(std::vector<py::ssize_t> size)
  {
    std::size_t count = 1;
    for (const py::ssize_t extent : size)
      count *= static_cast<std::size_t>(extent);
    shape = std::move(size);
    values.reset(new T[count]);
    return values.get();
  }
};

template <typename T>
py::array_t<T> toArray(OutputPixels<T>&& pixels)
{
  T* data = pixels.values.release();
  py::capsule free(data, [](void* p) { delete[] static_cast<T*>(p); });
  return py::array_t<T>(pixels.shape, data, free);
}

// Copies a window of rows x cols pixels of `channels` elements at a row
// increment of rowIncrementBytes into packed memory.
template <typename T>
OutputPixels<T> copyWindow(const T* data, int rows, int cols, int channels, int rowIncrementBytes)
{
  OutputPixels<T> out;
  std::vector<py::ssize_t> shape{rows, cols};
  if (channels > 1)
    shape.push_back(channels);
  T* packed = out.allocate(std::move(shape));
  const std::size_t rowElements = static_cast<std::size_t>(cols) * channels;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (int r = 0; r < rows; ++r) {
    const T* row = reinterpret_cast<const T*>(bytes + static_cast<std::ptrdiff_t>(r) * rowIncrementBytes);
    std::copy(row, row + rowElements, packed + r * rowElements);
  }
  return out;
}

}  // namespace SteloxPython

#endif

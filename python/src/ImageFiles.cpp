// Image files and transform files: the library's loaders and writers on numpy
// arrays. Loaded pixels stay in the block the library allocated; the array
// owns it and releases it through the library.
#include "ImageFiles.h"

#include "Errors.h"
#include "FilePath.h"
#include "NumpyImages.h"

#include <pybind11/stl.h>

#include <array>

namespace SteloxPython {

namespace {

// The record is copied onto the heap so that the capsule can own it. When Python drops the last
// reference to the array, the capsule's destructor passes that copy to the library's free function
// and then deletes it. The record given here must hold a block from one of the library's loaders,
// and from then on only the capsule frees it.
template <typename Record, SteloxError (*Free)(Record*)>
py::capsule ownerOf(const Record& record)
{
  auto* owned = new Record(record);
  return py::capsule(owned, [](void* p) {
    auto* image = static_cast<Record*>(p);
    Free(image);
    delete image;
  });
}

// Every mode loads into a zeroed record with the GIL released, so other Python threads run while
// the file is read. check throws before any capsule exists, so a failed load leaves no owner
// behind. The array views the library's block directly, with rowIncrement as the row stride in
// bytes, so padded rows need no copy.
py::array loadImage(const FilePath& path, const std::string& mode)
{
  if (mode == "grey") {
    SteloxImage image{};
    {
      py::gil_scoped_release release;
      check(steloxLoadImageFromFile(path.c_str(), &image), "load_image");
    }
    py::capsule owner = ownerOf<SteloxImage, steloxFreeImage>(image);
    return py::array_t<std::uint8_t>({image.rows, image.cols}, {image.rowIncrement, 1}, image.data, owner);
  }
  if (mode == "grey16") {
    SteloxImage16 image{};
    {
      py::gil_scoped_release release;
      check(steloxLoadImage16FromFile(path.c_str(), &image), "load_image");
    }
    py::capsule owner = ownerOf<SteloxImage16, steloxFreeImage16>(image);
    // Strides are in bytes: rowIncrement per row and 2 per uint16 pixel.
    return py::array_t<std::uint16_t>({image.rows, image.cols}, {image.rowIncrement, 2}, image.data, owner);
  }
  if (mode == "colour") {
    SteloxColorImage image{};
    {
      py::gil_scoped_release release;
      check(steloxLoadColorImageFromFile(path.c_str(), SteloxColorPixelFormatBGRA, &image), "load_image");
    }
    py::capsule owner = ownerOf<SteloxColorImage, steloxFreeColorImage>(image);
    // The strides rowIncrement, 4 and 1 put the BGRA bytes on the last axis. For example, blue of
    // pixel (r, c) is at data + r * rowIncrement + 4 * c.
    return py::array_t<std::uint8_t>({image.rows, image.cols, 4}, {image.rowIncrement, 4, 1},
                                     reinterpret_cast<std::uint8_t*>(image.data), owner);
  }
  // An unknown mode is refused only after the three names have been compared, and no file has been
  // read by then.
  throw py::value_error("mode: expected 'grey', 'grey16' or 'colour', got '" + mode + "'");
}

void saveImage(const FilePath& path, py::handle object, const std::string& orderName)
{
  // The order name is parsed first, so a wrong order is refused even for a uint16 image, which
  // never uses it.
  const ChannelOrder order = parseChannelOrder(orderName);
  if (py::isinstance<py::array>(object) &&
      py::reinterpret_borrow<py::array>(object).dtype().is(py::dtype::of<std::uint16_t>())) {
    // forcecast with c_style yields a contiguous array, copying when needed, so the row increment
    // is simply cols * 2. For example, a (480, 640) image gets rowIncrement 1280.
    const auto array = py::array_t<std::uint16_t, py::array::c_style | py::array::forcecast>::ensure(object);
    if (array.ndim() != 2)
      throw py::value_error("image: expected a uint16 image of shape (rows, cols)");
    const SteloxImage16 image{static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1)),
                              static_cast<int>(array.shape(1) * 2), const_cast<unsigned short*>(array.data())};
    // The GIL is released only after everything has been read from Python, and `array` keeps the
    // pixels alive until the function returns.
    py::gil_scoped_release release;
    check(steloxSaveImage16(&image, path.c_str()), "save_image");
    return;
  }
  const InputImage image = toInputImage(object, "image", order);
  py::gil_scoped_release release;
  if (image.colour) {
    // Four channels keep their fourth byte as alpha where the file has one.
    const bool alpha = py::reinterpret_borrow<py::array>(image.array).ndim() == 3 &&
                       py::reinterpret_borrow<py::array>(image.array).shape(2) == 4;
    const SteloxColorImage record = image.colourImage();
    check(steloxSaveColorImage(&record, path.c_str(), alpha ? SteloxColorPixelFormatBGRA : SteloxColorPixelFormatBGRU),
          "save_image");
  } else {
    const SteloxImage record = image.grey();
    check(steloxSaveImage(&record, path.c_str()), "save_image");
  }
}

}  // namespace

// The 16 values are copied element by element into a new float64 array that Python owns, so the
// result keeps no reference to the record.
py::array_t<double> transformArray(const SteloxTransform& transform)
{
  py::array_t<double> matrix({4, 4});
  auto view = matrix.mutable_unchecked<2>();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      view(r, c) = transform.matrix[r][c];
  return matrix;
}

namespace {

py::array_t<double> readTransform(const FilePath& path)
{
  SteloxTransform transform{};
  // A failing read throws LibraryError tagged "read_transform". The GIL stays held here, unlike in
  // loadImage.
  check(steloxGetTransformFromFile(path.c_str(), &transform), "read_transform");
  return transformArray(transform);
}

void writeTransform(const FilePath& path, py::handle matrix)
{
  // A matrix that cannot be read raises ValueError naming "matrix" before the library is called.
  const SteloxTransform transform = transformFromArray(matrix, "matrix");
  check(steloxWriteTransformToFile(path.c_str(), &transform), "write_transform");
}

}  // namespace

// ensure converts any array-like of numbers to a C-ordered float64 array. A conversion that fails,
// whether by returning null or by throwing, leaves `array` empty. Such input therefore gets the
// same ValueError as a wrong shape: a list of strings and a 3 x 3 matrix both read "expected a 4 x
// 4 matrix of numbers".
SteloxTransform transformFromArray(py::handle object, const std::string& name)
{
  py::array_t<double, py::array::c_style | py::array::forcecast> array;
  try {
    array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(object);
  } catch (const py::error_already_set&) {
  }
  if (!array || array.ndim() != 2 || array.shape(0) != 4 || array.shape(1) != 4)
    throw py::value_error(name + ": expected a 4 x 4 matrix of numbers");
  SteloxTransform transform{};
  auto view = array.unchecked<2>();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      transform.matrix[r][c] = view(r, c);
  return transform;
}

void addImageFiles(py::module_& module)
{
  // The defaults "grey" for mode and "bgr" for order are what Python callers get when they omit
  // those arguments.
  module.def("load_image", &loadImage, py::arg("path"), py::arg("mode") = "grey",
             R"doc(Loads a PGM, PPM, PNG or TIFF file.

mode "grey": uint8 array (rows, cols) of an 8-bit file; "grey16": uint16
array (rows, cols) of a 16-bit file; "colour": uint8 array (rows, cols, 4) of a
24- or 32-bit file, channels blue, green, red, alpha (255 for files without
alpha), the order rectify() takes without a copy. Raises SteloxError
(FileRead 38, InvalidBitDepth 26, UnsupportedImageFileFormat 24, ...).)doc");
  module.def("save_image", &saveImage, py::arg("path"), py::arg("image"), py::arg("order") = "bgr",
             R"doc(Saves an image in the kind the extension names (.pgm, .ppm, .png, .tif, .tiff).

uint8 (rows, cols) is a grey file, uint16 (rows, cols) a 16-bit grey file,
uint8 (rows, cols, 3) or (rows, cols, 4) a colour file with the channels in
`order` ("bgr" or "rgb"); four channels keep the fourth as alpha in TIFF
files. Raises SteloxError (FileWrite 39, UnsupportedImageFileFormat 24, ...).)doc");
  module.def("read_transform", &readTransform, py::arg("path"),
             R"doc(Reads a transform file (keys Rx, Ry, Rz in radians, Tx, Ty, Tz) into a 4 x 4 float64 matrix.

Raises SteloxError CorruptTransformFile (35) for a missing or malformed file.)doc");
  module.def("write_transform", &writeTransform, py::arg("path"), py::arg("matrix"),
             R"doc(Writes a 4 x 4 rigid transform as a transform file (angles and translation).)doc");
}

}  // namespace SteloxPython

// The Python module `stelox`: contexts, frames and image files of libstelox
// on numpy arrays.
#include "Errors.h"
#include "ImageFiles.h"
#include "MatchBindings.h"
#include "PyContext.h"

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace SteloxPython {

namespace {

// Python-side types: the exception keeps its arguments as (code, message,
// where) so that it pickles (a Dask worker sends it back to the client), and
// the matchers form an IntEnum that the integer `algorithm` property takes.
const char* const kPythonTypes = R"py(
import enum as _enum

class SteloxError(RuntimeError):
    """A refusal of the library: `code` is the library's result code (1..50),
    `message` its text, `where` the call that was refused."""

    def __init__(self, code, message, where=""):
        super().__init__(code, message, where)
        self.code = code
        self.message = message
        self.where = where

    def __str__(self):
        prefix = self.where + ": " if self.where else ""
        return "%s%s (error %d)" % (prefix, self.message, self.code)


class MatchError(RuntimeError):
    """A failed pair-matching job: `kind` is 'usage' (an option or a named
    file is wrong), 'failure' (the work failed) or 'interrupted'; `message`
    is one line naming the file or option."""

    def __init__(self, kind, message):
        super().__init__(kind, message)
        self.kind = kind
        self.message = message

    def __str__(self):
        return self.message


class SteloxWarning(UserWarning):
    """What a run did that its options do not say (a disparity range too small
    for the scene, an odd column dropped, a unit that looks wrong); the
    `stelox` command prints the same text as a warning line."""


class Algorithm(_enum.IntEnum):
    """Matchers of Context.algorithm: the built-in correlation, OpenCV block
    matching and semi-global block matching (the mirrored forms give a map of
    the right image, the others one of the left image)."""
    CORRELATION = 0
    BLOCK_MATCHING_MIRRORED = 1
    BLOCK_MATCHING = 2
    SEMI_GLOBAL_MIRRORED = 3
    SEMI_GLOBAL = 4

class Prefilter(_enum.IntEnum):
    """Filters of Context.edge_prefilter: the band-pass filter with the edge
    mask, or the horizontal 3 x 3 gradient clipped to +-15."""
    BAND_PASS = 0
    GRADIENT = 1

class Aggregation(_enum.IntEnum):
    """Cost aggregations of Context.cost_aggregation: the window's sum of
    absolute differences, or census costs smoothed along image paths
    (semi-global, with Context.semi_global_penalties)."""
    WINDOW = 0
    SEMI_GLOBAL = 1

del _enum
)py";

}  // namespace

// Runs the Python source in the module's own namespace, so its classes become attributes of
// `stelox`. It then keeps a handle to SteloxError and installs a translator that turns each
// LibraryError into an instance of that class.
void registerErrors(py::module_& module)
{
  // The module's __dict__ serves as the globals, so each class lands in the module, and the
  // source's `del _enum` keeps the enum module out of it.
  py::exec(kPythonTypes, module.attr("__dict__"));
  // Held for the life of the process, like the module that defines it.
  static py::handle errorType = py::object(module.attr("SteloxError")).release();
  // Any exception this catch does not match propagates out of the lambda, which pybind11 takes as
  // "not handled" and passes on to its other translators.
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      // Rethrowing a null exception_ptr is undefined, so a null pointer is left alone.
      if (raised)
        std::rethrow_exception(raised);
    } catch (const LibraryError& error) {
      // The three arguments follow SteloxError.__init__, which passes them on to RuntimeError, so
      // an unpickled copy is rebuilt with the same code, message and where.
      const py::object instance = errorType(static_cast<int>(error.code()), error.what(), error.where());
      // The instance itself is set as the error value, so Python raises this exact object with its
      // code, message and where attributes.
      PyErr_SetObject(errorType.ptr(), instance.ptr());
    }
  });
}

}  // namespace SteloxPython

// The Python types are defined first, before any bindings are added to the module.
PYBIND11_MODULE(stelox, module)
{
  using namespace SteloxPython;
  module.doc() = R"doc(Stelox stereo vision on numpy arrays.

    ctx = stelox.Context.for_rectified(focal_length=500.0, baseline=0.12, rows=480, cols=640)
    ctx.disparity_range = (0, 64)
    disparity = ctx.process(left, right)   # uint16, sixteenths of a pixel
    depth = ctx.points()[..., 2]             # metres, NaN where invalid

Arrays handed out are copies or new memory that later frames leave alone.)doc";

  registerErrors(module);
  SteloxVersion version{};
  steloxGetVersion(&version);
  module.attr("__version__") = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                               std::to_string(version.releaseType) + "." + std::to_string(version.build);
  // steloxVersion() writes one static buffer: read once here, under the GIL.
  module.attr("library_version") = std::string(steloxVersion());

  // Any int is cast to SteloxError unchecked, and the library's own text covers codes outside its
  // range.
  module.def(
      "error_message", [](int code) { return std::string(steloxErrorToString(static_cast<SteloxError>(code))); },
      py::arg("code"), "The library's message for a result code (\"Unknown Error\" outside 0..50).");
  // Exposes the same function that Context.for_rectified loads, so its ValueErrors reach Python
  // unchanged.
  module.def("rectified_calibration", &rectifiedCalibration, py::arg("focal_length"), py::arg("baseline"),
             py::arg("rows"), py::arg("cols"),
             "Calibration text of an ideal rig for pairs that are already rectified, the one Context.for_rectified "
             "and the match job's rectified option load (ValueError for a size below 2 x 2 or a length not above "
             "0).");
  // The Context class, the image-file functions and the match job are each added by their own
  // registration functions.
  addContext(module);
  addImageFiles(module);
  addMatchJob(module);
}

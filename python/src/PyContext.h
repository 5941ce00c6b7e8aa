// stelox.Context: one SteloxContext handle with the lock that makes it safe
// to share between Python threads.
//
// Threads: the library takes no locks, and a context shares its rectification
// tables and stereo workers with every copy made of it. So a context and its
// copies share one mutex, and every call on them holds it for the library
// call and for copying results out. The GIL is released before the mutex is
// taken and taken again only after it is released, so a thread waiting for
// the context never blocks other Python threads, and no thread ever holds the
// mutex while it waits for the GIL. Contexts loaded separately have mutexes
// of their own and run frames in parallel.
#ifndef STELOX_PYTHON_PYCONTEXT_H
#define STELOX_PYTHON_PYCONTEXT_H

#include "Errors.h"
#include "FilePath.h"
#include "NumpyImages.h"
#include "stelox.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace SteloxPython {

namespace py = pybind11;

class PyContext {
public:
  static std::unique_ptr<PyContext> fromFile(const FilePath& path);
  static std::unique_ptr<PyContext> fromText(const std::string& text);
  static std::unique_ptr<PyContext> forRectified(double focalLength, double baseline, int rows, int cols);

  ~PyContext();
  PyContext(const PyContext&) = delete;
  PyContext& operator=(const PyContext&) = delete;

  // A library copy: same settings, shared tables, workers and lock.
  std::unique_ptr<PyContext> copy();
  // Frees the handle now; later calls raise SteloxError 34 (invalid context).
  void close();

  // Runs work(handle) with the GIL released and the context's mutex held,
  // then raises LibraryError(where) when it returned a code other than 0.
  template <typename Work>
  void call(const char* where, Work&& work)
  {
    check(locked(std::forward<Work>(work)), where);
  }
  template <typename Work>
  auto locked(Work&& work)
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> guard(*m_lock);
    return work(m_handle);
  }

  // The image a frame's maps belong to: the left one, as the `stelox`
  // command's maps by default, or the right one (the library's reference
  // lens).
  enum class Reference {
    Left,
    Right
  };

  void rectify(py::handle left, py::handle right, const std::string& order);
  void stereo(Reference reference);
  py::array_t<std::uint16_t> process(py::handle left, py::handle right, const std::string& order, Reference reference);

  py::array_t<std::uint8_t> image(SteloxImageType type, SteloxCamera camera);
  py::array_t<std::uint8_t> colourImage(SteloxCamera camera);
  py::array_t<std::uint16_t> disparity16();
  py::array_t<float> disparity();
  py::array_t<std::uint8_t> validation();
  py::array points(bool world);

  std::string configuration();
  void setConfiguration(py::handle configuration);
  py::list configurations();

private:
  PyContext(SteloxContext handle, std::shared_ptr<std::mutex> lock);
  static std::unique_ptr<PyContext> adopt(SteloxContext handle);
  // Rectifies a checked pair; the caller holds the mutex.
  SteloxError rectifyLocked(InputImage& left, InputImage& right);
  SteloxError stereoLocked(Reference reference);
  // Matches the mirrored rectified pair for the left image's map.
  SteloxError matchLeftViewLocked();
  // The codes of the last stereo run's map, in the library's record; the
  // caller holds the mutex.
  SteloxError frameCodesLocked(SteloxImage16& out);
  SteloxError disparityLocked(OutputPixels<std::uint16_t>& out);

  SteloxContext m_handle = nullptr;
  std::shared_ptr<std::mutex> m_lock;
  // The algorithm of the last stereo run, which decides how its invalid
  // pixels look (codes from 0xFF00, or 0 for the OpenCV matchers).
  SteloxStereoAlgorithm m_frameAlgorithm = SteloxStereoAlgorithmCorrelation;
  Reference m_frameReference = Reference::Right;
  // The built-in matcher's last left-image map (packed rows x cols codes);
  // the library holds only its right-image map.
  std::vector<std::uint16_t> m_leftView;
  int m_leftViewRows = 0;
  int m_leftViewCols = 0;
};

// Calibration text for pairs that are already rectified, of rows x cols
// pixels (focal length in pixels, baseline in metres): the match job's, so a
// context and `stelox match --rectified` load the same calibration.
std::string rectifiedCalibration(double focalLength, double baseline, int rows, int cols);

// Parses "right" or "left" (the camera argument of the image getters).
SteloxCamera parseCamera(const std::string& camera);
// Parses "left" or "right" (the image a frame's maps belong to).
PyContext::Reference parseReference(const std::string& reference);

void addContext(py::module_& module);

}  // namespace SteloxPython

#endif

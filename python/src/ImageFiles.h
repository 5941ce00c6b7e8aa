#ifndef STELOX_PYTHON_IMAGEFILES_H
#define STELOX_PYTHON_IMAGEFILES_H

#include "stelox.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

namespace SteloxPython {

// load_image, save_image, read_transform and write_transform.
void addImageFiles(pybind11::module_& module);

// A 4 x 4 matrix of numbers as a transform record; ValueError naming the
// argument otherwise.
SteloxTransform transformFromArray(pybind11::handle object, const std::string& name);
pybind11::array_t<double> transformArray(const SteloxTransform& transform);

}  // namespace SteloxPython

#endif

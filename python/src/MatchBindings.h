#ifndef STELOX_PYTHON_MATCHBINDINGS_H
#define STELOX_PYTHON_MATCHBINDINGS_H

#include <pybind11/pybind11.h>

namespace SteloxPython {

// MatchJob, match_files and find_pairs; the module defines MatchError first.
void addMatchJob(pybind11::module_& module);

}  // namespace SteloxPython

#endif

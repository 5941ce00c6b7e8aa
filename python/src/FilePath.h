// File names from Python: a str or any os.PathLike (pathlib.Path) that gives
// a str, as open() takes them.
#ifndef STELOX_PYTHON_FILEPATH_H
#define STELOX_PYTHON_FILEPATH_H

#include <pybind11/pybind11.h>

#include <string>

namespace SteloxPython {

struct FilePath {
  std::string text;
  const char* c_str() const { return text.c_str(); }
};

}  // namespace SteloxPython

namespace pybind11 {
namespace detail {

template <>
struct type_caster<SteloxPython::FilePath> {
  PYBIND11_TYPE_CASTER(SteloxPython::FilePath, const_name("str | os.PathLike[str]"));

  bool load(handle source, bool)
  {
    const auto path = reinterpret_steal<object>(PyOS_FSPath(source.ptr()));
    if (!path || !PyUnicode_Check(path.ptr())) {
      PyErr_Clear();
      return false;
    }
    value.text = path.cast<std::string>();
    return true;
  }

  static handle cast(const SteloxPython::FilePath& path, return_value_policy, handle)
  {
    return str(path.text).release();
  }
};

}  // namespace detail
}  // namespace pybind11

#endif

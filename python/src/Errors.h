// How refusals of the library reach Python: every failing call throws
// LibraryError, which the module turns into stelox.SteloxError carrying the
// code, the library's message for it and the call that was refused. Wrong
// Python arguments (dtypes, shapes, out-of-range numbers) are TypeError or
// ValueError instead, raised before the library is called.
#ifndef STELOX_PYTHON_ERRORS_H
#define STELOX_PYTHON_ERRORS_H

#include "stelox.h"

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

namespace SteloxPython {

class LibraryError : public std::exception {
public:
  LibraryError(SteloxError code, std::string where) : m_code(code), m_where(std::move(where)) {}
  SteloxError code() const { return m_code; }
  const std::string& where() const { return m_where; }
  const char* what() const noexcept override { return steloxErrorToString(m_code); }

private:
  SteloxError m_code;
  std::string m_where;
};

inline void check(SteloxError code, const char* where)
{
  if (code != SteloxErrorOk)
    throw LibraryError(code, where);
}

// Defines stelox.SteloxError in the module and the translation of
// LibraryError into it.
void registerErrors(pybind11::module_& module);

}  // namespace SteloxPython

#endif

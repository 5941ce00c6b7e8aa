// Writing a file so that it is either complete or absent, for Qt's writers:
// the kit's write-then-rename step (SteloxRig::replaceFile) with the demo's
// paths and log. The temporary file keeps the target's extension, so writers
// that pick the format from it still do.
#ifndef STELOXDEMO_SAFEFILEWRITER_H
#define STELOXDEMO_SAFEFILEWRITER_H

#include <QString>

#include <functional>

namespace SteloxDemo {

// `write` gets the temporary path in the local 8-bit encoding and returns
// whether it wrote the file. Logs "Could not write <path>" on failure.
bool WriteFileSafely(const QString& path, const std::function<bool(const char* temporaryPath)>& write);

}  // namespace SteloxDemo

#endif

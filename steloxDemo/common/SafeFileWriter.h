// Writing a file so that it is either complete or absent: the writer fills a
// temporary file next to the target (same folder, same extension, so writers
// that pick the format from the extension still do), which is then renamed
// over the target. A failed write removes the temporary file.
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

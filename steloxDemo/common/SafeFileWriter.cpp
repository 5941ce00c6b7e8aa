/*
 * Bridges a Qt path and a C-string writer callback onto SteloxRig::replaceFile and logs any
 * failure.
 */
#include "SafeFileWriter.h"

#include "DemoLogging.h"
#include "FileReplacement.h"

#include <cstring>
#include <string>

namespace SteloxDemo {

bool WriteFileSafely(const QString& path, const std::function<bool(const char* temporaryPath)>& write)
{
  const int error = SteloxRig::replaceFile(path.toLocal8Bit().toStdString(),
                                           [&](const std::string& temporary) { return write(temporary.c_str()); });
  // A nonzero result is taken as an errno value and described with strerror.
  if (error != 0)
    qCWarning(logPipeline) << "Could not write" << path << "-" << std::strerror(error);
  return error == 0;
}

}  // namespace SteloxDemo

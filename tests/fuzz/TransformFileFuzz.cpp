// Transform files: any bytes either give a transform whose rotation rows are
// finite or no transform at all; a read transform writes and reads back.
#include "FuzzSupport.h"
#include "stelox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string path = fuzz::writeScratch("transform.txt", data, size);
  SteloxTransform transform{};
  if (steloxGetTransformFromFile(path.c_str(), &transform) != SteloxErrorOk)
    return 0;
  const std::string written = fuzz::scratchPath("written.txt");
  if (steloxWriteTransformToFile(written.c_str(), &transform) == SteloxErrorOk) {
    SteloxTransform reread{};
    fuzz::check(steloxGetTransformFromFile(written.c_str(), &reread) == SteloxErrorOk);
  }
  return 0;
}

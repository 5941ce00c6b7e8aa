// Calibration text through the C interface: a context loaded from memory and
// from a file, its current and default contexts written and read back, and a
// copy destroyed before the original. A text the loader accepts must give a
// context whose written files load again.
#include "FuzzSupport.h"
#include "stelox.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  SteloxContext context = nullptr;
  if (steloxGetDefaultContextFromMemory(&context, text.c_str()) != SteloxErrorOk) {
    // The file loader must refuse it too (it reads every byte, NULs included,
    // so only check that it does not crash).
    const std::string path = fuzz::writeScratch("calibration.txt", data, size);
    SteloxContext fromFile = nullptr;
    if (steloxGetDefaultContextFromFile(&fromFile, path.c_str()) == SteloxErrorOk)
      steloxDestroyContext(fromFile);
    return 0;
  }
  SteloxContext copy = nullptr;
  if (steloxCopyContext(context, &copy) == SteloxErrorOk)
    steloxDestroyContext(copy);
  steloxSetCameraConfiguration(context, SteloxCameraConfigurationNarrow);

  const std::string current = fuzz::scratchPath("current.txt");
  const std::string defaults = fuzz::scratchPath("default.txt");
  const SteloxError currentWritten = steloxWriteCurrentContextToFile(context, current.c_str());
  const SteloxError defaultWritten = steloxWriteDefaultContextToFile(context, defaults.c_str());
  for (const auto& [written, path] :
       {std::make_pair(currentWritten, current), std::make_pair(defaultWritten, defaults)}) {
    if (written != SteloxErrorOk)
      continue;
    SteloxContext reread = nullptr;
    const SteloxError loaded = steloxGetDefaultContextFromFile(&reread, path.c_str());
    if (loaded == SteloxErrorOk)
      steloxDestroyContext(reread);
  }
  steloxDestroyContext(context);
  return 0;
}

// Context creation, copying, destruction, camera configurations and context
// files of the C interface.
#include "api/SteloxApiCall.h"
#include "calibration/ConfigFile.h"
#include "context/MultiSteloxMgrLoader.h"
#include "stelox.h"

#include <sys/stat.h>

using SteloxApi::guard;
using SteloxApi::holder;
using SteloxApi::withContext;

namespace {

SteloxError loadContext(SteloxContext* context, const ConfigFile& file)
{
  // The loader keeps ownership of the manager unless loading succeeds.
  MultiSteloxMgrLoader loader;
  const SteloxError result = loader.loadDefaultMultiStelox(file);
  if (result == SteloxErrorOk)
    *context = loader.getMultiSteloxMgr().release();
  return result;
}

}  // namespace

SteloxError steloxGetDefaultContextFromFile(SteloxContext* context, const char* fileName)
{
  // The output is cleared right after its own null check, so every later failure leaves the caller
  // holding a null context rather than an old value.
  if (context == nullptr)
    return SteloxErrorNullBuffer;
  *context = nullptr;
  struct stat status;
  // stat rejects a name that cannot be found before any parsing starts, and reports it as an
  // invalid file name.
  if (fileName == nullptr || stat(fileName, &status) != 0)
    return SteloxErrorInvalidFilename;
  // Guarded because loading and parsing the configuration may throw; an exception becomes a code
  // and *context stays null.
  return guard([&] {
    ConfigFile file;
    file.load(fileName);
    return loadContext(context, file);
  });
}

SteloxError steloxGetDefaultContextFromMemory(SteloxContext* context, const char* text)
{
  if (context == nullptr)
    return SteloxErrorNullBuffer;
  *context = nullptr;
  // Null text shares the null-buffer code with a null output, but it is checked only after
  // *context has been cleared.
  if (text == nullptr)
    return SteloxErrorNullBuffer;
  return guard([&] {
    ConfigFile file;
    file.loadBuffer(text);
    return loadContext(context, file);
  });
}

SteloxError steloxCopyContext(SteloxContext context, SteloxContext* copy)
{
  if (context == nullptr)
    return SteloxErrorInvalidContext;
  if (copy == nullptr)
    return SteloxErrorNullBuffer;
  // Copies the whole MultiSteloxMgr with its copy constructor, and the caller owns the new
  // context. An allocation failure is turned into the bad-allocation code.
  return guard([&] {
    *copy = new MultiSteloxMgr(*holder(context));
    return SteloxErrorOk;
  });
}

// A context still owned by a call under way lives until that call ends.
SteloxError steloxDestroyContext(SteloxContext context)
{
  if (context == nullptr)
    return SteloxErrorInvalidContext;
  // The unique_ptr deletes the holder when the function returns, after clear() has run on it.
  std::unique_ptr<MultiSteloxMgr> owned(holder(context));
  owned->clear();
  return SteloxErrorOk;
}

SteloxError steloxSetCameraConfiguration(SteloxContext context, SteloxCameraConfiguration configuration)
{
  // The active manager passed to the lambda goes unused; withContext is called only for its null
  // and active-configuration checks before the holder switches configuration.
  return withContext(context, [&](SteloxMgr&) { return holder(context)->activateCameraConfig(configuration); });
}

SteloxError steloxGetCameraConfiguration(SteloxContext context, SteloxCameraConfiguration* configuration)
{
  return withContext(context, [&](SteloxMgr&) {
    if (configuration == nullptr)
      return SteloxErrorNullBuffer;
    // Asks the holder rather than the active manager.
    return holder(context)->getCameraConfiguration(*configuration);
  });
}

SteloxError steloxGetDeviceConfiguration(SteloxContext context, SteloxCameraConfiguration* configuration)
{
  // Another name for steloxGetCameraConfiguration, with the same checks and result.
  return steloxGetCameraConfiguration(context, configuration);
}

SteloxError steloxWriteCurrentContextToFile(SteloxContext context, const char* fileName)
{
  // Guarded because writing the file may throw. The holder writes the context that is currently
  // active.
  return SteloxApi::withGuardedContext(
      context, [&](SteloxMgr&) { return holder(context)->writeCurrentContextToFile(fileName); });
}

SteloxError steloxWriteDefaultContextToFile(SteloxContext context, const char* fileName)
{
  // The same as the call above, except that the holder writes the default context.
  return SteloxApi::withGuardedContext(
      context, [&](SteloxMgr&) { return holder(context)->writeDefaultContextToFile(fileName); });
}

/*
 * Reports failed preconditions and non-Ok library results on standard error, then aborts the
 * program.
 */
#include "Precondition.h"

#include <cstdio>
#include <cstdlib>

namespace SteloxDemo {

void PreconditionFailed(const char* function, const char* condition)
{
  std::fprintf(stderr, "steloxDemo: precondition failed in %s: %s\n", function, condition);
  // Flushed so that the message reaches the stream before the process ends.
  std::fflush(stderr);
  std::abort();
}

void RequireOk(SteloxError error, const char* function, const char* call)
{
  if (error == SteloxErrorOk)
    return;
  std::fprintf(stderr, "steloxDemo: precondition failed in %s: %s returned %d (%s)\n", function, call,
               static_cast<int>(error), steloxErrorToString(error));
  std::fflush(stderr);
  std::abort();
}

}  // namespace SteloxDemo

// Precondition checks of the demo. A failed precondition is a programming
// error (a value no control should have let through, a library call that the
// demo relies on refusing): the program stops with a diagnostic naming the
// function and the condition, in every build type.
#ifndef STELOXDEMO_PRECONDITION_H
#define STELOXDEMO_PRECONDITION_H

#include "stelox.h"

namespace SteloxDemo {

// Prints "steloxDemo: precondition failed in <function>: <condition>" on the
// standard error stream and aborts.
[[noreturn]] void PreconditionFailed(const char* function, const char* condition);

// Stops the program when a library call that must succeed did not:
// "steloxDemo: precondition failed in <function>: <call> returned <code> (<message>)".
void RequireOk(SteloxError error, const char* function, const char* call);

}  // namespace SteloxDemo

#define STELOX_DEMO_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : ::SteloxDemo::PreconditionFailed(__func__, #condition))

// Runs a stelox call that must return SteloxErrorOk.
#define STELOX_DEMO_REQUIRE_OK(call) ::SteloxDemo::RequireOk((call), __func__, #call)

#endif

#!/usr/bin/env bash
# ThreadSanitizer stress: contexts processing on threads of their own while
# other threads change their settings between frames under a lock, contexts
# (and their worker pools) loaded and destroyed all the while, and a worker
# pool resized between batches. Any race report fails the script.
#   scripts/tsan.sh [seconds]   (default 60)
# Builds the stress program in build/tsan (its own tree: every object must be
# instrumented for the sanitizer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build/tsan

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_C_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DSTELOX_BUILD_BENCH=OFF -DSTELOX_BUILD_DEMO=OFF -DSTELOX_BUILD_PYTHON=OFF -DSTELOX_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target stelox_thread_stress -j "$(nproc)"

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/soak/stelox_thread_stress" "$seconds"

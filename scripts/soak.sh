#!/usr/bin/env bash
# Soak runs under AddressSanitizer with LeakSanitizer: frames through the
# library's C interface (two synthetic cameras, mono and colour, with the
# resolution, algorithm, configuration, caller buffers and contexts changing
# all the while), then through the bridge from two virtual cameras. Each
# prints its frames, time and resident memory (now and peak); a leak, a failed
# call or growing memory fails the script.
#   scripts/soak.sh [frames]   (default 10000 per run)
# Builds the soak programs in build/soak (the sanitizer flavour's options).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-10000}
build=${SOAK_BUILD:-$root/build/soak}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTELOX_SANITIZE=ON \
  -DSTELOX_BUILD_BENCH=OFF -DSTELOX_BUILD_DEMO=OFF -DSTELOX_BUILD_PYTHON=OFF -DSTELOX_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target stelox_soak vantix2_soak -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export VANTIX2_BUS_CONFIG= XDG_CACHE_HOME=$build/cache
"$build/tests/soak/stelox_soak" "$frames"
"$build/tests/soak/vantix2_soak" "$frames"

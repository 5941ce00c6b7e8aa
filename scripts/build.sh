#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh release   optimised build in build/release
#   scripts/build.sh asan      AddressSanitizer + UBSan build in build/asan
#   scripts/build.sh fuzz      libFuzzer targets (clang-14) in build/fuzz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}

case "$flavour" in
  release)
    options=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)
    # The sanitizer build runs the tests only: no benchmarks, no demo, no Python
    # module (an instrumented extension needs the runtime preloaded).
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTELOX_SANITIZE=ON
             -DSTELOX_BUILD_BENCH=OFF -DSTELOX_BUILD_DEMO=OFF -DSTELOX_BUILD_PYTHON=OFF) ;;
  fuzz)
    # The fuzz targets only (scripts/fuzz.sh runs them), with clang. Clang
    # warns where the project's compiler does not, so warnings stay warnings.
    CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSTELOX_BUILD_FUZZ=ON -DSTELOX_BUILD_TESTS=OFF -DSTELOX_BUILD_BENCH=OFF -DSTELOX_BUILD_DEMO=OFF \
      -DSTELOX_BUILD_PYTHON=OFF -DSTELOX_BUILD_TOOLS=OFF >/dev/null
    cmake --build "$root/build/fuzz" --target stelox_fuzz -j "$(nproc)"
    exit 0 ;;
  *)
    echo "usage: $0 [release|asan|fuzz]" >&2; exit 2 ;;
esac

# Warnings are errors in the library and its tests (STELOX_WERROR).
cmake -S "$root" -B "$root/build/$flavour" -G Ninja -DSTELOX_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$root/build/$flavour" -j "$(nproc)"

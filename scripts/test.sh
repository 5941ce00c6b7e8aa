#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite twice (an
# optimised build and a sanitizer build), then the optimised suite again at
# lower instruction-set levels. Any failure fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh"
# Every C and C++ source as .clang-format has it.
bash "$root/scripts/format.sh" --check
for flavour in release asan; do
  echo "== $flavour build"
  bash "$root/scripts/build.sh" "$flavour"
  echo "== $flavour tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build/$flavour" --output-on-failure -j "$(nproc)"
done

# The Debian packages of the optimised build, unpacked into a scratch root,
# serve the outside consumer program and start their commands.
echo "== Debian packages"
bash "$root/tests/install/check_debian_packages.sh" "$root/build/release" "$root/tests/c/c_interface_check.c"

# The fuzz targets build and pass over their seed corpora (the long runs are
# scripts/fuzz.sh's).
echo "== fuzz targets over their seed corpora"
bash "$root/scripts/build.sh" fuzz
bash "$root/scripts/fuzz.sh" 0

# Every dispatcher again at the scalar, the SSE2 and the AVX2 level (AVX2
# without AVX-512, what most processors have), so the reference code and each
# vector form are proven against the same expectations.
for level in 0 3 9; do
  echo "== release tests at instruction-set level $level"
  STELOX_TEST_SIMD_LEVEL=$level "$root/build/release/tests/stelox_tests" --gtest_brief=1
done
# The kernel families with an SSE4.1 form of their own (the semi-global
# aggregation, the minimum search, the finisher) at that level too.
echo "== release kernel tests at instruction-set level 6 (SSE4.1)"
STELOX_TEST_SIMD_LEVEL=6 "$root/build/release/tests/stelox_tests" --gtest_brief=1 \
  --gtest_filter='*SemiGlobal*:*CostAggregation*:*MinCorr*:*RowFinisher*:*Uniqueness*'


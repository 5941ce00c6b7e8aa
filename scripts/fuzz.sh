#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build (scripts/build.sh fuzz).
#   scripts/fuzz.sh [seconds] [target...]
# seconds: time per target (default 600); 0 runs each target once over its
# seed corpora only, as the test script does. Targets run one after another
# at the lowest priority; set FUZZ_JOBS=2 to run two at once.
# Each target keeps the inputs it finds in build/fuzz/corpus/<target> (next
# runs start from them) and writes crashes to build/fuzz/findings/<target>.
# The log of each run is build/fuzz/findings/<target>.log; its last lines
# give executions ("stat::number_of_executed_units") and coverage ("cov:").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${FUZZ_BUILD:-$root/build/fuzz}
bin=$build/tests/fuzz
seeds=$bin/seeds
all=(calibration_reader_fuzz context_file_fuzz transform_file_fuzz point_cloud_fuzz
     pgm_reader_fuzz image_loader_fuzz bridge_calibration_fuzz bridge_unpack_fuzz)
targets=("${@:-${all[@]}}")
[ $# -gt 0 ] || targets=("${all[@]}")

# Seed folders of each target: generated ones in the build, committed ones in
# tests/fuzz/corpus.
seed_folders() {
  case "$1" in
    calibration_reader_fuzz) echo "$seeds/calibration $root/tests/fuzz/corpus/calibration" ;;
    context_file_fuzz) echo "$seeds/context $root/tests/fuzz/corpus/calibration" ;;
    transform_file_fuzz) echo "$seeds/transform" ;;
    point_cloud_fuzz) echo "$seeds/point_cloud" ;;
    pgm_reader_fuzz) echo "$seeds/pgm" ;;
    image_loader_fuzz) echo "$seeds/image" ;;
    bridge_calibration_fuzz) echo "$seeds/bridge_calibration" ;;
    bridge_unpack_fuzz) echo "$seeds/bridge_unpack" ;;
    *) echo "unknown target $1" >&2; exit 2 ;;
  esac
}
dictionary() {
  case "$1" in
    calibration_reader_fuzz|context_file_fuzz|bridge_calibration_fuzz) echo "-dict=$root/tests/fuzz/calibration.dict" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The bridge's virtual cameras keep their calibration cache in the build.
export XDG_CACHE_HOME=$build/cache VANTIX2_BUS_CONFIG=

run_one() {
  local target=$1
  local findings=$build/fuzz-findings/$target
  mkdir -p "$findings"
  # shellcheck disable=SC2046
  if [ "$seconds" = 0 ]; then
    "$bin/$target" -runs=0 $(dictionary "$target") $(seed_folders "$target") >"$findings.log" 2>&1
  else
    local corpus=$build/fuzz-corpus/$target
    mkdir -p "$corpus"
    nice -n 19 "$bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$findings/" $(dictionary "$target") "$corpus" $(seed_folders "$target") >"$findings.log" 2>&1
  fi
}

status=0
jobs_max=${FUZZ_JOBS:-1}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || status=1; done
  echo "== $target"
  run_one "$target" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done
for target in "${targets[@]}"; do
  log=$build/fuzz-findings/$target.log
  summary=$(grep -E "^#[0-9]+[[:space:]]+(DONE|INITED|pulse|NEW|REDUCE)" "$log" | tail -1 | tr '\t' ' ' || true)
  execs=$(grep -o "stat::number_of_executed_units: [0-9]*" "$log" | grep -o "[0-9]*$" || true)
  echo "$target: ${summary:-no stats} ${execs:+(executions $execs)}"
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|deadly signal" "$log"; then
    echo "  finding: see $log"; status=1
  fi
done
exit $status

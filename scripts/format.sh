#!/usr/bin/env bash
# Formats every C and C++ source of the repository with the project's
# .clang-format (Debian's clang-format, the version scripts/setup.sh installs).
#   scripts/format.sh          rewrite the files in place
#   scripts/format.sh --check  change nothing; list the files that drift and
#                              fail (the test script runs this)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=$(command -v clang-format-14 || command -v clang-format)

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp' ':!:tests/data/*')

if [ "${1:-}" = "--check" ]; then
  # One run over every file; each drifting line is reported as
  # "file:line:column: error: code should be clang-formatted".
  mapfile -t drift < <("$formatter" --dry-run --Werror "${files[@]}" 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
  if [ ${#drift[@]} -gt 0 ]; then
    printf 'format: %d files differ from .clang-format (run scripts/format.sh):\n' "${#drift[@]}" >&2
    printf '  %s\n' "${drift[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files as .clang-format has them"
else
  "$formatter" -i "${files[@]}"
fi

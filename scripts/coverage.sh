#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Line and branch coverage of the library's own code (api/, engine/, command/, port/, platform/)
# by its tests: a native Debug build with gcov instrumentation in build-coverage/ (or
# $PRNINFO_COVERAGE_DIR), the unit, abi and shipped-library tests run through ctest, then gcovr.
# Prints the totals; the per-file reports, with the lines and branches missed, go to
# <build>/coverage.txt and <build>/coverage.branches.txt. Not a gate: exits non-zero only when the
# build, a test or gcovr fails.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRNINFO_COVERAGE_DIR:-$root/build-coverage}
jobs=$(nproc)

mkdir -p "$build"
echo "=== coverage: configure and build in $build"
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPRNINFO_WERROR=ON \
  -DPRNINFO_BUILD_TOOLS=OFF -DPRNINFO_SYSTEM_TESTS=OFF \
  -DCMAKE_C_FLAGS="--coverage" -DCMAKE_CXX_FLAGS="--coverage" \
  -DCMAKE_EXE_LINKER_FLAGS="--coverage" -DCMAKE_SHARED_LINKER_FLAGS="--coverage" \
  >"$build/coverage.configure.log" 2>&1; then
  tail -n 30 "$build/coverage.configure.log"
  exit 1
fi
if ! cmake --build "$build" -j "$jobs" >"$build/coverage.build.log" 2>&1; then
  grep -E 'error|Error' "$build/coverage.build.log" | head -n 40
  exit 1
fi

# Counts from an earlier run would add up with this one's.
find "$build" -name '*.gcda' -delete
echo "=== coverage: ctest"
if ! (cd "$build" && ctest -j "$jobs" --timeout 600 >"$build/coverage.ctest.log" 2>&1); then
  grep -E 'tests passed|\(Failed\)|\(Timeout\)' "$build/coverage.ctest.log"
  exit 1
fi
grep -E 'tests passed' "$build/coverage.ctest.log"

filters=()
for folder in api engine command port platform; do
  filters+=(--filter "$root/$folder/")
done
# Branches that only the compiler's exception handling adds are not the code's own.
gcovr_options=(--root "$root" "${filters[@]}" --exclude-throw-branches
  --exclude-unreachable-branches "$build")
if ! gcovr "${gcovr_options[@]}" --txt "$build/coverage.txt" --print-summary \
  >"$build/coverage.summary" 2>"$build/coverage.gcovr.log" ||
  ! gcovr "${gcovr_options[@]}" --branches --txt "$build/coverage.branches.txt" \
    2>>"$build/coverage.gcovr.log"; then
  tail -n 20 "$build/coverage.gcovr.log"
  exit 1
fi
echo "=== coverage of api/ engine/ command/ port/ platform/"
grep -E '^(lines|branches):' "$build/coverage.summary"
echo "per file: $build/coverage.txt (lines), $build/coverage.branches.txt (branches)"

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds with ThreadSanitizer in build-tsan/ (or $PRNINFO_TSAN_DIR) and runs the concurrency test
# through ctest: every query export on eight handles, on eight threads at once, for about three
# seconds. Exits non-zero when a result differs from the same call made alone, or on any
# ThreadSanitizer report.
#
# The compiler is g++ (or $PRNINFO_TSAN_CXX with $PRNINFO_TSAN_CC, taken when the directory is
# first configured): GCC's TSan runtime is a shared library, so libprninfo.so, linked with
# --no-undefined, links under it too; Clang's runtime only goes into executables.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRNINFO_TSAN_DIR:-$root/build-tsan}
cxx=${PRNINFO_TSAN_CXX:-g++}
cc=${PRNINFO_TSAN_CC:-gcc}

began=$SECONDS
mkdir -p "$build"
echo "=== tsan: configure and build in $build"
compilers=()
[[ -f $build/CMakeCache.txt ]] || compilers=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
# Only the library and the concurrency test: the unit tests run single-threaded elsewhere.
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPRNINFO_TSAN=ON -DPRNINFO_WERROR=ON \
  -DPRNINFO_BUILD_TESTS=OFF -DPRNINFO_BUILD_TOOLS=OFF "${compilers[@]}" >"$build/tsan.configure.log" 2>&1; then
  tail -n 30 "$build/tsan.configure.log"
  exit 1
fi
if ! cmake --build "$build" -j "$(nproc)" >"$build/tsan.build.log" 2>&1; then
  grep -E 'error|Error' "$build/tsan.build.log" | head -n 40
  exit 1
fi

# The first report stops the run with status 66, which fails the test.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
# The runtime of these compilers cannot map its shadow memory under the widest address-space
# randomisation of newer kernels; the test needs none, so it runs without.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi

echo "=== tsan: ctest"
log=$build/tsan.ctest.log
(cd "$build" && "${norandom[@]}" ctest --output-on-failure --timeout 300) 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if grep -q 'WARNING: ThreadSanitizer' "$log"; then
  echo "tsan: ThreadSanitizer reported, see $log"
  rc=1
fi
echo "=== tsan: $((SECONDS - began)) s"
exit "$rc"

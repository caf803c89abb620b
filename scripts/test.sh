#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The whole test suite. Builds, each configured with warnings as errors, built and run through
# ctest: native Debug, native AddressSanitizer+UBSan and the 32-bit Windows cross build under Wine
# with the tools; the library alone as g++ Release (-O2) and clang++ Release; the 64-bit Windows
# cross build with the tools under Wine's 64-bit side. Then checks
# of their own: the concurrency test under ThreadSanitizer, Valgrind memcheck over the native tests,
# every fuzz target for a bounded time, the system tests (packages, builds against them, the
# bindings) once, over the native and the cross build, and every benchmark of the native build
# once, briefly, timing nothing.
# Build trees go to build-test/ (or $PRNINFO_TEST_DIR). Exits non-zero when anything fails.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${PRNINFO_TEST_DIR:-$root/build-test}
jobs=$(nproc)
mkdir -p "$out"

failures=()
summaries=()
passed_total=0
failed_total=0

# The end-to-end tests (label e2e) start the tools as a user does and wait on them as one would:
# the slowest part of each ctest run, they run in these builds only.
e2e_stages=" native mingw mingw64 "

# stage NAME BUILD-TYPE CMAKE-ARGS...: configure, build and run ctest in $out/NAME.
stage() {
  local name=$1 type=$2
  shift 2
  local dir=$out/$name log=$out/$name.ctest.log
  echo "=== $name ($type): configure and build"
  if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DPRNINFO_WERROR=ON "$@" \
    >"$out/$name.configure.log" 2>&1; then
    tail -n 30 "$out/$name.configure.log"
    failures+=("$name: configure")
    return
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$out/$name.build.log" 2>&1; then
    grep -E 'error|Error' "$out/$name.build.log" | head -n 40
    failures+=("$name: build")
    return
  fi
  echo "=== $name: ctest"
  # The system tests (label system) run once, in their own check below.
  local skipped=system test_jobs=$jobs
  # End-to-end tests spend most of their time waiting on slow devices: one more at once keeps the
  # cores busy (143 s instead of 217 s for native on two cores).
  [[ $e2e_stages == *" $name "* ]] && test_jobs=$((jobs + 1))
  [[ $e2e_stages == *" $name "* ]] || skipped="system|e2e"
  (cd "$dir" && ctest --output-on-failure -j "$test_jobs" --timeout 600 -LE "$skipped") 2>&1 |
    tee "$log" |
    grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )'
  local rc=${PIPESTATUS[0]}
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -n 1)
  summaries+=("$name: ${summary:-no ctest summary}")
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed_total=$((failed_total + BASH_REMATCH[1]))
    passed_total=$((passed_total + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  [[ $rc == 0 && -n $summary ]] || failures+=("$name: ctest")
}

# start_wine NAME ARCH: a prefix of the build's own (win32 or win64) and a server kept running.
start_wine() {
  local name=$1
  # Wine writes what a program reports to the event log on its eventlog channel; a service's
  # output goes to the log of the process that started the service manager, read by the service
  # test.
  export WINEDEBUG=-all,err+eventlog,warn+eventlog,trace+eventlog PRNINFO_WINE_LOG=$out/$name.wine.log
  export WINEDLLOVERRIDES="mscoree=;mshtml=" WINEPREFIX=$out/$name/wineprefix
  export WINEARCH=$2
  mkdir -p "$WINEPREFIX"
  # Its own descriptors, so that neither the server nor the services it keeps alive hold on to
  # ctest's output pipes; the first process builds the prefix before any test is timed. Not
  # wineboot -i, which starts a second service manager beside the one the first process starts:
  # the two then answer the service tests' requests in turn, each with a list of its own.
  wineserver -p </dev/null >"$out/$name.wine.log" 2>&1 &&
    wine cmd /c exit </dev/null >>"$out/$name.wine.log" 2>&1
}

# check NAME COMMAND...: a checker script of its own; counts as one test.
check() {
  local name=$1
  shift
  echo "=== $name"
  if "$@" >"$out/$name.log" 2>&1; then
    passed_total=$((passed_total + 1))
    summaries+=("$name: passed ($(tail -n 1 "$out/$name.log"))")
  else
    tail -n 40 "$out/$name.log"
    failed_total=$((failed_total + 1))
    failures+=("$name")
  fi
}

stop_wine() {
  [[ -n ${WINEPREFIX:-} ]] && wineserver -k >/dev/null 2>&1
  return 0
}
trap stop_wine EXIT

began=$SECONDS

# Builds run through ctest. A new one: stage NAME BUILD-TYPE CMAKE-ARGS...
stage native Debug
# The library optimised, by g++ at -O2 as distribution packages build (CMake's own Release is
# -O3) and by clang++: the library, its tests and the example. The tools, which would take most
# of these builds' time, are built and tested in the other three.
stage release Release -DPRNINFO_BUILD_TOOLS=OFF \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
stage clang Release -DPRNINFO_BUILD_TOOLS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
stage sanitize Debug -DPRNINFO_SANITIZE=ON
if start_wine mingw win32; then
  # The native build's simulator is the Linux peer of the cross-built transport tests. The zips
  # take the 64-bit build's install beside this one's.
  stage mingw Debug -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
    -DPRNINFO_NATIVE_SIM="$out/native/simulator/prninfo-sim" -DPRNINFO_WIN64_BUILD_DIR="$out/mingw64"
else
  tail -n 20 "$out/mingw.wine.log"
  failures+=("mingw: Wine did not start")
fi
stop_wine
# 64-bit Windows under Wine's 64-bit side: the same tests as the 32-bit build, the tools' own
# against the native simulator included.
if start_wine mingw64 win64; then
  stage mingw64 Debug -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DPRNINFO_NATIVE_SIM="$out/native/simulator/prninfo-sim"
else
  tail -n 20 "$out/mingw64.wine.log"
  failures+=("mingw64: Wine did not start")
fi
stop_wine

# Checks of their own, each counted as one test. A new one: check NAME COMMAND...
check tsan env PRNINFO_TSAN_DIR="$out/tsan" bash "$root/scripts/tsan.sh"
check memcheck bash "$root/scripts/memcheck.sh" "$out/native"
check fuzz env PRNINFO_FUZZ_DIR="$out/fuzz" bash "$root/scripts/fuzz.sh"
check system bash "$root/scripts/system_tests.sh" "$out/native" "$out/mingw"
check bench-smoke bash "$root/scripts/bench.sh" --smoke "$out/native"

echo "=== summary ($((SECONDS - began)) s)"
printf '%s\n' "${summaries[@]}"
for failure in "${failures[@]}"; do echo "FAILED: $failure"; done
echo "total: $passed_total passed, $failed_total failed"
[[ ${#failures[@]} == 0 ]]

#!/usr/bin/env bash
# The whole test suite: a native Debug build, a native ASan+UBSan build and the 32-bit Windows
# cross build under Wine, each built and run through ctest (unit, abi and shipped-library tests);
# then the concurrency test under ThreadSanitizer, Valgrind memcheck over the native tests, and
# every fuzz target for a bounded time.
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

# stage NAME CMAKE-ARGS...: configure, build and run ctest in $out/NAME.
stage() {
  local name=$1
  shift
  local dir=$out/$name log=$out/$name.ctest.log
  echo "=== $name: configure and build"
  if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DPRNINFO_WERROR=ON "$@" >"$out/$name.configure.log" 2>&1; then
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
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) 2>&1 | tee "$log" |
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

start_wine() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" WINEPREFIX=$out/mingw/wineprefix
  export WINEARCH=win32
  mkdir -p "$WINEPREFIX"
  # Its own descriptors, so that neither the server nor the services it keeps alive hold on to
  # ctest's output pipes; the first boot builds the prefix before any test is timed.
  wineserver -p </dev/null >"$out/mingw.wine.log" 2>&1 &&
    wine wineboot -i </dev/null >>"$out/mingw.wine.log" 2>&1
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
stage native
stage sanitize -DPRNINFO_SANITIZE=ON
if start_wine; then
  stage mingw -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
else
  tail -n 20 "$out/mingw.wine.log"
  failures+=("mingw: Wine did not start")
fi

stop_wine
check tsan env PRNINFO_TSAN_DIR="$out/tsan" bash "$root/scripts/tsan.sh"
check memcheck bash "$root/scripts/memcheck.sh" "$out/native"
check fuzz env PRNINFO_FUZZ_DIR="$out/fuzz" bash "$root/scripts/fuzz.sh"

echo "=== summary ($((SECONDS - began)) s)"
printf '%s\n' "${summaries[@]}"
for failure in "${failures[@]}"; do echo "FAILED: $failure"; done
echo "total: $passed_total passed, $failed_total failed"
[[ ${#failures[@]} == 0 ]]

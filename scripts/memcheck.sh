#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the unit tests, the example host, the shipped-library test program and the C host library's
# test programs under Valgrind's memcheck, from a native Debug build without sanitizers. Exits
# non-zero on any memory error or any definite, indirect or possible leak, or when a program fails
# by itself.
#
#   scripts/memcheck.sh              builds in build-memcheck/ (or $PRNINFO_MEMCHECK_DIR)
#   scripts/memcheck.sh BUILD_DIR    builds and checks that directory instead (configured here
#                                    when it is new; a sanitizer build is refused)
#
# The unit tests run as GoogleTest shards, one Valgrind process each, up to $(nproc) at a time.
# Each process's Valgrind log goes to BUILD_DIR/memcheck/<name>.log, its output to <name>.out.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ $# -gt 1 || ${1:-} == -* ]]; then
  sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
build=${1:-${PRNINFO_MEMCHECK_DIR:-$root/build-memcheck}}
logs=$build/memcheck
command -v valgrind >/dev/null || { echo "memcheck.sh: valgrind is not installed" >&2; exit 1; }

# A sanitizer's runtime and Valgrind cannot share a process.
if [[ -f $build/CMakeCache.txt ]] &&
  grep -Eq '^PRNINFO_(SANITIZE|TSAN|FUZZ):BOOL=(ON|TRUE|1)$' "$build/CMakeCache.txt"; then
  echo "memcheck.sh: $build is a sanitizer build" >&2
  exit 2
fi

began=$SECONDS
echo "=== memcheck: configure and build in $build"
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.out "$logs"/*.rc
if [[ ! -f $build/CMakeCache.txt ]] &&
  ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPRNINFO_WERROR=ON >"$logs/configure.txt" 2>&1; then
  tail -n 30 "$logs/configure.txt"
  exit 1
fi
if ! cmake --build "$build" -j "$(nproc)" >"$logs/build.txt" 2>&1; then
  grep -E 'error|Error' "$logs/build.txt" | head -n 40
  exit 1
fi

# Errors exit with 99, so that they are told apart from a program's own failure.
valgrind_options=(
  --tool=memcheck --leak-check=full
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
  --error-exitcode=99 --num-callers=40 --suppressions="$root/scripts/memcheck.supp"
)
# The unit tests replace operator new and delete to inject allocation failures; by default
# Valgrind would put its own in their place and no injected failure would ever happen. With
# nouserintercepts it keeps to malloc and free, which the replacements use, so leaks are still
# found; the replacements check themselves that each delete matches its new.
unit_options=(--soname-synonyms=somalloc=nouserintercepts)

# start NAME [VALGRIND-OPTION...] -- PROGRAM [ARG...]: one Valgrind process in the background.
start() {
  local name=$1
  shift
  local extra=()
  while [[ $1 != -- ]]; do
    extra+=("$1")
    shift
  done
  shift
  (
    valgrind "${valgrind_options[@]}" "${extra[@]}" --log-file="$logs/$name.log" "$@" \
      >"$logs/$name.out" 2>&1
    echo $? >"$logs/$name.rc"
  ) &
}

names=()
jobs=$(nproc)
shards=$((jobs < 2 ? 2 : jobs))
echo "=== memcheck: unit tests in $shards shards, the example host, the shipped library"
for ((i = 0; i < shards; i++)); do
  names+=("unit_tests.$i")
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    start "unit_tests.$i" "${unit_options[@]}" -- "$build/tests/prninfo_unit_tests"
  # Never more processes than cores.
  while [[ $(jobs -r | wc -l) -ge $jobs ]]; do wait -n; done
done
names+=(example_host shipped_library)
start example_host -- "$build/examples/prninfo_example"
start shipped_library -- "$build/tests/shipped/prninfo_shipped_tests" "$build/libprninfo.so"
# The C host library's tests that need no peer, where the tools are built.
for name in callback_port uri_port; do
  program=$build/tests/host/prninfo_host_${name}_test
  [[ -x $program ]] || continue
  names+=("host_$name")
  start "host_$name" -- "$program"
done
wait

passed=0
failed=0
for name in "${names[@]}"; do
  rc=$(cat "$logs/$name.rc" 2>/dev/null || echo none)
  errors=$(grep -Eo 'ERROR SUMMARY: [0-9]+ errors' "$logs/$name.log" 2>/dev/null | tail -n 1)
  if [[ $rc == 0 ]]; then
    passed=$((passed + 1))
    continue
  fi
  failed=$((failed + 1))
  if [[ $rc == 99 ]]; then
    echo "FAILED  $name: memcheck found errors (${errors:-no summary}), log: $logs/$name.log"
    grep -vE '^==[0-9]+== (Memcheck|Copyright|Using Valgrind|Command|Parent PID)' \
      "$logs/$name.log" | head -n 80
  else
    echo "FAILED  $name: exit status $rc, output: $logs/$name.out"
    tail -n 30 "$logs/$name.out"
  fi
done
cases=$(cat "$logs"/unit_tests.*.out 2>/dev/null |
  awk '/^\[==========\] [0-9]+ tests? from/ { n += $2 } END { print n + 0 }')
echo "=== memcheck: ${cases:-?} unit test cases over $shards shards, $((SECONDS - began)) s"
echo "memcheck: $passed passed, $failed failed"
[[ $failed == 0 ]]

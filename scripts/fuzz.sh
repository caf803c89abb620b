#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (clang, build-fuzz/ or $PRNINFO_FUZZ_DIR), replays every input kept
# under fuzz/regressions/<target>/, then fuzzes each target for a bounded time over a copy of its
# committed corpus, up to $(nproc) targets at a time. Exits non-zero when a replay or a run finds a
# crash, a leak or a timeout; the finding is left in <build>/fuzz-run/artifacts/<target>/.
#
#   scripts/fuzz.sh                      every target for 15 s, or less on few cores, so
#                                        that the whole pass takes about a minute (the test run)
#   scripts/fuzz.sh --long SECONDS       every target for SECONDS (a fuzzing campaign)
#   scripts/fuzz.sh [options] TARGET...  only these targets (names as in fuzz/corpus/)
#   -j N                                 at most N targets at a time
#
# The committed corpus is never written: each run starts from a fresh copy in
# <build>/fuzz-run/corpus/<target>/, where the grown corpus stays for a later merge.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PRNINFO_FUZZ_DIR:-$root/build-fuzz}
seconds=
jobs=$(nproc)
only=()

usage() {
  sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [[ $# -gt 0 ]]; do
  case $1 in
    --long)
      [[ ${2:-} =~ ^[0-9]+$ ]] || usage
      seconds=$2
      shift 2
      ;;
    -j)
      [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage
      jobs=$2
      shift 2
      ;;
    -h | --help) usage ;;
    -*) usage ;;
    *)
      only+=("$1")
      shift
      ;;
  esac
done

echo "=== fuzz: configure and build ($build)"
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRNINFO_FUZZ=ON -DPRNINFO_BUILD_TESTS=OFF -DPRNINFO_WERROR=ON \
  -DPRNINFO_BUILD_TOOLS=OFF \
  >"$build/fuzz.configure.log" 2>&1; then
  tail -n 30 "$build/fuzz.configure.log"
  echo "FAILED: fuzz configure"
  exit 1
fi
if ! cmake --build "$build" --target fuzz -j "$(nproc)" >"$build/fuzz.build.log" 2>&1; then
  grep -E 'error|Error' "$build/fuzz.build.log" | head -n 40
  echo "FAILED: fuzz build"
  exit 1
fi

bin=$build/fuzz
mapfile -t targets <"$bin/fuzz_targets.txt"
if [[ ${#only[@]} -gt 0 ]]; then
  for target in "${only[@]}"; do
    grep -qxF "$target" <<<"$(printf '%s\n' "${targets[@]}")" || {
      echo "fuzz.sh: no target $target" >&2
      exit 2
    }
  done
  targets=("${only[@]}")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
work=$build/fuzz-run
mkdir -p "$work"
failures=()

echo "=== fuzz: replay of fuzz/regressions/"
replayed=0
for target in "${targets[@]}"; do
  dir=$root/fuzz/regressions/$target
  [[ -d $dir ]] || continue
  mapfile -t inputs < <(find "$dir" -maxdepth 1 -type f ! -name '.*' | sort)
  [[ ${#inputs[@]} -gt 0 ]] || continue
  log=$work/$target.replay.log
  if "$bin/$target" -timeout=10 -rss_limit_mb=2048 "${inputs[@]}" >"$log" 2>&1; then
    replayed=$((replayed + ${#inputs[@]}))
  else
    tail -n 40 "$log"
    failures+=("$target: a regression input fails again")
  fi
done
echo "$replayed regression inputs pass"

# run TARGET: fuzz it for $seconds over a fresh copy of its corpus.
run() {
  local target=$1
  local corpus=$work/corpus/$target artifacts=$work/artifacts/$target/
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  [[ -d $root/fuzz/corpus/$target ]] && cp "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null
  "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/fuzz/replies.dict" \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" >"$work/$target.log" 2>&1
  echo $? >"$work/$target.rc"
}

if [[ -z $seconds ]]; then
  # A minute of fuzzing in all, at least 5 s a target: on two cores the full 15 s a target
  # would cost the test run more than two minutes.
  seconds=$((60 * jobs / ${#targets[@]}))
  ((seconds > 15)) && seconds=15
  ((seconds < 5)) && seconds=5
fi
echo "=== fuzz: ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
began=$SECONDS
for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n; done
  run "$target" &
done
wait

printf '%-34s %12s %6s %7s %7s  %s\n' target executions cov ft corpus result
for target in "${targets[@]}"; do
  log=$work/$target.log
  rc=$(cat "$work/$target.rc" 2>/dev/null || echo missing)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  stats=$(grep -E 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$stats")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$stats")
  files=$(find "$work/corpus/$target" -type f | wc -l)
  found=$(find "$work/artifacts/$target" -type f | head -n 1)
  result=ok
  if [[ $rc != 0 || -n $found ]]; then
    result="FAILED (exit $rc) ${found:-}"
    failures+=("$target: $(grep -m1 -E 'ERROR|SUMMARY|ALARM|Timeout' "$log" || echo "exit $rc")")
  fi
  printf '%-34s %12s %6s %7s %7s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$files" \
    "$result"
done
echo "fuzzing took $((SECONDS - began)) s"

for failure in "${failures[@]}"; do echo "FAILED: $failure"; done
[[ ${#failures[@]} == 0 ]]

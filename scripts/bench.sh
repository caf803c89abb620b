#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The benchmark suite.
#   bash scripts/bench.sh [REPETITIONS]     Release build in build-bench/ (or $PRNINFO_BENCH_DIR),
#                                          every benchmark REPETITIONS times (default 5), then one
#                                          table: each figure, the limit it is measured against,
#                                          and their ratio (medians of the repetitions).
#   bash scripts/bench.sh --smoke BUILD     every benchmark of an existing build once, for a few
#                                          milliseconds each: they must run without error; no
#                                          timing is judged.
#   bash scripts/bench.sh --instructions    instructions (callgrind) and allocations per call of
#                                          each export, which repeat exactly from run to run.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${PRNINFO_BENCH_DIR:-$root/build-bench}
jobs=$(nproc)
((jobs > 8)) && jobs=8

# Every benchmark executable a build made: bench/CMakeLists.txt names them prninfo_*_bench.
benchmarks() {
  find "$1/bench" -maxdepth 1 -type f -name 'prninfo_*_bench' -perm -u+x 2>/dev/null | sort
}

build_release() {
  mkdir -p "$out"
  cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DPRNINFO_BUILD_TESTS=OFF \
    -DPRNINFO_SYSTEM_TESTS=OFF >"$out/configure.log" 2>&1 || {
    tail -n 30 "$out/configure.log"
    return 1
  }
  cmake --build "$out" -j "$jobs" >"$out/build.log" 2>&1 || {
    grep -E 'error|Error' "$out/build.log" | head -n 40
    return 1
  }
}

smoke() {
  local build=$1 count=0 failed=0 exe
  while read -r exe; do
    [[ -n $exe ]] || continue
    count=$((count + 1))
    echo "=== $(basename "$exe")"
    if ! "$exe" --benchmark_min_time=0.002 --benchmark_color=false; then
      echo "FAILED: $(basename "$exe")"
      failed=$((failed + 1))
    fi
  done < <(benchmarks "$build")
  if ((count == 0)); then
    echo "no benchmark executables in $build/bench"
    return 1
  fi
  echo "$count benchmark executables ran, $failed failed"
  ((failed == 0))
}

instructions() {
  build_release || return 1
  local dir=$out/callgrind
  rm -rf "$dir" && mkdir -p "$dir"
  valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
    "$out/bench/prninfo_instruction_count" >"$dir/allocations.txt" 2>"$dir/valgrind.log" || {
    tail -n 20 "$dir/valgrind.log"
    return 1
  }
  printf '%-32s %14s %14s\n' export instructions allocations
  local file name total calls allocs
  for file in $(ls "$dir"/callgrind.out.* | sort -t. -k3 -n); do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$file")
    total=$(sed -n 's/^summary: //p' "$file")
    read -r calls allocs < <(awk -v n="$name" '$1 == n {
      sub("calls=", "", $2); sub("allocs_per_call=", "", $3); print $2, $3 }' "$dir/allocations.txt")
    printf '%-32s %14d %14s\n' "$name" $((total / calls)) "$allocs"
  done
}

table() {
  local repetitions=$1 exe results=() load_before failed=0
  build_release || return 1
  rm -f "$out"/results-*.json
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  while read -r exe; do
    [[ -n $exe ]] || continue
    local json=$out/results-$(basename "$exe").json
    echo "=== $(basename "$exe") ($repetitions repetitions)" >&2
    # One that fails still leaves the figures of the others, and of its runs that worked.
    "$exe" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
      --benchmark_out="$json" --benchmark_out_format=json --benchmark_color=false >&2 ||
      failed=$((failed + 1))
    [[ -s $json ]] && results+=("$json")
  done < <(benchmarks "$out")
  local model hypervisor
  model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
  hypervisor=$(lscpu | sed -n 's/^Hypervisor vendor: *//p' | head -n 1)
  echo
  echo "Measured on: $model${hypervisor:+ ($hypervisor guest)}, $(nproc) cores;" \
    "load average $load_before before, $(cut -d' ' -f1 /proc/loadavg) after;" \
    "medians of $repetitions repetitions"
  echo
  python3 "$root/scripts/bench_table.py" "${results[@]}" || return 1
  if ((failed > 0)); then
    echo "$failed benchmark executables reported errors (above)" >&2
    return 1
  fi
}

case ${1:-} in
  --smoke) smoke "${2:?usage: bench.sh --smoke BUILD_DIR}" ;;
  --instructions) instructions ;;
  '' | [0-9]*) table "${1:-5}" ;;
  *)
    sed -n '2,12p' "${BASH_SOURCE[0]}"
    exit 2
    ;;
esac

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the prninfo tool and its simulator, starts prninfo-sim on 127.0.0.1 (a free port) and
# runs `prninfo info` and `prninfo counters` against it, as tables and then as JSON; the
# simulator is stopped by its pid. Build tree: build-demo/ (or $PRNINFO_DEMO_DIR), which also
# holds both libraries the Python and .NET bindings load (PRNINFO_LIBRARY_PATH=build-demo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${PRNINFO_DEMO_DIR:-$root/build-demo}
profile=${1:-receipt80}

mkdir -p "$out"
echo "=== building prninfo, prninfo-sim and the libraries the bindings load"
cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release -DPRNINFO_BUILD_TESTS=OFF \
  >"$out/demo.log" 2>&1 || { cat "$out/demo.log"; exit 1; }
cmake --build "$out" -j "$(nproc)" --target prninfo_cli prninfo_sim prninfo_host \
  >>"$out/demo.log" 2>&1 ||
  { tail -n 40 "$out/demo.log"; exit 1; }
prninfo=$out/cli/prninfo
sim=$out/simulator/prninfo-sim

sim_pid=
stop() {
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap stop EXIT

coproc SIM { exec "$sim" --profile "$profile" --listen 127.0.0.1:0 2>/dev/null; }
sim_pid=$SIM_PID
# The simulator prints one readiness line once it accepts connections: 10 s at most for it.
line=
read -r -t 10 -u "${SIM[0]}" line || true
address=${line#listening on }
[[ $line == "listening on "* && -n $address ]] ||
  { echo "prninfo-sim gave no readiness line within 10 s" >&2; exit 1; }
device=tcp://$address
echo "=== prninfo-sim --profile $profile is listening on $address"

run() {
  echo
  echo "\$ prninfo $*"
  "$prninfo" "$@"
}
run info -d "$device"
run counters -d "$device"
run info -d "$device" --json
run counters -d "$device" --json

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# with_simulator.sh PRNINFO-SIM PROGRAM [ARG...]: starts prninfo-sim on a free port of 127.0.0.1,
# waits (bounded) for its readiness line, runs PROGRAM with the port number as its last argument,
# and stops the simulator by its pid.
set -uo pipefail
simulator=$1
shift
coproc SIM { exec "$simulator" --listen 127.0.0.1:0 2>/dev/null; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null' EXIT
line=
read -r -t 10 line <&"${SIM[0]}" || true
if [[ $line != "listening on 127.0.0.1:"* ]]; then
  echo "no readiness line from $simulator (got: '$line')"
  exit 1
fi
"$@" "${line##*:}"

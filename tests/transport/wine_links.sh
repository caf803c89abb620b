#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the cross-built transport tests under Wine against the Linux prninfo-sim: its TCP port on
# 127.0.0.1, and its pseudo-terminal as a Wine COM port (a dosdevices symlink).
# Usage: wine_links.sh WINE TEST-EXE PRNINFO-SIM
set -euo pipefail
wine=$1 tests=$2 sim=$3
prefix=${WINEPREFIX:-$HOME/.wine}
com=com$((40 + RANDOM % 100))
slowcom=com$((140 + RANDOM % 100))
out=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -f "$prefix/dosdevices/$com" "$prefix/dosdevices/$slowcom"; rm -rf "$out"' EXIT

# start NAME ARGS...: one simulator (each way in has a device of its own), its readiness line
# waited for with a bound.
start() {
  local name=$1
  shift
  "$sim" --profile receipt80 "$@" >"$out/$name" 2>"$out/$name.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    [[ -s $out/$name ]] && return 0
    sleep 0.05
  done
  echo "prninfo-sim $* did not get ready:"; cat "$out/$name.log"; exit 1
}
start tcp --listen 127.0.0.1:0
start pty --pty
# A device slower than the library's shortest wait, over both.
start slowtcp --listen 127.0.0.1:0 --answer 250
start slowpty --pty --answer 250
address() { sed -n 's/^listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$out/$1"; }
pty() { sed -n 's/^pty \(.*\)$/\1/p' "$out/$1"; }
mkdir -p "$prefix/dosdevices"
ln -sfn "$(pty pty)" "$prefix/dosdevices/$com"
ln -sfn "$(pty slowpty)" "$prefix/dosdevices/$slowcom"
PRNINFO_TEST_SIM_TCP=$(address tcp) PRNINFO_TEST_SIM_COM=${com^^} \
  PRNINFO_TEST_SLOW_SIM_TCP=$(address slowtcp) PRNINFO_TEST_SLOW_SIM_COM=${slowcom^^} \
  "$wine" "$tests"

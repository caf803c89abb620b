#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_exporter_service.sh ROOT TOOLS-PACKAGE: the exporter's systemd unit as the tools package
# ships it (unpacked under ROOT). Its configuration is the package's conffile; it listens where
# the exporter does by default; and its command, run from ROOT with that configuration, starts
# the exporter (on a free port of 127.0.0.1 here, stopped by its pid).
set -euo pipefail
root=$1 package=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/exporter_start.sh"
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

unit=$(find "$root" -path '*/systemd/system/prninfo-exporter.service' -print -quit)
[[ -n $unit ]] || { echo "FAILED: no prninfo-exporter.service under $root"; exit 1; }
command=$(sed -n 's/^ExecStart=//p' "$unit")
read -ra args <<<"$command"
[[ ${args[0]:-} == /usr/bin/prninfo && ${args[1]:-} == exporter ]] ||
  { echo "FAILED: the unit does not start prninfo exporter: $command"; exit 1; }

config=
listen=
for ((i = 2; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --config) config=${args[i + 1]:-} ;;
    --config=*) config=${args[i]#--config=} ;;
    --listen) listen=${args[i + 1]:-} ;;
    --listen=*) listen=${args[i]#--listen=} ;;
  esac
done
[[ -n $config ]] || fail "the unit names no --config"
grep -qx -- "$config" <<<"$(dpkg-deb -I "$package" conffiles 2>/dev/null)" ||
  fail "$config is no conffile of $(basename "$package")"
[[ -f $root$config ]] || fail "the package does not ship $config"

library_dir=$(dirname "$(find "$root" -name 'libprninfo.so.1' -print -quit)")
prninfo=$root/usr/bin/prninfo
# The exporter's own default, as its --help shows it: --listen HOST:PORT=DEFAULT.
help=$(LD_LIBRARY_PATH=$library_dir "$prninfo" exporter --help)
default=$(grep -oE -- '--listen [^ =]+=[^ ]+' <<<"$help" | sed 's/.*=//' || true)
[[ -n $default ]] || fail "prninfo exporter --help shows no default for --listen"
[[ -z $listen || $listen == "$default" ]] ||
  fail "the unit listens on $listen, the exporter by default on $default"

# The unit's command with the unpacked files, and a free port instead of the fixed one.
run=("$prninfo" exporter)
for ((i = 2; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --listen) ((i += 1)) ;;
    --listen=*) ;;
    "$config") run+=("$root$config") ;;
    --config=*) run+=("--config=$root$config") ;;
    *) run+=("${args[i]}") ;;
  esac
done
run+=(--listen 127.0.0.1:0)

said=$(exporter_starts env LD_LIBRARY_PATH="$library_dir" "${run[@]}") ||
  fail "the unit's command with the shipped configuration does not start: $said"

[[ $status == 0 ]] && echo "exporter unit: conffile $config, listens on $default, starts"
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# build_consumer.sh cmake|pkg-config PREFIX WORKDIR [CMAKE-ARGS...]: configures the consumer
# project against the prninfo under PREFIX only, builds it in WORKDIR and runs it (under
# $CONSUMER_EMULATOR when set, e.g. wine).
set -euo pipefail
mode=$1 prefix=$2 work=$3
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

pc_file=$(find "$prefix" -name prninfo.pc -print -quit)
[[ -n $pc_file ]] || { echo "no prninfo.pc under $prefix"; exit 1; }
# Only this prefix: neither the system's pkg-config files nor anything CMake found before.
export PKG_CONFIG_LIBDIR=$(dirname "$pc_file") PKG_CONFIG_PATH=
rm -rf "$work"
cmake -S "$here/project" -B "$work" -DCONSUMER_FIND_WITH="$mode" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF "$@"
cmake --build "$work" -j 2

executable=$(find "$work" -maxdepth 1 -type f \( -name consumer -o -name consumer.exe \) -print -quit)
if [[ -z ${CONSUMER_EMULATOR:-} ]]; then
  # The libraries' sonames, not their development links, are what the consumer must depend on.
  needed=$(readelf -d "$executable" | awk '/NEEDED/ { gsub(/[][]/, "", $NF); print $NF }')
  echo "needs: "$needed
  for library in libprninfo libprninfo_host; do
    grep -Eqx "$library\.so\.[0-9]+" <<<"$needed" || {
      echo "not linked against the soname of $library"
      exit 1
    }
  done
  library_dir=$(dirname "$(find "$prefix" -name 'libprninfo.so.*' -print -quit)")
  LD_LIBRARY_PATH=$library_dir "$executable"
else
  # Windows finds DLLs beside the executable.
  cp "$(dirname "$pc_file")"/../../bin/*.dll "$(dirname "$executable")"/
  $CONSUMER_EMULATOR "$executable"
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds libprninfo.so and prninfo.dll and runs the example host against each: natively, and
# under Wine when it is installed. Build trees go to build-example/ (or $PRNINFO_EXAMPLE_DIR).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${PRNINFO_EXAMPLE_DIR:-$root/build-example}
jobs=$(nproc)

build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPRNINFO_BUILD_TESTS=OFF "$@" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; return 1; }
  cmake --build "$dir" -j "$jobs" --target prninfo_example >>"$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
}

mkdir -p "$out"
echo "=== libprninfo.so: examples/example_host.cpp"
build "$out/native"
"$out/native/examples/prninfo_example"

echo "=== prninfo.dll: examples/example_host.cpp"
build "$out/mingw" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
if command -v wine >/dev/null; then
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" WINEPREFIX=$out/mingw/wineprefix
  export WINEARCH=win32
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot -i </dev/null >/dev/null 2>&1
  echo "(under Wine)"
  wine "$out/mingw/bin/prninfo_example.exe" </dev/null
else
  echo "Wine is not installed: built $out/mingw/bin/prninfo_example.exe, not run"
fi

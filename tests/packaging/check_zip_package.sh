#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_zip_package.sh BUILD-DIR WORK-DIR VERSION [FILE...]: makes the Windows zips of a cross
# build with cpack and checks them. The main one holds the README at the top and a folder per
# machine of $ZIP_MACHINES (x86, x64), each with the DLLs, both import libraries of each, the
# headers, the CMake package (and each FILE given, e.g. bin/prninfo.exe); every binary there is
# built for that machine, stripped, with a debug link to its file in the debug zip, which unpacks
# beside it. Then, for each machine, prninfo.exe --version is run and the consumer project is
# cross-built against that folder and run; with both machines and Mono, the .NET binding's choice
# of each machine's DLLs is checked over the unpacked zip. Per machine M: $OBJDUMP_M, $TOOLCHAIN_M (the toolchain
# file), $EMULATOR_M (wine) and $WINEPREFIX_M (a prefix of that machine's own; empty for the one
# the environment sets up).
set -euo pipefail
build=$1 work=$2 version=$3
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
machines=${ZIP_MACHINES:-x86}
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked"
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { tail -n 30 "$work/cpack.log"; exit 1; }
name=prninfo-$version-windows
main=$work/out/$name.zip debug=$work/out/$name-debug.zip
[[ -f $main && -f $debug ]] || { ls "$work/out"; echo "no $name.zip and $name-debug.zip"; exit 1; }
# Both unpack into one folder: each debug file lands beside its binary.
(cd "$work/unpacked" && cmake -E tar xf "$main" && cmake -E tar xf "$debug")
root=$work/unpacked/$name

# Whole outputs, not pipes into grep -q: with pipefail an early grep would fail the pipe.
listing=$(cmake -E tar tf "$main")
grep -Eq '\.debug$' <<<"$listing" && fail "$name.zip holds debug files"
[[ -f $root/README.md ]] || fail "$name.zip lacks README.md at the top"
[[ -f $here/../../LICENSE && ! -f $root/LICENSE ]] && fail "$name.zip lacks LICENSE"
# A library linked into prninfo.exe brings its licence along: each is known by a text of its own.
for machine in $machines; do
  exe=$root/$machine/bin/prninfo.exe
  for library in 'cpp-httplib=cpp-httplib/' 'openssl=OpenSSL 3.' 'yaml-cpp=yaml-cpp' 'libxcrypt=$2y$'; do
    grep -aqF "${library#*=}" "$exe" && [[ ! -f $root/LICENSE.${library%%=*}.txt ]] &&
      fail "$name.zip holds ${library%%=*} in $machine/bin/prninfo.exe but not its licence"
  done
done
tops=$(awk -F/ 'NF > 2 { print $2 }' <<<"$listing" | LC_ALL=C sort -u | tr '\n' ' ')
[[ $tops == "$(tr ' ' '\n' <<<"$machines" | LC_ALL=C sort | tr '\n' ' ')" ]] ||
  fail "$name.zip holds the folders $tops, not one for each of $machines"

# The debug link: the debug file's name, padding to four bytes, and the file's CRC-32.
crc() {
  /usr/bin/python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"
}
linked_crc() {
  # objdump -s: an address, up to four groups of hex, two spaces, the bytes as text.
  "$objdump" -s -j .gnu_debuglink "$1" | /usr/bin/python3 -c '
import re, sys
data = b"".join(bytes.fromhex("".join(m.group(1).split()))
                for m in (re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]+ ?)+)  ", line) for line in sys.stdin) if m)
print("%08x" % int.from_bytes(data[-4:], "little"))'
}

# check_machine MACHINE FILE...: the folder of one machine.
check_machine() {
  local machine=$1
  shift
  local dir=$root/$machine format setting=OBJDUMP_$machine
  objdump=${!setting:-objdump}
  case $machine in
    x86) format=pei-i386 ;;
    x64) format=pei-x86-64 ;;
  esac
  local required=(bin/prninfo.dll bin/prninfo_host.dll lib/libprninfo.dll.a lib/prninfo.lib
    lib/libprninfo_host.dll.a lib/prninfo_host.lib include/prninfo/prninfo.h
    include/prninfo/prninfo_port.h include/prninfo/result_codes.h include/prninfo/prninfo_version.h
    include/prninfo/prninfo_host.h lib/cmake/prninfo/prninfoConfig.cmake "$@")
  for file in "${required[@]}"; do
    [[ -f $dir/$file ]] || fail "$name.zip lacks $machine/$file"
  done

  local binaries=0 file
  for file in "$dir"/bin/*.dll "$dir"/bin/*.exe; do
    [[ -f $file ]] || continue
    binaries=$((binaries + 1))
    local shown=$machine/bin/$(basename "$file")
    grep -q "file format $format\$" <<<"$("$objdump" -f "$file")" || fail "$shown is not $format"
    grep -q ' \.debug_' <<<"$("$objdump" -h "$file")" && fail "$shown is not stripped"
    [[ -f $file.debug ]] || { fail "no $shown.debug in the debug zip"; continue; }
    grep -q ' \.debug_info' <<<"$("$objdump" -h "$file.debug")" ||
      fail "$shown.debug holds no debug information"
    [[ $(linked_crc "$file") == "$(crc "$file.debug")" ]] ||
      fail "$shown's debug link does not match its .debug"
  done
  echo "$machine: $binaries binaries checked for $format, stripping and debug links"

  local emulator toolchain prefix arch=win32
  setting=EMULATOR_$machine emulator=${!setting:-}
  setting=TOOLCHAIN_$machine toolchain=${!setting:-}
  setting=WINEPREFIX_$machine prefix=${!setting:-}
  [[ $machine == x64 ]] && arch=win64
  (
    if [[ -n $prefix && -n $emulator ]]; then
      export WINEPREFIX=$prefix WINEARCH=$arch
      mkdir -p "$WINEPREFIX"
      # Its own descriptors, so that the server does not hold on to this script's output.
      wineserver -p </dev/null >/dev/null 2>&1
      "$emulator" wineboot -i </dev/null >/dev/null 2>&1
      trap 'wineserver -k >/dev/null 2>&1' EXIT
    fi
    if [[ -f $dir/bin/prninfo.exe && -n $emulator ]]; then
      shown=$("$emulator" "$dir/bin/prninfo.exe" --version | tr -d '\r')
      [[ $shown == *"$version"* ]] || { echo "FAILED: $machine prninfo.exe --version shows '$shown'"; exit 1; }
    fi
    CONSUMER_EMULATOR=$emulator bash "$here/../consumer/build_consumer.sh" cmake "$dir" \
      "$work/consumer-$machine" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -Dprninfo_DIR="$dir/lib/cmake/prninfo" >"$work/consumer-$machine.log" 2>&1 ||
      { tail -n 40 "$work/consumer-$machine.log"; echo "FAILED: $machine consumer"; exit 1; }
    grep -E '^(ok|FAILED|[0-9]+ failed)' "$work/consumer-$machine.log" | tail -n 3
  ) || status=1
}

for machine in $machines; do
  check_machine "$machine" "$@"
done

# The .NET binding finds each machine's DLLs in the unpacked zip, where Mono is there to tell.
if [[ $machines == *x86* && $machines == *x64* ]] && command -v mcs >/dev/null &&
  command -v mono >/dev/null; then
  dotnet=$here/../../bindings/dotnet
  mcs -nologo -warnaserror+ -target:library -out:"$work/Prninfo.dll" "$dotnet"/src/*.cs &&
    mcs -nologo -warnaserror+ -r:"$work/Prninfo.dll" -out:"$work/LoaderTests.exe" \
      "$dotnet"/tests/LoaderTests.cs &&
    mono "$work/LoaderTests.exe" "$root" || fail "the .NET binding's choice of the zip's DLLs"
fi

[[ $status == 0 ]] &&
  echo "Windows zips of $version ($machines): contents, machines, stripping, debug links, consumers under Wine"
exit $status

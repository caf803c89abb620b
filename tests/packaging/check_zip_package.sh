#!/usr/bin/env bash
# check_zip_package.sh BUILD-DIR WORK-DIR VERSION TOOLCHAIN-FILE [FILE...]: makes the Windows zips
# of a cross build with cpack, checks that the main one holds the DLLs, both import libraries of
# each, the headers, the CMake package, the README (and each FILE given, e.g. bin/prninfo.exe),
# that every binary is stripped with a debug link to its file in the debug zip, then cross-builds
# the consumer project against what was unpacked and runs it under $CONSUMER_EMULATOR (wine).
set -euo pipefail
build=$1 work=$2 version=$3 toolchain=$4
shift 4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked"
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { tail -n 30 "$work/cpack.log"; exit 1; }
name=prninfo-$version-win32
main=$work/out/$name.zip debug=$work/out/$name-debug.zip
[[ -f $main && -f $debug ]] || { ls "$work/out"; echo "no $name.zip and $name-debug.zip"; exit 1; }
# Both unpack into one folder: each debug file lands beside its binary.
(cd "$work/unpacked" && cmake -E tar xf "$main" && cmake -E tar xf "$debug")
root=$work/unpacked/$name

required=(bin/prninfo.dll bin/prninfo_host.dll lib/libprninfo.dll.a lib/prninfo.lib
  lib/libprninfo_host.dll.a lib/prninfo_host.lib include/prninfo/prninfo.h
  include/prninfo/prninfo_port.h include/prninfo/result_codes.h include/prninfo/prninfo_version.h
  include/prninfo/prninfo_host.h lib/cmake/prninfo/prninfoConfig.cmake README.md "$@")
[[ -f $here/../../LICENSE ]] && required+=(LICENSE)
for file in "${required[@]}"; do
  [[ -f $root/$file ]] || fail "$name.zip lacks $file"
done
# Whole outputs, not pipes into grep -q: with pipefail an early grep would fail the pipe.
grep -Eq '\.debug$' <<<"$(cmake -E tar tf "$main")" && fail "$name.zip holds debug files"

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
binaries=0
for file in "$root"/bin/*.dll "$root"/bin/*.exe; do
  [[ -f $file ]] || continue
  binaries=$((binaries + 1))
  grep -q ' \.debug_' <<<"$("$objdump" -h "$file")" && fail "$(basename "$file") is not stripped"
  [[ -f $file.debug ]] || { fail "no $(basename "$file").debug in the debug zip"; continue; }
  grep -q ' \.debug_info' <<<"$("$objdump" -h "$file.debug")" ||
    fail "$(basename "$file").debug holds no debug information"
  [[ $(linked_crc "$file") == "$(crc "$file.debug")" ]] ||
    fail "$(basename "$file")'s debug link does not match $(basename "$file").debug"
done
echo "$binaries binaries stripped, each linked to its debug file"

if [[ -f $root/bin/prninfo.exe && -n ${CONSUMER_EMULATOR:-} ]]; then
  shown=$($CONSUMER_EMULATOR "$root/bin/prninfo.exe" --version | tr -d '\r')
  [[ $shown == *"$version"* ]] || fail "prninfo.exe --version shows '$shown'"
fi

bash "$here/../consumer/build_consumer.sh" cmake "$root" "$work/consumer" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dprninfo_DIR="$root/lib/cmake/prninfo" \
  >"$work/consumer.log" 2>&1 || { tail -n 40 "$work/consumer.log"; fail "consumer"; }
grep -E '^(ok|FAILED|[0-9]+ failed)' "$work/consumer.log" | tail -n 3

[[ $status == 0 ]] && echo "Windows zips of $version: contents, stripping, debug links, consumer under Wine"
exit $status

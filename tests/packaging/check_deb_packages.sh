#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_deb_packages.sh BUILD-DIR WORK-DIR VERSION: makes the Debian packages of a native build
# with cpack, checks what each holds and depends on, that lintian finds no error in them, that
# what ships is stripped with its debug information in the -dbgsym package beside it, then
# unpacks them into WORK-DIR (never onto the machine) and builds and runs the consumer project
# and the tools from there, the exporter as its systemd unit starts it.
# PRNINFO_PACKAGE_EXPORTER=1: the build has the exporter, so its unit and configuration ship.
set -euo pipefail
build=$1 work=$2 version=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

rm -rf "$work"
mkdir -p "$work/out" "$work/root" "$work/debug"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { tail -n 30 "$work/cpack.log"; exit 1; }

# The file's path, or nothing (a failing pipe here would end the script before it says why).
package() {
  local found=("$work/out/$1_${version}_"*."$2")
  [[ -e ${found[0]} ]] && echo "${found[0]}"
  return 0
}
listing() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./|/|'; }

# package, then extended regular expressions its listing must match, one per line (! for none).
expect_listing() {
  local name=$1 file
  shift
  file=$(package "$name" deb)
  [[ -n $file ]] || { fail "no package $name"; return; }
  local files
  files=$(listing "$file")
  for pattern in "$@"; do
    if [[ $pattern == '!'* ]]; then
      grep -Eq "${pattern#!}" <<<"$files" && fail "$name holds what it must not: ${pattern#!}"
    else
      grep -Eq "$pattern" <<<"$files" || fail "$name lacks $pattern"
    fi
  done
  echo "$name: $(grep -c . <<<"$files") entries"
}

lib='/usr/lib(/[a-z0-9_]+-linux-gnu)?'
expect_listing libprninfo1 "^$lib/libprninfo\.so\.1$" "^$lib/libprninfo\.so\.1\.[0-9]+\.[0-9]+$" \
  "^$lib/libprninfo_host\.so\.1$" "^$lib/libprninfo_host\.so\.1\.[0-9]+\.[0-9]+$" \
  '!/include/' "!\.so$" '!/bin/'
expect_listing libprninfo-dev '^/usr/include/prninfo/prninfo\.h$' \
  '^/usr/include/prninfo/prninfo_port\.h$' '^/usr/include/prninfo/result_codes\.h$' \
  '^/usr/include/prninfo/prninfo_version\.h$' '^/usr/include/prninfo/prninfo_host\.h$' \
  "^$lib/libprninfo\.so$" "^$lib/libprninfo_host\.so$" "^$lib/cmake/prninfo/prninfoConfig\.cmake$" \
  "^$lib/pkgconfig/prninfo\.pc$" "^$lib/pkgconfig/prninfo-host\.pc$" '!\.so\.1' \
  '!^/usr/include/[^/]+\.h$'
tools=$(package prninfo deb)
if [[ -n $tools ]]; then
  expect_listing prninfo '^/usr/bin/prninfo$' '^/usr/bin/prninfo-sim$' \
    '^/usr/share/man/man1/prninfo\.1\.gz$' '^/usr/share/man/man1/prninfo-info\.1\.gz$' \
    '^/usr/share/man/man1/prninfo-sim\.1\.gz$' '!/include/'
  if [[ ${PRNINFO_PACKAGE_EXPORTER:-} == 1 ]]; then
    expect_listing prninfo '/lib/systemd/system/prninfo-exporter\.service$' \
      '^/etc/prninfo/exporter\.json$' '^/usr/share/man/man5/prninfo-exporter\.5\.gz$'
  fi
fi

depends() { dpkg-deb -f "$1" Depends; }
for name in libprninfo-dev prninfo; do
  file=$(package "$name" deb)
  [[ -z $file ]] && continue
  grep -q "libprninfo1 (= $version)" <<<"$(depends "$file")" ||
    fail "$name does not depend on libprninfo1 (= $version): $(depends "$file")"
done

bash "$here/check_deb_policy.sh" "$work/out" "$version" "$here/../../LICENSE" || fail "Debian policy"

for file in "$work"/out/*.deb; do dpkg-deb -x "$file" "$work/root"; done
for file in "$work"/out/*.ddeb; do dpkg-deb -x "$file" "$work/debug"; done

# Every ELF file shipped: no debug sections of its own, and its build ID's file in a dbgsym.
elves=0
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
  elves=$((elves + 1))
  # Whole outputs, not pipes into grep -q: with pipefail an early grep would fail the pipe.
  sections=$(readelf -S "$file")
  grep -q '\.debug_info' <<<"$sections" && fail "$file is not stripped"
  id=$(readelf -n "$file" | awk '/Build ID/ { print $3 }')
  debug=$work/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [[ -n $id && -f $debug ]] || { fail "$file: no debug file for build ID '$id'"; continue; }
  sections=$(readelf -S "$debug" 2>/dev/null)
  grep -q '\.debug_info' <<<"$sections" || fail "$debug holds no debug information"
done < <(find "$work/root" -type f -print0)
echo "$elves ELF files stripped, each with its debug file"

for mode in cmake pkg-config; do
  bash "$here/../consumer/build_consumer.sh" "$mode" "$work/root/usr" "$work/consumer-$mode" \
    >"$work/consumer-$mode.log" 2>&1 || { tail -n 30 "$work/consumer-$mode.log"; fail "consumer ($mode)"; }
done

if [[ -n $tools ]]; then
  library_dir=$(dirname "$(find "$work/root" -name 'libprninfo.so.1' -print -quit)")
  for program in prninfo prninfo-sim; do
    shown=$(LD_LIBRARY_PATH=$library_dir "$work/root/usr/bin/$program" --version) || true
    [[ $shown == "$program $version" ]] || fail "$program --version shows '$shown'"
  done
  LD_LIBRARY_PATH=$library_dir "$work/root/usr/bin/prninfo" -d sim: get line-feeds >"$work/get.out" ||
    fail "the packaged prninfo cannot read sim: ($(cat "$work/get.out"))"
  if [[ ${PRNINFO_PACKAGE_EXPORTER:-} == 1 ]]; then
    bash "$here/check_exporter_service.sh" "$work/root" "$tools" || fail "the exporter's unit"
  fi
  bash "$here/check_man_pages.sh" "$work/root" || fail "manual pages"
fi

[[ $status == 0 ]] && echo "Debian packages of $version: contents, dependencies, stripping, consumer"
exit $status

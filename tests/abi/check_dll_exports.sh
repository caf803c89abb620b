#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_dll_exports.sh DLL EXPORT_NAMES: the DLL's export table holds exactly the name/ordinal
# pairs of EXPORT_NAMES ("ordinal name" per line), no ordinal without a name, no decorated or
# forwarded entry, and the DLL imports only Windows system DLLs.
set -euo pipefail
dll=$1
names=$2
objdump_tool=${OBJDUMP:-i686-w64-mingw32-objdump}

dump=$("$objdump_tool" -p "$dll")
status=0
fail() {
  echo "$*"
  status=1
}

base=$(awk '/^Export Address Table -- Ordinal Base/ { print $NF; exit }' <<<"$dump")
[[ -n $base ]] || {
  echo "$dll has no export table"
  exit 1
}

# Binutils prints either the index into the address table or, in newer versions, the ordinal as
# "+base[N]"; both are turned into ordinals here.
exported=$(awk -v base="$base" '
  /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && NF == 0 { exit }
  inside {
    line = $0
    if (match(line, /\+base\[ *[0-9]+\]/)) {
      ord = substr(line, RSTART + 6, RLENGTH - 7) + 0
    } else {
      match(line, /\[ *[0-9]+\]/)
      ord = substr(line, RSTART + 1, RLENGTH - 2) + base
    }
    print ord, $NF
  }' <<<"$dump" | LC_ALL=C sort)
expected=$(awk 'NF { print $1 + 0, $2 }' "$names" | LC_ALL=C sort)
if [[ $exported != "$expected" ]]; then
  fail "named exports differ from $names (< expected, > exported):"
  diff <(echo "$expected") <(echo "$exported") || true
fi

# Every slot of the address table must carry one of those names: no export by ordinal only.
slots=$(awk '/^Export Address Table -- Ordinal Base/ { inside = 1; next }
  inside && NF == 0 { exit }
  inside && /Export RVA|Forwarder RVA/ { n++ } END { print n + 0 }' <<<"$dump")
count=$(grep -c . <<<"$expected")
[[ $slots == "$count" ]] || fail "the export address table has $slots entries, expected $count"
grep -q 'Forwarder RVA' <<<"$dump" && fail "the DLL forwards exports"
grep -Eq '^\s*\[ *[0-9]+\].*@[0-9]+$' <<<"$dump" && fail "decorated names are exported"

# Only DLLs that every Windows installation has: nothing of the compiler's runtime.
imports=$(awk '/DLL Name:/ { print $NF }' <<<"$dump")
[[ -n $imports ]] || fail "no import table found"
while read -r import; do
  [[ -z $import ]] && continue
  case ${import,,} in
    kernel32.dll | msvcrt.dll | ntdll.dll | advapi32.dll | user32.dll | ws2_32.dll | setupapi.dll | \
      api-ms-win-*.dll) ;;
    *) fail "imports a DLL that is not part of Windows: $import" ;;
  esac
done <<<"$imports"

[[ $status == 0 ]] && echo "$dll exports the $count names of $names with their ordinals and imports only" $imports
exit $status

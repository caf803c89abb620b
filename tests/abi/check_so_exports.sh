#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_so_exports.sh LIBRARY EXPORT_NAMES: the shared library's dynamic symbol table defines
# exactly the functions listed in EXPORT_NAMES ("ordinal name" per line) and nothing else.
set -euo pipefail
library=$1
names=$2
nm_tool=${NM:-nm}

expected=$(awk 'NF { print $2 }' "$names" | LC_ALL=C sort)
# Strip any version suffix, so a version node added later does not hide a stray symbol.
defined=$("$nm_tool" -D --defined-only "$library" | awk '{ sub(/@.*/, "", $3); print $2, $3 }')
functions=$(awk '$1 ~ /^[TtWi]$/ { print $2 }' <<<"$defined" | LC_ALL=C sort)
others=$(awk '$1 !~ /^[TtWi]$/ { print $1, $2 }' <<<"$defined")

status=0
if [[ $functions != "$expected" ]]; then
  echo "exported functions differ from $names (< expected, > exported):"
  diff <(echo "$expected") <(echo "$functions") || true
  status=1
fi
if [[ -n $others ]]; then
  echo "symbols other than functions are exported:"
  echo "$others"
  status=1
fi
count=$(grep -c . <<<"$functions" || true)
[[ $status == 0 ]] && echo "$library exports exactly the $count functions of $names"
exit $status

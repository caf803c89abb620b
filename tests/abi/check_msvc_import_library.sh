#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_msvc_import_library.sh LIB DEF [x86|x64]: the MSVC-style import library defines, for every
# export of the module-definition file, the symbol a host's call refers to and its import pointer
# and nothing else, and each imports the plain name from the DLL the file names. On x86 (the
# default) that symbol is the decorated __stdcall one (_Name@N, __imp__Name@N, imported with the
# decoration dropped); on x64, which decorates nothing, it is the plain name (Name, __imp_Name).
set -euo pipefail
library=$1
def=$2
machine=${3:-x86}
nm_tool=${LLVM_NM:-llvm-nm}
readobj_tool=${LLVM_READOBJ:-llvm-readobj}

case $machine in
  x86) arch=i386 symbol_prefix=_ import_prefix=__imp__ name_type=undecorate ;;
  x64) arch=x86_64 symbol_prefix= import_prefix=__imp_ name_type=name ;;
  *) echo "unknown machine $machine" >&2; exit 2 ;;
esac

dll=$(awk 'toupper($1) == "LIBRARY" { print $2; exit }' "$def")
expected=$(awk -v machine="$machine" -v symbol="$symbol_prefix" -v import="$import_prefix" '
  /^ +[A-Za-z_][A-Za-z0-9_]*@[0-9]+ +@[0-9]+/ {
    name = $1
    if (machine == "x64") sub(/@[0-9]+$/, "", name)
    print symbol name; print import name
  }' "$def" | LC_ALL=C sort)
count=$(grep -c "^$import_prefix" <<<"$expected")
# The import descriptor and the null thunk are the library's own bookkeeping.
defined=$("$nm_tool" --defined-only "$library" | awk 'NF == 3 && $2 == "T" { print $3 }' |
  LC_ALL=C sort)

status=0
if [[ $defined != "$expected" ]]; then
  echo "symbols differ from $def (< expected, > in the library):"
  diff <(echo "$expected") <(echo "$defined") || true
  status=1
fi

# The loader looks up what the import's name type makes of the symbol: "undecorate" drops the
# leading underscore and the @N, "name" takes it as it is; either way the plain exported name.
readobj=$("$readobj_tool" --coff-imports "$library")
imports=$(awk -v prefix="$import_prefix" '
  /^File:/ { file = $2 }
  /^Name type:/ { type = $3 }
  /^Symbol: / && index($2, prefix) == 1 { print file, type, substr($2, length(prefix) + 1) }' \
  <<<"$readobj")
while read -r file type symbol; do
  [[ ${file,,} == "${dll,,}" ]] || { echo "$symbol imports from $file, not $dll"; status=1; }
  [[ $type == "$name_type" ]] || { echo "$symbol imports by name type '$type'"; status=1; }
done <<<"$imports"
archs=$(awk '/^Arch:/ { print $2 }' <<<"$readobj" | LC_ALL=C sort -u)
[[ $archs == "$arch" ]] || { echo "objects for ${archs//$'\n'/, }, not $arch"; status=1; }
[[ $(grep -c . <<<"$imports") == "$count" ]] || { echo "expected $count imports"; status=1; }

[[ $status == 0 ]] &&
  echo "$library ($machine): the $count exports of $def as ${symbol_prefix}Name importing Name from $dll"
exit $status

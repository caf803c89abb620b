#!/usr/bin/env bash
# check_msvc_import_library.sh LIB DEF: the MSVC-style import library defines, for every export of
# the module-definition file, the decorated __stdcall symbol (_Name@N) and its import pointer
# (__imp__Name@N) and nothing else, and each imports the plain name from the DLL the file names.
set -euo pipefail
library=$1
def=$2
nm_tool=${LLVM_NM:-llvm-nm}
readobj_tool=${LLVM_READOBJ:-llvm-readobj}

dll=$(awk 'toupper($1) == "LIBRARY" { print $2; exit }' "$def")
expected=$(awk '/^ +[A-Za-z_][A-Za-z0-9_]*@[0-9]+ +@[0-9]+/ { print "_" $1; print "__imp__" $1 }' \
  "$def" | LC_ALL=C sort)
count=$(grep -c '^__imp__' <<<"$expected")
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
# leading underscore and the @N, leaving the plain exported name.
imports=$("$readobj_tool" --coff-imports "$library" | awk '
  /^File:/ { file = $2 }
  /^Name type:/ { type = $3 }
  /^Symbol: __imp__/ { print file, type, substr($2, 8) }')
while read -r file type symbol; do
  [[ ${file,,} == "${dll,,}" ]] || { echo "$symbol imports from $file, not $dll"; status=1; }
  [[ $type == undecorate ]] || { echo "$symbol imports by name type '$type'"; status=1; }
done <<<"$imports"
[[ $(grep -c . <<<"$imports") == "$count" ]] || { echo "expected $count imports"; status=1; }

[[ $status == 0 ]] && echo "$library: the $count exports of $def as _Name@N importing Name from $dll"
exit $status

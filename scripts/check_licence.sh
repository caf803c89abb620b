#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source file of the tree carries its licence in an SPDX line among its first three lines.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
missing=0
while IFS= read -r file; do
  case "$file" in
    *.cpp | *.h | *.c | *.cs | *.py | *.sh | *.cmake | *CMakeLists.txt | *.h.in | *.cmake.in | *.pc.in | *.rc.in | *.inc.in | *.def) ;;
    *) continue ;;
  esac
  [[ $file == fuzz/corpus/* || ! -f $file ]] && continue
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: Apache-2.0'; then
    echo "no SPDX licence line: $file"
    missing=$((missing + 1))
  fi
done < <(git ls-files)
[[ $missing == 0 ]] || exit 1
echo "every source file names its licence"

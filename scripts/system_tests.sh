#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# system_tests.sh BUILD-DIR...: the tests of ctest label "system" in already built trees: projects
# built against what each tree installs, its packages, the Python and .NET bindings. They are heavy,
# so the test command runs them once here rather than in every build stage. A cross-built tree
# runs its tests under Wine, in the tree's own prefix (wineprefix/), started and stopped here.
set -uo pipefail
[[ $# -gt 0 ]] || { echo "usage: system_tests.sh BUILD-DIR..." >&2; exit 2; }
status=0
summaries=()

run_ctest() {
  local dir=$1
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -L system) 2>&1 |
    tee "$dir/system.ctest.log" | grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )'
  local rc=${PIPESTATUS[0]}
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$dir/system.ctest.log" | tail -n 1)
  summaries+=("$(basename "$dir"): ${summary:-no ctest summary}")
  [[ $rc == 0 && -n $summary ]] || status=1
}

for dir in "$@"; do
  [[ -f $dir/CMakeCache.txt ]] || { echo "$dir is no build tree"; status=1; continue; }
  dir=$(cd "$dir" && pwd)
  if grep -Eq '^CMAKE_TOOLCHAIN_FILE:[A-Z]+=.*mingw' "$dir/CMakeCache.txt"; then
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" WINEPREFIX=$dir/wineprefix WINEARCH=win32
    grep -Eq '^CMAKE_TOOLCHAIN_FILE:[A-Z]+=.*x86_64' "$dir/CMakeCache.txt" && export WINEARCH=win64
    mkdir -p "$WINEPREFIX"
    # Its own descriptors, so that the server does not hold on to ctest's output.
    wineserver -p </dev/null >/dev/null 2>&1 && wine wineboot -i </dev/null >/dev/null 2>&1
    run_ctest "$dir"
    wineserver -k >/dev/null 2>&1
    unset WINEPREFIX
  else
    run_ctest "$dir"
  fi
done
printf '%s\n' "${summaries[@]}"
exit $status

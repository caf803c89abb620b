#!/usr/bin/env bash
# system_tests.sh BUILD-DIR: the tests of ctest label "system" in an already built tree: projects
# built against what the tree installs. They are heavy, so the test command runs them once here
# rather than in every build stage.
set -uo pipefail
dir=${1:?usage: system_tests.sh BUILD-DIR}
cd "$dir" || exit 1
ctest --output-on-failure -j "$(nproc)" --timeout 600 -L system 2>&1 | tee system.ctest.log |
  grep -Ev '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed )'
rc=${PIPESTATUS[0]}
summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' system.ctest.log | tail -n 1)
echo "${summary:-no ctest summary}"
[[ $rc == 0 && -n $summary ]]

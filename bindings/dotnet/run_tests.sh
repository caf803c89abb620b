#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# run_tests.sh LIBRARY-DIR WORK-DIR [PRNINFO-SIM]: compiles the binding (Prninfo.dll) and its tests
# with Mono's mcs into WORK-DIR and runs them with mono over the libraries in LIBRARY-DIR, found by
# their sonames; with PRNINFO-SIM, also against prninfo-sim over TCP. Then the choice of the DLL
# that fits the process, which needs no library.
set -euo pipefail
libraries=$1 work=$2 simulator=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$work"
mcs -nologo -warnaserror+ -target:library -out:"$work/Prninfo.dll" "$here"/src/*.cs
cp "$here/Prninfo.dll.config" "$work/"
mcs -nologo -warnaserror+ -r:"$work/Prninfo.dll" -out:"$work/BindingTests.exe" \
  "$here"/tests/BindingTests.cs
mcs -nologo -warnaserror+ -r:"$work/Prninfo.dll" -out:"$work/LoaderTests.exe" \
  "$here"/tests/LoaderTests.cs
mono "$work/LoaderTests.exe"
export LD_LIBRARY_PATH=$libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
if [[ -n $simulator ]]; then
  bash "$here/../../tests/host/with_simulator.sh" "$simulator" mono "$work/BindingTests.exe"
else
  mono "$work/BindingTests.exe"
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_python_package.sh SOURCE-DIR BUILD-DIR WORK-DIR VERSION PYTHON [PRNINFO-SIM]: the Python
# binding as a user installs it. `pip install` of bindings/python into a fresh virtual
# environment over PYTHON (Debian's, with its own packages seen: no package registry is
# reachable, so setuptools and wheel are Debian's), then `import prninfo` from elsewhere without
# PYTHONPATH, its version that of the project, and the binding's tests run against the installed
# package with the libraries of BUILD-DIR.
set -euo pipefail
source=$1 build=$2 work=$3 version=$4 python=$5 sim=${6:-}
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

rm -rf "$work"
mkdir -p "$work"
# pip builds in the folder it is given: a copy, so that the source tree stays as it is.
cp -r "$source/bindings/python" "$work/src"
rm -rf "$work/src/build" "$work/src"/*.egg-info
find "$work/src" -name __pycache__ -prune -exec rm -rf {} +

"$python" -m venv --system-site-packages "$work/venv" >"$work/venv.log" 2>&1 ||
  { cat "$work/venv.log"; echo "FAILED: no virtual environment (Debian package python3-venv)"; exit 1; }
"$work/venv/bin/pip" install --no-build-isolation --no-index "$work/src" >"$work/pip.log" 2>&1 ||
  { tail -n 30 "$work/pip.log"; echo "FAILED: pip install"; exit 1; }

cd "$work"
unset PYTHONPATH
shown=$(PRNINFO_LIBRARY_PATH=$build PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" -c '
import importlib.metadata, prninfo
print(prninfo.__file__)
print(importlib.metadata.version("prninfo"))
print(prninfo.__version__)') || fail "import prninfo in the virtual environment"
{
  read -r file
  read -r installed
  read -r libraries
} <<<"$shown"
[[ ${file:-} == "$work/venv/"* ]] || fail "import prninfo finds ${file:-nothing}, not the installed package"
[[ ${installed:-} == "$version" ]] || fail "the package's version is ${installed:-none}, the project's $version"
[[ ${libraries:-} == "$version" ]] || fail "the libraries' version is ${libraries:-none}, not $version"

PRNINFO_LIBRARY_PATH=$build PRNINFO_SIM=$sim PYTHONDONTWRITEBYTECODE=1 \
  "$work/venv/bin/python" -m pytest -p no:cacheprovider -q "$source/bindings/python/tests" \
  >"$work/pytest.log" 2>&1 || { tail -n 40 "$work/pytest.log"; fail "the binding's tests"; }
tail -n 1 "$work/pytest.log"

[[ $status == 0 ]] && echo "Python package $version: installed offline in a fresh environment, tests pass"
exit $status

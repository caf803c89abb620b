#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_deb_policy.sh PACKAGE-DIR VERSION LICENSE: the Debian packages in PACKAGE-DIR as Debian
# wants them. lintian reports no error; each package has its copyright file and its changelog,
# whose latest entry is VERSION (a debug package: a link to the documentation of the package it
# belongs to); the README ships once; LICENSE is the text the copyright file points to.
set -euo pipefail
dir=$1 version=$2 license=$3
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

if ! command -v lintian >/dev/null; then
  echo "FAILED: lintian not found (Debian package lintian, which scripts/setup.sh installs)"
  exit 1
fi
packages=("$dir"/*.deb "$dir"/*.ddeb)
[[ -e ${packages[0]} ]] || { echo "FAILED: no packages in $dir"; exit 1; }

# --no-cfg: no profile of the machine's own may hide a tag. Run as root, lintian says so first.
rc=0
report=$(lintian --no-cfg --fail-on error "${packages[@]}" 2>&1) || rc=$?
report=$(grep -v 'running with root privileges' <<<"$report" || true)
[[ -n $report ]] && echo "$report"
errors=$(grep -c '^E: ' <<<"$report" || true)
[[ $rc == 0 && $errors == 0 ]] || fail "lintian: $errors errors (exit status $rc)"
echo "lintian: $(grep -c '^W: ' <<<"$report" || true) warnings, no error"

readmes=0
for file in "${packages[@]}"; do
  name=$(dpkg-deb -f "$file" Package)
  files=$(dpkg-deb -c "$file" | awk '{ print $6 }' | sed 's|^\./|/|')
  doc=/usr/share/doc/$name
  if [[ $file == *.ddeb ]]; then
    grep -Eq "^$doc\$" <<<"$files" || fail "$name has no $doc"
    continue
  fi
  for part in copyright changelog.gz; do
    grep -qx "$doc/$part" <<<"$files" || fail "$name lacks $doc/$part"
  done
  readmes=$((readmes + $(grep -c '/README' <<<"$files" || true)))
  entry=$(dpkg-deb --fsys-tarfile "$file" | tar -xOf - ".$doc/changelog.gz" | gzip -dc | head -n 1)
  [[ $entry == "prninfo ($version) "* ]] ||
    fail "$name: the changelog's latest entry is not version $version: $entry"
  copyright=$(dpkg-deb --fsys-tarfile "$file" | tar -xOf - ".$doc/copyright")
  grep -q '^License: Apache-2.0$' <<<"$copyright" ||
    fail "$name: the copyright file names no Apache-2.0 licence"
done
[[ $readmes == 1 ]] || fail "the README ships $readmes times, not once"

# The copyright file points to Debian's copy of the licence: the one in LICENSE, word for word.
cmp -s "$license" /usr/share/common-licenses/Apache-2.0 ||
  fail "$license is not the text of /usr/share/common-licenses/Apache-2.0"

[[ $status == 0 ]] && echo "Debian policy of $version: lintian, copyright, changelog, README once"
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# check_man_pages.sh ROOT: the manual pages the tools package ships (unpacked under ROOT, with
# the tools to run from there). A page for prninfo, each subcommand its --help lists, prninfo-sim
# and, with the exporter, the exporter's configuration file; each renders with man -l without a
# warning and holds every option its program's --help shows; the pages of prninfo hold its exit
# status; the examples of prninfo-exporter(5) start the exporter and the label names it calls
# the exporter's own are refused.
set -euo pipefail
root=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/exporter_start.sh"
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

man1=$root/usr/share/man/man1
library_dir=$(dirname "$(find "$root" -name 'libprninfo.so.1' -print -quit)")
run() { LD_LIBRARY_PATH=$library_dir "$root/usr/bin/$1" "${@:2}"; }

# The long options a --help lists in its option sections, one a line.
long_options() {
  grep -oE -- '^  (-[^ ,-],)?--[a-z][a-z0-9.-]*' <<<"$1" | sed 's/.*--/--/' | sort -u || true
}

# check_page PAGE HELP SECTION...: renders cleanly, has the sections, and describes every option
# of HELP in its OPTIONS section (a line that opens with the option).
check_page() {
  local page=$1 help=$2
  shift 2
  [[ -f $page ]] || { fail "no page $(basename "$page")"; return; }
  local warnings text
  # Warnings as lintian asks man for them, then all of groff's.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
  [[ -z $warnings ]] && warnings=$(zcat "$page" | groff -man -ww -z 2>&1) || true
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  # Nothing of roff left in what a reader sees.
  grep -nE '^\.[A-Za-z]|\\f[BIRP]|\\-|\\\(' <<<"$text" && fail "$(basename "$page") shows roff"
  lexgrog "$page" >/dev/null 2>&1 || fail "$(basename "$page"): no NAME line whatis can read"
  local section option reference
  for section in "$@"; do
    grep -qx "$section" <<<"$text" || fail "$(basename "$page") has no $section section"
  done
  # SEE ALSO: pages by name and section, separated by commas.
  while IFS= read -r reference; do
    [[ $reference =~ ^[a-z0-9.-]+\([1-8]\)$ ]] ||
      fail "$(basename "$page") refers to '$reference' in SEE ALSO"
  done < <(awk '/^SEE ALSO$/ { on = 1; next } /^[^ ]/ { on = 0 } on' <<<"$text" | tr ',' '\n' |
    sed 's/^ *//; s/ *$//' | grep .)
  local options
  options=$(awk '/^OPTIONS$/ { on = 1; next } /^[A-Z][A-Z ]+$/ { on = 0 } on' <<<"$text")
  while IFS= read -r option; do
    [[ -n $option ]] || continue
    grep -qE -- "^ +(-[^ ,-], )?${option//./\\.}( |,|\$)" <<<"$options" ||
      fail "$(basename "$page") does not describe $option"
  done < <(long_options "$help")
}

common=(NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO")
top=$(run prninfo --help)
check_page "$man1/prninfo.1.gz" "$top" "${common[@]}" "EXIT STATUS" COMMANDS EXAMPLES
# The subcommands, as the top help lists them: a name at two spaces' indent in that section.
subcommands=$(awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit }
  on && /^  [a-z]/ { print $1 }' <<<"$top")
[[ -n $subcommands ]] || fail "prninfo --help lists no subcommand"
for subcommand in $subcommands; do
  check_page "$man1/prninfo-$subcommand.1.gz" "$(run prninfo "$subcommand" --help)" \
    "${common[@]}" "EXIT STATUS"
done
check_page "$man1/prninfo-sim.1.gz" "$(run prninfo-sim --help)" "${common[@]}"
# An example's note is words: one that opens with an option or NAME=VALUE is the rest of a
# command the help wrapped, cut off from it.
for page in "$man1"/*.1.gz; do
  zcat "$page" | awk '/^\.SH "EXAMPLES"/ { on = 1; next } /^\.SH/ { on = 0 }
    on && !/^(\.|\\fB)/ { print $1 }' | grep -E '^\\-|=' &&
    fail "$(basename "$page"): an example's command goes on in its note"
done
pages=$(find "$man1" -name '*.1.gz' | wc -l)
expected=$(($(wc -w <<<"$subcommands") + 2))
[[ $pages == "$expected" ]] || fail "$pages pages in man1, not $expected"

if [[ ${PRNINFO_PACKAGE_EXPORTER:-} == 1 ]]; then
  page=$root/usr/share/man/man5/prninfo-exporter.5.gz
  check_page "$page" "" NAME DESCRIPTION FORMAT EXAMPLES FILES "SEE ALSO"
  # Its examples as the exporter reads them: each no-fill block that opens with a brace.
  examples=$(zcat "$page" | awk '/^\.nf/ { on = 1; block = ""; next }
    /^\.fi/ { if (block ~ /^\{/) printf "%s\036", block; on = 0; next }
    on { block = block $0 "\n" }' | sed 's/\\-/-/g; s/\\e/\\/g')
  count=0
  while IFS= read -r -d $'\036' example; do
    count=$((count + 1))
    printf '%s' "$example" >"$root/example-$count.json"
    said=$(exporter_starts env LD_LIBRARY_PATH="$library_dir" "$root/usr/bin/prninfo" exporter \
      --config "$root/example-$count.json" --listen 127.0.0.1:0) ||
      fail "example $count of prninfo-exporter(5) does not start the exporter: $said"
  done <<<"$examples"
  [[ $count -ge 2 ]] || fail "prninfo-exporter(5) shows $count examples of the file"
  # The keys the exporter takes, as it names them when it refuses another: each one described.
  printf '{"devices": [], "no-such-key": 1}' >"$root/keys.json"
  said=$(run prninfo exporter --config "$root/keys.json" --listen 127.0.0.1:0 2>&1 || true)
  keys=$(grep -oE '\(the file holds [^)]*\)' <<<"$said" | grep -oE '"[a-z_-]+"' || true)
  [[ -n $keys ]] || fail "the exporter names no keys when refusing one: $said"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  for key in $keys; do
    grep -qF "$key" <<<"$(awk '/^FORMAT$/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text")" ||
      fail "prninfo-exporter(5) does not describe the key $key"
  done
  # The names it calls the exporter's own: the line after the comment that says so.
  reserved=$(zcat "$page" | awk 'found { print; exit } /names the exporter sets itself/ { found = 1 }' |
    tr -d ' .' | tr ',' ' ')
  [[ -n $reserved ]] || fail "prninfo-exporter(5) names no label of the exporter's own"
  for label in $reserved; do
    printf '{"devices": [{"uri": "tcp://127.0.0.1", "labels": {"%s": "x"}}]}' "$label" \
      >"$root/label.json"
    rc=0
    timeout 10 env LD_LIBRARY_PATH="$library_dir" "$root/usr/bin/prninfo" exporter \
      --config "$root/label.json" --listen 127.0.0.1:0 >/dev/null 2>&1 || rc=$?
    [[ $rc == 1 ]] || fail "the exporter takes the label $label (exit status $rc)"
  done
fi

[[ $status == 0 ]] && echo "manual pages: $pages of section 1, each clean, with every option"
exit $status

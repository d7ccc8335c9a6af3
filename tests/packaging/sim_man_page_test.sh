#!/usr/bin/env bash
# Renders the manual page of kelvor-sim with every groff warning turned into a
# failure, and checks that it names the version and every option of
# kelvor-sim --help.
# Usage: sim_man_page_test.sh MAN_PAGE KELVOR_SIM
set -euo pipefail
page=$1 sim=$2
failed=0
fail() { echo "$1"; failed=1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[[ -z "$warnings" ]] || fail "groff warnings: $warnings"
rendered=$(groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$page")
help=$("$sim" --help)
version=$("$sim" --version)

head -n 1 "$page" | grep -qF "\"kelvor ${version#kelvor-sim }\"" ||
  fail "the .TH line does not name the version of \"$version\""
for option in $(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u); do
  grep -qF -- "$option" <<<"$rendered" || fail "man page lacks $option"
done
exit "$failed"

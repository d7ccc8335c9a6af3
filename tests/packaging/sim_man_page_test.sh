#!/usr/bin/env bash
# Renders the manual page of kelvor-sim with every groff warning turned into a
# failure, and checks that it names the version and every option of
# kelvor-sim --help.
# Usage: sim_man_page_test.sh MAN_PAGE KELVOR_SIM
set -euo pipefail
page=$1 program=$2
source "$(dirname "$0")/render_man_page.sh"

head -n 1 "$page" | grep -qF "\"kelvor ${version#kelvor-sim }\"" ||
  fail "the .TH line does not name the version of \"$version\""
for option in $(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u); do
  grep -qF -- "$option" <<<"$rendered" || fail "man page lacks $option"
done
exit "$failed"

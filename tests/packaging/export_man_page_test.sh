#!/usr/bin/env bash
# Renders kelvor-export's manual page with every groff warning turned into a
# failure, and checks that it, kelvor-export --help and the README name the
# same version, options and exit statuses.
# Usage: export_man_page_test.sh MAN_PAGE KELVOR_EXPORT README
set -euo pipefail
page=$1 program=$2 readme=$3
source "$(dirname "$0")/render_man_page.sh"

head -n 1 "$page" | grep -qF "\"${version}\"" || fail "the .TH line does not name \"$version\""
readme_section=$(awk '/^## Analysis: CSV, plots/ { on = 1; next } /^## / { on = 0 } on' "$readme")
for option in $(grep -oE -- '--[a-z][a-z-]*[a-z]' <<<"$help" | sort -u); do
  grep -qF -- "$option" <<<"$rendered" || fail "man page lacks $option"
  grep -qF -- "$option" <<<"$readme_section" || fail "README's analysis section lacks $option"
done

section() { awk -v start="$1" -v end="$2" '$0 ~ start { on = 1; next } $0 ~ end { on = 0 } on' <<<"$3"; }
help_statuses=$(section '^Exit status:' '^$' "$help" | grep -oE '^  [0-9]+' | tr -d ' ' | sort)
page_statuses=$(section '^EXIT STATUS' '^[A-Z]' "$rendered" | grep -oE '^       [0-9]+' | tr -d ' ' | sort)
[[ -n "$help_statuses" ]] || fail "no exit statuses in --help"
[[ "$page_statuses" == "$help_statuses" ]] || fail "exit statuses: man page $page_statuses, --help $help_statuses"

exit "$failed"

#!/usr/bin/env bash
# Renders the manual page with every groff warning turned into a failure, and
# checks that it, kelvor --help and the README tell the same: the version
# (which NEWS.md and the Debian changelog open with), every option, every exit
# status and every console message of the tool.
# Usage: man_page_test.sh MAN_PAGE KELVOR README SOURCE...
set -euo pipefail
page=$1 program=$2 readme=$3
shift 3
source "$(dirname "$0")/render_man_page.sh"

head -n 1 "$page" | grep -qF "\"${version}\"" || fail "the .TH line does not name \"$version\""

# The version has one source (CMakeLists.txt); NEWS and the Debian changelog
# open with its entry.
number=${version##* }
source_root=$(dirname "$readme")
news_newest=$(grep -m1 -oE '^## [0-9][0-9.]*' "$source_root/NEWS.md" | cut -c4-)
[[ "$news_newest" == "$number" ]] || fail "NEWS.md's newest entry is $news_newest, the version $number"
changelog_newest=$(head -n 1 "$source_root/packaging/debian/changelog.in" | grep -oE '\([^)]*\)' | tr -d '()')
[[ "$changelog_newest" == "$number" ]] ||
  fail "the Debian changelog's newest entry is $changelog_newest, the version $number"

for option in $(grep -oE -- '--[a-z][a-z-]*[a-z]' <<<"$help" | sort -u); do
  grep -qF -- "$option" <<<"$rendered" || fail "man page lacks $option"
  grep -qF -- "$option" "$readme" || fail "README lacks $option"
done

section() { awk -v start="$1" -v end="$2" '$0 ~ start { on = 1; next } $0 ~ end { on = 0 } on' <<<"$3"; }
help_statuses=$(section '^Exit status:' '^$' "$help" | grep -oE '^  [0-9]+' | tr -d ' ' | sort)
page_statuses=$(section '^EXIT STATUS' '^[A-Z]' "$rendered" | grep -oE '^       [0-9]+' | tr -d ' ' | sort)
readme_statuses=$(section '^### Exit status' '^#' "$(cat "$readme")" | grep -oE '^\| [0-9]+ ' | tr -d '| ' | sort)
[[ -n "$help_statuses" ]] || fail "no exit statuses in --help"
[[ "$page_statuses" == "$help_statuses" ]] || fail "exit statuses: man page $page_statuses, --help $help_statuses"
[[ "$readme_statuses" == "$help_statuses" ]] || fail "exit statuses: README $readme_statuses, --help $help_statuses"

# Each console message, up to its first directive or escape.
messages=$(grep -ohE '(printMessage|stop|failed)\("[^"%\\]+' "$@" | sed -E 's/^[a-zA-Z]+\("//' | sort -u)
[[ -n "$messages" ]] || fail "no messages found in $*"
while IFS= read -r message; do
  grep -qF -- "$message" <<<"$rendered" || fail "man page lacks the message: $message"
done <<<"$messages"

exit "$failed"

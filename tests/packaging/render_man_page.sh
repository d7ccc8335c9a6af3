# Sourced by the manual-page tests, with $page the page and $program its
# program: counts every groff warning and a --help larger than one 80 x 40
# screen as a failure, and sets $rendered (the
# page as plain text), $help and $version (the program's --help and
# --version), $failed and fail().
failed=0
fail() { echo "$1"; failed=1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[[ -z "$warnings" ]] || fail "groff warnings: $warnings"
# Plain text on one long line per paragraph, without hyphenation, so that
# every message stands in one piece.
rendered=$(groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$page")
help=$("$program" --help)
version=$("$program" --version)

# --help fits on one screen of 80 x 40; the manual page keeps the detail.
help_lines=$(wc -l <<<"$help")
help_width=$(awk '{ if (length($0) > widest) widest = length($0) } END { print widest + 0 }' <<<"$help")
((help_lines <= 40)) || fail "--help has $help_lines lines; one screen holds 40"
((help_width <= 80)) || fail "--help has a line of $help_width characters; one screen is 80 wide"

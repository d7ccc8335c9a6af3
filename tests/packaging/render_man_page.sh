# Sourced by the manual-page tests, with $page the page and $program its
# program: counts every groff warning as a failure, and sets $rendered (the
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

#!/usr/bin/env bash
# Builds the Debian package and checks it with lintian: no error, and no
# warning that packaging/debian/lintian-overrides does not override with a
# reason. Skipped (77) without lintian (scripts/install-deps.sh --test).
# Usage: lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

deb=$("$(dirname "$0")/build_deb.sh" "$build" "$out")
status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" || status=$?
exit "$status"

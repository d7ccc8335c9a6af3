#!/usr/bin/env bash
# Builds the release packages twice (scripts/release.sh), in two clean build
# folders of different names with the same SOURCE_DATE_EPOCH (release.sh's
# default when unset: the time of the last commit), and fails
# unless the .deb and the Windows zip come out byte for byte the same.
# Usage: scripts/check-reproducible.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/release.sh" "$work/first" "$work/build-first" >"$work/first.log" 2>&1 ||
  { cat "$work/first.log"; exit 1; }
"$root/scripts/release.sh" "$work/second" "$work/build-second-elsewhere" >"$work/second.log" 2>&1 ||
  { cat "$work/second.log"; exit 1; }

if cmp -s "$work/first/SHA256SUMS" "$work/second/SHA256SUMS"; then
  echo "reproducible:"
  tail -n 3 "$work/first.log"
  exit 0
fi
echo "not reproducible: two builds of the same source differ"
diff "$work/first/SHA256SUMS" "$work/second/SHA256SUMS" || true
exit 1

#!/usr/bin/env bash
# Prints the size of the HTML report of 40,000 datasets (ten data files of
# 4000, and an archive of ten units when the dev build's test tools are
# there) and the time headless Chromium takes until it has drawn it; not a
# test. Usage: bench/report_bench.sh [BUILD_DIR]   (default: build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
archive_tool=()
[ -x "$build/tests/kelvor-test-archive" ] && archive_tool=("$build/tests/kelvor-test-archive")
exec /usr/bin/python3 "$root/tests/report/check_in_browser.py" --bench "$build/kelvor-export" \
  "${archive_tool[@]}"

#!/usr/bin/env bash
# Prints the size of the HTML report of 40,000 datasets (ten data files of
# 4000) and the time headless Chromium takes until it has drawn it; not a
# test. Usage: bench/report_bench.sh [BUILD_DIR]   (default: build/dev)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
exec /usr/bin/python3 "$root/tests/report/check_in_browser.py" --bench "$build/kelvor-export"

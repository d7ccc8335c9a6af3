#!/usr/bin/env bash
# The whole test suite: the GCC build, the Clang build under AddressSanitizer
# and UndefinedBehaviorSanitizer, a fuzz smoke run, static analysis, and the
# Windows build under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh --test

jobs=$(nproc)
for preset in dev asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== fuzz smoke run (libFuzzer, ASan + UBSan) ==="
scripts/fuzz-smoke.sh

echo "=== static analysis (clang-tidy, cppcheck) ==="
scripts/static-analysis.sh

echo "=== windows (mingw-w64 under Wine) ==="
scripts/test-windows.sh

echo "=== reproducible packages (.deb and Windows zip built twice) ==="
scripts/check-reproducible.sh

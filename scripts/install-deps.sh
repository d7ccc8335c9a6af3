#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing)
# kelvor needs, skipping those already present.
set -euo pipefail

# Eigen (headers only) fits the light curves. Node's npm fetches the charting
# library the HTML report embeds (third_party/uplot, pinned by its lock file);
# an npm installed otherwise than from Debian serves as well.
packages=(cmake ninja-build g++ libeigen3-dev nodejs)
command -v npm >/dev/null || packages+=(npm)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(clang libclang-rt-14-dev libgtest-dev g++-mingw-w64-x86-64 wine wine64)
  # Static analysis (scripts/static-analysis.sh).
  packages+=(clang-tidy cppcheck)
  # The packaging tests: dpkg-shlibdeps for the .deb, groff for the manual page.
  packages+=(dpkg-dev groff-base)
  # lintian, Debian's package checker, on the .deb (tests/packaging/lintian_test.sh).
  packages+=(lintian)
  # The plot's render test: rsvg-convert draws the SVG, pngtopnm reads the PNG.
  packages+=(librsvg2-bin netpbm)
  # The double-clicked kelvor.exe and a held line under Wine (scripts/test-windows.sh).
  packages+=(python3)
  # The light-curve fits checked against SciPy's curve_fit (tests/curves).
  packages+=(python3-scipy)
  # The daily summaries checked with pandas (tests/study).
  packages+=(python3-pandas python3-numpy)
  # The HTML report drawn in a real browser (tests/report).
  packages+=(chromium)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The charting library, exactly the version and bytes package-lock.json
# names; its install scripts are not run. The build embeds it into the
# programs, which fetch nothing when they run.
assets=$(cd "$(dirname "$0")/.." && pwd)/third_party/uplot
installed_as_locked() {
  node -e 'const lock = require(process.argv[1] + "/package-lock.json");
    const installed = require(process.argv[1] + "/node_modules/uplot/package.json");
    process.exit(lock.packages["node_modules/uplot"].version === installed.version ? 0 : 1);' \
    "$assets" 2>/dev/null
}
if ! installed_as_locked; then
  (cd "$assets" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

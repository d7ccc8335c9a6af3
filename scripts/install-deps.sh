#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing)
# kelvor needs, skipping those already present.
set -euo pipefail

# Eigen (headers only) fits the light curves.
packages=(cmake ninja-build g++ libeigen3-dev)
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
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

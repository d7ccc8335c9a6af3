#!/usr/bin/env bash
# Builds the Debian package of a build into a directory and prints its path.
# Usage: build_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
packages=("$out"/*.deb)
[[ ${#packages[@]} -eq 1 && -f "${packages[0]}" ]] || { echo "no single .deb in $out" >&2; exit 1; }
echo "${packages[0]}"

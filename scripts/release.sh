#!/usr/bin/env bash
# Builds the release packages from clean build folders: the Debian package
# (release preset) and the Windows zip (mingw cross build, without the tests),
# copies them into OUT_DIR (default build/packages) and writes
# OUT_DIR/SHA256SUMS. The packages are reproducible: SOURCE_DATE_EPOCH
# (default: the time of the last commit) dates every file in them, and the
# binaries hold no path of the build machine.
# Usage: scripts/release.sh [OUT_DIR [BUILD_ROOT]]
# BUILD_ROOT (default build/release-packages) is emptied first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/packages}
builds=${2:-$root/build/release-packages}
jobs=$(nproc)
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "release.sh: no git history here: set SOURCE_DATE_EPOCH (seconds since 1970)" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH

rm -rf "$builds"
mkdir -p "$builds" "$out"
builds=$(cd "$builds" && pwd)
prefix_map="-ffile-prefix-map=$root/= -ffile-prefix-map=$builds/="

# build_package NAME CONFIGURE_ARGUMENTS... -- TARGETS...: configures, builds
# the targets, packs, and copies the package to OUT_DIR.
build_package() {
  local name=$1 build="$builds/$1" configure=() targets=()
  shift
  while [[ $1 != -- ]]; do configure+=("$1"); shift; done
  shift
  targets=("$@")
  echo "=== $name ==="
  cmake -S "$root" -B "$build" "${configure[@]}" "-DCMAKE_CXX_FLAGS=$prefix_map" >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
  cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
  find "$build/package" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \) \
    -exec cp {} "$out"/ \;
}

rm -f "$out"/kelvor*.deb "$out"/kelvor*.zip "$out/SHA256SUMS"
build_package deb --preset release -- kelvor kelvor-sim kelvor-export kelvor_compressed_docs
build_package zip --preset mingw -DKELVOR_BUILD_TESTS=OFF -DKELVOR_WARNINGS_AS_ERRORS=OFF -- kelvor kelvor-export

cd "$out"
packages=(kelvor*.deb kelvor*.zip)
[[ ${#packages[@]} -eq 2 && -f "${packages[0]}" && -f "${packages[1]}" ]] ||
  { echo "release.sh: expected one .deb and one .zip in $out, found: ${packages[*]}" >&2; exit 1; }
sha256sum "${packages[@]}" >SHA256SUMS
echo "=== $out (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH) ==="
cat SHA256SUMS

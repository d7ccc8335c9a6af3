#!/usr/bin/env bash
# Builds the Debian package of the build and checks its metadata and files.
# Usage: deb_package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
packages=("$out"/*.deb)
[[ ${#packages[@]} -eq 1 && -f "${packages[0]}" ]] || { echo "no single .deb in $out"; exit 1; }
deb=${packages[0]}

fail() { echo "$deb: $1"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == kelvor ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ -n $(field Maintainer) && -n $(field Description) && -n $(field Section) ]] ||
  fail "incomplete metadata"
for library in libc6 libstdc++6; do
  [[ $(field Depends) == *"$library"* ]] || fail "Depends lacks $library: $(field Depends)"
done
dpkg-deb -I "$deb" >/dev/null

# Exactly the three files, nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$'./usr/bin/kelvor\n./usr/bin/kelvor-sim\n./usr/share/man/man1/kelvor.1'
[[ "$files" == "$expected" ]] || fail $'files:\n'"$files"

#!/usr/bin/env bash
# Builds the Windows zip of a cross build and checks that it holds exactly
# kelvor.exe, README.txt and LICENSE.txt, and that kelvor.exe needs no MinGW
# runtime DLL.
# Usage: zip_package_test.sh BUILD_DIR VERSION OBJDUMP
set -euo pipefail
build=$1 version=$2 objdump=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$out" >/dev/null
zip="$out/kelvor-$version-win64.zip"
[[ -f "$zip" ]] || { echo "no $zip"; ls "$out"; exit 1; }

files=$(cd "$out" && cmake -E tar tf "$zip" | sort)
[[ "$files" == $'LICENSE.txt\nREADME.txt\nkelvor.exe' ]] || { echo $'files:\n'"$files"; exit 1; }

mkdir "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$zip")
dlls=$("$objdump" -p "$out/unpacked/kelvor.exe" | awk '/DLL Name/ { print $3 }')
if grep -qiE '^(libstdc\+\+|libgcc|libwinpthread)' <<<"$dlls"; then
  echo $'kelvor.exe needs MinGW runtime DLLs:\n'"$dlls"
  exit 1
fi

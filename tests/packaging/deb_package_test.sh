#!/usr/bin/env bash
# Builds the Debian package of the build and checks its metadata and files.
# Usage: deb_package_test.sh BUILD_DIR VERSION MAINTAINER
set -euo pipefail
build=$1 version=$2 maintainer=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

deb=$("$(dirname "$0")/build_deb.sh" "$build" "$out")

fail() { echo "$deb: $1"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == kelvor ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ -n $(field Maintainer) && -n $(field Description) && -n $(field Section) ]] ||
  fail "incomplete metadata"
# The description names each program the package installs.
for program in kelvor-export kelvor-sim; do
  [[ $(field Description) == *"$program"* ]] || fail "the description does not name $program"
done
for library in libc6 libstdc++6; do
  [[ $(field Depends) == *"$library"* ]] || fail "Depends lacks $library: $(field Depends)"
done
dpkg-deb -I "$deb" >/dev/null

# Exactly these files, nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | LC_ALL=C sort)
expected="./usr/bin/kelvor
./usr/bin/kelvor-export
./usr/bin/kelvor-sim
./usr/share/doc/kelvor/changelog.gz
./usr/share/doc/kelvor/copyright
./usr/share/lintian/overrides/kelvor
./usr/share/man/man1/kelvor-export.1.gz
./usr/share/man/man1/kelvor-sim.1.gz
./usr/share/man/man1/kelvor.1.gz"
[[ "$files" == "$expected" ]] || fail $'files:\n'"$files"

# The maintainer of the build, and the copyright in Debian's machine-readable
# format naming the license of LICENSE.
[[ $(field Maintainer) == "$maintainer" ]] || fail "Maintainer: $(field Maintainer)"
contents=$(mktemp -d -p "$out")
dpkg-deb -x "$deb" "$contents"
doc="$contents/usr/share/doc/kelvor"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$doc/copyright" || fail "copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat (MIT) license"
# The newest changelog entry is of this version.
[[ $(gzip -dc "$doc/changelog.gz" | head -n 1) == "kelvor ($version) "* ]] ||
  fail "changelog.gz does not start with version $version"
for page in kelvor kelvor-sim kelvor-export; do
  gzip -t "$contents/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is no gzip file"
done

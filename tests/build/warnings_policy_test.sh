#!/usr/bin/env bash
# A warning fails the builds of CI and developers (the dev preset) but neither
# the release preset nor a plain cmake build: a newer compiler's new warning
# must not break a user's build. Compiles one source file per build, with a
# header forced in that makes the compiler warn.
# Usage: warnings_policy_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
warning_header="$source_dir/tests/build/newer_compiler_warning.h"
object=CMakeFiles/kelvor_core.dir/src/common/print_message.cc.o
failed=0

# compiles NAME EXPECTED CONFIGURE_ARGUMENT...
compiles() {
  local name=$1 expected=$2
  shift 2
  local build="$work/$name" outcome=builds
  cmake -S "$source_dir" -B "$build" -G Ninja -DKELVOR_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=-include $warning_header" "$@" >"$work/$name.log" 2>&1 ||
    { echo "$name: configuring failed"; cat "$work/$name.log"; failed=1; return; }
  cmake --build "$build" --target "$object" >>"$work/$name.log" 2>&1 || outcome=fails
  grep -q "a warning that a newer compiler might give" "$work/$name.log" ||
    { echo "$name: the compiler gave no warning"; cat "$work/$name.log"; failed=1; return; }
  if [[ $outcome != "$expected" ]]; then
    echo "$name: with a warning the build $outcome, expected: $expected"
    cat "$work/$name.log"
    failed=1
  fi
}

compiles release-preset builds --preset release
compiles plain-cmake builds -DCMAKE_BUILD_TYPE=Release
compiles dev-preset fails --preset dev
exit "$failed"

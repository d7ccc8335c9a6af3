#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) and cppcheck over every source file
# under src/ that the GCC dev build compiles, from its compile_commands.json:
# the tool, the simulator and their unit tests. (serial_port-win32.cc is not
# compiled on Linux and is not analysed here.) Any finding fails the run.
#
#   KELVOR_ANALYSIS_JOBS  parallel clang-tidy processes (default: processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KELVOR_ANALYSIS_JOBS:-$(nproc)}

cmake --preset dev >/dev/null
database=build/dev/compile_commands.json
log=build/dev/static-analysis.log
status=0

echo "=== clang-tidy"
# The regex selects the files of the compilation database to analyse.
if run-clang-tidy -p build/dev -quiet -j "$jobs" "^$root/src/" >"$log" 2>&1; then
  echo "    no findings"
else
  grep -E -A4 "(warning|error):" "$log" || tail -n 40 "$log"
  echo "    clang-tidy FOUND PROBLEMS (full output: $log)"
  status=1
fi

echo "=== cppcheck"
# Switched off everywhere, with the reason:
#   noExplicitConstructor: clang-tidy's google-explicit-constructor checks the
#     same; the deliberately implicit constructors carry its NOLINT marker.
#   useStlAlgorithm: a style preference; plain loops stay where they read
#     better.
#   unusedStructMember: misses members read through pointers into constant
#     tables and in gtest parameter-name generators.
#   missingIncludeSystem: cppcheck does not need the system headers.
if cppcheck --project="$database" --file-filter='src/*' --std=c++17 \
    --enable=warning,style,performance,portability --library=posix --library=googletest \
    --inline-suppr --suppress=noExplicitConstructor --suppress=useStlAlgorithm \
    --suppress=unusedStructMember --suppress=missingIncludeSystem \
    --error-exitcode=1 --quiet -j "$jobs"; then
  echo "    no findings"
else
  echo "    cppcheck FOUND PROBLEMS"
  status=1
fi
exit "$status"

#!/usr/bin/env bash
# The whole test suite: the GCC build and its tests, the Clang build and its
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, a fuzz smoke
# run from the same build, static analysis, the Windows build under Wine, and the reproducible
# packages.
#
# Two kinds of stage share the machine. The builds, the static analysis and
# the fuzzers keep the processors busy and run at the lowest priority (nice
# 19), the builds one after the other; the test runs mostly wait on
# pseudo-terminals and timers, so each starts in the background as soon as
# its build is done and runs beside the next build, at normal priority, so
# that an instrument simulator or a download that wakes gets a processor at
# once, as on an idle machine. Each stage writes
# build/ci/STAGE.log; a stage that fails shows the end of its log. The run
# ends with a table of each stage's minutes and fails if any stage failed.
#
# The tests run with HOME and the per-user data folders in an empty temporary
# folder; the run fails if a kelvor file appears in the real per-user data
# folder meanwhile.
#
#   KELVOR_TEST_JOBS  parallel tests per test stage (default: 3 per processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

logs=$root/build/ci
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs/stages"
started=$(date +%s)
jobs=$(nproc)
test_jobs=${KELVOR_TEST_JOBS:-$((3 * jobs))}

# stage NAME COMMAND...: runs COMMAND with its output in build/ci/NAME.log and
# appends "NAME START END STATUS" to build/ci/stages.
stage() {
  local name=$1 begin status=0
  shift
  begin=$(date +%s)
  echo "--- $name: started at $(minutes $((begin - started)))"
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  echo "$name $((begin - started)) $(($(date +%s) - started)) $status" >>"$logs/stages"
  if ((status == 0)); then
    echo "--- $name: passed in $(minutes $(($(date +%s) - begin)))"
    # The closing lines of a test stage: its runner's counts.
    [[ $name == test-* || $name == windows ]] && tail -n 3 "$logs/$name.log" | sed 's/^/    /'
  else
    echo "--- $name: FAILED (status $status); the end of build/ci/$name.log:"
    tail -n 60 "$logs/$name.log" | sed 's/^/    /'
  fi
  return 0
}

background=()
# in_background NAME COMMAND...: the stage runs beside the ones that follow.
in_background() {
  stage "$@" &
  background+=("$!")
}

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# A stage whose build failed is not run; it counts as failed.
built() { grep -q "^$1 .* 0\$" "$logs/stages"; }

# The real per-user data folder, before HOME moves.
real_data=${XDG_DATA_HOME:-$HOME/.local/share}/kelvor
listing() { find "$real_data" -print 2>/dev/null | sort || true; }
before=$(listing)

stage install-deps scripts/install-deps.sh --test

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
  XDG_CACHE_HOME=$home/.cache

# build CONFIGURE_PRESET [BUILD_PRESET]: configures, then builds.
build() { cmake --preset "$1" && nice -n 19 cmake --build --preset "${2:-$1}" -j "$jobs"; }
run_tests() { ctest --preset "$1" -j "$test_jobs"; }

stage build-dev build dev
if built build-dev; then in_background test-dev run_tests dev; fi
stage build-mingw build mingw
# The harness also builds kelvor-sim with the dev preset: already built.
if built build-mingw; then in_background windows scripts/test-windows.sh; fi
# One Clang build with ASan and UBSan serves both the tests and the fuzzers:
# the fuzz configuration, every target.
stage build-sanitizers build fuzz sanitizers
if built build-sanitizers; then
  in_background test-sanitizers run_tests sanitizers
  in_background fuzz nice -n 19 scripts/fuzz-smoke.sh
fi
stage static-analysis nice -n 19 scripts/static-analysis.sh
stage reproducible nice -n 19 scripts/check-reproducible.sh

for pid in "${background[@]}"; do wait "$pid" || true; done

after=$(listing)
leaked=$(comm -13 <(echo "$before") <(echo "$after"))
if [[ -n $leaked ]]; then
  echo "home-untouched $(($(date +%s) - started)) $(($(date +%s) - started)) 1" >>"$logs/stages"
  echo "--- home-untouched: FAILED: the run wrote into the real data folder $real_data:"
  echo "$leaked" | sed 's/^/    /'
else
  echo "home-untouched $(($(date +%s) - started)) $(($(date +%s) - started)) 0" >>"$logs/stages"
fi

echo
echo "stage              start    end   minutes  result"
failed=0
passed=0
expected=(install-deps build-dev test-dev build-mingw windows build-sanitizers test-sanitizers fuzz
  static-analysis reproducible home-untouched)
for name in "${expected[@]}"; do
  if read -r _ begin end status < <(grep "^$name " "$logs/stages"); then
    result=passed
    ((status == 0)) || result=FAILED
    printf '%-17s %6s %6s %9s  %s\n' "$name" "$(minutes "$begin")" "$(minutes "$end")" \
      "$(minutes $((end - begin)))" "$result"
  else
    status=1
    printf '%-17s %6s %6s %9s  %s\n' "$name" - - - "not run"
  fi
  if ((status == 0)); then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "total: $(minutes $(($(date +%s) - started)))"
echo "stages: $passed passed, $failed failed"
((failed == 0))

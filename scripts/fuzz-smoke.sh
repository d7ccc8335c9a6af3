#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset: Clang, ASan + UBSan) and
# runs each one for a fixed time, starting from its seed corpus in
# fuzz/corpus/<target>/ (every seed and kept finding is replayed first). Any
# finding fails the run; the input is left in build/fuzz/findings/<target>/.
#
#   KELVOR_FUZZ_SECONDS  seconds per target (default 30)
#   KELVOR_FUZZ_JOBS     build jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${KELVOR_FUZZ_SECONDS:-30}
jobs=${KELVOR_FUZZ_JOBS:-$(nproc)}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

failed=()
for binary in build/fuzz/fuzz/*fuzz*; do
  [[ -f "$binary" && -x "$binary" ]] || continue
  target=$(basename "$binary")
  # New inputs go to a working corpus in the build tree; the seeds in the
  # repository stay as they are.
  work="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  log="build/fuzz/$target.log"
  mkdir -p "$work" "$findings"
  echo "=== $target: ${seconds} s"
  # -timeout: one input running longer than 25 s counts as a hang (a whole
  # 4000-slot walk takes well under a second).
  if "$binary" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "    $runs executions, $rate per second, no finding"
  else
    failed+=("$target")
    tail -n 40 "$log"
    echo "    FINDING: see $log and $findings/"
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz smoke run failed: ${failed[*]}"
  exit 1
fi

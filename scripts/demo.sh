#!/usr/bin/env bash
# Builds kelvor and kelvor-sim, starts the simulated instrument on a
# pseudo-terminal with a sample memory, downloads it with kelvor, and shows the
# console output and the data file, and leaves a plot and an HTML report in
# build/demo. Options other than --help go to kelvor-sim (e.g. --model vask,
# --wrapped, --count 40, --worked-example). Nothing is written into the
# caller's directory: the run happens in a temporary folder, removed after.
# It says what it does from its first second on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'TEXT'
Usage: scripts/demo.sh [KELVOR-SIM OPTION]...

Builds kelvor and kelvor-sim, simulates an instrument, downloads its memory
with kelvor and shows the console and the data file; the plot and the HTML
report of the download stay in build/demo. Every option is handed to
kelvor-sim; the useful ones:
  --model sola|vask   the instrument model (default sola)
  --count N           how many datasets the memory holds (default 80: from
                      midnight to past noon, so that the plot has daylight)
  --wrapped           a full memory ring of 4000 datasets (about 22 minutes)
  --seed N            another unit of the model: other readings
  --worked-example    slots 17 and 18 hold the manual's worked example (2021)
  --light-curves      a rapid light curve each day at 11:00 (the memory then
                      holds 80 datasets unless --count says otherwise); kelvor
                      fits them, and the demo shows the fits beside the truth
  --help              this text
TEXT
}

for arg in "$@"; do
  if [[ "$arg" == "--help" || "$arg" == "-h" ]]; then
    usage
    exit 0
  fi
done

jobs=$(nproc 2>/dev/null || echo 2)
echo "demo.sh: building kelvor and kelvor-sim, then downloading a simulated instrument's memory" >&2
if [[ ! -x "$root/build/release/kelvor" ]]; then
  echo "demo.sh: the first build takes about $(( 4 / jobs + 1 )) minutes with $jobs cores; later ones take seconds" >&2
fi
"$root/scripts/install-deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target kelvor kelvor-sim -j "$jobs" >&2
sim="$root/build/release/kelvor-sim"

sim_args=("$@")
light_curves=false
count_given=false
for arg in "$@"; do
  [[ "$arg" == "--light-curves" ]] && light_curves=true
  [[ "$arg" == "--count" || "$arg" == --count=* || "$arg" == "--wrapped" ]] && count_given=true
done
for arg in "$@"; do [[ "$arg" == "--worked-example" ]] && count_given=true; done
# The memory begins at midnight, a dataset every 10 minutes: 80 reach past
# noon, daylight for the plot; the first day's curve is in slots 67 to 74.
! $count_given && sim_args+=(--count 80)

work=$(mktemp -d)
sim_out="$work/sim.out"
"$sim" "${sim_args[@]}" >"$sim_out" 2>"$work/sim.err" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; wait $sim_pid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [[ -s "$sim_out" ]] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    # The simulator judges its own options: a mistyped one ends it at once.
    echo "demo.sh: $(cat "$work/sim.err")" >&2
    echo >&2
    usage >&2
    echo >&2
    "$sim" --help >&2
    exit 2
  fi
  sleep 0.05
done
port=$(head -n 1 "$sim_out")

# About a third of a second a dataset; the wrapped ring always holds 4000.
datasets=12
previous=""
for arg in "${sim_args[@]}"; do
  [[ "$previous" == "--count" && "$arg" =~ ^[0-9]+$ ]] && datasets=$arg
  previous=$arg
done
for arg in "$@"; do [[ "$arg" == "--worked-example" ]] && datasets=18; done
previous=""
for arg in "${sim_args[@]}"; do
  [[ "$previous" == "--count" && "$arg" =~ ^[0-9]+$ ]] && datasets=$arg
  previous=$arg
done
for arg in "$@"; do [[ "$arg" == "--wrapped" ]] && datasets=4000; done
(( datasets > 4000 )) && datasets=4000
seconds=$(( 2 + datasets / 3 ))
echo "demo.sh: downloading $datasets datasets takes about $(( seconds / 60 )) min $(( seconds % 60 )) s" >&2

# The simulated records go to an archive of the demo's own, not to the user's.
kelvor_args=(--archive-dir "$work/archive")
$light_curves && kelvor_args+=(--curves curves.csv)
# The plot and the report outlive the run's folder, for a browser to open.
demo="$root/build/demo"
mkdir -p "$demo"
rm -f "$demo/plot.svg" "$demo/report.html"
kelvor_args+=(--svg "$demo/plot.svg" --html "$demo/report.html")
echo "\$ kelvor ${kelvor_args[*]} $port"
status=0
(cd "$work" && "$root/build/release/kelvor" "${kelvor_args[@]}" "$port") || status=$?
echo "(exit status $status)"
echo
echo "\$ cat kelvor_out.kora"
cat "$work/kelvor_out.kora"
if $light_curves; then
  echo
  echo "# curves.csv, the Jassby & Platt columns (every column: man kelvor-export)"
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^(start|steps|jp_problem|jp_alpha|jp_alpha_se|jp_etr_max|jp_ek|jp_r2)$/) keep[++n] = i }
           { row = $keep[1]; for (k = 2; k <= n; k++) row = row "," $keep[k]; print row }' "$work/curves.csv"
  echo
  echo "\$ kelvor-sim $* --print-unit    # the simulated leaf's true response"
  "$sim" "$@" --print-unit
fi
echo
echo "demo.sh: the download's plot is $demo/plot.svg; its report, to open in a browser"
echo "(zoom by dragging, one chart per reading, the light curves and flags):"
echo "  $demo/report.html"

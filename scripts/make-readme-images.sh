#!/usr/bin/env bash
# Makes the README's example images from the current programs: downloads
# four days of a simulated unit that takes a rapid light curve each day, and
# writes docs/demo-plot.png (the download's --svg plot), docs/curves-example.png
# (kelvor-export --curves-svg of its archive) with rsvg-convert, and
# docs/report.png (the top of its --html report, 1280 px wide) with headless
# Chromium. The download takes about three and a half minutes.
# Usage: scripts/make-readme-images.sh [BUILD_DIR]   (default: build/dev, built)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
for tool in rsvg-convert chromium; do
  command -v "$tool" >/dev/null || {
    echo "make-readme-images.sh: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 2
  }
done
for program in kelvor kelvor-sim kelvor-export; do
  [[ -x "$build/$program" ]] || {
    echo "make-readme-images.sh: no $build/$program; build it first (cmake --build --preset dev)" >&2
    exit 2
  }
done

work=$(mktemp -d)
sim_pid=""
trap '[[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT

# Four days from midnight, 151 datasets a day with its light curve at 11:00.
"$build/kelvor-sim" --light-curves --count 604 >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/sim.out" ]] && break
  sleep 0.05
done
echo "make-readme-images.sh: downloading 604 simulated datasets (about 3.5 minutes)" >&2
(cd "$work" && "$build/kelvor" --no-progress --archive-dir "$work/archive" \
  --svg demo-plot.svg --html report.html "$(head -n 1 sim.out)" >/dev/null)
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
"$build/kelvor-export" --archive-dir "$work/archive" --curves-svg "$work/curves.svg" 2>/dev/null

rsvg-convert --width 1200 --background-color white "$work/demo-plot.svg" -o "$root/docs/demo-plot.png"
rsvg-convert --width 1200 --background-color white "$work/curves.svg" -o "$root/docs/curves-example.png"
# The first screen of the report, as a reader sees it on opening it.
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run \
  --user-data-dir="$work/profile" --window-size=1280,1400 --virtual-time-budget=5000 \
  --screenshot="$root/docs/report.png" "file://$work/report.html" 2>/dev/null
echo "make-readme-images.sh: wrote docs/demo-plot.png, docs/curves-example.png, docs/report.png" >&2

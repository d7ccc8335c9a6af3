#!/usr/bin/env bash
# Builds kelvor and kelvor-sim, starts the simulated instrument on a
# pseudo-terminal with a sample memory, downloads it with kelvor, and shows the
# console output and the data file. Extra arguments go to kelvor-sim
# (e.g. --model vask, --wrapped, --count 40).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target kelvor kelvor-sim >/dev/null

work=$(mktemp -d)
sim_out="$work/sim.out"
"$root/build/release/kelvor-sim" --worked-example "$@" >"$sim_out" &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s "$sim_out" ]] && break; sleep 0.05; done
port=$(head -n 1 "$sim_out")

echo "\$ kelvor $port"
status=0
(cd "$work" && "$root/build/release/kelvor" "$port") || status=$?
echo "(exit status $status)"
echo
echo "\$ cat kelvor_out.kora"
cat "$work/kelvor_out.kora"
cp "$work/kelvor_out.kora" "$PWD/kelvor_out.kora"
echo
echo "(copied to $PWD/kelvor_out.kora)"

#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

version_line=$("$prefix/bin/kelvor" --version)
[[ "$version_line" == "kelvor $version" ]] || { echo "kelvor --version: $version_line"; exit 1; }
# Read whole first: grep -q would stop reading early, and the writer's
# SIGPIPE would fail the pipeline.
sim_help=$("$prefix/bin/kelvor-sim" --help)
grep -q '^Usage: kelvor-sim' <<<"$sim_help" || { echo "kelvor-sim --help printed no usage"; exit 1; }
sim_version_line=$("$prefix/bin/kelvor-sim" --version)
[[ "$sim_version_line" == "kelvor-sim $version" ]] ||
  { echo "kelvor-sim --version: $sim_version_line"; exit 1; }
for file in share/man/man1/kelvor.1.gz share/man/man1/kelvor-sim.1.gz share/doc/kelvor/copyright; do
  [[ -f "$prefix/$file" ]] || { echo "no $file"; exit 1; }
done
export_version_line=$("$prefix/bin/kelvor-export" --version)
[[ "$export_version_line" == "kelvor-export $version" ]] ||
  { echo "kelvor-export --version: $export_version_line"; exit 1; }
[[ -f "$prefix/share/man/man1/kelvor-export.1.gz" ]] || { echo "no share/man/man1/kelvor-export.1.gz"; exit 1; }

#!/usr/bin/env bash
# scripts/check-layers.sh passes a tree whose includes keep to the layers and
# refuses each planted include that breaks one, naming the file, the line and
# the include.
# Usage: check_layers_test.sh SOURCE_DIR
set -euo pipefail
check=$1/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# plant FILE INCLUDE...: a source under $work/src that includes each INCLUDE.
plant() {
  local file=$work/src/$1 include
  shift
  mkdir -p "$(dirname "$file")"
  for include in "$@"; do printf '#include "%s"\n' "$include"; done >"$file"
}

plant common/text.h
plant download/walk_observer.h common/text.h instrument/models.h
plant archive/store.h common/text.h download/walk_observer.h
plant output/table.h common/text.h instrument/models.h download/walk_observer.h
plant serial/serial_port.h common/text.h
plant download/walk.cc common/text.h serial/serial_port.h download/walk.h
plant products/products.cc output/table.h instrument/models.h common/text.h
# Tests may also reach the simulator and the test support.
plant download/walk_test.cc download/walk.h sim/model.h support/fake_port.h
if ! output=$("$check" "$work/src" 2>&1); then
  echo "a tree within its layers was refused:"
  echo "$output"
  failed=1
fi

# refused FILE INCLUDE: planting it makes the check fail and name it.
refused() {
  local file=$1 include=$2 output status=0
  cp -r "$work/src" "$work/bad"
  printf '\n#include "%s"\n' "$include" >>"$work/bad/$file"
  output=$("$check" "$work/bad" 2>&1) || status=$?
  if [[ $status != 1 || $output != *"$file:"*": includes \"$include\""* ]]; then
    echo "$file including $include: status $status, said:"
    echo "$output"
    failed=1
  fi
  rm -rf "$work/bad"
}

refused download/walk.cc output/table.h
refused download/walk.cc serial/port_list.h
refused common/text.h serial/serial_port.h
refused output/table.h archive/store.h
refused serial/serial_port.h download/walk.h
refused serial/serial_port.h instrument/models.h
refused download/walk.cc serial/port_description.h
# The observers read the walk's events, not the walk; the events name no port.
refused output/table.h download/walk.h
refused archive/store.h download/walk.h
refused download/walk_observer.h serial/serial_port.h
refused common/text.h instrument/dataset.h
# The products stand on the outputs, below the command line.
refused output/table.h products/products.h
refused products/products.cc cli/run.h
refused products/products.cc archive/store.h
# A test keeps to its folder's layer: the simulator and the test support come
# on top, nothing above it.
refused download/walk_test.cc cli/run.h
refused download/walk_test.cc output/table.h
exit "$failed"

#!/usr/bin/env bash
# The layers of the sources: which folder of src/ may include which. Reads
# every #include "..." of every source under the root. A test (*_test.cc)
# keeps to the rules of its folder and may also reach the test support, the
# simulator and the commands it answers, which stand in for the instrument
# and the line. Names
# each include that breaks a rule, as FILE:LINE; the exit status is 1 when one
# does, 2 when the root holds no sources.
# Usage: scripts/check-layers.sh [SOURCE_ROOT]   (default: the src/ of this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
root=${root%/}

# The headers of the walk (download/) that name its events, which the
# observers in output/, archive/ and products/ receive: not the walk itself.
walk_vocabulary="download/walk_observer.h download/known_unit.h download/files_due.h download/unit_decision.h"

# What a source may include, by where it stands under the root: folders
# ("common/") and single headers; "!HEADER" refuses a header of a folder
# that is allowed. A source with no rule may include nothing of the project.
rules_for() {
  case $1 in
    common/*) echo "common/" ;;
    instrument/*) echo "common/ instrument/" ;;
    # The line knows bytes, not what they mean.
    serial/*) echo "common/ serial/" ;;
    # The walk's vocabulary: its events, what it knows of an archived unit and
    # when a run's files fall due, the unit its records go to. The observers
    # below the walk read it.
    download/walk_observer.h|download/known_unit.h|download/files_due.h|download/unit_decision.h)
      echo "common/ instrument/ $walk_vocabulary" ;;
    # The walk talks to the port it is given; finding and naming ports is the
    # command line's.
    download/*) echo "common/ instrument/ serial/ download/ !serial/port_list.h !serial/port_description.h" ;;
    # Light curves and their fits: arithmetic on points, nothing of the instrument.
    analysis/*) echo "common/ analysis/" ;;
    output/*) echo "common/ instrument/ analysis/ output/ $walk_vocabulary" ;;
    archive/*) echo "common/ instrument/ archive/ $walk_vocabulary" ;;
    # The products of a set of datasets, made of the outputs' files.
    products/*) echo "common/ instrument/ analysis/ output/ products/ $walk_vocabulary" ;;
    cli/*) echo "common/ instrument/ serial/ download/ analysis/ output/ archive/ products/ cli/" ;;
    # The simulator replays traces in the format of the tool's session trace.
    # Its tests check the simulated leaf with the tool's own Y(II) and rETR.
    sim/*_test.cc) echo "common/ instrument/ serial/session_trace.h sim/ analysis/photosynthesis.h" ;;
    sim/*) echo "common/ instrument/ serial/session_trace.h sim/" ;;
    # The programs' main(): the command line; kelvor's also hands the run the
    # system's port and the data file's name.
    main.cc) echo "cli/ common/ output/data_file.h serial/serial_port.h" ;;
    export_main.cc) echo "cli/ common/" ;;
    *) echo "" ;;
  esac
}

# allowed INCLUDE RULE...
allowed() {
  local include=$1 rule
  shift
  for rule in "$@"; do
    [[ $rule == "!$include" ]] && return 1
  done
  for rule in "$@"; do
    [[ $rule != !* && $include == "$rule"* ]] && return 0
  done
  return 1
}

files=0
broken=0
while IFS= read -r -d '' file; do
  files=$((files + 1))
  name=${file#"$root"/}
  read -r -a rules <<<"$(rules_for "$name")"
  [[ $name == *_test.cc ]] && rules+=(support/ sim/ instrument/commands.h)
  while IFS=: read -r line include; do
    allowed "$include" ${rules[@]+"${rules[@]}"} && continue
    allowed_text=${rules[*]:-nothing of the project}
    echo "$name:$line: includes \"$include\"; it may include only: ${allowed_text//!/but not }"
    broken=1
  done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
                 split($0, quoted, "\""); print FNR ":" quoted[2] }' "$file")
done < <(find "$root" -type f \( -name '*.cc' -o -name '*.h' \) -print0 | sort -z)

if ((files == 0)); then
  echo "no sources under $root"
  exit 2
fi
if ((broken)); then exit 1; fi
echo "$files sources, every include within its layer"

#!/usr/bin/env bash
# Keeps the test run out of the user's own kelvor data folder.
#
#   real_data_folder_guard.sh before TEST_HOME STATE_FILE
#     empties TEST_HOME, the home folder the tests run with (CMakePresets.json
#     points HOME and XDG_DATA_HOME there), and notes what the real data
#     folder holds in STATE_FILE;
#   real_data_folder_guard.sh after STATE_FILE
#     fails, naming the files, if the real data folder holds anything it did
#     not hold before.
#
# The real folder is that of KELVOR_REAL_HOME and KELVOR_REAL_XDG_DATA_HOME
# (the environment the test presets were started with), else that of HOME
# and XDG_DATA_HOME.
set -euo pipefail

real_home=${KELVOR_REAL_HOME-$HOME}
real_xdg=${KELVOR_REAL_XDG_DATA_HOME-${XDG_DATA_HOME-}}
[[ "$real_xdg" == /* ]] || real_xdg=$real_home/.local/share
folders=("$real_xdg/kelvor" "$real_home/Library/Application Support/kelvor")

listing() {
  local folder
  for folder in "${folders[@]}"; do
    [[ -d "$folder" ]] && find "$folder" -mindepth 1 -printf '%p %s %T@\n'
  done
  return 0
}

case ${1-} in
  before)
    test_home=$2 state=$3
    rm -rf "$test_home"
    mkdir -p "$test_home"
    listing | sort >"$state"
    ;;
  after)
    state=$2
    [[ -f "$state" ]] || { echo "no listing from before the tests: $state"; exit 1; }
    changed=$(comm -13 "$state" <(listing | sort))
    if [[ -n "$changed" ]]; then
      echo "the tests wrote into the user's own kelvor data folder (a test runs kelvor without"
      echo "--archive-dir or its own HOME); new or changed since the run began:"
      echo "$changed"
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 before TEST_HOME STATE_FILE | after STATE_FILE" >&2
    exit 2
    ;;
esac

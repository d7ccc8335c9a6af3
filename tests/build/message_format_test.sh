#!/usr/bin/env bash
# The build refuses a formatMessage() or printMessage() call whose values do
# not fit its format, and accepts one that does. Compiles one small source
# per call, with the project's standard and warnings.
# Usage: message_format_test.sh CXX_COMPILER SOURCE_DIR
set -euo pipefail
compiler=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
n=0

# compiles EXPECTED REASON CALL: EXPECTED is "builds" or "fails"; a refused
# call must be refused with REASON in the compiler's words (empty: any).
compiles() {
  local expected=$1 reason=$2 call=$3 outcome=builds
  n=$((n + 1))
  cat >"$work/call$n.cc" <<SOURCE
#include "common/print_message.h"
namespace kelvor {
void call() {
  const ByteText text = "t";
  const char* const format = "%s";
  const double fraction = 0.5;
  static_cast<void>(text), static_cast<void>(format), static_cast<void>(fraction);
  $call;
}
}  // namespace kelvor
SOURCE
  "$compiler" -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I "$source_dir/src" \
    "$work/call$n.cc" >"$work/call$n.log" 2>&1 || outcome=fails
  if [[ $outcome != "$expected" ]]; then
    echo "$call: the build $outcome, expected: $expected"
    cat "$work/call$n.log"
    failed=1
  elif [[ $outcome == fails && -n $reason ]] && ! grep -q "$reason" "$work/call$n.log"; then
    echo "$call: refused, but not because: $reason"
    cat "$work/call$n.log"
    failed=1
  fi
}

mismatch="directives do not match the values given"
compiles builds "" 'formatMessage("%s is %d%%", text, 7)'
compiles builds "" 'printMessage("no values\r\n")'
compiles builds "" 'printMessage("%s, %s: %d\r\n", "literal", text, 40000u)'
compiles fails "$mismatch" 'formatMessage("%s and %s", text)'
compiles fails "$mismatch" 'printMessage("%d\r\n", 1, 2)'
compiles fails "$mismatch" 'formatMessage("no values", text)'
compiles fails "$mismatch" 'formatMessage("%s", 17)'
compiles fails "$mismatch" 'printMessage("%d", text)'
compiles fails "$mismatch" 'formatMessage("%d and %s", text, 1)'
compiles fails "$mismatch" 'formatMessage("100%")'
compiles fails "$mismatch" 'formatMessage("%x", 1)'
compiles fails "a message value is a text" 'formatMessage("%d", fraction)'
compiles fails "a message value is a text" 'formatMessage("%d", true)'
# A format only known at run time cannot be checked, so it is refused.
compiles fails "" 'formatMessage(format, text)'
exit "$failed"

#!/usr/bin/env bash
# The Windows build under Wine: cross-builds the "mingw" preset (a static
# kelvor.exe and the unit tests), runs the unit tests under Wine, then runs
# kelvor.exe end to end against kelvor-sim on COM42, and kelvor.exe and
# kelvor-export.exe with file names in many scripts and past 260 characters,
# and measures the pacing of its command bytes as the instrument sees them.
#
# Needs g++-mingw-w64-x86-64, wine and wine64 (scripts/install-deps.sh --test).
# Works in a throwaway Wine prefix under build/mingw, removed at the end.
# Prints "N passed, N failed" last; the exit status is 1 if anything failed.
#
# A port held by another program is not tested here: Wine does not refuse a
# second open of a COM port. The POSIX tests cover that refusal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)
jobs=$(nproc)
section() { echo "--- $1 (at $(($(date +%s) - started)) s)"; }

section "building: the mingw preset, and kelvor-sim with the dev preset"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
cmake --preset dev >/dev/null
cmake --build build/dev -j "$jobs" --target kelvor kelvor-sim kelvor-pace-tap

kelvor_exe=$root/build/mingw/kelvor.exe
export_exe=$root/build/mingw/kelvor-export.exe
kelvor_linux=$root/build/dev/kelvor
sim=$root/build/dev/kelvor-sim
pace_tap=$root/build/dev/tests/kelvor-pace-tap

# The same prefix as the "mingw" test preset's WINEPREFIX.
export WINEPREFIX=$root/build/mingw/wine-prefix
export WINEDEBUG=-all
# Wine reads Unix arguments and file names in the locale's character set:
# UTF-8, as the names of the tests are written.
export LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
server_log=$work/wineserver.log
com42=$WINEPREFIX/dosdevices/com42
device_pids=()  # the running device programs (kelvor-sim, kelvor-pace-tap)
device_fds=()   # their standard outputs

stop_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Stops the device programs, the last started first.
stop_devices() {
  local i
  for ((i = ${#device_pids[@]} - 1; i >= 0; i--)); do
    kill "${device_pids[i]}" 2>/dev/null || true
    wait "${device_pids[i]}" 2>/dev/null || true
    local fd=${device_fds[i]}
    exec {fd}<&-
  done
  device_pids=()
  device_fds=()
}

cleanup() {
  stop_wine_server
  stop_devices
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

# The server's stderr goes to a log: a line that hangs up makes it chatty.
start_wine_server() { wineserver -p 2>>"$server_log"; }

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }

# check NAME EXPECTED_FILE ACTUAL_FILE: the two files hold the same bytes.
check_bytes() {
  if cmp -s "$2" "$3"; then
    pass "$1"
  else
    fail "$1"
    echo "  expected:"; od -c "$2" | sed 's/^/    /'
    echo "  actual:"; od -c "$3" | sed 's/^/    /'
  fi
}

check_status() {
  if [[ $3 == "$2" ]]; then pass "$1"; else fail "$1 (exit status $3, expected $2)"; fi
}

section "Wine prefix"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
start_wine_server
if ! wineboot -i >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log" >&2
  exit 1
fi

section "Windows unit tests under Wine"
if ctest --preset mingw -j "$jobs"; then pass "Windows unit tests"; else fail "Windows unit tests"; fi
stop_wine_server

# start_device PROGRAM ARGS...: starts a program that serves a
# pseudo-terminal and prints its path as the first line; sets `device`.
start_device() {
  local fd
  exec {fd}< <(exec "$@" 2>>"$work/devices.log")
  device_pids+=("$!")
  device_fds+=("$fd")
  if ! read -r -t 10 device <&"$fd"; then
    echo "$1 did not start; the log:" >&2
    cat "$work/devices.log" >&2
    exit 1
  fi
}

# run_program EXE DIR ARGS...: runs EXE in DIR under a fresh wine server,
# with COM42 mapped to $device if set; leaves DIR/console, DIR/diagnostics
# and the exit status in `status`. The server stops before the caller stops
# the device programs, so that no hang-up reaches it.
run_program() {
  local exe=$1 dir=$2
  shift 2
  start_wine_server
  # Mapped after the server is up: it rewrites the links of host serial
  # devices when it starts.
  [[ -n ${device:-} ]] && ln -sfn "$device" "$com42"
  status=0
  (cd "$dir" && timeout 300 wine "$exe" "$@" >console 2>diagnostics) || status=$?
  rm -f "$com42"
  stop_wine_server
}

run_kelvor() { run_program "$kelvor_exe" "$@"; }

# run_scenario NAME KELVOR_ARGS -- SIM_ARGS...: a new directory $dir, a
# kelvor-sim with SIM_ARGS (none without "--"), one run of kelvor.exe.
run_scenario() {
  local name=$1 kelvor_arg=$2
  shift 2
  dir=$work/$name
  mkdir -p "$dir"
  device=
  if [[ ${1:-} == -- ]]; then
    shift
    start_device "$sim" "$@"
    # A fresh pseudo-terminal is cooked, with XON/XOFF on; a Windows COM
    # port's defaults have it off. keep_xon_xoff=1 leaves it on, as another
    # program or a driver can leave a port.
    [[ ${keep_xon_xoff:-} == 1 ]] || stty -F "$device" -ixon -ixoff
  fi
  if [[ -n $kelvor_arg ]]; then run_kelvor "$dir" "$kelvor_arg"; else run_kelvor "$dir"; fi
  stop_devices
}

# Slots 1 to 16 carry the skip mark, so that the worked example's slots 17
# and 18 are the only datasets written.
skip_to_worked_example=()
for slot in $(seq 1 16); do skip_to_worked_example+=(--slot-fault "$slot:skip"); done

worked_lines() {  # MODEL_LINE TEMPERATURE_17 TEMPERATURE_18
  printf '%s\r\n' \
    "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file" \
    "2021-06-23;14:05:09.000;D;1;$1;\"\";" \
    '2021-06-23;14:05:09.000;SCHS;"Chart start"' \
    "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;$2;0.84;-" \
    "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;$3;0.84;-"
}

section "kelvor.exe against kelvor-sim on COM42"
run_scenario worked-sola 42 -- --model sola --worked-example "${skip_to_worked_example[@]}"
check_status "worked example, SOLA-KORA: status" 0 "$status"
worked_lines "c0e0;Device: SOLA-KORA" 24.3 24.8 >"$work/expected-sola.kora"
check_bytes "worked example, SOLA-KORA: data file" "$work/expected-sola.kora" "$dir/kelvor_out.kora"
printf '%s\r\r\n' \
  "Model / Version: SOLA-KORA / M2.04" \
  "Total number of memory datasets: 18" \
  "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 24.3" \
  "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 24.8" \
  >"$work/expected-sola.console"
check_bytes "worked example, SOLA-KORA: console" "$work/expected-sola.console" "$dir/console"

run_scenario worked-vask 42 -- --model vask --worked-example "${skip_to_worked_example[@]}"
check_status "worked example, VASK-KORA: status" 0 "$status"
worked_lines "c4e0;Device: VASK-KORA" 19 20 >"$work/expected-vask.kora"
check_bytes "worked example, VASK-KORA: data file" "$work/expected-vask.kora" "$dir/kelvor_out.kora"
printf '%s\r\r\n' \
  "Model / Version: VASK-KORA / D2.04" \
  "Total number of memory datasets: 18" \
  "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 19, Depth = -24.3" \
  "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 20, Depth = -3.7" \
  >"$work/expected-vask.console"
check_bytes "worked example, VASK-KORA: console" "$work/expected-vask.console" "$dir/console"

# A data file from an earlier run stays untouched when no instrument answers.
mkdir -p "$work/silent"
printf 'earlier run\r\n' | tee "$work/silent/kelvor_out.kora" >"$work/expected-earlier.kora"
run_scenario silent 42 -- --silent
check_status "silent instrument: status" 1 "$status"
printf "Can't connect to device.\r\r\n" >"$work/expected-silent.console"
check_bytes "silent instrument: console" "$work/expected-silent.console" "$dir/console"
check_bytes "silent instrument: earlier data file untouched" "$work/expected-earlier.kora" \
  "$dir/kelvor_out.kora"

run_scenario hang-up 42 -- --hang-up-after 3
check_status "hang-up mid-walk: status" 1 "$status"
printf '%s\r\r\n' "Model / Version: SOLA-KORA / M2.04" "Total number of memory datasets: 12" \
  >"$work/expected-hang-up.console"
for number in 1 2 3; do
  grep -a "^Dataset $number: " "$dir/console" | tr -d '\n' >>"$work/expected-hang-up.console" || true
  printf '\n' >>"$work/expected-hang-up.console"
done
printf "Connection to device lost.\r\r\n" >>"$work/expected-hang-up.console"
check_bytes "hang-up mid-walk: console (three datasets, then the loss)" \
  "$work/expected-hang-up.console" "$dir/console"
lines=$(grep -c . "$dir/kelvor_out.kora" || true)
if [[ $lines == 6 ]]; then pass "hang-up mid-walk: the three lines kept"; else
  fail "hang-up mid-walk: $lines lines in the data file, expected 3 header lines and 3 datasets"
fi

# Every download is archived under %LOCALAPPDATA%\kelvor of the prefix;
# --new-only takes from there what the archive lacks.
new_only_run() {  # COUNT: a download of kelvor-sim's COUNT datasets with --new-only
  dir=$work/new-only
  mkdir -p "$dir"
  start_device "$sim" --count "$1"
  stty -F "$device" -ixon -ixoff
  run_kelvor "$dir" --new-only 42
  stop_devices
}
new_only_run 12
check_status "--new-only, first run: status" 0 "$status"
archived=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/kelvor/SOLA-KORA-*.kelvor-archive' \
  -exec grep -l '^download .* count=12 wrapped=0 ~' {} + || true)
if [[ -n $archived ]]; then
  pass "--new-only: the archive under %LOCALAPPDATA%\\kelvor"
else
  fail "--new-only: no archive under %LOCALAPPDATA%\\kelvor"
fi
new_only_run 15
check_status "--new-only, second run: status" 0 "$status"
if grep -aq ': 3 new datasets since the last download' "$dir/diagnostics" &&
  [[ $(grep -ac '^Dataset ' "$dir/console") == 3 ]]; then
  pass "--new-only, second run: only the three new datasets"
else
  fail "--new-only, second run: not the three new datasets"
  cat "$dir/diagnostics"
fi

section "file names in any script, and paths past 260 characters"
latin=Müller_été greek=δέντρο cjk=数据 emoji=🌿
# Three folders of 100 letters: some 350 characters as Windows sees the path.
long=$(printf 'a%.0s' {1..100})/$(printf 'b%.0s' {1..100})/$(printf 'c%.0s' {1..100})
printf '%s\r\n' "datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR,qc,kind,curve_id,step" \
  "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,light,," \
  "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,,light,," >"$work/expected-sola.csv"
# check_named_outputs WHAT DATA CSV SVG TRACE ARCHIVE_DIR: the worked example's
# files under those names.
check_named_outputs() {
  local what=$1
  check_bytes "$what: data file" "$work/expected-sola.kora" "$2"
  check_bytes "$what: CSV" "$work/expected-sola.csv" "$3"
  if grep -q '>Effective quantum yield<' "$4" 2>/dev/null; then pass "$what: plot"; else
    fail "$what: no plot"
  fi
  if [[ -s $5 ]]; then pass "$what: trace"; else fail "$what: no trace"; fi
  if compgen -G "$6/SOLA-KORA-*.kelvor-archive" >/dev/null; then pass "$what: archive"; else
    fail "$what: no archive in $6"
  fi
}
dir=$work/names
mkdir -p "$dir/$long"
for place in "" "$long/"; do
  what="names in four scripts${place:+, past 260 characters}"
  start_device "$sim" --model sola --worked-example "${skip_to_worked_example[@]}"
  stty -F "$device" -ixon -ixoff
  run_kelvor "$dir" -o "$place$latin $cjk.kora" --csv "$place$greek.csv" \
    --svg "$place$cjk $emoji.svg" --trace "$place$emoji $latin.trace" \
    --archive-dir "${place}archive $greek $cjk $emoji" 42
  stop_devices
  check_status "$what: status" 0 "$status"
  check_bytes "$what: console" "$work/expected-sola.console" "$dir/console"
  check_named_outputs "$what" "$dir/$place$latin $cjk.kora" "$dir/$place$greek.csv" \
    "$dir/$place$cjk $emoji.svg" "$dir/$place$emoji $latin.trace" \
    "$dir/${place}archive $greek $cjk $emoji"

  what="kelvor-export.exe, names in four scripts${place:+, past 260 characters}"
  run_program "$export_exe" "$dir" --csv "$place$emoji $greek.csv" --svg "$place$latin.svg" \
    "$place$latin $cjk.kora"
  check_status "$what: status" 0 "$status"
  check_bytes "$what: CSV" "$work/expected-sola.csv" "$dir/$place$emoji $greek.csv"
  if grep -q '>Effective quantum yield<' "$dir/$place$latin.svg" 2>/dev/null; then
    pass "$what: plot"
  else
    fail "$what: no plot"
  fi
  run_program "$export_exe" "$dir" --list --archive-dir "${place}archive $greek $cjk $emoji"
  check_status "$what: --list of the archive, status" 0 "$status"
  if grep -aq '^SOLA-KORA-1  [0-9a-f]\{8\}  SOLA-KORA' "$dir/console"; then pass "$what: --list names the unit"
  else
    fail "$what: --list does not name the unit"
    cat "$dir/console" "$dir/diagnostics"
  fi
done

# The archive under a %LOCALAPPDATA% named in four scripts. Wine sets that
# variable itself; a Command Prompt sets it for the run.
dir=$work/local-app-data
mkdir -p "$dir"
cp "$kelvor_exe" "$dir/kelvor.exe"
start_device "$sim" --count 5
stty -F "$device" -ixon -ixoff
local_app_data="C:\\users\\$latin $greek $cjk $emoji"
run_program cmd "$dir" /c "set LOCALAPPDATA=$local_app_data&& kelvor.exe --new-only 42"
stop_devices
check_status "%LOCALAPPDATA% named in four scripts: status" 0 "$status"
if compgen -G "$WINEPREFIX/drive_c/users/$latin $greek $cjk $emoji/kelvor/SOLA-KORA-*.kelvor-archive" \
  >/dev/null; then
  pass "%LOCALAPPDATA% named in four scripts: the archive there"
else
  fail "%LOCALAPPDATA% named in four scripts: no archive there"
  cat "$dir/diagnostics"
fi

# A message names the file as it was typed.
start_device "$sim" --model sola --worked-example "${skip_to_worked_example[@]}"
stty -F "$device" -ixon -ixoff
run_kelvor "$dir" -o "no folder $cjk/$latin.kora" 42
stop_devices
check_status "a data file in a missing folder: status" 1 "$status"
if grep -aqF "kelvor: no folder $cjk/$latin.kora: " "$dir/diagnostics"; then
  pass "a data file in a missing folder: the message names it as typed"
else
  fail "a data file in a missing folder: the message does not name it as typed"
  cat "$dir/diagnostics"
fi

run_scenario no-argument ""
check_status "no argument: status" 2 "$status"
printf 'kelvor.exe <COM-NR>\r\r\n' >"$work/expected-usage.console"
check_bytes "no argument: usage line" "$work/expected-usage.console" "$dir/console"

run_scenario not-a-number COM3
check_status "port text not a number: status" 2 "$status"
printf 'Port must be a number\r\r\n' >"$work/expected-not-a-number.console"
check_bytes "port text not a number: console" "$work/expected-not-a-number.console" "$dir/console"

run_scenario missing-port 219
check_status "missing port: status" 1 "$status"
printf "Can't open port.\r\n" >"$work/expected-missing.console"
check_bytes "missing port: console" "$work/expected-missing.console" "$dir/console"
if grep -aq 'COM219' "$dir/diagnostics"; then pass "missing port: the reason on standard error"; else
  fail "missing port: no reason on standard error"
fi

section "flow control: XON/XOFF left on, and a line that holds every byte back"
# Records full of XON and XOFF on a port whose XON/XOFF is on: kelvor.exe
# switches it off and downloads everything.
keep_xon_xoff=1 run_scenario xon-xoff 42 -- --model sola --worked-example \
  "${skip_to_worked_example[@]}" --slot-fault 17:xon-xoff --slot-fault 18:xon-xoff
check_status "XON/XOFF left on, records full of 0x11/0x13: status" 0 "$status"
check_bytes "XON/XOFF left on, records full of 0x11/0x13: data file" "$work/expected-sola.kora" \
  "$dir/kelvor_out.kora"

# A held line: output stopped (tcflow TCOOFF) by a program that keeps the
# device open, as a port waiting for a CTS that the cable never gives.
dir=$work/held
mkdir -p "$dir"
start_device "$sim"
start_device python3 -c '
import os, sys, termios, time
line = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
termios.tcflow(line, termios.TCOOFF)
print(sys.argv[1], flush=True)
time.sleep(600)' "$device"
run_kelvor "$dir" 42
stop_devices
check_status "held line: status" 1 "$status"
printf "Connection to device lost.\r\r\n" >"$work/expected-held.console"
check_bytes "held line: console" "$work/expected-held.console" "$dir/console"
if grep -aq 'did not go out within 5 s' "$dir/diagnostics"; then
  pass "held line: the flow-control hint on standard error"
else
  fail "held line: no flow-control hint on standard error"
fi
device=

section "port list and the double-clicked kelvor.exe"
dir=$work/list-ports
mkdir -p "$dir"
run_kelvor "$dir" --list-ports
check_status "--list-ports: status (whatever ports Wine offers)" 0 "$status"
sed 's/^/  /' "$dir/console"

# Double-clicked: started with no arguments on a console of its own (under
# Wine: a terminal). It asks for the port, downloads into its own folder and
# waits for Enter. Each answer is typed when its question has appeared and
# Wine's console reads the terminal raw (before that, the terminal's own line
# editing would turn the Enter into a line feed).
# double_click APP: kelvor.exe double-clicked in folder APP of $dir; leaves
# $dir/transcript and the exit status in `status`.
double_click() {
  local app=$dir/$1
  mkdir -p "$app"
  cp "$kelvor_exe" "$app/kelvor.exe"
  start_device "$sim" --model sola --worked-example "${skip_to_worked_example[@]}"
  stty -F "$device" -ixon -ixoff
  start_wine_server
  ln -sfn "$device" "$com42"
  status=0
  (cd "$dir" && timeout 300 python3 -c '
import os, pty, re, select, sys, termios
answers = [b"COM", b"42", b""]  # not a number, the port, Enter to close
pid, terminal = pty.fork()
if pid == 0:
    os.execvp("wine", ["wine", sys.argv[1]])
seen = b""
code = None
def text():
    # The console draws a blank as a cursor move; other escapes are dropped.
    shown = seen.replace(b"\x1b[1C", b" ")
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"")
# Until kelvor.exe ends: programs that Wine starts may keep the terminal open.
while code is None:
    ready, _, _ = select.select([terminal], [], [], 0.2)
    if ready:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    asked = text().count(b"and press Enter") + text().count(b"close this window")
    typed = 3 - len(answers)
    raw = not termios.tcgetattr(terminal)[3] & termios.ICANON
    if answers and asked > typed and raw:
        os.write(terminal, answers.pop(0) + b"\r")
    ended, status = os.waitpid(pid, os.WNOHANG)
    if ended == pid:
        code = os.waitstatus_to_exitcode(status)
open("transcript", "wb").write(text())
if code is None:
    code = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
sys.exit(code)' "$app/kelvor.exe") || status=$?
  rm -f "$com42"
  stop_wine_server
  stop_devices
}
dir=$work/double-click
double_click app
check_status "double-click: status" 0 "$status"
check_bytes "double-click: data file in the program's folder" "$work/expected-sola.kora" \
  "$dir/app/kelvor_out.kora"
for said in "That is no COM number" "Downloading into the program's folder" \
  "Dataset 18: 2021-06-23 14:07:41.000" 'The data file is .*app\\kelvor_out.kora' \
  "Press Enter to close this window"; do
  if grep -aq "$said" "$dir/transcript"; then pass "double-click: says '$said'"; else
    fail "double-click: does not say '$said'"
    sed 's/^/    /' "$dir/transcript"
  fi
done
# A folder named in four scripts: the console shows its name as it is (Wine's
# console draws a character beyond U+FFFF, the emoji, as two replacement
# marks, and wraps the line at 80 columns).
app="app $latin $greek $cjk $emoji"
double_click "$app"
check_status "double-click, folder named in four scripts: status" 0 "$status"
check_bytes "double-click, folder named in four scripts: data file" "$work/expected-sola.kora" \
  "$dir/$app/kelvor_out.kora"
if tr -d '\n' <"$dir/transcript" | grep -aqF "The data file is Z:${dir//\//\\}\\app $latin $greek $cjk "
then
  pass "double-click, folder named in four scripts: says where the data file is"
else
  fail "double-click, folder named in four scripts: does not say where the data file is"
  sed 's/^/    /' "$dir/transcript"
fi

section "pacing: 30 datasets through kelvor-pace-tap, and the same download on Linux"
pace_sim_args=(--count 30)
dir=$work/pace
mkdir -p "$dir/linux"
start_device "$sim" "${pace_sim_args[@]}"
# Archived beside it, as the Windows run archives in its prefix: never in
# the real per-user data folder of whoever runs this script.
(cd "$dir/linux" && "$kelvor_linux" --archive-dir "$dir/linux/archive" "$device" \
  >console 2>&1) || true
stop_devices
start_device "$sim" "${pace_sim_args[@]}"
start_device "$pace_tap" "$device" "$dir/bytes.log"
run_kelvor "$dir" 42
stop_devices
check_status "pacing run: status" 0 "$status"
check_bytes "pacing run: data file as from the Linux build" "$dir/linux/kelvor_out.kora" \
  "$dir/kelvor_out.kora"
# A gap between two command bytes with no reply byte between them is one pause.
awk '$1 == "instrument" { replied = 1; next }
     { if (seen && !replied) printf "%.3f\n", ($2 - last) / 1000
       last = $2; seen = 1; replied = 0 }' "$dir/bytes.log" | sort -n >"$dir/gaps"
gap_count=$(wc -l <"$dir/gaps")
if [[ $gap_count -eq 0 ]]; then
  fail "pacing: no command bytes recorded"
else
  awk -v n="$gap_count" '
    { gap[NR] = $1; sum += $1; if ($1 >= 49 && $1 <= 51) near++ }
    END {
      printf "pacing under Wine: %d gaps between command bytes, ms: min %.3f, median %.3f, " \
             "mean %.3f, max %.3f; %d of %d within 50 +/- 1 ms\n",
             n, gap[1], gap[int((n + 1) / 2)], sum / n, gap[n], near, n
    }' "$dir/gaps"
  # Lower bounds only, generous for a loaded machine: the time stamps are
  # taken by a process that the scheduler may delay by a few milliseconds.
  if awk '{ sum += $1 } END { exit !(sum / NR >= 49.5) }' "$dir/gaps"; then
    pass "pacing: the pauses between command bytes average at least 49.5 ms"
  else
    fail "pacing: the pauses between command bytes average under 49.5 ms"
  fi
  if awk 'NR == 1 { exit !($1 >= 35) }' "$dir/gaps"; then
    pass "pacing: no pause between command bytes shorter than 35 ms"
  else
    fail "pacing: a pause between command bytes shorter than 35 ms"
  fi
fi

section "done"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]

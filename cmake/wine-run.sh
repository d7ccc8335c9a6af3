#!/bin/sh
# Runs a Windows console program under Wine, quietly and without a display:
# the emulator of the MinGW cross build (test discovery and ctest runs). The
# program's exit status is passed through.
# WINEPREFIX comes from the caller: the "mingw" test preset names one under
# build/mingw, which scripts/test-windows.sh makes and removes; used without
# that script, Wine makes the prefix on first use and it stays.
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"

#!/bin/sh
# Runs a Windows console program under Wine, quietly and without a display:
# the emulator of the MinGW cross build (test discovery and ctest runs).
# WINEPREFIX comes from the caller (the "mingw" test preset sets one under the
# build tree); the program's exit status is passed through.
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"

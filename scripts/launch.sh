#!/usr/bin/env bash
# Starts a built program where its windows can go:
#   bash scripts/launch.sh PROGRAM [arguments]
# On a display, or with a Qt platform chosen (-platform offscreen, or QT_QPA_PLATFORM), the
# program starts as it is. Without either its windows go off the screen
# (Qt's offscreen platform), where nobody sees them: the terminal says so and how it ends.
# Not under xvfb-run: Ctrl+C ends the virtual display as well, and a program whose display has
# gone dies before its orderly shutdown.
set -euo pipefail
bin="$1"
shift
platform_chosen=0
[ -n "${QT_QPA_PLATFORM:-}" ] && platform_chosen=1
for a in "$@"; do
  [ "$a" = "-platform" ] && platform_chosen=1
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ $platform_chosen -eq 0 ]; then
  echo "No display: starting on Qt's offscreen platform." >&2
  echo "The windows are not visible there: the program runs on until Ctrl+C ends it." >&2
  echo "To see them, start it on a desktop, or on a VNC display that only this computer reaches and" >&2
  echo "that asks for a password (see \"Running\" in the README)." >&2
  exec "$bin" -platform offscreen "$@"
fi
exec "$bin" "$@"

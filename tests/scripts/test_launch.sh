#!/usr/bin/env bash
# The start script: without a display it says that the windows are not visible and how the
# program ends, and starts it off the screen; on a display, or with a Qt platform chosen, it
# starts the program as it is.
#   bash test_launch.sh PATH-TO-launch.sh
set -euo pipefail
launch="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/usr/bin/env bash\necho "program $*"\n' >"$work/program"
chmod +x "$work/program"

failures=0
# check NAME STARTED-AS SAID (lines that must be said; empty: nothing) [VAR=value...] -- [arguments...]
# Nothing it says may name what unsaid holds (set before the call, empty: no such text).
unsaid=""
check() {
  local name="$1" want_out="$2" want_err="$3"
  shift 3
  local envs=()
  while [ "$1" != "--" ]; do
    envs+=("$1")
    shift
  done
  shift
  local out err
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${envs[@]}" bash "$launch" "$work/program" "$@" \
        2>"$work/err")
  err=$(cat "$work/err")
  if [ "$out" != "$want_out" ]; then
    echo "FAIL $name: started as '$out', not '$want_out'" >&2
    failures=$((failures + 1))
  fi
  if [ -z "$want_err" ] && [ -n "$err" ]; then
    echo "FAIL $name: said '$err'" >&2
    failures=$((failures + 1))
  fi
  if [ -n "$want_err" ]; then
    while IFS= read -r line; do
      if ! grep -qF -- "$line" <<<"$err"; then
        echo "FAIL $name: did not say '$line' (said: $err)" >&2
        failures=$((failures + 1))
      fi
    done <<<"$want_err"
  fi
  if [ -n "$unsaid" ] && grep -qF -- "$unsaid" <<<"$err"; then
    echo "FAIL $name: said '$unsaid' (said: $err)" >&2
    failures=$((failures + 1))
  fi
}

# The way to see the windows it names is a VNC display that only this computer reaches and
# that asks for a password, never Qt's VNC platform, which serves every address without one.
unsaid="-platform vnc"
check "no display" "program -platform offscreen --hardware-simulation demo" \
  $'No display\nThe windows are not visible\nCtrl+C ends it\nVNC display that only this computer reaches' \
  -- --hardware-simulation demo
unsaid=""
check "a display" "program --hardware-simulation demo" "" DISPLAY=:7 -- --hardware-simulation demo
check "a Wayland display" "program demo" "" WAYLAND_DISPLAY=wayland-0 -- demo
check "VNC chosen" "program -platform vnc demo" "" -- -platform vnc demo
check "a platform in the environment" "program demo" "" QT_QPA_PLATFORM=offscreen -- demo

[ $failures -eq 0 ] && echo "launch: all cases passed"
exit $((failures > 0))

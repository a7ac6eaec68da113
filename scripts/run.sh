#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in hardware simulation.
#   bash scripts/run.sh [--fresh] [orvel options] [program-directory]
# Without a program directory it runs on build/demo-run, a copy of demo/ (the bundled directory
# stays as shipped), with the simulated host software of the programmers answering on its
# share. --fresh makes that copy anew. Every other argument goes to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=0; args=(); dir=""; takes_value=0
for a in "$@"; do
  if [ $takes_value -eq 1 ]; then args+=("$a"); takes_value=0; continue; fi
  case "$a" in
    --fresh) fresh=1 ;;
    # Qt's own options that take the next argument as their value.
    -platform|-platformpluginpath|-platformtheme|-style|-stylesheet|-display|-geometry|-qwindowgeometry|-qwindowtitle|-qwindowicon|-session|-plugin)
      args+=("$a"); takes_value=1 ;;
    -*) args+=("$a") ;;
    *) dir="$a" ;;
  esac
done
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TESTS=OFF
cmake --build build/release --target orvel
if [ -z "$dir" ]; then
  dir=build/demo-run
  # The demo has no programmers: a stand-in for their host software answers on the share.
  args+=(--programmer-host=sim)
  stamp=$dir/.demo-stamp
  [ $fresh -eq 1 ] && rm -rf "$dir"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    cp -r demo/. "$dir"/
    touch "$stamp"
  else
    # The help file is never written by the program: always take the shipped one.
    cp demo/Orvel.HLP "$dir"/
    if [ -n "$(find demo -newer "$stamp" -print -quit 2>/dev/null)" ] || [ ! -e "$stamp" ]; then
      echo "demo/ changed since $dir was made; 'bash scripts/run.sh --fresh' starts afresh." >&2
    fi
  fi
fi
exec bash scripts/launch.sh build/release/orvel --hardware-simulation "${args[@]}" "$dir"

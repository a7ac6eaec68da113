#!/usr/bin/env bash
# The floors' check: the sources as they are pass, and each kind of breach put into a copy of
# them fails with its file and line.
#   bash test_layering.sh PATH-TO-layering.sh SOURCE-ROOT
set -euo pipefail
check="$1"
source_root="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
if ! out=$(bash "$check" "$source_root" 2>&1); then
  echo "FAIL the sources as they are: $out" >&2
  failures=$((failures + 1))
fi

fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$source_root/src" "$work/tree/src"
}

# breach NAME FILE LINE-TO-APPEND EXPECTED-REPORT
breach() {
  local name="$1" file="$2" line="$3" want="$4"
  fresh_tree
  printf '%s\n' "$line" >>"$work/tree/$file"
  local at
  at=$(wc -l <"$work/tree/$file")
  local out
  if out=$(bash "$check" "$work/tree" 2>&1); then
    echo "FAIL $name: passed" >&2
    failures=$((failures + 1))
  elif ! grep -qF "$file:$at: $want" <<<"$out"; then
    echo "FAIL $name: said '$out', not '$file:$at: $want'" >&2
    failures=$((failures + 1))
  fi
}

breach "core includes the machine" src/core/MWzAdds.cpp '#include "machine/Machine.h"' \
  "includes machine/Machine.h: the core floor reaches up to the machine floor"
breach "a device includes the run" src/stations/CComm.h '#include "run/MachineRun.h"' \
  "includes run/MachineRun.h: the devices floor reaches up to the run floor"
breach "the jobs include a device" src/jobs/CStdJob.cpp '#include "motion_io/Cgantry.h"' \
  "includes motion_io/Cgantry.h: the jobs floor reaches up to the devices floor"
breach "the run includes a window" src/run/Dispatcher.cpp '#include "windows/run/Frunning.h"' \
  "includes windows/run/Frunning.h: the run floor reaches up to the app/windows floor"
breach "a device names the sequencer" src/areas/CArray.cpp '// as Mrunning does' \
  "names Mrunning below the run floor (devices floor)"
breach "core calls a device" src/core/MessageWindow.cpp 'void f(MachineCore& m) { m.gantry->stopGantry(); }' \
  "m.gantry is on the devices floor, above the core floor"
breach "a device calls the machine" src/motion_io/Cgantry.cpp 'void f(MachineDevices& m) { m.DoorClose.show_modal(); }' \
  "m.DoorClose is on the machine floor, above the devices floor"
breach "the jobs call the run" src/jobs/MReport.cpp 'void f(MachineJobs& m) { m.Frunning.stop(); }' \
  "m.Frunning is on the run floor, above the jobs floor"

fresh_tree
mkdir -p "$work/tree/src/elsewhere"
touch "$work/tree/src/elsewhere/Loose.h"
if out=$(bash "$check" "$work/tree" 2>&1) || ! grep -qF "src/elsewhere/Loose.h: the folder is on no floor" <<<"$out"; then
  echo "FAIL a folder on no floor: said '$out'" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "test_layering: every breach is found"

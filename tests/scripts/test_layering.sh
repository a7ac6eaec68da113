#!/usr/bin/env bash
# The floors' check: the sources as they are pass, and each kind of breach put into a copy of
# them fails with its file and line. Breaches in different files share one copy and one run.
#   bash test_layering.sh PATH-TO-layering.sh SOURCE-ROOT
set -euo pipefail
check="$1"
source_root="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}
for flags in "" --run-writes; do
  if ! out=$(bash "$check" $flags "$source_root" 2>&1); then
    fail "the sources as they are ${flags:+($flags)}: $out"
  fi
done

fresh_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp -r "$source_root/src" "$work/tree/src"
  cp "$source_root/scripts/layering-allow" "$work/tree/scripts/"
  wants=()
}

# breach NAME FILE TEXT-TO-APPEND EXPECTED-REPORT...: each report names the text's last line;
# found_all checks them all in one run of the check.
breach() {
  local name="$1" file="$2" text="$3" want
  shift 3
  printf '%s\n' "$text" >>"$work/tree/$file"
  local at
  at=$(wc -l <"$work/tree/$file")
  for want in "$@"; do wants+=("$name"$'\t'"$file:$at: $want"); done
}
found_all() {
  local out entry missed=0
  if out=$(bash "$check" "$@" "$work/tree" 2>&1); then
    fail "${#wants[@]} breaches: passed"
    return
  fi
  for entry in "${wants[@]}"; do
    if ! grep -qF "${entry#*$'\t'}" <<<"$out"; then
      fail "${entry%%$'\t'*}: not '${entry#*$'\t'}'"
      missed=1
    fi
  done
  [ "$missed" -eq 0 ] || echo "the check said: $out" >&2
}

# passes NAME FILE TEXT-TO-APPEND: the check lets it be (checked by passed_all).
passes() {
  printf '%s\n' "$3" >>"$work/tree/$2"
  names+=("$1")
}
passed_all() {
  local out
  out=$(bash "$check" "$@" "$work/tree" 2>&1) || fail "${names[*]}: refused: $out"
}

fresh_tree
breach "core includes the machine" src/core/MWzAdds.cpp '#include "machine/Machine.h"' \
  "includes machine/Machine.h: the core floor reaches up to the machine floor"
breach "a device includes the run" src/stations/CComm.h '#include "run/MachineRun.h"' \
  "includes run/MachineRun.h: the stations floor reaches up to the run floor"
breach "the jobs include a device" src/jobs/CStdJob.cpp '#include "devices/Cgantry.h"' \
  "includes devices/Cgantry.h: the jobs floor reaches up to the devices floor"
breach "the run includes a window" src/run/Dispatcher.cpp '#include "windows/run/Frunning.h"' \
  "includes windows/run/Frunning.h: the run floor reaches up to the app/windows floor"
breach "a device names the sequencer" src/areas/CArray.cpp '// as Mrunning does' \
  "names Mrunning below the run floor (areas floor)"
breach "core calls a device" src/core/MessageWindow.cpp 'void f(MachineCore& m) { m.gantry->stopGantry(); }' \
  "m.gantry is on the devices floor, above the core floor"
breach "a device calls the machine" src/devices/Cgantry.cpp 'void f(MachineDevices& m) { m.DoorClose.show_modal(); }' \
  "m.DoorClose is on the machine floor, above the devices floor"
breach "the jobs call the run" src/jobs/MReport.cpp 'void f(MachineJobs& m) { m.Frunning.stop(); }' \
  "m.Frunning is on the run floor, above the jobs floor"

# An include by another spelling is the same include.
breach "core includes the machine in angle brackets" src/core/MWzAdds.cpp '#include <machine/Machine.h>' \
  "includes <machine/Machine.h>: a header of the program is included in quotes" \
  "includes machine/Machine.h: the core floor reaches up to the machine floor"
breach "the jobs include their own header in angle brackets" src/jobs/CStdJob.cpp '#include <jobs/CStatistic.h>' \
  "includes <jobs/CStatistic.h>: a header of the program is included in quotes"
breach "core includes the machine by ../" src/core/MWzAdds.cpp '#include "../machine/Machine.h"' \
  "includes ../machine/Machine.h: a header of the program is named from src/, without ../" \
  "includes ../machine/Machine.h: the core floor reaches up to the machine floor"
breach "core includes the machine through its own folder" src/core/Canvas.cpp '#include "core/../machine/Machine.h"' \
  "includes core/../machine/Machine.h: a header of the program is named from src/, without ../" \
  "includes core/../machine/Machine.h: the core floor reaches up to the machine floor"
breach "a device includes the run beside it" src/devices/Cgantry.cpp '#include "../run/MachineRun.h"' \
  "includes ../run/MachineRun.h: the devices floor reaches up to the run floor"

# The devices' folders stand one on the other: motion_io, stations, areas, programmers, devices.
breach "the I/O board includes the programmers" src/motion_io/Mquibo.cpp '#include "programmers/MachineProgrammers.h"' \
  "includes programmers/MachineProgrammers.h: the motion_io floor reaches up to the programmers floor"
breach "the I/O board casts to the programmers' part" src/motion_io/IoPanel.cpp \
  'void f(MachineMotionIo& m) { static_cast<MachineProgrammers&>(m).CProgrammer.reset(); }' \
  "names MachineProgrammers of the programmers floor on the motion_io floor"
breach "a station reaches a work area" src/stations/CComm.cpp 'void f(MachineStations& m) { m.sites[17].reset(); }' \
  "m.sites is on the areas floor, above the stations floor"
breach "a work area names the devices' part" src/areas/CArray.cpp 'void f(MachineDevices& m);' \
  "names MachineDevices of the devices floor on the areas floor"
breach "a programmer includes the gantry" src/programmers/CProgrammer.h '#include "devices/Cgantry.h"' \
  "includes devices/Cgantry.h: the programmers floor reaches up to the devices floor"

# A floor struct above the source's own, named even only to cast to it.
breach "a device casts down to the run" src/devices/Cgantry.cpp \
  'void f(MachineDevices& m) { static_cast<MachineRun&>(m).Frunning.stop(); }' \
  "names MachineRun of the run floor on the devices floor"
breach "the run casts down to the machine" src/run/Dispatcher.cpp \
  'void f(MachineRun& m) { static_cast<Machine&>(m).DoorClose.show_modal(); }' \
  "names Machine of the machine floor on the run floor"
breach "core casts down to the jobs" src/core/MessageWindow.cpp \
  'void f(MachineCore& m) { dynamic_cast<MachineJobs*>(&m)->new_job(); }' \
  "names MachineJobs of the jobs floor on the core floor"

# Folders that include each other, on one floor as across floors.
breach "the machine and the set-up include each other" src/machine/Startup.cpp '#include "setup/SetupWindow.h"' \
  "includes setup/SetupWindow.h: machine and setup include each other"
breach "two windows include each other" src/windows/machine/Forvel.cpp '#include "windows/setup/Fsetup.h"' \
  "includes windows/setup/Fsetup.h: windows/machine and windows/setup include each other"
breach "the I/O board includes a station over it" src/motion_io/Mquibo.cpp '#include "stations/CLaserLoader.h"' \
  "includes stations/CLaserLoader.h: motion_io and stations include each other"
breach "a work area includes the devices that hold it" src/areas/CTubes.cpp '#include "devices/MachineDevices.h"' \
  "includes devices/MachineDevices.h: areas and devices include each other"
breach "two windows include each other by ../" src/windows/core/QtCanvas.cpp '#include "../run/Frunning.h"' \
  "includes ../run/Frunning.h: windows/core and windows/run include each other"
found_all

fresh_tree
echo 'cycle motion_io stations' >>"$work/tree/scripts/layering-allow"
at=$(wc -l <"$work/tree/scripts/layering-allow")
if out=$(bash "$check" "$work/tree" 2>&1) ||
  ! grep -qF "scripts/layering-allow:$at: motion_io and stations no longer include each other: remove the line" <<<"$out"; then
  fail "a pair of folders listed that no longer include each other: said '$out'"
fi

fresh_tree
mkdir -p "$work/tree/src/elsewhere"
touch "$work/tree/src/elsewhere/Loose.h"
if out=$(bash "$check" "$work/tree" 2>&1) || ! grep -qF "src/elsewhere/Loose.h: the folder is on no floor" <<<"$out"; then
  fail "a folder on no floor: said '$out'"
fi

# Writes to run state from below run/.
fresh_tree
breach "a work area sets a lot counter" src/areas/CTubes.cpp 'void f(MachineAreas& m) { m.run.chips_done = 0; }' \
  "writes run state below run/: m.run.chips_done ="
breach "the jobs add to a lot counter" src/jobs/MReport.cpp 'void f(MachineJobs& m) { m.run.chips_failed += 2; }' \
  "writes run state below run/: m.run.chips_failed +="
breach "core counts a lot counter up" src/core/MessageWindow.cpp 'void f(MachineCore& m) { ++m.run.chips_done; }' \
  "writes run state below run/: ++m.run.chips_done"
breach "a station counts a cycle on" src/stations/ShuttleAxis.cpp 'void f(MachineStations& m) { m.run.RunCycle--; }' \
  "writes run state below run/: m.run.RunCycle --"
breach "the gantry sets a step clock" src/devices/Cgantry.cpp 'void f(MachineDevices& m) { m.run.timeout_bases.gantry_step_time = 0; }' \
  "writes run state below run/: m.run.timeout_bases.gantry_step_time ="
breach "a programmer calls a member that changes it" src/programmers/CProgrammer.cpp \
  'void f(MachineProgrammers& m) { m.run.set_socket_put_back(1, 1, 17); }' \
  "m.run is on the run floor, above the programmers floor"
breach "a programmer writes through a reference to it" src/programmers/CProgrammer.cpp \
  "$(printf '%s\n' 'void f(MachineProgrammers& m) {' '    RunState& state = m.run;' '    state.site_in_filling = 0; }')" \
  "writes run state below run/: state.site_in_filling ="
breach "a work area takes a writable reference" src/areas/CTubes.cpp 'void f(MachineAreas& m) { auto& cycle = m.run.RunCycle; }' \
  "writes run state below run/: &cycle = m.run.RunCycle"
breach "a work area takes a pointer" src/areas/CTubes.cpp 'void f(MachineAreas& m) { int32_t* done = &m.run.chips_done; }' \
  "writes run state below run/: &m.run.chips_done"
breach "a work area hands out a pointer" src/areas/CTubes.cpp 'int32_t* f(MachineAreas& m) { return &m.run.chips_failed; }' \
  "writes run state below run/: &m.run.chips_failed"
breach "a device takes a writable run state" src/devices/MachineImage.cpp 'void f(RunState& state);' \
  "writes run state below run/: RunState&"
breach "a programmer writes once more what it writes today" src/programmers/ProgrammerPoll.cpp \
  'void f(MachineProgrammers& m) { m.run.poll_countdown = 1; }' \
  "writes run state below run/: m.run.poll_countdown ="
found_all --run-writes

fresh_tree
names=()
passes "core names a floor above in a comment and a text" src/core/MessageWindow.cpp \
  'const char* f() { return "Machine, MachineRun"; }  // as Machine does'
passes "a device reads a run state it is handed" src/areas/CTubes.cpp "$(printf '%s\n' \
  'int f(const RunState& state, MachineAreas& m) {' \
  '    const auto& clocks = m.step_clocks;' \
  '    if (m.lot.chips_done == 1 || state.RunCycle <= 2 || state.RunCycle != state.ChipCycle) return 1;' \
  '    // state.RunCycle = 0;' \
  '    m.MWzAdds.message_box("m.run.chips_done = 0", 0, "");' \
  '    if ((state.poll_phase & 1) && (2 & state.RunCycle) && state.RunCycle & 4) return 2;' \
  '    return m.core.socket_put_back(1, 1) + m.core.travel_time(1, 2) + clocks.gantry_step_time;' \
  '}')"
passes "the run writes its own state" src/run/Dispatcher.cpp 'void f(MachineRun& m) { m.run.chips_done = 0; }'
passed_all --run-writes

fresh_tree
echo 'run-write src/programmers/ProgrammerPoll.cpp m.run.poll_interval =' >>"$work/tree/scripts/layering-allow"
at=$(wc -l <"$work/tree/scripts/layering-allow")
if out=$(bash "$check" "$work/tree" 2>&1) ||
  ! grep -qF "scripts/layering-allow:$at: src/programmers/ProgrammerPoll.cpp writes m.run.poll_interval = 0 times, not 1" <<<"$out"; then
  fail "a write listed that is gone: said '$out'"
fi

[ "$failures" -eq 0 ] || exit 1
echo "test_layering: every breach is found"

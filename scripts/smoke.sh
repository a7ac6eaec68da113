#!/usr/bin/env bash
# Runs the built program itself. Its answers to --help, a bad option, a missing program
# directory, a name longer than the system takes and a program directory at too long a path for
# the event log, without a display (as with one); then a start in hardware simulation on a copy of
# demo/, offscreen: once its start window has loaded, SIGTERM must end it with exit code 0,
# "ShutDown" in the event log and the settings file marked orderly (SystemAborted=FALSE, though
# it read TRUE) and the stale lock it took over noted with its bytes escaped; then a start on an
# empty directory (its name holding ESC and BEL), whose one message is open when SIGTERM comes:
# what else the directory lacks and then the message's text are on the error output (nobody sees
# the window offscreen), the name escaped and no line broken by a raw carriage return, and
# SIGTERM ends it in order all the same, with exit code 0; then files that are no regular files;
# then the teach window's socket teach and Get Movetimes, started by the operator program
# (tests/orvel_operator) and ended by SIGTERM within 2 s, leaving no file half saved and none
# written after the signal; then the serial laser's Load Task in hardware simulation, which opens
# no device of this computer.
#   bash scripts/smoke.sh [build-directory]     (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
bin=$build/orvel
work=$build/smoke
fail() {
  echo "program smoke run: $*" >&2
  exit 1
}
[ -x "$bin" ] || fail "no $bin: build it first"
rm -rf "$work"
mkdir -p "$work"

# SIGTERM to the program started as $pid (sent by SEND, a function, when given): it must end
# within LIMIT seconds (60 unless given), with exit code 0. A program that ends later is waited
# for up to 60 s all the same, so that the failure tells how long it took.
end_by_sigterm() {  # end_by_sigterm OUTPUT [WHERE] [LIMIT] [SEND]
  local out=$1 where=${2:+ $2} limit=${3:-60} send=${4:-} rc start ms
  start=$(date +%s%N)
  if [ -n "$send" ]; then "$send"; else kill -TERM "$pid"; fi
  for _ in $(seq 1 1200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  ms=$((($(date +%s%N) - start) / 1000000))
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; cat "$out" >&2; fail "SIGTERM did not end it$where within 60 s"; }
  set +e
  wait "$pid"
  rc=$?
  set -e
  [ "$ms" -le $((limit * 1000)) ] ||
    { cat "$out" >&2; fail "SIGTERM ended it$where after $((ms / 1000)).$(printf %03d $((ms % 1000))) s, not within $limit s"; }
  [ "$rc" = 0 ] || { cat "$out" >&2; fail "exit code $rc after SIGTERM$where, not 0"; }
}

# An answer of the program: its exit code and what it wrote, with no display at all.
answer() {
  local out=$1
  shift
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" "$@" >"$out" 2>&1
  local rc=$?
  set -e
  echo "$rc"
}
expect() {  # expect WHAT CODE TEXT ARGS...
  local what=$1 code=$2 text=$3
  shift 3
  local out=$work/$what.out rc
  rc=$(answer "$out" "$@")
  [ "$rc" = "$code" ] || { cat "$out" >&2; fail "$what: exit code $rc, not $code"; }
  grep -qF -- "$text" "$out" || { cat "$out" >&2; fail "$what: no \"$text\" in what it wrote"; }
}
expect help 0 "usage: orvel" --help
expect bad-option 2 "unknown option --bogus" --bogus
expect missing-directory 2 "does not exist" --hardware-simulation "$work/missing"
expect name-too-long 2 "cannot be used: File name too long" --hardware-simulation "$work/$(printf 'n%.0s' $(seq 300))"
# Values given on the command line are told escaped: an unknown option and each device's choice
# holding ESC and BEL (a terminal's title sequence) reach the error output as \x1b and \x07.
raw=$(printf '\033]0;T\007')
shown='\x1b]0;T\x07'
escaped() {  # escaped WHAT TEXT ARGS...: refused with TEXT, and no ESC or BEL written raw
  local what=$1 text=$2
  shift 2
  expect "$what" 2 "$text" "$@"
  ! grep -q "[$(printf '\033\007')]" "$work/$what.out" ||
    { cat -v "$work/$what.out" >&2; fail "$what: an ESC or a BEL reached the error output"; }
}
escaped option-escaped "unknown option -x$shown" --hardware-simulation "-x$raw"
escaped io-board-escaped "unknown I/O board \"$shown\"" "--io-board=$raw"
escaped motion-card-escaped "unknown motion card \"$shown\"" --io-board=sim "--motion-card=$raw"
escaped vision-escaped "unknown vision choice \"$shown\"" --io-board=sim --motion-card=sim "--vision=$raw"
# "--" ends the options: a program directory whose name begins with a dash is started on (it is
# empty, so its one message opens and waits), and SIGTERM ends the program in order. Qt's own
# message about the style it is given names it escaped too.
mkdir -p "$work/-dir"
whole_bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$whole_bin" --hardware-simulation -style "x$raw" -- -dir) >"$work/dash.out" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  grep -qF "/-dir is not set up as a program directory" "$work/dash.out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/dash.out" >&2; fail "the program did not start on -dir after --"; }
  sleep 0.1
done
grep -qF "/-dir is not set up as a program directory" "$work/dash.out" && [ -f "$work/-dir/orvel.lock" ] ||
  { kill -KILL "$pid"; cat "$work/dash.out" >&2; fail "the program did not take -dir after -- within 120 s"; }
end_by_sigterm "$work/dash.out" "on -dir"
grep -qF "invalid style override 'x$shown'" "$work/dash.out" ||
  { cat -v "$work/dash.out" >&2; fail "Qt's message does not name the style escaped"; }
! grep -q "[$(printf '\033\007')]" "$work/dash.out" ||
  { cat -v "$work/dash.out" >&2; fail "an ESC or a BEL reached the error output on -dir"; }
# A program directory whose event log's day files would lie at a path longer than the database
# engine takes: refused, the limit named.
long=$(cd "$work" && pwd -P)
while [ ${#long} -lt 495 ]; do long=$long/$(printf 'd%.0s' $(seq $((495 - ${#long} > 200 ? 200 : 494 - ${#long})))); done
mkdir -p "$long"
set +e
QT_QPA_PLATFORM=offscreen "$bin" --hardware-simulation "$long" >"$work/long.out" 2>&1
rc=$?
set -e
[ "$rc" = 3 ] || { cat "$work/long.out" >&2; fail "long-directory: exit code $rc, not 3"; }
grep -qF "and the database engine takes paths of" "$work/long.out" ||
  { cat "$work/long.out" >&2; fail "long-directory: the limit is not named"; }

# A start on a copy of the demo, ended by SIGTERM.
dir=$work/demo
cp -r demo/. "$dir"/
# As an earlier run that did not end in order leaves it; its lock file holds bytes that must not
# reach a terminal raw.
sed -i 's/^SystemAborted=.*/SystemAborted=TRUE/' "$dir/winorvel.ini"
printf 'pid 1\033[2J\007 on press\n' >"$dir/orvel.lock"
grep -q '^SystemAborted=TRUE' "$dir/winorvel.ini" || fail "no SystemAborted in the demo's winorvel.ini"
logged() {  # logged PATTERN: an event-log row whose event is like PATTERN
  local f
  for f in "$dir"/log/log[1-7].MDB; do
    [ -f "$f" ] || continue
    [ "$(sqlite3 -readonly -cmd ".timeout 2000" "$f" \
          "SELECT count(*) FROM history WHERE event LIKE '$1'" 2>/dev/null || echo 0)" != 0 ] && return 0
  done
  return 1
}
QT_QPA_PLATFORM=offscreen "$bin" --hardware-simulation "$dir" >"$work/run.out" 2>&1 &
pid=$!
# The start window has loaded once its load has read the settings (logged).
for _ in $(seq 1 1200); do
  logged 'Reading IniFile%' && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/run.out" >&2; fail "the program ended before its start window"; }
  sleep 0.1
done
logged 'Reading IniFile%' || { kill -KILL "$pid"; cat "$work/run.out" >&2; fail "no start window within 120 s"; }
end_by_sigterm "$work/run.out"
logged 'Program ended by SIGTERM' || fail "the event log does not note SIGTERM"
logged 'ShutDown' || fail "no \"ShutDown\" in the event log"
# The stale lock's note is told escaped, on the error output and in the event log.
grep -qF 'Lock of an earlier run taken over (pid 1\x1b[2J\x07 on press)' "$work/run.out" ||
  { cat -v "$work/run.out" >&2; fail "the stale lock's note is not told escaped on the error output"; }
! grep -q "$(printf '\033')" "$work/run.out" || { cat -v "$work/run.out" >&2; fail "an ESC reached the error output"; }
logged 'Lock of an earlier run taken over (pid 1\x1b[2J\x07 on press)' ||
  fail "the event log does not note the stale lock escaped"
logged "%$(printf '\033')%" && fail "an ESC reached the event log"
grep -q '^SystemAborted=FALSE' "$dir/winorvel.ini" || fail "SIGTERM did not leave SystemAborted=FALSE"

# An empty program directory of a name that must not reach a terminal raw; the program has
# locked it once the lock file is there.
empty=$work/empty$(printf '\033')[2J$(printf '\007')
mkdir -p "$empty"
QT_QPA_PLATFORM=offscreen "$bin" --hardware-simulation "$empty" >"$work/empty.out" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  [ -f "$empty/orvel.lock" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/empty.out" >&2; fail "the program ended on an empty directory"; }
  sleep 0.1
done
# Its one message opens, waiting for an answer that does not come; its text goes to the error
# output as it opens.
for _ in $(seq 1 1200); do
  grep -qF "is not set up as a program directory" "$work/empty.out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/empty.out" >&2; fail "the program ended on an empty directory"; }
  sleep 0.1
done
end_by_sigterm "$work/empty.out" "on an empty directory"
grep -qF "is not set up as a program directory" "$work/empty.out" ||
  { cat "$work/empty.out" >&2; fail "the empty directory's message is not on the error output"; }
# What else it lacks came before the message, which nobody answers here.
grep -qF "Path not found: M:" "$work/empty.out" ||
  { cat "$work/empty.out" >&2; fail "what else the empty directory lacks is not on the error output"; }
grep -qF 'empty\x1b[2J\x07 is not set up as a program directory' "$work/empty.out" ||
  { cat -v "$work/empty.out" >&2; fail "the empty directory's name is not told escaped"; }
! grep -q "[$(printf '\033\007\r')]" "$work/empty.out" ||
  { cat -v "$work/empty.out" >&2; fail "an ESC, a BEL or a carriage return reached the error output"; }
echo "program smoke run: --help, a bad option, a missing directory, names too long, start and SIGTERM, an empty directory: all as they should"

# Files that are no regular files, on a copy of the demo: today's day file of the event log a
# pipe, the active-job file a link to a pipe in another directory, each with a writer waiting on
# it (let go only by an open of the pipe), and the lock file a link to a set-user-ID file
# elsewhere. The program opens neither pipe, tells the day file by name with what it is, leaves
# what the link named as it was, and SIGTERM ends it in order.
kinds=$work/kinds
cp -r demo/. "$kinds"/
day=$kinds/log/log$(($(date +%u) % 7 + 1)).MDB
rm -f "$day" "$kinds/share/AktJob.txt"
mkfifo "$day" "$work/kinds-job"
ln -s "$work/kinds-job" "$kinds/share/AktJob.txt"
printf 'not the program'"'"'s\n' >"$work/kinds-target"
chmod 04755 "$work/kinds-target"
ln -s "$work/kinds-target" "$kinds/orvel.lock"
rm -f "$work"/kinds-*.opened
(exec 3>"$day" && touch "$work/kinds-day.opened") &
day_writer=$!
(exec 3>"$work/kinds-job" && touch "$work/kinds-job.opened") &
job_writer=$!
# Writers still waiting on a pipe never outlive the run, whatever ends it.
trap 'kill "$day_writer" "$job_writer" 2>/dev/null' EXIT
QT_QPA_PLATFORM=offscreen "$bin" --hardware-simulation "$kinds" >"$work/kinds.out" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  grep -qF ".MDB is not a regular file (a pipe)" "$work/kinds.out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/kinds.out" >&2; fail "the program ended with a pipe as its day file"; }
  sleep 0.1
done
end_by_sigterm "$work/kinds.out" "with pipes in files' places"
kill "$day_writer" "$job_writer" 2>/dev/null
trap - EXIT
wait "$day_writer" "$job_writer" 2>/dev/null || true
grep -qF "$(basename "$day") is not a regular file (a pipe)" "$work/kinds.out" ||
  { cat "$work/kinds.out" >&2; fail "the day file's pipe is not told by name with what it is"; }
[ ! -e "$work/kinds-day.opened" ] || fail "the program opened the pipe in the day file's place"
[ ! -e "$work/kinds-job.opened" ] || fail "the program opened the pipe the active-job file's link named"
[ "$(cat "$work/kinds-target")" = "not the program's" ] || fail "the lock file was written through its link"
[ "$(stat -c %a "$work/kinds-target")" = 4755 ] || fail "the lock file's link changed the mode of what it named"
echo "program smoke run: pipes in files' places neither opened nor waited on, a link's target left alone: as they should"

# The teach window's functions ended by SIGTERM as an operator starts them (the operator program:
# the program's own routine with a hand at its windows, which clicks Start, System, Gantry, the
# function and Yes): the socket teach once while it runs and once while a save prompt is open,
# and Get Movetimes while it measures. Each on a fresh copy of the demo, offscreen, in hardware
# simulation: the program ends within 2 s of the signal with exit code 0 and "ShutDown" in the
# event log, and the package file of the demo's job and runtime.dta are as they were. The one
# save that may have completed before the signal is that of the open save prompt's place (the
# prompt answers itself within a second, so its answer may come first): the package file is
# then as a whole save writes it, every line as it was but the values of that place's records
# and record #0's stamp of the save. Nothing else can have been saved whole by then: Get
# Movetimes writes runtime.dta only once it has measured every leg, which takes far longer.
# Neither file is written after the signal at all, not even with the bytes it holds (the
# simulation measures the times the demo's file holds): each file's state at the signal must
# be its state at the end, and where no save may have completed, its state at the start.
operator=$build/tests/orvel_operator
[ -x "$operator" ] || fail "no $operator: build it first"
package_whole() {  # package_whole BEFORE AFTER PLACE
  local shape="s/^#0 .*/#0/; s/^(#[0-9]+) +-?[0-9]+ +($3 )/\\1 \\2/"
  cmp -s <(sed -E "$shape" "$1") <(sed -E "$shape" "$2")
}
# What any write of a file changes, even one of the same bytes: its inode (an atomic save
# renames a new file into place), its modification and change times to the nanosecond, its size.
file_state() { stat -c '%i %y %z %s' "$1"; }
# The files whose state send_recorded records in at_signal.
watched=()
at_signal=()
# SIGTERM sent while the program stands still, with each watched file's state at that moment:
# the program is stopped where no atomic save of a watched file is under way (no temporary file
# beside it, which the save renames into place), the states are recorded, and it goes on with
# the signal. A save before the signal is thus told from any write after it.
send_recorded() {
  local f busy state
  for _ in $(seq 1 500); do
    kill -STOP "$pid"
    while :; do
      state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || true
      case $state in T | Z | X | '') break ;; esac
      sleep 0.001
    done
    busy=
    for f in "${watched[@]}"; do
      compgen -G "$(dirname "$f")/.$(basename "$f").??????" >/dev/null && busy=1
    done
    [ -z "$busy" ] && break
    kill -CONT "$pid"
    sleep 0.002
  done
  at_signal=()
  for f in "${watched[@]}"; do at_signal+=("$(file_state "$f")"); done
  kill -TERM "$pid"
  kill -CONT "$pid"
}
# interrupt SCRIPT READY WHAT [PLACE]: SIGTERM once the operator's SCRIPT says "ready: READY";
# PLACE, the place whose save may have completed before the signal.
interrupt() {
  local script=$1 ready=$2 what=$3 place=${4:-} out=$work/$1.out package runtime i
  local -a before
  dir=$work/$script
  mkdir -p "$dir"
  cp -r demo/. "$dir"/
  # The package file the job names.
  package=$dir/package/$(sed -n 's/^Package=//p' "$dir/share/JOB/DEMO4711.ini" | tr -d '\r')
  [ -f "$package" ] || fail "the demo's job names no package file"
  runtime=$dir/share/STAT/runtime.dta
  cp "$package" "$work/$script.package"
  cp "$runtime" "$work/$script.runtime"
  watched=("$package" "$runtime")
  before=("$(file_state "$package")" "$(file_state "$runtime")")
  QT_QPA_PLATFORM=offscreen "$operator" "$script" --hardware-simulation "$dir" >"$out" 2>&1 &
  pid=$!
  # Looked for often: a save prompt is open for about a second.
  for _ in $(seq 1 3600); do
    grep -qxF "ready: $ready" "$out" && break
    kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; fail "the program ended before $what"; }
    sleep 0.05
  done
  grep -qxF "ready: $ready" "$out" || { kill -KILL "$pid"; cat "$out" >&2; fail "no $what within 180 s"; }
  end_by_sigterm "$out" "during $what" 2 send_recorded
  logged 'ShutDown' || fail "no \"ShutDown\" in the event log after $what"
  cmp -s "$package" "$work/$script.package" || { [ -n "$place" ] && package_whole "$work/$script.package" "$package" "$place"; } ||
    { diff "$work/$script.package" "$package" >&2; fail "the package file is neither as it was nor whole after $what"; }
  cmp -s "$runtime" "$work/$script.runtime" || fail "runtime.dta is not as it was after $what"
  for i in 0 1; do
    [ "$(file_state "${watched[i]}")" = "${at_signal[i]}" ] ||
      fail "$(basename "${watched[i]}") was written after the signal during $what"
  done
  [ -n "$place" ] || [ "${at_signal[0]}" = "${before[0]}" ] || fail "the package file was written during $what"
  [ "${at_signal[1]}" = "${before[1]}" ] || fail "runtime.dta was written during $what"
}
interrupt socket-teach "the socket teach runs" "the socket teach"
interrupt socket-teach-save-prompt "a save prompt is open" "the socket teach's save prompt" PROGRAMMER_1
interrupt get-movetimes "Get Movetimes measures" "Get Movetimes"
echo "program smoke run: the socket teach, its save prompt and Get Movetimes ended by SIGTERM within 2 s: as they should"

# The serial laser's port in hardware simulation: on a copy of the demo with the serial laser
# marker (MarkerSystem=LASERMARK), the operator program clicks Start, System, Laser, the marker
# page and Load Task, with COM2 named a pipe that a writer waits on (let go only by an open of
# the pipe). The laser talks to a simulated host: the program opens no device, no port error
# shows, the task loads, and SIGTERM ends the program in order.
dir=$work/laser
mkdir -p "$dir"
cp -r demo/. "$dir"/
sed -i 's/^MarkerSystem=.*/MarkerSystem=LASERMARK/' "$dir/winorvel.ini"
grep -q '^MarkerSystem=LASERMARK' "$dir/winorvel.ini" || fail "no MarkerSystem in the demo's winorvel.ini"
com2=$work/laser-com2
rm -f "$com2" "$com2.opened"
mkfifo "$com2"
(exec 3>"$com2" && touch "$com2.opened") &
com2_writer=$!
trap 'kill "$com2_writer" 2>/dev/null' EXIT
out=$work/laser-load-task.out
QT_QPA_PLATFORM=offscreen "$operator" laser-load-task --hardware-simulation "--serial-port=2:$com2" "$dir" >"$out" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  grep -qxF "ready: the laser's task is loaded" "$out" && break
  grep -qF "Port Error" "$out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; fail "the program ended before the laser's Load Task"; }
  sleep 0.1
done
! grep -qF "Port Error" "$out" || { kill -KILL "$pid"; cat "$out" >&2; fail "a port error showed in hardware simulation"; }
grep -qxF "ready: the laser's task is loaded" "$out" ||
  { kill -KILL "$pid"; cat "$out" >&2; fail "the laser's Load Task did not end within 120 s"; }
end_by_sigterm "$out" "after the laser's Load Task"
kill "$com2_writer" 2>/dev/null
trap - EXIT
wait "$com2_writer" 2>/dev/null || true
[ ! -e "$com2.opened" ] || fail "the program opened the device of COM2 in hardware simulation"
! grep -qF "Port Error" "$out" || { cat "$out" >&2; fail "a port error showed in hardware simulation"; }
logged 'ShutDown' || fail "no \"ShutDown\" in the event log after the laser's Load Task"
echo "program smoke run: the serial laser's Load Task in hardware simulation opened no device and showed no port error: as it should"

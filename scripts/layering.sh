#!/usr/bin/env bash
# Keeps the floors of the program (docs/architecture.md): a source includes only its own floor
# and those below it, no source below run/ names the run sequencer (Mrunning), and a call
# m.<member> reaches only members of the machine's floor structs on the caller's floor or
# below. Prints each breach with its file and line and fails when there is one.
#   bash scripts/layering.sh [SOURCE-ROOT]   (default: this checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Folder of src/ to its floor; the windows folders and app stand on top.
floor_map='platform 0 core 1 jobs 2 motion_io 3 areas 3 programmers 3 stations 3 devices 3 run 4 machine 5 setup 5 app 6 windows 6'
floor_names='platform core jobs devices run machine app/windows'
# The machine's floor structs, bottom to top: each adds the members of its floor.
floor_structs='src/core/MachineCore.h 1 src/jobs/MachineJobs.h 2 src/devices/MachineDevices.h 3 src/run/MachineRun.h 4 src/machine/Machine.h 5'

# member floor: the members each floor struct declares (the lowest floor where a name repeats).
members=$(
  set -- $floor_structs
  while [ $# -gt 0 ]; do
    [ -f "$1" ] || { echo "layering: $1 is missing" >&2; exit 1; }
    awk -v floor="$2" '
      /^(struct|class) Machine[A-Za-z]* .*\{$/ { inside = 1; next }
      inside && /^};/ { inside = 0 }
      !inside { next }
      /^    \} [A-Za-z_][A-Za-z0-9_]*;/ { sub(/^    \} /, ""); sub(/;.*/, ""); print $0, floor; next }
      !/^    [^ \/]/ || /^    (public|private|protected):/ || /^    (explicit|~|Machine)/ { next }
      {
        line = $0
        sub(/\/\/.*/, "", line)
        # Template arguments and initialisers hold commas and names that are not members.
        while (gsub(/<[^<>]*>/, "", line)) {}
        if (line ~ /^    (struct|class|enum) /) next
        paren = index(line, "("); brace = index(line, "{"); eq = index(line, "=")
        if (paren && (!brace || paren < brace) && (!eq || paren < eq)) {
          head = substr(line, 1, paren - 1)
          n = split(head, w, /[^A-Za-z0-9_]+/)
          while (n > 0 && w[n] == "") n--
          if (n > 0) print w[n], floor
          next
        }
        sub(/[{=;].*/, "", line)
        k = split(line, parts, ",")
        for (i = 1; i <= k; i++) {
          n = split(parts[i], w, /[^A-Za-z0-9_]+/)
          while (n > 0 && w[n] == "") n--
          if (n > 0) print w[n], floor
        }
      }' "$1"
    shift 2
  done | sort -k1,1 -k2,2n | awk '!seen[$1]++'
)

mapfile -t files < <(find src -name '*.h' -o -name '*.cpp' | sort)
printf '%s\n' "${files[@]}" | awk -v floor_map="$floor_map" -v floor_names="$floor_names" -v members="$members" '
  BEGIN {
    n = split(floor_map, f, " ")
    for (i = 1; i < n; i += 2) floor[f[i]] = f[i + 1]
    split(floor_names, name, " ")
    k = split(members, mm, "\n")
    for (i = 1; i <= k; i++) { split(mm[i], p, " "); member[p[1]] = p[2] }
    bad = 0
  }
  function floor_of(path,    parts) {
    if (path ~ /(^|\/)windows\//) return floor["windows"]
    split(path, parts, "/")
    return (parts[1] in floor) ? floor[parts[1]] : -1
  }
  function fname(fl) { return name[fl + 1] }
  {
    file = $0
    rel = substr(file, 5)  # without "src/"
    own = floor_of(rel)
    if (own < 0) { printf "%s: the folder is on no floor (scripts/layering.sh)\n", file; bad = 1; next }
    lineno = 0
    while ((getline line < file) > 0) {
      lineno++
      if (match(line, /^[ \t]*#[ \t]*include[ \t]*"[^"]+"/)) {
        inc = line
        sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
        if (inc ~ /\//) {
          to = floor_of(inc)
          if (to > own) {
            printf "%s:%d: includes %s: the %s floor reaches up to the %s floor\n", file, lineno, inc, fname(own), fname(to)
            bad = 1
          }
        }
      }
      if (own >= floor["run"]) continue
      if (line ~ /(^|[^A-Za-z0-9_])Mrunning([^A-Za-z0-9_]|$)/) {
        printf "%s:%d: names Mrunning below the run floor (%s floor)\n", file, lineno, fname(own)
        bad = 1
      }
      if (own < floor["core"]) continue
      rest = line
      while (match(rest, /(^|[^A-Za-z0-9_.>])m\.[A-Za-z_][A-Za-z0-9_]*/)) {
        call = substr(rest, RSTART, RLENGTH)
        sub(/^.*m\./, "", call)
        if ((call in member) && member[call] > own) {
          printf "%s:%d: m.%s is on the %s floor, above the %s floor\n", file, lineno, call, fname(member[call]), fname(own)
          bad = 1
        }
        rest = substr(rest, RSTART + RLENGTH)
      }
    }
    close(file)
  }
  END { exit bad }
' || { echo "layering: a floor reaches up (see above); docs/architecture.md says how to reach up" >&2; exit 1; }
echo "layering: every include and machine member call points down"
